// Head memory images from recipes: every section in its stored layout, then pages.
#include "HeadImageGenerator.h"

#include "PageSeal.h"
#include "StoredBytes.h"
#include "WaveWriter.h"

#include <cstdio>

namespace tolm::gen {

namespace {

constexpr std::size_t kReserved = 8;

// Writes an eight-byte array: the marker, then seven zeros. The callers in one image mostly pass
// different markers, so a reader that lands on the wrong array sees a different first byte.
void reserved(StoredBytes& out, std::uint8_t marker)
{
    for (std::size_t i = 0; i < kReserved; ++i)
        out.u8(static_cast<std::uint8_t>(i == 0 ? marker : 0));
}

// One bit per jet, lowest bit first, rounded up to whole bytes: 5544 jets take 693 bytes, and jet
// 9 sets bit 1 of byte 1. Jets at or past jetCount are dropped without a message; duplicates
// change nothing.
std::vector<std::uint8_t> jetBitmap(const HeadImageRecipe& r)
{
    std::vector<std::uint8_t> bitmap((r.jetCount + 7u) / 8u, 0);
    for (const std::uint32_t j : r.disabledJets)
        if (j < r.jetCount)
            bitmap[j / 8] = static_cast<std::uint8_t>(bitmap[j / 8] | (1u << (j % 8)));
    return bitmap;
}

// Format 45 has three channels whatever the heater list holds; format 46 has one per heater. The
// header, the thermal section and the wave head all take the count from here, so they cannot
// disagree.
std::uint8_t thermalChannels(const HeadImageRecipe& r)
{
    return static_cast<std::uint8_t>(r.format == 45 ? 3 : r.heaters.size());
}

// Rows 169 um apart (a pitch that is no whole number of pixels at the usual print resolutions), from -200 um.
void writeRowOffsets(StoredBytes& out, const HeadImageRecipe& r)
{
    // All 16-bit offsets come first, then all the signed bytes. Rows 0, 1 and 2 get -200, -31 and
    // 138; the sum stays within 16 signed bits up to 196 rows.
    for (std::uint8_t i = 0; i < r.rowCount; ++i)
        out.i16(static_cast<std::int16_t>(-200 + 169 * i));
    for (std::uint8_t i = 0; i < r.rowCount; ++i)
        out.i8(static_cast<std::int8_t>(i % 2 ? 21 : -21));
}

// bytes 0-3 of the first reserved array double as vetCount, normCount, headColor (0: multi) and nvguiByte.
constexpr std::uint8_t kHeaderReserved1[kReserved] = {2, 1, 0, 7, 0, 0, 0, 0x31};

// Both formats start with the format byte and the page count, then differ in field order. Format
// 45 leaves jet, row and wave counts to writeCountVariables45, while format 46 stores them here,
// ahead of the row offsets whose length they give.
void writeHeader(StoredBytes& out, const HeadImageRecipe& r)
{
    out.u8(static_cast<std::uint8_t>(r.format));
    // This has to stay at stream bytes 1 and 2, because sealHeadImage overwrites exactly those.
    out.u16(0); // page count, filled in when sealed
    if (r.format == 45) {
        out.f32(3.5f);
        out.f32(r.makerCode);
        // The field is always 12 characters: a shorter serial is filled up with '0' and a longer
        // one is cut.
        for (std::size_t i = 0; i < 12; ++i)
            out.u8(static_cast<std::uint8_t>(i < r.serial.size() ? r.serial[i] : '0'));
        out.u16(r.calDate);
        out.u8(r.driverBoard);
        // Indexing five characters relies on recipeStorable having refused a head version of
        // another length.
        for (std::size_t i = 0; i < 5; ++i)
            out.u8(static_cast<std::uint8_t>(r.headVersion[i]));
        out.bytes(kHeaderReserved1);
        return;
    }
    // Format 46 stores the serial's length in front of it, so nothing is padded and everything
    // behind it moves with the length.
    out.u8(static_cast<std::uint8_t>(r.serial.size()));
    for (const char c : r.serial)
        out.u8(static_cast<std::uint8_t>(c));
    out.u16(r.calDate);
    out.u8(r.driverBoard);
    for (std::size_t i = 0; i < 5; ++i)
        out.u8(static_cast<std::uint8_t>(r.headVersion[i]));
    out.f32(3.5f);
    out.f32(r.makerCode);
    // These four bytes appear again at the start of the full array further down; both are taken
    // from the same constant so that they stay equal.
    for (std::size_t i = 0; i < 4; ++i)
        out.u8(kHeaderReserved1[i]);
    out.u8(static_cast<std::uint8_t>(r.waves.size()));
    out.u8(r.purgeWave);
    out.u16(r.jetCount);
    out.u8(r.rowCount);
    out.u8(r.inkChannels);
    out.u8(thermalChannels(r));
    out.bytes(kHeaderReserved1);
    writeRowOffsets(out, r);
    // No length is written here: the thermal channel count above equals the number of heaters in
    // format 46.
    out.bytes(r.heaters);
    reserved(out, 0x46);
}

// The counts that format 46 keeps in its header. Ink and thermal channel counts are left out
// because format 45 fixes them at four and three.
void writeCountVariables45(StoredBytes& out, const HeadImageRecipe& r)
{
    out.u8(static_cast<std::uint8_t>(r.waves.size()));
    out.u8(r.purgeWave);
    out.u16(r.jetCount);
    out.u8(r.rowCount);
    writeRowOffsets(out, r);
    out.bytes(kHeaderReserved1); // the second copy, equal to the first
}

void writeInk(StoredBytes& out, const HeadImageRecipe& r)
{
    // Format 45 ignores the recipe's inkChannels and always writes four entries.
    const std::uint8_t channels = r.format == 45 ? 4 : r.inkChannels;
    out.u8(r.family == HeadFamily::Brantor ? 4 : 1); // ink type
    out.u8(0x1B);                                    // jet-stack channels: cyan, magenta, yellow, black
    out.u8(0xE4);                                    // reservoir channels: black, yellow, magenta, cyan
    // Integer division spreads the channels evenly over the jet rows: four channels on two rows
    // give 0, 0, 1, 1. With no channels the loop does not run, so nothing is divided by zero.
    for (std::uint8_t i = 0; i < channels; ++i)
        out.u8(static_cast<std::uint8_t>(i * r.jetRows / channels));
    out.u8(1);
    reserved(out, 0x12);
    if (r.format == 45) {
        out.u8(0); // level sense type 0: the 20-byte set
        const std::uint16_t codes[] = {65535, 32768, 0, 65535};
        for (const auto c : codes)
            out.u16(c);
        // The second four codes are the complements of the first: 0, 32767, 65535, 0. With the two
        // signed values below, the set comes to 20 bytes.
        for (const auto c : codes)
            out.u16(static_cast<std::uint16_t>(65535 - c));
        out.i16(1920);
        out.i16(-16);
        return;
    }
    out.u8(2); // level sense type 2
    const std::uint8_t points = 3;
    // Length of what follows this field, up to and including the reserved array: 11 fixed bytes, 8
    // reserved, and 6 per point (a 16-bit value and a float). Three points give 37. The resistance
    // list must have as many entries as there are points, or the length is wrong.
    out.u16(static_cast<std::uint16_t>(19 + 6 * points));
    out.i16(1900);
    out.i16(32);
    out.u32(120000);
    out.u16(45);
    out.u8(points);
    for (std::uint8_t i = 0; i < points; ++i)
        out.u16(static_cast<std::uint16_t>(1600 * i));
    const float resistances[] = {353700.0f, 5556.0f, 439.25f};
    for (const float v : resistances)
        out.f32(v);
    reserved(out, 0x22);
}

// The 32 bytes per channel that both formats share. Only the first two values depend on the
// channel (channel 1 stores 2016 and 1916), so a mix-up of channels shows there.
void writeChannelValues(StoredBytes& out, std::uint8_t c)
{
    out.u16(static_cast<std::uint16_t>(2000 + 16 * c)); // stableHigh
    out.u16(static_cast<std::uint16_t>(1900 + 16 * c)); // stableLow
    out.u16(1600);                                      // PIDStart
    out.u16(300);                                       // timeUntilStable
    out.u16(120);                                       // timeUntilStableFromStandby
    out.u8(10);                                         // warmupRateLimit
    out.u16(1200);                                      // inkFreezeTemp
    out.u16(2080);                                      // purgeStableHigh
    out.u16(1840);                                      // purgeStableLow
    out.u8(30);                                         // purgeTimeUntilStable
    out.f32(2.5f);
    out.f32(0.125f);
    out.f32(-0.75f);
    out.u8(90);
    out.u8(5);
}

// Stored in sixteenths: channel 1 with which = 2 gives (110 + 5 + 20) * 16 = 2160.
std::uint16_t setpoint(std::uint8_t c, int which)
{
    return static_cast<std::uint16_t>((110 + 5 * c + 10 * which) * 16);
}

// One resistance per table point. Both formats write the whole array, so its size has to match the
// three points, implied in format 45 and counted in format 46.
const float kTableResistances[] = {353700.0f, 5556.0f, 439.25f};

// The formats group the same values differently. Format 45 writes the setpoints of all channels up
// front and one sensor type for all of them; format 46 keeps setpoints, sensor type and table
// together inside each channel.
void writeThermal(StoredBytes& out, const HeadImageRecipe& r)
{
    const std::uint8_t channels = thermalChannels(r);
    if (r.format == 45) {
        // The outer loop is the kind of setpoint, so all channels of one kind lie side by side:
        // 1760, 1840, 1920, then the next kind.
        for (int which = 0; which < 3; ++which)
            for (std::uint8_t c = 0; c < channels; ++c)
                out.u16(setpoint(c, which));
        out.f32(0.5f);
        out.f32(0.25f);
        out.u8(1); // every channel a thermistor table with the three implied points
        for (std::uint8_t c = 0; c < channels; ++c) {
            writeChannelValues(out, c);
            reserved(out, static_cast<std::uint8_t>(0x30 + c));
            for (const float v : kTableResistances)
                out.f32(v);
            out.u32(2490);
            out.i16(static_cast<std::int16_t>(-8 * c));
        }
    } else {
        for (std::uint8_t c = 0; c < channels; ++c) {
            writeChannelValues(out, c);
            for (int which = 0; which < 3; ++which)
                out.u16(setpoint(c, which));
            reserved(out, static_cast<std::uint8_t>(0x30 + c));
            const std::uint8_t points = 3;
            out.u8(2); // thermistor table with stored points
            // Counts the bytes after this field to the end of the channel: 1 for the point count,
            // 6 per point, 4 and 2 for the last two values, so 25 for three points.
            out.u16(static_cast<std::uint16_t>(7 + 6 * points));
            out.u8(points);
            for (std::uint8_t i = 0; i < points; ++i)
                out.u16(static_cast<std::uint16_t>(1600 * i));
            for (const float v : kTableResistances)
                out.f32(v);
            out.u32(2490);
            out.i16(static_cast<std::int16_t>(-8 * c));
        }
    }
    const std::uint16_t tracks[] = {1700, 2100, 1500, 600, 2400};
    for (const auto t : tracks)
        out.u16(t);
    reserved(out, 0x3A);
    // Only format 46 has this tail; writing it in format 45 would shift every later section.
    if (r.format == 46) {
        out.u16(32768);
        out.u16(16384);
        reserved(out, 0x3B);
    }
}

void writePower(StoredBytes& out, const HeadImageRecipe& r)
{
    out.u16(450);
    out.u16(3100);
    out.u16(700);
    out.u8(12);
    out.u8(34);
    reserved(out, 0x50);
    const std::uint8_t n = r.powerSegments;
    out.u8(n);
    // Format 46 drops this value when there are no segments, while format 45 keeps it even then.
    if (n > 0 || r.format == 45)
        out.u16(650);
    // Segments are stored by column, not one after another: with three segments 100, 200, 300,
    // then 2400, 2450, 2500, then the two byte columns. Each segment takes six bytes in all.
    for (std::uint8_t i = 0; i < n; ++i)
        out.u16(static_cast<std::uint16_t>(100 * (i + 1)));
    for (std::uint8_t i = 0; i < n; ++i)
        out.u16(static_cast<std::uint16_t>(2400 + 50 * i));
    for (std::uint8_t i = 0; i < n; ++i)
        out.u8(static_cast<std::uint8_t>(10 + i));
    for (std::uint8_t i = 0; i < n; ++i)
        out.u8(static_cast<std::uint8_t>(20 + i));
    reserved(out, 0x51);
}

void writePrinterVars(StoredBytes& out, const HeadImageRecipe& r)
{
    out.f32(76.25f);
    out.u8(3);
    out.u8(0x81);
    // Format 45 has no bitmap in this section; for a Quarlin head makeHeadMemory puts the disabled
    // jets behind the image instead.
    if (r.format == 46)
        out.bytes(jetBitmap(r));
    // Exactly eight bytes are written: a shorter list is filled up with zeros and a longer one is
    // cut.
    for (std::size_t i = 0; i < kReserved; ++i)
        out.u8(i < r.printerVarBytes.size() ? r.printerVarBytes[i] : 0);
}

// The 2 matches the two bytes behind it. The section's place depends on the format, which
// makeHeadImage decides.
void writeAnnex(StoredBytes& out)
{
    out.u16(0);
    out.u16(2);
    out.u8(0xA1);
    out.u8(0xA2);
}

// Reserved structures: a record of a kind the model only carries, then the pattern and offset memory record
// (type 0) with the pattern values little-endian and the per-jet values two to a byte, low nibble first.
void writeReservedStructures(StoredBytes& out, const HeadImageRecipe& r)
{
    constexpr std::uint8_t kRows = 2;
    constexpr std::uint16_t kPatternValues = 64;
    constexpr std::uint8_t kOffsetValues = 64;
    const std::uint16_t jets = r.jetCount;
    // Two jets share a byte, rounded up, so an odd jet count leaves the last high nibble zero.
    const std::size_t rowBytes = (jets + 1u) / 2u;
    // Two records follow, each a kind byte, a 16-bit length and its body: kind 5 with two bytes,
    // then kind 0.
    out.u8(2);
    out.u8(5);
    out.u16(2);
    out.u8(0xC5);
    out.u8(0xC6);
    out.u8(0);
    // The 9 is the lead byte, row count, 32-bit value, offset count and jet count (1 + 1 + 4 + 1 +
    // 2). For 5544 jets the body is 9 + 128 + 64 + 2 * 2772 = 5745 bytes.
    out.u16(static_cast<std::uint16_t>(9 + 2 * kPatternValues + kOffsetValues + kRows * rowBytes));
    out.u8(1); // lead byte
    out.u8(kRows);
    out.u32(4u * kPatternValues);
    out.u8(kOffsetValues);
    out.u16(jets);
    for (std::uint16_t i = 0; i < kPatternValues; ++i) {
        const auto value = static_cast<std::uint16_t>(0x4444 + 0x0101 * (i % 7));
        // Low byte first, against the order of the rest of the image, so out.u16 cannot replace
        // these two calls.
        out.u8(static_cast<std::uint8_t>(value));
        out.u8(static_cast<std::uint8_t>(value >> 8));
    }
    for (std::uint8_t i = 0; i < kOffsetValues; ++i)
        out.u8(static_cast<std::uint8_t>(128 + i % 9));
    for (std::uint8_t row = 0; row < kRows; ++row)
        for (std::size_t k = 0; k < rowBytes; ++k) {
            // The row shifts the values so that the rows differ: jets 0 and 1 give 0x10 in row 0
            // and 0x21 in row 1.
            const auto nibble = [&](std::size_t jet) { return jet < jets ? (jet + row) % 16 : 0; };
            out.u8(static_cast<std::uint8_t>(nibble(2 * k) | (nibble(2 * k + 1) << 4)));
        }
}

// Waves are written in recipe order, the order that purgeWave counts in from 0.
void writeWaves(StoredBytes& out, const HeadImageRecipe& r)
{
    const WaveHead head{r.format, r.jetCount, r.rowCount, thermalChannels(r)};
    for (const WaveRecipe& wave : r.waves)
        writeWave(out, wave, head);
}

// Runs before anything is written, since the section writers index and narrow without checks of
// their own. The first broken rule is printed and ends the test.
bool recipeStorable(const HeadImageRecipe& r)
{
    const auto refuse = [](const char* why) {
        std::printf("headimage-gen: %s\n", why);
        return false;
    };
    if (r.format != 45 && r.format != 46)
        return refuse("the format must be 45 or 46");
    if (r.waves.empty() || r.waves.size() > 5 || r.purgeWave >= r.waves.size())
        return refuse("a head has 1 to 5 waveforms and purges with one of them");
    if (r.headVersion.size() != 5)
        return refuse("the head version has 5 characters");
    // Format 45 needs no such limit: its serial is cut to 12 characters and its heater list is not
    // written.
    if (r.format == 46 && (r.serial.size() > 16 || r.heaters.size() > 4))
        return refuse("format 46 holds at most 16 serial characters and 4 thermal channels");
    if (r.powerSegments > 5)
        return refuse("at most 5 power segments");
    return true;
}

} // namespace

// The stream needs at least its first three bytes. The page count goes in, high byte first, before
// sealPages, because the check bytes and check value cover it. It includes the check page: 100
// stream bytes make 7 data pages and a count of 8.
std::vector<std::uint8_t> sealHeadImage(std::vector<std::uint8_t> stream)
{
    const std::size_t pages = pagesForStream(stream.size());
    stream[1] = static_cast<std::uint8_t>(pages >> 8);
    stream[2] = static_cast<std::uint8_t>(pages);
    return sealPages(stream, pages);
}

std::vector<std::uint8_t> makeHeadImage(const HeadImageRecipe& r)
{
    if (!recipeStorable(r))
        return {};
    StoredBytes out;
    writeHeader(out, r);
    writeInk(out, r);
    writeThermal(out, r);
    writePower(out, r);
    // The section order is part of each format: format 45 has the annex and the counts before the
    // printer variables, format 46 ends with the annex and the reserved structures.
    if (r.format == 45) {
        writeAnnex(out);
        writeCountVariables45(out, r);
        writePrinterVars(out, r);
        writeWaves(out, r);
    } else {
        writePrinterVars(out, r);
        writeWaves(out, r);
        writeAnnex(out);
        writeReservedStructures(out, r);
    }
    // Tested before sealing: 4096 pages with one for the check value leave room for 4095 * 15 =
    // 61425 stream bytes.
    if (pagesForStream(out.size()) > kMostPages) {
        std::printf("headimage-gen: the image needs more than %d pages\n", static_cast<int>(kMostPages));
        return {};
    }
    return sealHeadImage(std::move(out.bytes()));
}

std::vector<std::uint8_t> makeDisabledJetPartition(const std::vector<std::uint32_t>& jets)
{
    // Bitmap byte i is compacted byte i + 1 with its bits moved within each nibble (the reader moves them back).
    const auto store = [](std::uint8_t b) {
        // Bit 0 moves to bit 1, bit 1 to bit 2, bit 2 to bit 0, and bit 3 stays. Nothing is lost,
        // so it can be undone. Jet 17 is 0x02 in bitmap byte 2 and is stored as 0x04 in stream
        // byte 3.
        const auto nibble = [](unsigned n) {
            return (((n >> 2) & 1u)) | ((n & 1u) << 1) | (((n >> 1) & 1u) << 2) | (n & 8u);
        };
        return static_cast<std::uint8_t>(nibble(b & 0xFu) | (nibble(b >> 4) << 4));
    };
    std::vector<std::uint8_t> bitmap(110, 0);
    for (const std::uint32_t j : jets)
        if (j < 880)
            bitmap[j / 8] = static_cast<std::uint8_t>(bitmap[j / 8] | (1u << (j % 8)));
    // Nine pages: a lead byte and the bitmap in the data bytes of eight, the check value in the ninth.
    std::vector<std::uint8_t> stream(8 * kPageDataBytes, 0);
    // The lead byte and 110 bitmap bytes fill 111 of the 120 data bytes; the rest stay zero.
    stream[0] = 0x01;
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        stream[i + 1] = store(bitmap[i]);
    return sealPages(stream, 9);
}

std::vector<std::uint8_t> makeHeadMemory(const HeadImageRecipe& r)
{
    std::vector<std::uint8_t> memory = makeHeadImage(r);
    // An empty image means that makeHeadImage failed and has printed why, so it is passed on as it
    // is.
    if (memory.empty() || r.family != HeadFamily::Quarlin || r.disabledJets.empty())
        return memory;
    if (memory.size() > kDisabledJetPartitionOffset) {
        std::printf("headimage-gen: the image reaches into the disabled-jet partition\n");
        return {};
    }
    // The gap between the image and the partition is filled with 0xFF, so the partition starts
    // exactly at its offset, 26222.
    memory.resize(kDisabledJetPartitionOffset, 0xFF);
    const auto partition = makeDisabledJetPartition(r.disabledJets);
    memory.insert(memory.end(), partition.begin(), partition.end());
    return memory;
}

} // namespace tolm::gen
