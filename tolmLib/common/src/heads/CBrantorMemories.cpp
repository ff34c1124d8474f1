// Brantor per-jet memories: norm (norm value and jet value per waveform slot), Y norm (Y shift code), pattern
// and offset memories, and the drop size of every jet that picks the waveform it fires.

#include "board/CTolm.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvTBDStructs.h"
#include "headNv/sections/NvWave46.h"
#include "heads/BoardFiring.h"
#include "heads/BrantorHeadMap.h"
#include "heads/CBrantor.h"
#include "heads/ProvisionMask.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace tolm {

namespace {
// Ends a list of empty columns. rowHasJet gets no length, so a list without this value would be
// read past its end.
constexpr std::uint32_t kMapEnd = 9999;
// This limit and the next are the checks that keep the load methods inside the record's arrays, so
// they must not exceed the array sizes.
constexpr std::int32_t kPatternValues = 4096;
constexpr std::int32_t kOffsetValues = 64;

// Whether a jet row has a jet in column c; `next` walks the row's ascending list of empty columns.
bool rowHasJet(const std::uint32_t* emptyColumns, std::size_t& next, std::uint32_t c)
{
    // No list means the row has no gaps.
    if (!emptyColumns)
        return true;
    // The cursor moves forward and is kept between calls, so columns must be asked for in
    // ascending order. With the list 3, 7, 9999, column 3 has no jet; column 4 moves the cursor to
    // 7 and has one.
    while (emptyColumns[next] != kMapEnd && emptyColumns[next] < c)
        ++next;
    return emptyColumns[next] != c;
}

// Points into the decoded image itself, so writes through it change what later loads send. Null
// when the section is absent, which callers must check.
HeadRamRecord* headRamRecord(CHeadNv& nv)
{
    auto* section = nv.sectionAs<NvTBDStructs>(NvSectionSlot::Reserved);
    return section ? &section->headRamRecord() : nullptr;
}

// Low 4 bits of reserved byte 1 of a waveform (byte 0 when it holds fewer than two).
std::uint32_t normDelayNibble(const NvWave46* wave)
{
    // A missing waveform or one without reserved bytes gives a delay of 0.
    if (!wave || wave->reserved1.count() == 0)
        return 0;
    return wave->reserved1.at(wave->reserved1.count() < 2 ? 0 : 1) & 0xF;
}

// Packs two 9-bit entries into one 18-bit head word, the first in the low half: 0x101 and 0x002
// give 0x501.
std::uint32_t pairEntries(std::uint32_t first, std::uint32_t second)
{
    return (second & 0x1FF) << 9 | (first & 0x1FF);
}
} // namespace

// Calls visit with jet numbers rising from 0, column by column, row 2 before row 1 within a
// column. If just row 2 lacks column 1, jet 0 is row 1 of column 1, jet 1 is row 2 of column 2 and
// jet 2 is row 1 of column 2.
template <class Visit>
void CBrantor::walkJets(Visit visit) const
{
    const std::uint32_t* upper = nv->getJetMap(2);
    const std::uint32_t* lower = nv->getJetMap(1);
    std::size_t nextUpper = 0, nextLower = 0;
    std::int32_t k = 0;
    // Every column holds a jet of one row at least, so the walk ends within twice the jet count columns.
    for (std::uint32_t c = 1; k < jetCount && c <= 2u * static_cast<std::uint32_t>(jetCount); ++c) {
        if (rowHasJet(upper, nextUpper, c) && k < jetCount)
            visit(k++, 2);
        // Tested again because the visit just above may have reached jetCount; callers index their
        // buffers with k and rely on it staying below that.
        if (rowHasJet(lower, nextLower, c) && k < jetCount)
            visit(k++, 1);
    }
}

// Firing is disabled for the length of the write. The status is kept until restoreWaveFire has
// run, so a failed write goes through the restore too.
TolmStatus CBrantor::writeHeadMemory(std::uint32_t address, const std::vector<std::uint32_t>& words, const char* caller)
{
    board->disableWaveFire();
    const TolmStatus status = board->writeHead(address, words.data(), static_cast<std::uint32_t>(words.size()), caller);
    restoreWaveFire(*board);
    return status;
}

// ---- norm memory ----

