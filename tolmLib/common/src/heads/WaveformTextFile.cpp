/*
 * Turns a waveform's text form into an NvWave46 and back. The reader collects the knot lines, puts
 * them in time order in a scratch waveform, looks up the norm regions there and then reads one
 * delay row per region. That order is needed: the regions are known by their sorted knot
 * positions, and the number of regions tells how many rows to expect. The target is written after
 * the row count, the file state and checkWaveform have all passed. The writer walks the knots and
 * norm segments and picks the 2-number or 64-number row form from the wave type.
 */
#include "heads/WaveformTextFile.h"

#include "headNv/sections/NvWave46.h"
#include "heads/WaveformCheck.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolm {

namespace {
constexpr const char* kLoad = "CHead::loadWaveform";
// Knot indexes travel as std::uint8_t: 255 knots use 0 to 254, and the count itself still fits.
constexpr int kMaxKnots = 255;
constexpr int kRegions = 9;
// fgets takes at most this many characters of a line; the rest of a longer line is read as the next one.
constexpr int kLineChars = 254;
constexpr std::size_t kSignalChars = 4;
constexpr std::size_t kWordChars = 15;
constexpr std::size_t kKnotLineMin = 10;
// The length includes the line end, so "0 5" with its newline is just long enough, while blank
// lines are passed over.
constexpr std::size_t kDelayLineMin = 4;
constexpr char kEndOfKnots = 0x16;

// One knot as the file gives it.
struct KnotEntry {
    float time = 0;
    float volts = 0;
    // Drive and connect hold the codes of signalCode; scalable is 1, 0 or, for an unknown word, 2.
    int drive = 0;
    int connect = 0;
    int scalable = 0;
    int breakFlag = 0;
    std::uint8_t region = NvWaveSegment46::kNoRegion;
};

// A decimal number as atoi reads it, kept within int (atoi itself has no defined result past that).
int decimalOf(std::string_view word)
{
    // The word is a view into a longer line without its own terminator, so it is copied before
    // strtol reads it. Text after the digits is ignored: "12ab" gives 12, and a word without
    // digits gives 0.
    const std::string text(word);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// A delay truncated to a whole number for the file; values beyond int are written at its ends, NaN as 0.
int truncated(float value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // As a float this limit is 2147483648, the first value past int; converting it or anything
    // larger would be undefined.
    if (value >= 2147483647.0F)
        return INT_MAX;
    if (value <= -2147483648.0F)
        return INT_MIN;
    return static_cast<int>(value);
}

bool startsWith(const char* line, std::string_view prefix)
{
    return std::strncmp(line, prefix.data(), prefix.size()) == 0;
}

// The blank-separated words of a line.
std::vector<std::string_view> wordsOf(const char* line)
{
    // The words are views into `line`, so they hold only as long as the caller's buffer stays
    // unchanged.
    std::vector<std::string_view> words;
    const std::string_view text(line);
    std::size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(" \t\r\n\v\f", at);
        if (at == std::string_view::npos)
            break;
        // The last word has no blank after it; the search then gives npos, which the minimum turns
        // into the end of the text.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n\v\f", at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

bool parseFloat(std::string_view word, float& value)
{
    const std::string text(word);
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    // The whole word has to be a number: "1.5" passes, "1.5x" and an empty word do not. `value` is
    // overwritten either way.
    return end != text.c_str() && *end == '\0';
}

int signalCode(std::string_view word)
{
    if (word == "VPP")
        return 0;
    if (word == "VSS")
        return 1;
    // An unknown word gets a code that is neither signal, so the line still parses and
    // checkWaveform judges the value.
    return 3;
}

// A knot line: seven fields within their widths, else false.
bool parseKnotLine(const char* line, KnotEntry& knot, bool& reference)
{
    const auto words = wordsOf(line);
    // Words after the seventh are ignored.
    if (words.size() < 7)
        return false;
    if (!parseFloat(words[0], knot.time) || !parseFloat(words[1], knot.volts))
        return false;
    if (words[2].size() > kSignalChars || words[3].size() > kSignalChars)
        return false;
    for (std::size_t w = 4; w < 7; ++w)
        if (words[w].size() > kWordChars)
            return false;
    // Microseconds in the file, seconds in the waveform: 2.5 becomes 0.0000025.
    knot.time = static_cast<float>(knot.time / 1000000.0);
    knot.drive = signalCode(words[2]);
    knot.connect = signalCode(words[3]);
    knot.scalable = words[4] == "SCALE" ? 1 : words[4] == "NOSCALE" ? 0 : 2;
    knot.breakFlag = words[5] == "BREAK" ? 1 : 0;
    // The mark goes back apart from the knot because the waveform keeps one reference index, not a
    // flag per knot.
    reference = words[5] == "REFERENCE";
    knot.region = words[6] == "NONORM" ? NvWaveSegment46::kNoRegion : static_cast<std::uint8_t>(decimalOf(words[6]));
    return true;
}

void storeKnot(NvWaveSegment46& segment, const KnotEntry& knot)
{
    segment.time.value = knot.time;
    segment.volt.value = knot.volts;
    segment.drive.value = static_cast<NvSignal_t>(knot.drive);
    segment.connect.value = static_cast<NvSignal_t>(knot.connect);
    segment.scalable.value = static_cast<NvScaleable_t>(knot.scalable);
    segment.break_notref.value = static_cast<NvBreak_t>(knot.breakFlag);
    segment.normRegion.value = knot.region;
}

void clearSegment(NvNormSegment46& segment)
{
    segment.delay0.value = 0;
    for (std::size_t k = 0; k < NvNormSegment46::kDelays; ++k)
        segment.delay.set(k, 0.0F);
    segment.beginSeg.value = 0;
    segment.endSeg.value = 0;
}

int notLoaded()
{
    std::printf("%s: waveform NOT loaded\n", kLoad);
    return -1;
}

} // namespace

bool parseNormDelayRow(char* line, NvNormSegment46& segment, std::int32_t numbers)
{
    // The reader passes 0 until it has seen a delay header, so rows ahead of the header are turned
    // down here.
    if (numbers != 2 && numbers != 64)
        return false;
    for (char* c = line; *c; ++c)
        if (*c == '\t')
            *c = ' ';
    const auto words = wordsOf(line);
    auto number = [&words](std::size_t i) { return std::strtod(std::string(words[i]).c_str(), nullptr); };
    if (words.empty())
        return false;
    segment.delay0.value = static_cast<std::int16_t>(decimalOf(words[0]));
    if (numbers == 2) {
        if (words.size() < 2)
            return false;
        // Picoseconds to nanoseconds: 250 in the file stores 0.25 in each further delay.
        const auto step = static_cast<float>(number(1) / 1000.0);
        for (std::size_t k = 0; k < NvNormSegment46::kDelays; ++k)
            segment.delay.set(k, step);
        return true;
    }
    for (std::size_t k = 0; k < NvNormSegment46::kDelays; ++k) {
        if (k + 1 >= words.size())
            return false;
        // Word 0 was delay0, so delay k comes from word k + 1.
        segment.delay.set(k, static_cast<float>(number(k + 1)));
    }
    return true;
}

int readWaveformText(std::FILE* in, NvWave46& target)
{
    // Everything is built in this scratch waveform, which is how a refused file leaves the target
    // as it was.
    NvWave46 wave(nullptr, "Wave");
    wave.setWaveSegCount(kMaxKnots);
    std::array<std::unique_ptr<NvNormSegment46>, kRegions> segments;
    for (auto& s : segments)
        s = std::make_unique<NvNormSegment46>();

    std::vector<KnotEntry> knots;
    // Index in file order. Without a REFERENCE mark the file's first knot is the reference; with
    // several, the last mark wins.
    int reference = 0;
    bool started = false;
    int rowNumbers = 0; // 2 or 64 once a delay header was read
    char line[kLineChars + 1];
    while (std::fgets(line, sizeof line, in)) {
        if (knots.size() >= static_cast<std::size_t>(kMaxKnots))
            break;
        if (line[0] == '#' || std::strlen(line) < kKnotLineMin)
            continue;
        if (line[0] == kEndOfKnots)
            break;
        if (startsWith(line, "WAVE_START")) {
            started = true;
            continue;
        }
        // Tested before the shorter header, which is a prefix of this one and would match it too.
        if (startsWith(line, "DELAY_START_64")) {
            started = true;
            rowNumbers = 64;
            break;
        }
        if (startsWith(line, "DELAY_START")) {
            started = true;
            rowNumbers = 2;
            break;
        }
        KnotEntry knot;
        bool isReference = false;
        if (!parseKnotLine(line, knot, isReference)) {
            line[std::strcspn(line, "\n")] = '\0';
            std::printf("%s: File has an invalid knot entry or count (%s)\n", kLoad, line);
            return notLoaded();
        }
        if (isReference)
            reference = static_cast<int>(knots.size());
        knots.push_back(knot);
    }

    // In time order by neighbour swaps, as the file's authors expect: equal times keep their order (and a time
    // that is not a number never moves), the reference mark follows its knot.
    std::vector<int> order(knots.size());
    // Indexes are sorted rather than knots, so `reference` stays valid. Times 5, 0, 3 give the
    // order 1, 2, 0, and a reference at index 0 ends up at position 2.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (knots[std::size_t(order[i])].time < knots[std::size_t(order[i - 1])].time) {
                std::swap(order[i], order[i - 1]);
                swapped = true;
            }
        }
    }
    const int n = static_cast<int>(knots.size());
    int sortedReference = 0;
    for (int i = 0; i < kMaxKnots; ++i) {
        NvWaveSegment46& segment = *wave.getWaveSeg(static_cast<std::uint8_t>(i));
        if (i < n) {
            storeKnot(segment, knots[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]);
            if (order[static_cast<std::size_t>(i)] == reference)
                sortedReference = i;
        } else {
            // Unused places become knots at time 0 in no norm region, so the region search cannot
            // find them.
            storeKnot(segment, KnotEntry{});
        }
    }
    wave.refVKnot.value = static_cast<std::uint8_t>(sortedReference);

    int regions = 0;
    int rows = 0;
    if (started) {
        for (auto& s : segments)
            clearSegment(*s);
        // Regions are numbered from 0 without gaps: the first number without knots ends the count.
        for (; regions < kRegions; ++regions) {
            std::uint8_t first = 0;
            std::uint8_t last = 0;
            if (!findNormRegionKnots(wave, static_cast<std::uint8_t>(regions), first, last))
                break;
            segments[static_cast<std::size_t>(regions)]->beginSeg.value = first;
            segments[static_cast<std::size_t>(regions)]->endSeg.value = last;
        }
        while (rows < regions && std::fgets(line, sizeof line, in)) {
            if (line[0] == '#' || std::strlen(line) < kDelayLineMin)
                continue;
            // The knot loop can end without having met a delay header, for instance at 255 knots,
            // so the header is looked for here as well.
            if (rowNumbers == 0) {
                if (startsWith(line, "DELAY_START_64")) {
                    rowNumbers = 64;
                    continue;
                }
                if (startsWith(line, "DELAY_START")) {
                    rowNumbers = 2;
                    continue;
                }
            }
            // A row that does not parse is not counted, and the next line fills the same segment.
            if (parseNormDelayRow(line, *segments[static_cast<std::size_t>(rows)], rowNumbers))
                ++rows;
        }
        // No rows at all is accepted, but a partial set is not: two rows for three regions refuse
        // the file.
        if (rows > 0 && rows != regions) {
            std::printf("%s: Norm Regions did not match waveform description\n", kLoad);
            return notLoaded();
        }
    }

    // fgets answers null for a read error as it does at the end of the file, so a half-read file
    // would otherwise pass as a short one.
    if (std::ferror(in)) {
        std::printf("%s: File could not be read to its end\n", kLoad);
        return notLoaded();
    }
    if (checkWaveform(wave) == 0)
        return notLoaded();

    target.setWaveSegCount(static_cast<std::uint8_t>(n));
    // Bounded by the count the target reports after the request, not by the count that was asked
    // for.
    for (std::uint32_t i = 0; i < target.getWaveSegCount() && i < static_cast<std::uint32_t>(kMaxKnots); ++i)
        if (NvWaveSegment46* knot = target.getWaveSeg(static_cast<std::uint8_t>(i)))
            knot->import(wave.getWaveSeg(static_cast<std::uint8_t>(i)));
    target.refVKnot.value = static_cast<std::uint8_t>(sortedReference);
    std::printf("%s: waveform loaded successfully\n", kLoad);

    // Once the delay rows were opened the waveform has the regions its knots found; rows the file did not give
    // (it ends right after the header) leave those regions' delays at 0. A file without the header leaves the
    // norm regions as they were.
    if (started && rowNumbers != 0) {
        target.setNormSegCount(static_cast<std::uint8_t>(regions));
        const int count = std::min<int>(target.getNormSegCount(), kRegions);
        for (int i = 0; i < count; ++i)
            if (NvNormSegment46* segment = target.getNormSeg(static_cast<std::uint8_t>(i)))
                segment->import(segments[static_cast<std::size_t>(i)].get());
        std::printf("%s: Norm regions (%d total) loaded successfully\n", kLoad, regions);
    }
    // Rows of 64 numbers can give each delay its own value, and the writer keeps them apart only
    // for SINGLE_V2; a SINGLE waveform is moved to that type.
    if (rowNumbers == 64 && rows > 0 && target.waveType.value == static_cast<std::uint8_t>(NvWaveType::SINGLE))
        target.setWaveType(static_cast<std::uint8_t>(NvWaveType::SINGLE_V2));
    return 0;
}

