// Header and count variables section of the head memory image, formats 45 and 46.
#include "NvHdrInfo46.h"

#include "headNv/codec/headNvCommon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tolm {

namespace {

constexpr const char* kDecodeFirstHalf = "NvHdrInfo46::decodeFirstHalf";
constexpr const char* kDecodeCountVars46 = "NvHdrInfo46::decodeCountVars46";
constexpr const char* kDecodeCountVars45 = "NvHdrInfo46::decodeCountVars45";
constexpr const char* kValidateCounts = "NvHdrInfo46::validateCounts";
constexpr const char* kEncode = "NvHdrInfo46::encode";
constexpr std::size_t kReservedBytes = 8;
// The stream holds five characters without a terminator. Both decoders add a NUL at index 5, so
// the array needs six elements.
constexpr std::size_t kVersionChars = 5;

// Copies bytes into the front of an array, growing it when it is shorter (an import may have shrunk it).
void copyInto(NvScalarArr<std::uint8_t>& array, std::span<const std::uint8_t> bytes)
{
    // The array is never shrunk here. A longer one keeps its old bytes after the copied run, which
    // is why callers copying text set a terminator themselves.
    if (array.count() < bytes.size())
        array.resize(static_cast<std::uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array.values().begin());
}

// Characters before the first NUL, within the array.
std::size_t textLength(const NvScalarArr<std::uint8_t>& array)
{
    // Without a NUL the search stops at the end, so the answer is then the full element count.
    const auto v = array.values();
    return static_cast<std::size_t>(std::find(v.begin(), v.end(), std::uint8_t{0}) - v.begin());
}

// Element i, or 0 past the end of the array.
std::uint8_t byteOrZero(const NvScalarArr<std::uint8_t>& array, std::size_t i)
{
    return i < array.count() ? array.values()[i] : 0;
}

// Puts out exactly n bytes whatever the array holds. With n = 12, an array of 9 elements gives its
// 9 bytes and 3 zeros, and one of 17 gives only its first 12.
void writeFixed(NvStreamWriter& out, const NvScalarArr<std::uint8_t>& array, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out.u8(byteOrZero(array, i));
}

// A pair of version characters read as a decimal number.
int versionNumber(std::uint8_t high, std::uint8_t low)
{
    // atoi needs a terminated string, hence the third character. The pair '0', '7' gives 7, and a
    // pair of letters or NULs gives 0.
    const char text[3] = {static_cast<char>(high), static_cast<char>(low), '\0'};
    return std::atoi(text);
}

// Answers false so that a failed check can print this closing line and return in one statement.
bool failValidation()
{
    std::printf("\n%s failed!\n", kValidateCounts);
    return false;
}

} // namespace

NvHdrInfo46::NvHdrInfo46(NvCollection* parent) : NvCollection(parent, "NvCountVars", 24)
{
}

// Reads the format byte and page count shared by both formats, then hands the rest to the reader
// for that format. It has to run before either count variables decoder, since both test the format
// value stored here.
std::size_t NvHdrInfo46::decodeFirstHalf(std::span<const std::uint8_t> bytes)
{
    NvStreamReader in(bytes, kDecodeFirstHalf);
    format.value = in.u8();
    if (in.failed())
        return 0;
    if (format.value != 45 && format.value != 46) {
        std::printf("%s:%d - Head Info invalid format %d\n", kDecodeFirstHalf, 309, format.value);
        return 0;
    }
    if (format.value == 45) {
        // Format 45 stores no channel counts: its heads have four ink channels and three thermal channels.
        inkChnlCount.value = 4;
        thCtrlChnlCount.value = 3;
        controlChnlTypes.resize(3);
        // Channel i gets type i, giving 0, 1 and 2.
        for (std::uint8_t i = 0; i < 3; ++i)
            controlChnlTypes.set(i, i);
        // Row and waveform data of an earlier image are dropped here, because in format 45 their
        // new values arrive only with decodeCountVars45().
        jetYoffsets.resize(0);
        jetXoffsets.resize(0);
        waveCnt.value = 0;
        purgeWave.value = 0;
        jetCount.value = 0;
        rowCount.value = 0;
    }
    pageCount.value = in.u16();
    if (format.value == 46) {
        if (!decodeFirstHalf46(in))
            return 0;
    } else {
        // This reader returns nothing; a stream that is too short is left for consumed() to
        // report.
        decodeFirstHalf45(in);
    }
    return in.consumed();
}