TolmStatus CBrantor::loadNormValues(std::int32_t count, const std::int8_t* values)
{
    static constexpr const char* kCaller = "CBrantor::loadNormValues";
    // A load masked out by provisioning reports success, so the caller's sequence carries on.
    if (provisionSkips(SKIP_NORM_LOAD, kCaller))
        return tolmSuccess;
    // Both are required on each path, although the two-word layout further down does not read the
    // values.
    if (count != jetCount || !values) {
        std::printf("Error load norm values: the number of values is wrong for this head\n");
        return tolmFailure;
    }
    std::vector<std::int32_t> disabled;
    std::vector<std::uint32_t> words;
    try {
        disabled.resize(static_cast<std::size_t>(count));
        words.resize(2 * static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    if (TolmStatus status = getHcdJetMaskList(count, disabled.data()))
        return status;
    // A jet with a nonzero mask entry is disabled and gets 0. The 4 is the top bit of a 3-bit
    // field and ends up as bit 8 of the entry.
    auto enable = [&disabled](std::size_t j) -> std::uint32_t { return disabled[j] ? 0u : 4u; };
    const HeadFpgaVersion version = headFpgaVersion(kCaller);
    const bool grey = isGrayscaleMode() != 0;

    // Two layouts exist: grey-scale heads before 4.0 take one 9-bit entry per jet, the others two
    // words per jet.
    if (grey && !version.atLeast(4, 0)) {
        // One entry per jet from the caller's values, two to a word.
        words.assign((static_cast<std::size_t>(count) + 1) / 2, 0);
        for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
            // An enabled jet with value 5 gives 4 << 6 | 5 = 0x105. The value is cut to 6 bits, so
            // -1 becomes 63 and cannot reach the enable bits.
            const std::uint32_t entry = (enable(j) & 7) << 6 | (static_cast<std::uint8_t>(values[j]) & 63);
            words[j / 2] |= j % 2 == 0 ? entry : entry << 9;
        }
        return writeHeadMemory(bhead::kNormMemory, words, kCaller);
    }

    // Two words per jet, one per waveform slot, from the decoded norm sets.
    const NvWave46* wave0 = calibrationWave(0);
    // Outside grey-scale both slots carry waveform 0.
    const NvWave46* wave1 = grey ? calibrationWave(1) : wave0;
    const HeadRamRecord* record = headRamRecord(*nv);
    // A missing waveform gives norm 0. The mask keeps the norm in bits 0 to 5, below the jet value
    // in bits 6 to 8.
    auto norm = [](const NvWave46* wave, std::size_t j, int set) -> std::uint32_t {
        return wave ? wave->getJetNormValue(static_cast<std::uint32_t>(j), set) & 63u : 0u;
    };
    for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
        // Jets beyond the record's size, or a head without the record, get jet value 0.
        const std::uint32_t row0 = record && j < HeadRamRecord::kMaxJets ? record->jetValues[0][j] : 0;
        const std::uint32_t row1 = record && j < HeadRamRecord::kMaxJets ? record->jetValues[1][j] : 0;
        const std::uint32_t x = (row0 & 7) << 6;
        const std::uint32_t y = (grey ? row1 & 7 : row0 & 7) << 6;
        // Set 1 goes into the low entry and set 2 into the high one, each with the slot's jet
        // value. Norms 10 and 12 with jet value 4 give entries 0x10A and 0x10C, packed as 0x2190A.
        words[2 * j] = pairEntries(norm(wave0, j, 1) | x, norm(wave0, j, 2) | x);
        words[2 * j + 1] = pairEntries(norm(wave1, j, 1) | y, norm(wave1, j, 2) | y);
    }
    writeHeadMemory(bhead::kNormMemory, words, kCaller);

    std::uint32_t nibbles = 0;
    // At feature version 0 the register is still written, with 0.
    if (featureVersion() != 0) {
        const std::uint32_t p = normDelayNibble(wave0);
        const std::uint32_t q = grey ? normDelayNibble(wave1) : p;
        // Each slot's nibble appears twice, slot 0 in the low byte and slot 1 in the high byte: p
        // = 3 and q = 5 give 0x5533.
        nibbles = q << 12 | q << 8 | p << 4 | p;
    }
    return board->writeHead16(bhead::kNormDelayNibbles, &nibbles, 1, kCaller);
}