void writeWaveformText(std::FILE* out, const NvWave46& wave)
{
    std::fprintf(out, "# Time (us), Voltage, Drive, Connect, Scalable, Reference, NormRegion\n");
    std::fprintf(out, "# Only one reference segment is allowed per waveform\n\n");
    std::fprintf(out, "WAVE_START\n");
    for (int i = 0; i < kMaxKnots; ++i) {
        const NvWaveSegment46* knot = wave.getWaveSeg(static_cast<std::uint8_t>(i));
        // The first knot may stand at time 0; a later one at 0 marks the unused rest.
        if (!knot || (i > 0 && knot->time.value == 0.0F))
            break;
        // REFERENCE wins over BREAK, as the field holds one word.
        const char* mark = i == wave.refVKnot.value                       ? "REFERENCE"
                           : knot->break_notref.value == NvBreak_t::BREAK ? "BREAK"
                                                                          : "NOTREF";
        char region[8];
        if (knot->normRegion.value == NvWaveSegment46::kNoRegion)
            std::snprintf(region, sizeof region, "NONORM");
        else
            std::snprintf(region, sizeof region, "%d", knot->normRegion.value);
        std::fprintf(out, "%8.5f %11.8f %s %s %-7s %-9s %s\n", static_cast<double>(knot->time.value) * 1e6,
                     static_cast<double>(knot->volt.value), knot->drive.value == NvSignal_t::VPP ? "VPP" : "VSS",
                     knot->connect.value == NvSignal_t::VPP ? "VPP" : "VSS",
                     knot->scalable.value == NvScaleable_t::SCALE ? "SCALE" : "NOSCALE", mark, region);
    }
    const bool v2 = wave.waveType.value == static_cast<std::uint8_t>(NvWaveType::SINGLE_V2);
    std::fprintf(out, "\n# Each row contains data for a norm region defined in the above waveform.\n");
    std::fprintf(out, "# The number of norm regions must equal the number of rows of delay data.\n");
    if (v2) {
        std::fprintf(out, "# Each row of delay contains 64 numbers that correspond to the hardware\n");
        std::fprintf(out, "# delay0-63 (in nanoseconds) for the disconnects.\n\n");
        std::fprintf(out, "DELAY_START_64\n");
    } else {
        std::fprintf(out, "# Each row of delay contains 2 numbers that correspond to the hardware\n");
        std::fprintf(out, "# delay0 (in nanoseconds) and delay1-63 (in picoseconds) for the disconnects.\n\n");
        std::fprintf(out, "DELAY_START\n");
    }
    for (std::uint8_t r = 0; r < wave.getNormSegCount(); ++r) {
        const NvNormSegment46* segment = wave.getNormSeg(r);
        if (!segment)
            break;
        std::fprintf(out, "%d ", segment->delay0.value);
        if (v2) {
            for (std::size_t k = 0; k < NvNormSegment46::kDelays; ++k)
                std::fprintf(out, "%d ", truncated(segment->delay.at(k)));
        } else {
            // One step stands for all further delays, so the first is written, back in
            // picoseconds: 0.25 becomes 250.
            std::fprintf(out, "%d ", truncated(segment->delay.at(0) * 1000.0F));
        }
        std::fprintf(out, "\n");
    }
}

} // namespace tolm