// Reads what follows the page count. The serial number has its own length byte, so the size
// varies: a 12-character serial makes the first half 4 + 12 + 20 = 36 bytes.
bool NvHdrInfo46::decodeFirstHalf46(NvStreamReader& in)
{
    // Bytes kept from an earlier format 45 image must not turn up when this model is later encoded
    // as format 45.
    format45HeaderTail_.reset();
    const std::uint8_t length = in.u8();
    if (in.failed())
        return false;
    serialNumLen.value = length;
    if (length > kMaxSerialLength) {
        if (headNvVerbose()) {
            // The raw stream is not at hand here, so the four bytes read so far are rebuilt from
            // the decoded values, page count high byte first.
            const std::uint8_t head[4] = {format.value, static_cast<std::uint8_t>(pageCount.value >> 8),
                                          static_cast<std::uint8_t>(pageCount.value), length};
            hexDumpBytes(head, 4);
        }
        std::printf("%s:%d - Head Num Len invalid %d\n", kDecodeFirstHalf, 371, length);
        return false;
    }
    // The 20 bytes after the serial are the date (2), board type (1), version text (5), two floats
    // (8) and four single bytes.
    if (!in.need(length + 20u))
        return false;
    // One more element than the length is needed for the NUL. The array is declared with 16, so a
    // 16-character serial makes it grow to 17.
    if (std::size_t{length} + 1 > serialNum.count())
        serialNum.resize(length + 1u);
    copyInto(serialNum, in.take(length));
    // Ends the text at the new length, so that a short serial read after a longer one does not
    // show the old tail.
    serialNum.set(length, 0);
    calDate.value = in.u16();
    driverBoardType.value = static_cast<NvHeadBoard_t>(in.u8());
    if (headVersion.count() < kVersionChars + 1)
        headVersion.resize(kVersionChars + 1);
    copyInto(headVersion, in.take(kVersionChars));
    headVersion.set(kVersionChars, 0);
    normCodeVer.value = in.f32();
    iniVer.value = in.f32();
    vetCount.value = in.u8();
    normCount.value = in.u8();
    headColor.value = in.u8();
    nvguiByte.value = in.u8();
    return !in.failed();
}

// Here the two floats come before the serial number, which has a fixed 12 characters and no length
// byte.
void NvHdrInfo46::decodeFirstHalf45(NvStreamReader& in)
{
    // The three bytes already read are the format and the page count, leaving 36 of the 39.
    if (!in.need(kFormat45FirstHalfBytes - 3))
        return;
    normCodeVer.value = in.f32();
    iniVer.value = in.f32();
    serialNumLen.value = kFormat45SerialLength;
    serialNum.resize(kFormat45SerialLength + 1);
    copyInto(serialNum, in.take(kFormat45SerialLength));
    calDate.value = in.u16();
    driverBoardType.value = static_cast<NvHeadBoard_t>(in.u8());
    if (headVersion.count() < kVersionChars + 1)
        headVersion.resize(kVersionChars + 1);
    copyInto(headVersion, in.take(kVersionChars));
    headVersion.set(kVersionChars, 0);
    copyInto(reserved1, in.take(kReservedBytes));
    // The named values and the tail are taken out at once, because decodeCountVars45() later
    // overwrites reserved1 with the second stored copy.
    vetCount.value = reserved1.at(0);
    normCount.value = reserved1.at(1);
    headColor.value = reserved1.at(2);
    nvguiByte.value = reserved1.at(3);
    format45HeaderTail_ = std::array<std::uint8_t, 4>{reserved1.at(4), reserved1.at(5), reserved1.at(6),
                                                      reserved1.at(7)};
}

// All Y offsets come first as 16-bit values, then all X offsets as 8-bit values, making 3 bytes
// per row. The array lengths set how much is read, so callers resize both arrays to the row count
// beforehand.
void NvHdrInfo46::readRowOffsets(NvStreamReader& in)
{
    for (auto& y : jetYoffsets.values())
        y = in.i16();
    for (auto& x : jetXoffsets.values())
        x = in.i8();
}