// Collects one norm per jet from set 1 of the calibration waveforms and passes them to
// loadNormValues. The index picks the waveform outside grey-scale; in grey-scale it is just
// range-checked, since the row decides.
TolmStatus CBrantor::loadHcdNormVals(std::int32_t waveIndex)
{
    std::vector<std::int8_t> buffer;
    try {
        // Clamped at 0, because a negative count converted to size_t would ask for a huge buffer.
        buffer.resize(static_cast<std::size_t>(std::max(calibrationJetCount(), 0)));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    // The buffer is sized by the calibration count but filled and passed on by jetCount, so the
    // two must agree.
    if (jetCount != calibrationJetCount())
        return tolmFailure;
    if (!decoded) {
        std::printf("Error in loadHcdNormVals.  No decode Hcd image available\n");
        return tolmFailure;
    }
    if (waveIndex < 0 || waveIndex >= calibrationWaveCount())
        return tolmFailure;
    if (!isGrayscaleMode()) {
        const NvWave46* wave = calibrationWave(waveIndex);
        for (std::size_t j = 0; j < buffer.size(); ++j)
            buffer[j] = static_cast<std::int8_t>(wave ? wave->getJetNormValue(static_cast<std::uint32_t>(j), 1) : 0);
        return loadNormValues(jetCount, buffer.data());
    }
    // Grey-scale: each jet takes the norm of the waveform its row fires.
    if (calibrationWaveCount() < 2) {
        std::printf("Error: expected 2 waveforms in head Hcd, but found %d\n", calibrationWaveCount());
        std::printf("Error loading grayscale norm values\n");
        return tolmFailure;
    }
    const NvWave46* wave0 = calibrationWave(0);
    const NvWave46* wave1 = calibrationWave(1);
    walkJets([&](std::int32_t k, int row) {
        // Row 2 takes waveform 1 and row 1 takes waveform 0.
        const NvWave46* wave = row == 2 ? wave1 : wave0;
        buffer[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(
            wave ? wave->getJetNormValue(static_cast<std::uint32_t>(k), 1) & 63 : 0);
    });
    return loadNormValues(jetCount, buffer.data());
}

// ---- Y-norm memory ----

TolmStatus CBrantor::loadHcdYNormVals(std::int32_t)
{
    static constexpr const char* kCaller = "CBrantor::loadHcdYNormVals";
    // The waveform argument is unnamed because each jet's waveform comes from getJetWfmMap below.
    if (provisionSkips(SKIP_Y_NORM_LOAD, kCaller))
        return tolmSuccess;
    if (!decoded)
        return tolmHeadInitNotComplete;
    // Heads before FPGA 4.0 have no Y-norm memory.
    if (!headFpgaVersion(kCaller).atLeast(4, 0))
        return tolmSuccess;
    const auto jets = static_cast<std::size_t>(jetCount);
    std::vector<std::int32_t> map, disabled;
    std::vector<std::vector<std::uint8_t>> delays;
    std::vector<std::uint32_t> words;
    try {
        map.resize(jets);
        disabled.resize(jets);
        // Two jets share a word, rounded up: 5 jets need 3 words.
        words.assign((jets + 1) / 2, 0);
        delays.resize(static_cast<std::size_t>(calibrationWaveCount()));
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    if (getJetWfmMap(map.data()) != tolmSuccess) {
        std::printf("Error: getJetWfmMap() returned fail status.\n");
        return tolmFailure;
    }
    // The delays of each calibration waveform are fetched first, since neighbouring jets may use
    // different ones.
    for (std::size_t w = 0; w < delays.size(); ++w) {
        try {
            delays[w].resize(jets);
        } catch (const std::bad_alloc&) {
            return tolmMemoryError;
        }
        if (getYdelays(static_cast<int>(w), jetCount, delays[w].data()) != tolmSuccess) {
            std::printf("Error: getHcdYdelays() returned fail status.\n");
            return tolmFailure;
        }
    }
    getHcdJetMaskList(jetCount, disabled.data());
    const bool grey = isGrayscaleMode() != 0;
    for (std::size_t j = 0; j < jets; ++j) {
        const auto w = static_cast<std::size_t>(map[j]);
        // Must come before delays is indexed. A bad map entry ends the load before anything is
        // written to the head.
        if (map[j] < 0 || w >= delays.size())
            return tolmNotApplicable;
        // The delay is stored as a byte but holds a signed number: 0xFE is -2.
        const int d = ignoreYdelays ? 0 : static_cast<std::int8_t>(delays[w][j]);
        // A delay of -2 gives code 8 in grey-scale and 16 otherwise; 0 gives 12 and 18. Results
        // are held to 0 to 24 in grey-scale and 12 to 24 otherwise.
        int code = grey ? std::max((d + 6) * 2, 0) : std::max(d + 18, 12);
        code = std::min(code, 24);
        // 31 lies outside the range of shift codes and marks a disabled jet, so it must be set
        // after the clamping.
        if (disabled[j])
            code = 31;
        words[j / 2] |= j % 2 == 0 ? static_cast<std::uint32_t>(code) : static_cast<std::uint32_t>(code) << 9;
    }
    return writeHeadMemory(bhead::kYNormMemory, words, kCaller);
}

// ---- pattern and offset memories ----

TolmStatus CBrantor::loadPatternRamVals(std::int32_t count, const std::uint32_t* values)
{
    // A null pointer is accepted just for a count of 0, which empties the stored pattern.
    if (count > kPatternValues || count < 0 || (count > 0 && !values))
        return tolmFailure;
    HeadRamRecord* record = headRamRecord(*nv);
    if (!decoded || !record)
        return tolmHeadInitNotComplete;
    // Values go into the decoded image first, cut to 16 bits, and loadPatternRamHcd then sends
    // them from there. They stay stored even if provisioning skips the load.
    for (std::int32_t i = 0; i < count; ++i)
        record->patternRam[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(values[i]);
    // The size counts four per value: 100 values are stored as 400.
    record->patternRamSize = 4u * static_cast<std::uint32_t>(count);
    return loadPatternRamHcd();
}

TolmStatus CBrantor::getPatternRamVals(std::int32_t count, std::uint32_t* values)
{
    const HeadRamRecord* record = headRamRecord(*nv);
    // Without a decoded image or a usable buffer this reports success and leaves the buffer
    // unchanged.
    if (!decoded || !record || count < 1 || !values)
        return tolmSuccess;
    const std::size_t stored = record->patternValues();
    // The tail beyond the stored pattern is filled with 0: with 100 values stored, a request for
    // 128 ends in 28 zeros.
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        values[i] = i < stored && i < HeadRamRecord::kMaxPatternValues ? record->patternRam[i] : 0;
    return tolmSuccess;
}

TolmStatus CBrantor::loadPatternRamHcd()
{
    static constexpr const char* kCaller = "CBrantor::loadPatternRamHcd";
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (provisionSkips(SKIP_PATTERN_RAM_LOAD, kCaller))
        return tolmSuccess;
    const HeadRamRecord* record = headRamRecord(*nv);
    // Without a record the count is 0; a stored size beyond the array is cut to the array's
    // length.
    const auto n = static_cast<std::int32_t>(
        std::min<std::size_t>(record ? record->patternValues() : 0, HeadRamRecord::kMaxPatternValues));
    std::vector<std::uint32_t> values(static_cast<std::size_t>(n));
    getPatternRamVals(n, values.data());
    // Same firing pause as writeHeadMemory, written out here because the pattern goes through
    // writeHead16, one value per word and not packed in pairs.
    board->disableWaveFire();
    const TolmStatus status = board->writeHead16(bhead::kPatternMemory, values.data(), n, kCaller);
    restoreWaveFire(*board);
    return status;
}

TolmStatus CBrantor::loadOffsetRamVals(std::int32_t count, const std::uint32_t* values)
{
    if (count > kOffsetValues || count < 0 || (count > 0 && !values))
        return tolmFailure;
    HeadRamRecord* record = headRamRecord(*nv);
    if (!decoded || !record)
        return tolmHeadInitNotComplete;
    // Each value is cut to 8 bits. loadOffsetRamHcd sends the whole array whatever the count, so
    // entries past it go out with what they held before.
    for (std::int32_t i = 0; i < count; ++i)
        record->offsetRam[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(values[i]);
    record->offsetRamCount = static_cast<std::uint8_t>(count);
    return loadOffsetRamHcd();
}

TolmStatus CBrantor::getOffsetRamVals(std::int32_t count, std::uint32_t* values)
{
    const HeadRamRecord* record = headRamRecord(*nv);
    // Just a request for the full 64 values is served; any other count returns success with the
    // buffer unchanged.
    if (count != kOffsetValues || !decoded || !record || !values)
        return tolmSuccess;
    for (std::size_t i = 0; i < HeadRamRecord::kMaxOffsetValues; ++i)
        values[i] = record->offsetRam[i];
    return tolmSuccess;
}

TolmStatus CBrantor::loadOffsetRamHcd()
{
    static constexpr const char* kCaller = "CBrantor::loadOffsetRamHcd";
    if (provisionSkips(SKIP_OFFSET_RAM_LOAD, kCaller))
        return tolmSuccess;
    const HeadRamRecord* record = headRamRecord(*nv);
    if (!decoded || !record)
        return tolmHeadInitNotComplete;
    std::vector<std::uint32_t> words(HeadRamRecord::kMaxOffsetValues / 2);
    // The even value takes the low entry and the odd one starts at bit 9: 0x10 and 0x20 give
    // 0x4010.
    for (std::size_t k = 0; k < words.size(); ++k)
        words[k] = static_cast<std::uint32_t>(record->offsetRam[2 * k + 1]) << 9 | record->offsetRam[2 * k];
    // Before 4.0 the offsets go to the address that later heads use for Y norm. There is no clash,
    // because loadHcdYNormVals writes nothing on those older heads.
    const std::uint32_t address = headFpgaVersion(kCaller).major() < 4 ? bhead::kYNormMemory : bhead::kOffsetMemory;
    return writeHeadMemory(address, words, kCaller);
}

// ---- drop sizes ----

TolmStatus CBrantor::setJetDropSize(std::int32_t count, const std::uint32_t* sizes)
{
    // A smaller count is allowed and changes just the first jets.
    if (count > jetCount) {
        std::printf("setJetDropSize() called with jet count too large.\n");
        return tolmFailure;
    }
    if (count < 0 || (count > 0 && !sizes))
        return tolmFailure;
    std::copy(sizes, sizes + std::min<std::size_t>(static_cast<std::size_t>(count), jetDropSize.size()),
              jetDropSize.begin());
    // The drop size picks a jet's waveform and so its Y shift, so the codes are rebuilt after each
    // change.
    loadHcdYNormVals(getActiveWaveform());
    return tolmSuccess;
}

TolmStatus CBrantor::getJetDropSize(std::int32_t count, std::uint32_t* sizes)
{
    if (count > jetCount) {
        std::printf("getJetDropSize() called with jet count too large.\n");
        return tolmFailure;
    }
    if (count < 0 || (count > 0 && !sizes))
        return tolmFailure;
    // Entries of the caller's buffer beyond the stored sizes are left unchanged.
    std::copy_n(jetDropSize.begin(), std::min<std::size_t>(static_cast<std::size_t>(count), jetDropSize.size()), sizes);
    return tolmSuccess;
}

// Row 2 is the upper and row 1 the lower array, numbered as walkJets reports them.
TolmStatus CBrantor::setArrayDropSize(std::int32_t size, int row, const char* caller)
{
    HeadMiscInfo info{};
    if (TolmStatus status = getHcdMiscInfo(&info, caller))
        return status;
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(jetCount), static_cast<std::uint32_t>(size));
    // With a single row the row argument does not matter and all jets get the new size.
    if (info.rowCount == 1)
        return setJetDropSize(jetCount, sizes.data()) == tolmSuccess ? tolmSuccess : tolmFailure;
    // Starts from the current sizes, so the other row keeps its own.
    getJetDropSize(jetCount, sizes.data());
    walkJets([&](std::int32_t k, int jetRow) {
        if (jetRow == row)
            sizes[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(size);
    });
    return setJetDropSize(jetCount, sizes.data());
}

TolmStatus CBrantor::setUpperArrayDropSize(std::int32_t size)
{
    return setArrayDropSize(size, 2, "CBrantor::setUpperArrayDropSize");
}

TolmStatus CBrantor::setLowerArrayDropSize(std::int32_t size)
{
    return setArrayDropSize(size, 1, "CBrantor::setLowerArrayDropSize");
}

} // namespace tolm
