// The family side of the head memory model: reading and writing the image, the disabled-jet partition of
// format-45 Quarlin heads, the misc record parts every family shares, the printer-variable setting bytes.
#include "CHeadNv.h"

#include "headNv/sections/NvWaveSection.h"
#include "headNv/codec/headNvCommon.h"
#include "headNv/items/headNvTemplates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tolm {

namespace {

constexpr std::uint32_t kHmjAddress = 28270; // head word of the disabled-jet partition
// Nine 16-byte pages: the check value covers the first eight, and the ninth holds its three copies
// in bytes 138 to 143.
constexpr std::size_t kHmjBytes = 144;
constexpr std::size_t kHmjCheckedBytes = 128;
constexpr std::uint16_t kHmjJets = 880;

std::uint16_t be16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Within each nibble: new bit 0 = old bit 1, new bit 1 = old bit 2, new bit 2 = old bit 0, bit 3 kept.
std::uint8_t permuteHmjByte(std::uint8_t b)
{
    // 0x1 becomes 0x4, 0x2 becomes 0x1 and 0x4 becomes 0x2, so the byte 0x21 turns into 0x14.
    const auto nibble = [](unsigned n) {
        return ((n >> 1) & 1u) | (((n >> 2) & 1u) << 1) | ((n & 1u) << 2) | (n & 8u);
    };
    return static_cast<std::uint8_t>(nibble(b & 0xFu) | (nibble(b >> 4) << 4));
}

} // namespace

CHeadNv::CHeadNv(const NvSectionCatalog& catalog) : HeadNvram46(catalog)
{
}

void CHeadNv::getTempLookupTables(const std::int32_t** first, const std::int32_t** second) const
{
    (void)first;
    (void)second;
}

NvScalarArr<std::uint8_t>* CHeadNv::printerVarArray(const char* name) const
{
    return dynamic_cast<NvScalarArr<std::uint8_t>*>(section(NvSectionSlot::PrinterVars).collection().findItem(name));
}

std::uint8_t CHeadNv::printerVarByte(PrinterVarByte which) const
{
    const auto* reserved = printerVarArray("reserved");
    return reserved && static_cast<std::size_t>(which) < reserved->count() ? reserved->values()[which] : 0;
}

void CHeadNv::setPrinterVarByte(PrinterVarByte which, std::uint8_t value)
{
    if (auto* reserved = printerVarArray("reserved"))
        reserved->set(static_cast<std::size_t>(which), value);
}

std::uint8_t CHeadNv::firstWaveGreyScale() const
{
    // The slot may hold NvMissingSection, so the cast can fail; that, a missing wave and a wave
    // count of 0 give mode 0.
    const auto* waves = dynamic_cast<const NvWaveSection*>(&section(NvSectionSlot::Waves));
    const NvWave46* first = waves ? waves->wave(0) : nullptr;
    if (header().waveCnt.value == 0 || !first)
        return 0;
    return first->reserved1.at(0);
}

void CHeadNv::fillCommonMiscInfo(HeadMiscInfo& info) const
{
    const NvHdrInfo46& h = header();
    info.jetCount = h.jetCount.value;
    info.rowSpacingCount = h.rowCount.value;
    info.waveformCount = h.waveCnt.value;
    // The smallest of three limits wins: the length the image states, the array behind it, and the
    // record less one byte. A stated length of 20 over a 13-entry array copies at most 13.
    const std::size_t length = std::min(
        {std::size_t{h.serialNumLen.value}, std::size_t{h.serialNum.count()}, sizeof info.serial - 1});
    std::memset(info.serial, 0, sizeof info.serial);
    for (std::size_t i = 0; i < length; ++i)
        info.serial[i] = static_cast<char>(h.serialNum.values()[i]);
}

int CHeadNv::storeGrayscaleModeByte(HeadNvAccess* head, std::uint8_t value)
{
    setPrinterVarByte(GrayscaleMode, value);
    // A nonzero mode means two bits per pixel. The mode byte is dropped when the model lacks the
    // array, yet bit depth and strobe latency are still set; a null head changes the model alone.
    setHeadBitsPerPixel(value ? 2 : 1);
    if (head)
        head->setStrobeLatency(value);
    return 1;
}

void CHeadNv::storeSerial(HeadMiscInfo& info, std::size_t maxLength)
{
    // Writes the terminator into the caller's own record, so maxLength must be a valid index of
    // info.serial.
    info.serial[maxLength] = '\0';
    auto& serial = header().serialNum;
    for (std::size_t i = 0; i < serial.count() && i < sizeof info.serial; ++i)
        serial.set(i, static_cast<std::uint8_t>(info.serial[i]));
}