// Works in two steps: a 15-byte fixed part with the counts, then the arrays those counts size. On
// failure the values and array sizes already stored stay in the model.
std::size_t NvHdrInfo46::decodeCountVars46(std::span<const std::uint8_t> bytes)
{
    if (format.value != 46) {
        std::printf("%s:%d - Head Info invalid format %d\n", kDecodeCountVars46, 444, format.value);
        return 0;
    }
    NvStreamReader in(bytes, kDecodeCountVars46);
    // Set before the counts are read, because validateCounts() checks the waveform fields only
    // when this flag is true.
    countVarsDecoded = true;
    if (!in.need(15))
        return 0;
    waveCnt.value = in.u8();
    purgeWave.value = in.u8();
    jetCount.value = in.u16();
    rowCount.value = in.u8();
    inkChnlCount.value = in.u8();
    thCtrlChnlCount.value = in.u8();
    copyInto(reserved1, in.take(kReservedBytes));
    // The counts are checked before they size anything, so at most 4 channel types are allocated
    // and read.
    if (!validateCounts()) {
        if (headNvVerbose())
            hexDumpBytes(bytes.data(), 15);
        return 0;
    }
    const std::uint32_t rows = rowCount.value;
    const std::uint32_t channels = thCtrlChnlCount.value;
    jetYoffsets.resize(rows);
    jetXoffsets.resize(rows);
    controlChnlTypes.resize(channels);
    // With 4 rows and 3 channels this is 12 + 3 + 8 = 23 bytes, for 38 in all with the fixed part.
    if (!in.need(3 * rows + channels + kReservedBytes))
        return 0;
    readRowOffsets(in);
    copyInto(controlChnlTypes, in.take(channels));
    copyInto(reserved2, in.take(kReservedBytes));
    return in.consumed();
}

// Reads only waveform, jet and row data. The channel counts and types stay as decodeFirstHalf()
// set them. With 4 rows the part takes 5 + 12 + 8 = 25 bytes.
std::size_t NvHdrInfo46::decodeCountVars45(std::span<const std::uint8_t> bytes)
{
    if (format.value != 45) {
        std::printf("%s:%d - Head Info invalid format %d\n", kDecodeCountVars45, 404, format.value);
        return 0;
    }
    NvStreamReader in(bytes, kDecodeCountVars45);
    countVarsDecoded = true;
    if (!in.need(5))
        return 0;
    waveCnt.value = in.u8();
    purgeWave.value = in.u8();
    jetCount.value = in.u16();
    rowCount.value = in.u8();
    if (!validateCounts())
        return 0;
    const std::uint32_t rows = rowCount.value;
    jetYoffsets.resize(rows);
    jetXoffsets.resize(rows);
    if (!in.need(3 * rows + kReservedBytes))
        return 0;
    readRowOffsets(in);
    // Replaces the header's copy of reserved1; the four values named from that copy are not
    // touched.
    copyInto(reserved1, in.take(kReservedBytes));
    return in.consumed();
}

// Until the count variables have been decoded, only the thermal channel count is checked.
bool NvHdrInfo46::validateCounts() const
{
    return countsValid(countVarsDecoded);
}

bool NvHdrInfo46::countsValid(bool withCountVariables) const
{
    if (thCtrlChnlCount.value > kMaxThermalChannels) {
        std::printf("%s:%d Illegal number of thermal control channels (%d)\n", kValidateCounts, 648,
                    thCtrlChnlCount.value);
        return failValidation();
    }
    if (!withCountVariables)
        return true;
    if (waveCnt.value > kMaxWaveforms) {
        std::printf("%s:%d Illegal number of waveforms (%d)\n", kValidateCounts, 657, waveCnt.value);
        return failValidation();
    }
    // Wave indexes start at 0, so 5 waveforms allow 0 to 4. A waveform count of 0 fails with every
    // index.
    if (purgeWave.value >= waveCnt.value) {
        std::printf("%s:%d - Unknown purge waveform (%d)\n", kValidateCounts, 661, purgeWave.value);
        return failValidation();
    }
    return true;
}

bool NvHdrInfo46::checkStorable(int imageFormat) const
{
    // An image the decoder would refuse, or whose stored counts disagree with the arrays written after them, must
    // never reach a head: refuse it here rather than write it.
    if (!countsValid(true))
        return false;
    // Counts and arrays are separate items that can change independently. The decoder sizes each
    // array from its stored count, so a difference would shift everything after it.
    const auto agrees = [](const char* name, std::size_t entries, std::size_t count) {
        if (entries == count)
            return true;
        std::printf("%s - %s holds %d entries for a count of %d\n", kEncode, name, static_cast<int>(entries),
                    static_cast<int>(count));
        return false;
    };
    if (!agrees("jetYoffsets", jetYoffsets.count(), rowCount.value) ||
        !agrees("jetXoffsets", jetXoffsets.count(), rowCount.value))
        return false;
    // Format 45 stores neither the channel types nor a serial length, so the remaining checks do
    // not apply to it.
    if (imageFormat == 45)
        return true;
    if (!agrees("controlChnlTypes", controlChnlTypes.count(), thCtrlChnlCount.value))
        return false;
    // The shorter of the text and the stored length counts: serialNumLen 12 with the text ABC
    // gives 3. encode() repeats this calculation for the length byte, so the two must stay alike.
    const std::size_t length = std::min<std::size_t>(textLength(serialNum), serialNumLen.value);
    if (length > kMaxSerialLength) {
        std::printf("%s - serial number of %d characters is longer than %d\n", kEncode, static_cast<int>(length),
                    kMaxSerialLength);
        return false;
    }
    return true;
}

