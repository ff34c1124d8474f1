// Stand-in sections for the codec framework tests and the fuzz target.
#include "FakeSections.h"

#include <cstdio>

namespace tolm::test {

std::size_t FakeBlobSection::decode(HeadNvram46&, int, std::span<const std::uint8_t> stream)
{
    NvStreamReader in(stream, name());
    const std::uint16_t length = in.u16();
    // Checked before the resize, so a length that runs past the stream leaves the old blob
    // untouched.
    if (!in.need(length))
        return 0;
    blob.resize(length);
    in.copy(blob.values());
    return in.consumed();
}

std::size_t FakeBlobSection::encode(HeadNvram46&, int, NvStreamWriter& out)
{
    // The result is a difference of positions because the writer may already hold the bytes of
    // other sections.
    const std::size_t start = out.position();
    out.u16(static_cast<std::uint16_t>(blob.count()));
    out.bytes(blob.values());
    return out.position() - start;
}

void FakeBlobSection::sizeFromCounts(HeadNvram46&, NvSizingStage stage)
{
    // Blobs take their size from the stream, so sizing only counts the calls, for tests to look
    // at; every stage but HeaderCounts goes to countSizings.
    ++(stage == NvSizingStage::HeaderCounts ? headerSizings : countSizings);
}

std::size_t FakeWaveSection::decode(HeadNvram46& model, int, std::span<const std::uint8_t> stream)
{
    NvStreamReader in(stream, "FakeWaveSection::decode");
    for (std::size_t i = 0; i < model.header().waveCnt.value; ++i) {
        auto* wave = elementAs<FakeWave>(i);
        if (!wave)
            return 0;
        wave->level.value = in.u16();
    }
    // An image with no waveform still holds the section's marker byte.
    in.u8();
    return in.consumed();
}

std::size_t FakeWaveSection::encode(HeadNvram46& model, int, NvStreamWriter& out)
{
    const std::size_t start = out.position();
    for (std::size_t i = 0; i < model.header().waveCnt.value; ++i) {
        auto* wave = elementAs<FakeWave>(i);
        if (!wave)
            return 0;
        out.u16(wave->level.value);
    }
    // The marker keeps the result above 0 even with no waveforms, so an empty section is not taken
    // for a refusal. Decode reads this byte but does not compare it.
    out.u8(0xA5);
    return out.position() - start;
}

void FakeWaveSection::sizeFromCounts(HeadNvram46& model, NvSizingStage stage)
{
    // The elements must exist before decode looks them up, and the count is known from the header
    // at this stage. Old levels are not kept.
    if (stage == NvSizingStage::CountVariables)
        allocate(model.header().waveCnt.value, false);
}

namespace {
template <NvSectionSlot Slot>
std::unique_ptr<NvSection> makeBlob(NvCollection& root)
{
    // The slot is a template argument, so each instance is a plain function that needs only the
    // root.
    return std::make_unique<FakeBlobSection>(&root, Slot);
}
} // namespace

const NvSectionCatalog& fakeSectionCatalog()
{
    static const NvSectionCatalog catalog{{
        makeBlob<NvSectionSlot::Ink>,
        makeBlob<NvSectionSlot::Thermal>,
        makeBlob<NvSectionSlot::Power>,
        makeBlob<NvSectionSlot::PrinterVars>,
        nvMakeSection<FakeWaveSection>,
        makeBlob<NvSectionSlot::Annex>,
        makeBlob<NvSectionSlot::Reserved>,
    }};
    return catalog;
}

FakeBlobSection& blobSection(HeadNvram46& model, NvSectionSlot slot)
{
    // The slot must hold a blob: for the waveform slot the cast gives null, which fillValidModel
    // checks for but this does not.
    return *model.sectionAs<FakeBlobSection>(slot);
}

FakeWaveSection& waveSection(HeadNvram46& model)
{
    return *model.sectionAs<FakeWaveSection>(NvSectionSlot::Waves);
}

void fillValidModel(HeadNvram46& model, int format, std::size_t blobBytes)
{
    NvHdrInfo46& h = model.header();
    h.format.value = static_cast<std::uint8_t>(format);
    const char serial[] = "A1234567890B";
    h.serialNumLen.value = 12;
    for (std::size_t i = 0; i < 12; ++i)
        h.serialNum.set(i, static_cast<std::uint8_t>(serial[i]));
    const char version[] = "E0210";
    for (std::size_t i = 0; i < 5; ++i)
        h.headVersion.set(i, static_cast<std::uint8_t>(version[i]));
    h.calDate.value = 18000;
    h.driverBoardType.value = NvHeadBoard_t::KANTOR;
    h.normCodeVer.value = 1.25f;
    h.iniVer.value = 2.5f;
    h.headColor.value = 2;
    h.waveCnt.value = 1;
    h.purgeWave.value = 0;
    h.jetCount.value = 880;
    h.rowCount.value = 2;
    h.jetYoffsets.resize(2);
    h.jetYoffsets.set(0, -120);
    h.jetYoffsets.set(1, 340);
    h.jetXoffsets.resize(2);
    h.jetXoffsets.set(0, -7);
    h.jetXoffsets.set(1, 9);
    if (format == 45) {
        h.inkChnlCount.value = 4;
        h.thCtrlChnlCount.value = 3;
        h.controlChnlTypes.resize(3);
        for (std::uint8_t i = 0; i < 3; ++i)
            h.controlChnlTypes.set(i, i);
    } else {
        h.inkChnlCount.value = 2;
        h.thCtrlChnlCount.value = 3;
        h.controlChnlTypes.resize(3);
        h.controlChnlTypes.set(0, 1);
        h.controlChnlTypes.set(1, 2);
        h.controlChnlTypes.set(2, 0);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        h.reserved1.set(i, static_cast<std::uint8_t>(0x10 + i));
        h.reserved2.set(i, static_cast<std::uint8_t>(0x20 + i));
    }
    if (format == 45) {
        // reserved1 bytes 0-3 are the same values in this format.
        h.vetCount.value = h.reserved1.at(0);
        h.normCount.value = h.reserved1.at(1);
        // Replaces the colour 2 set earlier with 0x12, the third reserved byte, so this block must
        // follow the loop that fills reserved1.
        h.headColor.value = h.reserved1.at(2);
        h.nvguiByte.value = h.reserved1.at(3);
    }
    // The counter runs on across sections: with three bytes each, the first blob holds 1, 2, 3 and
    // the next 4, 5, 6, so swapped sections show. It wraps to 0 after 255.
    std::uint8_t fill = 1;
    for (std::size_t s = 0; s < kNvSectionSlots; ++s) {
        auto* blob = model.sectionAs<FakeBlobSection>(static_cast<NvSectionSlot>(s));
        if (!blob)
            continue;
        blob->blob.resize(static_cast<std::uint32_t>(blobBytes));
        for (auto& b : blob->blob.values())
            b = fill++;
    }
    // One element, to agree with the waveCnt of 1 set above.
    waveSection(model).allocate(1, false);
    waveSection(model).elementAs<FakeWave>(0)->level.value = 0x1234;
}

std::vector<std::uint8_t> encodeImage(HeadNvram46& model)
{
    std::vector<std::uint8_t> buffer(kNvMaxPages * kNvPageBytes);
    if (model.encode(buffer) != kNvDecoded)
        return {};
    // The page count is read only after encoding, since fillValidModel does not set it.
    buffer.resize(std::size_t{model.header().pageCount.value} * kNvPageBytes);
    return buffer;
}

} // namespace tolm::test
