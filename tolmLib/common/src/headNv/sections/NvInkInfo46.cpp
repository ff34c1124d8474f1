// Ink information section: stored layout, channel colours, parameter set and formatted print.
#include "NvInkInfo46.h"

#include "HeadNvram46.h"
#include "headNv/items/NvSectionCodec.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdio>

namespace tolm {

namespace {

// Reads, writes, imports and lists the ink section of the head memory image. Sizing from the
// header comes first, because it sets how many row indices are stored and whether the header's
// single colour overrides the stored channel colours. Decoding then unpacks the colour bytes into
// per-channel arrays, builds a parameter set for the stored sense type and hands it the remaining
// bytes. Encoding writes the fields back in the same order, once the held set is known to agree
// with the type byte.
constexpr const char* kDecode = "NvInkInfo46::decode";
constexpr const char* kEncode = "NvInkInfo46::encode";
constexpr const char* kMap = "NvInkInfo46::mapNvInkChnlsToProduct";

// Two bits per channel, channel 1 in bits 7-6.
std::uint8_t channelColor(std::uint8_t packed, std::size_t channel)
{
    // The channel counts from 0 to 3 here; a larger one would wrap the unsigned subtraction. With
    // packed 0x1B (binary 00 01 10 11), channel 0 shifts by 6 and gives 0, channel 3 shifts by 0
    // and gives 3.
    return static_cast<std::uint8_t>((packed >> (2 * (3 - channel))) & 3);
}

} // namespace

NvInkInfo46::NvInkInfo46(NvCollection* parent) : NvSectionOf<NvCollection>(parent, "InkInfo", 10)
{
}

NvInkInfo46::~NvInkInfo46() = default;

const char* NvInkInfo46::colorName(std::uint8_t code)
{
    static constexpr const char* kNames[] = {"cyan", "magenta", "yellow", "black"};
    return code < 4 ? kNames[code] : "unknown";
}

std::size_t NvInkInfo46::decode(int format, std::span<const std::uint8_t> bytes)
{
    // The array's length decides how many index bytes are read, so it must be set before decoding.
    // Format 45 alone may arrive unsized and then gets four rows.
    if (rowColorNdx.count() == 0) {
        if (format != 45) {
            std::printf("%s:%d rowColorNdx not allocated\n", kDecode, 1281);
            return 0;
        }
        rowColorNdx.resize(kChannels);
    }
    NvStreamReader in(bytes, kDecode);
    // Both colour bytes are read even when the header fixes the colours, to keep the reader in
    // step with the layout; the held values are put back afterwards.
    const std::uint8_t heldJetstack = jetstackChnlColors.value;
    const std::uint8_t heldReservoir = reservoirChnlColors.value;
    inkType.value = static_cast<NvInk_t>(in.u8());
    jetstackChnlColors.value = in.u8();
    reservoirChnlColors.value = in.u8();
    if (chnlColorsFixed) {
        jetstackChnlColors.value = heldJetstack;
        reservoirChnlColors.value = heldReservoir;
    }
    nvReadAll(in, rowColorNdx);
    rowColorOffset.value = in.u8();
    // Checked before the mapping, so that rows cut short by the end of the stream are not taken
    // for stored zeros and given defaults.
    if (in.failed())
        return 0;
    mapNvInkChnlsToProduct();
    nvReadFixed(in, reserved, kReservedBytes);
    inkLevelSenseType.value = in.u8();
    // Besides checking the type, this call creates the set that the remaining bytes are decoded
    // into.
    if (in.failed() || !setInkLevelSenseType(inkLevelSenseType.value))
        return 0;
    if (format != 45)
        in.skip(2); // the stored size is not trusted: the set's own layout gives its length
    if (in.failed())
        return 0;

    const std::size_t head = in.position();
    const auto rest = bytes.subspan(head);
    std::size_t setBytes = 0;
    // Types 0 and 2 share one class but differ in stored layout, so the type picks the decoder: 0
    // takes decodeF43, 2 takes decodeF46.
    if (ilsT1_)
        setBytes = ilsT1_->decode(rest);
    else if (ilsT2_)
        setBytes = ilsT2_->senseType() == 0 ? ilsT2_->decodeF43(rest) : ilsT2_->decodeF46(rest);
    if (setBytes == 0)
        return 0;
    // Keeps the length the set really used, which encode later compares with what it writes.
    inkLevelSenseSize.value = static_cast<std::uint16_t>(setBytes);
    return head + setBytes;
}

bool NvInkInfo46::setMatchesType() const
{
    const std::uint8_t type = inkLevelSenseType.value;
    // The type field is public and can be changed without replacing the set. Type 1 needs the T1
    // set; types 0 and 2 need a T2 set built for that very type. A new section holds neither set,
    // so it cannot be written yet.
    if (type == 1 ? ilsT1_ != nullptr : (ilsT2_ && ilsT2_->senseType() == type))
        return true;
    std::printf("%s - inkLevelSenseType %d has no parameter set of its kind to write\n", kEncode, type);
    return false;
}

std::size_t NvInkInfo46::encode(int format, NvStreamWriter& out)
{
    if (rowColorNdx.count() == 0) {
        std::printf("%s:%d rowColorNdx not allocated\n", kEncode, 1342);
        return 0;
    }
    if (!setMatchesType())
        return 0;
    const std::size_t start = out.position();
    out.u8(static_cast<std::uint8_t>(inkType.value));
    out.u8(jetstackChnlColors.value);
    out.u8(reservoirChnlColors.value);
    nvWriteAll(out, rowColorNdx);
    out.u8(rowColorOffset.value);
    nvWriteFixed(out, reserved, kReservedBytes);
    out.u8(inkLevelSenseType.value);
    // Remembers where the size goes, because the set's real length is known only after it has been
    // written.
    const std::size_t sizeField = out.position();
    if (format != 45)
        out.u16(inkLevelSenseSize.value);

    const std::size_t setBytes = ilsT1_ ? ilsT1_->encode(out) : ilsT2_->encode(out);
    if (setBytes == 0)
        return 0;
    const auto encoded = static_cast<std::uint16_t>(setBytes);
    // The held size comes from the last decode and is stale once the set has been replaced or
    // changed length. The stored field is then patched in place; format 45 has no such field, so
    // it gets the warning alone. The member itself stays as it was.
    if (encoded != inkLevelSenseSize.value) {
        std::printf("%s: WARN ilsEncoded(%d) != inkLevelSenseSize(%d)\n", kEncode, encoded, inkLevelSenseSize.value);
        if (format != 45)
            out.patchU16(sizeField, encoded);
    }
    return out.position() - start;
}

bool NvInkInfo46::setInkLevelSenseType(std::uint8_t type)
{
    // Stored before the check, so an unsupported type stays in the field while the old set
    // survives; setMatchesType then refuses to encode that pair.
    inkLevelSenseType.value = type;
    if (type == 0 || type == 2) {
        // Resetting first destroys the old set before its successor is built; plain assignment
        // would build the new one while the old still lived. The other kind is dropped last, which
        // leaves exactly one set, the rule that encode and print rely on.
        ilsT2_.reset();
        ilsT2_ = std::make_unique<InkLevelSenseT2>(type, this);
        ilsT1_.reset();
        return true;
    }
    if (type == 1) {
        ilsT1_.reset();
        ilsT1_ = std::make_unique<InkLevelSenseT1>(this);
        ilsT2_.reset();
        return true;
    }
    std::printf("%s:%d InkLevelSenseType (%d) unsupported (0-%d OK).\n", "NvInkInfo46::setInkLevelSenseType", 1404,
                type, kHighestSenseType);
    return false;
}

bool NvInkInfo46::mapNvInkChnlsToProduct()
{
    const std::size_t rows = rowColorNdx.count();
    if (rows == 0) {
        std::printf("%s %s not initialized\n", kMap, rowColorNdx.getName());
        return false;
    }
    const bool verbose = headNvVerbose();
    bool allZero = true;
    for (const std::uint8_t row : rowColorNdx.values())
        allZero = allZero && row == 0;
    // Several rows cannot all start at index 0, so all zeros is taken as not filled in. Four rows
    // become 0, 2, 4, 6. The defaults go into rowColorNdx itself, so a later encode stores them. A
    // single 0 already equals its default.
    if (rows > 1 && allZero) {
        if (verbose)
            std::printf("%s: rowColorNdx[ size %d] = {0}.\n", kMap, static_cast<int>(rows));
        for (std::size_t i = 0; i < rows; ++i)
            rowColorNdx.set(i, static_cast<std::uint8_t>(2 * i));
    }
    if (verbose) {
        jetstackChnlColors.print(0, 4);
        reservoirChnlColors.print(0, 4);
        rowColorNdx.print(0, 4);
    }
    // These arrays are copies: after a change to a packed byte, this mapping must run again before
    // print shows the new colours.
    for (std::size_t i = 0; i < kChannels; ++i) {
        jetStackChnlToColor.set(i, channelColor(jetstackChnlColors.value, i));
        inkReservoirChnlToColor.set(i, channelColor(reservoirChnlColors.value, i));
    }
    return true;
}

bool NvInkInfo46::import(const NvCollection* other)
{
    // A null pointer or another kind of collection fails the cast and leaves this section
    // unchanged.
    const auto* source = dynamic_cast<const NvInkInfo46*>(other);
    if (!source)
        return false;
    // The set is rebuilt in the source's kind before anything is imported, so both sections hold
    // the same kind of set.
    setInkLevelSenseType(source->inkLevelSenseType.value);
    if (!importItems(source))
        return false;
    return importCollections(source);
}

void NvInkInfo46::print() const
{
    std::printf("Ink type = ");
    std::printf("%s\n", inkTypeName(static_cast<std::int32_t>(inkType.value)));
    std::printf("Reservoir ink Channel order (1 = Left, 4 = Right):\n");
    for (std::size_t i = 0; i < kChannels; ++i)
        std::printf("   Reservoir channel %d = %s\n", static_cast<int>(i + 1),
                    colorName(inkReservoirChnlToColor.at(i)));
    std::printf("Jet channel order (1 = Bottom, 4 = Top):\n");
    for (std::size_t i = 0; i < kChannels; ++i)
        std::printf("   Jet channel %d = %s\n", static_cast<int>(i + 1), colorName(jetStackChnlToColor.at(i)));
    std::printf("Jet Color Row first Index:\n");
    for (std::size_t i = 0; i < rowColorNdx.count(); ++i)
        std::printf("   Jet row offset: %d = %s\n", rowColorNdx.at(i), colorName(jetStackChnlToColor.at(i)));
    std::printf("   Jet row offset to next row of same color: %d\n", rowColorOffset.value);
    std::printf("Ink ");
    reserved.print(0, 0);
    if (ilsT2_)
        ilsT2_->print();
    if (ilsT1_)
        ilsT1_->print();
}

std::size_t NvInkInfo46::decode(HeadNvram46&, int format, std::span<const std::uint8_t> stream)
{
    return decode(format, stream);
}

std::size_t NvInkInfo46::encode(HeadNvram46& model, int format, NvStreamWriter& out)
{
    // The decoder sizes the row indices from the header (four in format 45, which stores no channel count).
    const std::size_t expected = format == 45 ? kChannels : model.header().inkChnlCount.value;
    // An empty array passes here because the inner encode reports it. Any other mismatch is
    // refused, since the decoder would read a different number of index bytes and misplace the
    // fields after them.
    if (rowColorNdx.count() != 0 && rowColorNdx.count() != expected) {
        std::printf("%s - rowColorNdx holds %d entries, the header gives %d ink channels\n", kEncode,
                    static_cast<int>(rowColorNdx.count()), static_cast<int>(expected));
        return 0;
    }
    return encode(format, out);
}

void NvInkInfo46::sizeFromCounts(HeadNvram46& model, NvSizingStage stage)
{
    if (stage != NvSizingStage::HeaderCounts)
        return;
    const NvHdrInfo46& header = model.header();
    // A count of 0 leaves the array empty, which decode accepts in format 45 alone.
    rowColorNdx.resize(header.inkChnlCount.value);
    // Cleared on each sizing, so a single-colour header seen earlier does not keep overriding the
    // stored colours.
    chnlColorsFixed = false;
    const std::uint8_t color = header.headColor.value;
    if (color >= 1 && color <= 4) {
        // A single-colour head: every channel carries the header's colour.
        static constexpr std::uint8_t kAllChannels[] = {0x00, 0x55, 0xAA, 0xFF};
        // Each table entry repeats one two-bit code four times: header colour 2 selects 0x55,
        // binary 01 01 01 01, which maps every channel to code 1, magenta.
        jetstackChnlColors.value = kAllChannels[color - 1];
        reservoirChnlColors.value = kAllChannels[color - 1];
        chnlColorsFixed = true;
    }
}

void NvInkInfo46::printReport(const HeadNvram46&) const
{
    print();
}

void NvInkInfo46::printReserved(const HeadNvram46&) const
{
    std::printf("inkReserved: ");
    reserved.print(0, 0);
    if (ilsT2_) {
        std::printf("InkLevelSense(%d) Reserved: ", inkLevelSenseType.value);
        ilsT2_->reserved.print(0, 0);
    }
}

} // namespace tolm