// Mirrors readRowOffsets(). It writes as many entries as the arrays hold, so they must match the
// row count written earlier.
void NvHdrInfo46::writeRowOffsets(NvStreamWriter& out) const
{
    for (const auto y : jetYoffsets.values())
        out.i16(y);
    for (const auto x : jetXoffsets.values())
        out.i8(x);
}

// Checks the whole model before the first byte goes out, so a refused model leaves the writer
// untouched. The field order must follow the decoders, and it differs between the formats.
std::size_t NvHdrInfo46::encode(int imageFormat, NvStreamWriter& out) const
{
    if (!checkStorable(imageFormat))
        return 0;
    const std::size_t start = out.position();
    // The requested format is written, not the format item, so a model decoded from one format can
    // be stored as the other.
    out.u8(static_cast<std::uint8_t>(imageFormat));
    out.u16(pageCount.value);
    if (imageFormat == 45) {
        out.f32(normCodeVer.value);
        out.f32(iniVer.value);
        // A shorter serial is filled up with zeros, and characters past the twelfth are not
        // written.
        writeFixed(out, serialNum, kFormat45SerialLength);
        out.u16(calDate.value);
        out.u8(static_cast<std::uint8_t>(driverBoardType.value));
        writeFixed(out, headVersion, kVersionChars);
        // These four are named items of the model but live in reserved1's first bytes in this format; writing
        // them here keeps a change to them (or a first copy that differed from the second) across a round trip.
        out.u8(vetCount.value);
        out.u8(normCount.value);
        out.u8(headColor.value);
        out.u8(nvguiByte.value);
        // Bytes 4 to 7 of the reserved block map to entries 0 to 3 of the kept tail. They bring
        // the identification part to its 39 bytes.
        for (std::size_t i = 4; i < kReservedBytes; ++i)
            out.u8(format45HeaderTail_ ? (*format45HeaderTail_)[i - 4] : byteOrZero(reserved1, i));
        return out.position() - start;
    }
    const std::size_t length = std::min<std::size_t>(textLength(serialNum), serialNumLen.value);
    // The length byte holds the length actually written, which can be smaller than serialNumLen.
    out.u8(static_cast<std::uint8_t>(length));
    writeFixed(out, serialNum, length);
    out.u16(calDate.value);
    out.u8(static_cast<std::uint8_t>(driverBoardType.value));
    writeFixed(out, headVersion, kVersionChars);
    out.f32(normCodeVer.value);
    out.f32(iniVer.value);
    out.u8(vetCount.value);
    out.u8(normCount.value);
    out.u8(headColor.value);
    out.u8(nvguiByte.value);
    // The count variables follow directly in this format, in the order decodeCountVars46() reads
    // them. With a 12-character serial, 4 rows and 3 channels the section is 36 + 15 + 23 = 74
    // bytes.
    out.u8(waveCnt.value);
    out.u8(purgeWave.value);
    out.u16(jetCount.value);
    out.u8(rowCount.value);
    out.u8(inkChnlCount.value);
    out.u8(thCtrlChnlCount.value);
    writeFixed(out, reserved1, kReservedBytes);
    writeRowOffsets(out);
    writeFixed(out, controlChnlTypes, controlChnlTypes.count());
    writeFixed(out, reserved2, kReservedBytes);
    return out.position() - start;
}

// Makes no checks of its own. encode() for format 45 tests the row arrays and counts used here, so
// it has to have accepted the model first, with no change in between.
std::size_t NvHdrInfo46::encodeCountVars45(NvStreamWriter& out) const
{
    const std::size_t start = out.position();
    out.u8(waveCnt.value);
    out.u8(purgeWave.value);
    out.u16(jetCount.value);
    out.u8(rowCount.value);
    writeRowOffsets(out);
    writeFixed(out, reserved1, kReservedBytes);
    return out.position() - start;
}