int CHeadNv::readHcdImage(HeadNvAccess& head, std::uint8_t** image, std::uint32_t* size)
{
    // The pointer handed out leads into imageBuffer, so a later read or write of an image through
    // this model invalidates it.
    imageBuffer.clear();
    imageSize = 0;
    std::uint8_t first[kNvPageBytes];
    // One page is read first because its bytes 1 and 2 give the page count needed to size the
    // buffer.
    if (const std::int32_t status = head.readHeadHcd(first, 0, kNvPageBytes)) {
        std::printf("error...............readHeadHcd returns error: %d\n", status);
        return 0;
    }
    const int format = first[0];
    const std::uint32_t pages = be16(first + 1);
    std::printf("...................HcdImage format %d pageCnt %d\n", format, static_cast<int>(pages));
    if (format != 45 && format != 46) {
        std::printf("error...........invalid hcdImage format: %d\n", format);
        return 0;
    }
    // The page count comes from the head; an image that would run past the family's image area is no image.
    if (pages == 0 || pages * kNvPageBytes > getHcdImageSize()) {
        std::printf("error...........invalid hcdImage pageCnt: %d\n", static_cast<int>(pages));
        return 0;
    }
    imageSize = pages * kNvPageBytes;
    imageBuffer.assign(imageSize, 0);
    // A failed read here does not return early: buffer and size are still handed out, so the
    // caller must go by the answer. The earlier failures leave both outputs untouched.
    const int answer = head.readHeadHcd(imageBuffer.data(), 0, imageSize) == 0 ? 1 : 0;

    // The partition is found by the model's jet count, which only a decode sets; a Quarlin model that was never
    // decoded reads it too, so the disabled jets count from the first start on.
    const std::uint16_t jets = header().jetCount.value;
    if (format == 45 && (jets == kHmjJets || (jets == 0 && hasDisabledJetPartition())))
        readDisabledJetPartition(head);

    if (image)
        *image = imageBuffer.data();
    if (size)
        *size = imageSize;
    return answer;
}

void CHeadNv::readDisabledJetPartition(HeadNvAccess& head)
{
    NvScalarArr<std::uint8_t>* jets = printerVarArray("disabledJets");
    NvScalarArr<std::uint8_t>* reference = printerVarArray("disabledJetsRef");
    if (!jets || !reference)
        return;
    std::uint8_t hmj[kHmjBytes] = {};
    const bool read = head.readHeadNvram(hmj, kHmjAddress, kHmjBytes) == 0;
    const std::uint16_t stored = majorityOf3(be16(hmj + 138), be16(hmj + 140), be16(hmj + 142));
    const std::uint16_t computed = headNvCheckValue(std::span<const std::uint8_t>(hmj, kHmjCheckedBytes));
    auto& jetCount = header().jetCount.value;
    if (!read || stored != computed) {
        std::printf("HMJ partition of head is invalid, clearing disabledJetList.\n");
        // Rounded up to whole bytes: 880 jets take 110, 1236 take 155, and a model with a jet
        // count of 0 clears nothing.
        const std::size_t bytes = (jetCount + 7u) / 8u;
        for (std::size_t i = 0; i < bytes; ++i) {
            jets->set(i, 0);
            reference->set(i, 0);
        }
        return;
    }
    // Byte 15 of every 16 is the partition's own page check byte.
    std::uint8_t compacted[kHmjBytes];
    std::size_t n = 0;
    for (std::size_t i = 0; i < kHmjBytes; ++i)
        if (i % kNvPageBytes != 15)
            compacted[n++] = hmj[i];
    // An empty array means no decode has sized the model. The jet count is set first, since the
    // second resize and the loop below work from it.
    if (jets->count() == 0) {
        jetCount = kHmjJets;
        jets->resize(110);
        reference->resize((jetCount + 7u) / 8u);
    }
    const std::size_t bytes = (jetCount + 7u) / 8u;
    // Entry 0 of the compacted bytes is skipped. For 880 jets the loop takes entries 1 to 110 of
    // 135; entry 110 was raw byte 117, inside the 128 checked bytes.
    for (std::size_t i = 0; i < bytes && i + 1 < n; ++i) {
        const std::uint8_t b = permuteHmjByte(compacted[i + 1]);
        jets->set(i, b);
        reference->set(i, b);
    }
}

int CHeadNv::writeHcdImage(std::uint8_t** image, std::uint32_t* size)
{
    // The buffer starts at the family's full image size because encode refuses an image that does
    // not fit; the size is cut to the pages used once encoding has succeeded.
    imageSize = getHcdImageSize();
    imageBuffer.assign(imageSize, 0);
    if (encode(imageBuffer) != kNvDecoded)
        return 0;
    if (imageSize < 4) {
        std::printf("...................HcdImage image size too small... %d bytes.", static_cast<int>(imageSize));
        return 0;
    }
    const int format = imageBuffer[0];
    const std::uint32_t pages = be16(imageBuffer.data() + 1);
    std::printf("...................HcdImage format %d pageCnt %d\n", format, static_cast<int>(pages));
    // encode takes the format 46 layout for every format other than 45, so a format outside the
    // two is refused here.
    if (format != 45 && format != 46) {
        std::printf("error...........invalid hcdImage format: %d\n", format);
        return 0;
    }
    imageSize = pages * kNvPageBytes;
    if (image)
        *image = imageBuffer.data();
    if (size)
        *size = imageSize;
    return 1;
}

} // namespace tolm