// serialNumLen is not consulted, so the text can be longer than the serial that encode() stores
// for format 46.
std::string NvHdrInfo46::serialText() const
{
    return std::string(serialNum.values().begin(), serialNum.values().begin() + textLength(serialNum));
}

std::string NvHdrInfo46::headVersionText() const
{
    return std::string(headVersion.values().begin(), headVersion.values().begin() + textLength(headVersion));
}

// The decode status is used only for the identification part. A part value outside the two
// enumerators prints nothing.
void NvHdrInfo46::print(NvHdrPart part, int decodeStatus) const
{
    if (part == NvHdrPart::Identification)
        printIdentification(decodeStatus);
    else if (part == NvHdrPart::Counts)
        printCounts();
}

void NvHdrInfo46::printIdentification(int decodeStatus) const
{
    std::printf("Format version number = %d\n", format.value);
    std::printf("Head decode status = %d\n", decodeStatus);
    std::printf("normCode Version %f \n", static_cast<double>(normCodeVer.value));
    std::printf("ini Version %f \n", static_cast<double>(iniVer.value));
    std::printf("Serial = %s\n", serialText().c_str());
    std::printf("Caldate = %s\n", formatCalDate(calDate.value));
    std::printf("HeadVersion = %s\n", headVersionText().c_str());
    // The five version characters are one letter and two decimal pairs, so A0102 prints as A1.2.
    // Elements missing from a short array count as 0.
    std::printf("Revision version = %c%d.%d\n", byteOrZero(headVersion, 0),
                versionNumber(byteOrZero(headVersion, 1), byteOrZero(headVersion, 2)),
                versionNumber(byteOrZero(headVersion, 3), byteOrZero(headVersion, 4)));
    std::printf("Head driver board = HEAD_BOARD_%s\n", headBoardName(static_cast<std::int32_t>(driverBoardType.value)));
    static constexpr const char* kColors[] = {"Multi", "C", "M", "Y", "K", "Clear"};
    // Values 0 to 5 index the table, 6 to 127 print as UNKNOWN with their number, and 128 and
    // above as Invalid. The table and this bound must change together.
    if (headColor.value <= 5)
        std::printf("Head Color = %s\n", kColors[headColor.value]);
    else if (headColor.value < 128)
        std::printf("Head Color = UNKNOWN(%d)\n", headColor.value);
    else
        std::printf("Head Color = %s\n", "Invalid");
    // The items have different template types, so each pointer is cast to the common base to let
    // one list hold them.
    for (const NvConvert* item : {static_cast<const NvConvert*>(&vetCount), static_cast<const NvConvert*>(&normCount),
                                  static_cast<const NvConvert*>(&headColor), static_cast<const NvConvert*>(&nvguiByte),
                                  static_cast<const NvConvert*>(&reserved1)})
        item->print(0, 1);
}

// Jet rows are numbered from 1 in the output, while heater channels are numbered from 0.
void NvHdrInfo46::printCounts() const
{
    std::printf("\nJet Row Y offsets (in microns):\n");
    for (std::size_t r = 0; r < jetYoffsets.count(); ++r)
        std::printf("   Jet row %d = %d\n", static_cast<int>(r + 1), jetYoffsets.values()[r]);
    std::printf("Jet Row X offsets (in microns):\n");
    for (std::size_t r = 0; r < jetXoffsets.count(); ++r)
        std::printf("   Jet row %d = %d\n", static_cast<int>(r + 1), jetXoffsets.values()[r]);
    std::printf("Number of waveforms = %d\n", waveCnt.value);
    std::printf("Waveform used for purging = %d\n", purgeWave.value);
    for (const NvConvert* item :
         {static_cast<const NvConvert*>(&jetCount), static_cast<const NvConvert*>(&rowCount),
          static_cast<const NvConvert*>(&inkChnlCount), static_cast<const NvConvert*>(&thCtrlChnlCount)})
        item->print(0, 1);
    for (int i = 0; i < thCtrlChnlCount.value; ++i) {
        // The loop follows the channel count, which can exceed the array in a model changed after
        // decoding. Channels without an entry are named from type -1 instead of reading past the
        // end.
        const int type = static_cast<std::size_t>(i) < controlChnlTypes.count() ? controlChnlTypes.values()[i] : -1;
        std::printf("Htr Control Chnl %d=%s:\n", i, heaterName(type));
    }
    reserved2.print(0, 1);
}

} // namespace tolm
