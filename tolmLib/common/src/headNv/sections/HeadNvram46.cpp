// Decoding and encoding of a head memory image, and the model's diagnostic prints.
#include "HeadNvram46.h"

#include <algorithm>
#include <cstdio>

namespace tolm {

namespace {

constexpr const char* kDecode = "HeadNvram46::Decode";

// Where each part of the stream lies, per format. The header's first part always leads.
struct StreamStep {
    enum Kind { CountVars45, Section } kind;
    NvSectionSlot slot;
};

constexpr StreamStep sectionStep(NvSectionSlot slot)
{
    return {StreamStep::Section, slot};
}

// headReformat and compact both walk these tables, so a changed order alters what is written and
// what can be read alike.
constexpr StreamStep kFormat46Order[] = {
    sectionStep(NvSectionSlot::Ink),         sectionStep(NvSectionSlot::Thermal), sectionStep(NvSectionSlot::Power),
    sectionStep(NvSectionSlot::PrinterVars), sectionStep(NvSectionSlot::Waves),   sectionStep(NvSectionSlot::Annex),
    sectionStep(NvSectionSlot::Reserved),
};
// Unlike format 46, the count variables sit in mid-stream, after the annex and before the printer
// variables and waves; the Reserved slot does not occur.
constexpr StreamStep kFormat45Order[] = {
    sectionStep(NvSectionSlot::Ink),
    sectionStep(NvSectionSlot::Thermal),
    sectionStep(NvSectionSlot::Power),
    sectionStep(NvSectionSlot::Annex),
    {StreamStep::CountVars45, NvSectionSlot::Ink},
    sectionStep(NvSectionSlot::PrinterVars),
    sectionStep(NvSectionSlot::Waves),
};

std::span<const StreamStep> streamOrder(int format)
{
    if (format == 45)
        return kFormat45Order;
    return kFormat46Order;
}

// A forced failure announces itself; with the one-shot bit it clears the whole word.
void reportForcedFailure(std::uint32_t bit)
{
    std::printf("Head Debug Decode Flag(s) 0x%x are set\n", bit);
    if (headNvDebugFlags.load(std::memory_order_relaxed) & kNvForceOneShot)
        headNvDebugFlags.store(0, std::memory_order_relaxed);
}

void reportFirstPageError()
{
    std::printf("%s:%d - Hamming error in 1st page of head NVRAM\n", kDecode, 5746);
}

} // namespace

HeadNvram46::HeadNvram46(const NvSectionCatalog& catalog) : NvCollection(nullptr, "hdNv", 0)
{
    // A slot without a maker gets NvMissingSection, so the loops over sections_ need no null test
    // for it. Makers receive a model whose family part is not yet constructed and must not rely on
    // family overrides.
    for (std::size_t i = 0; i < kNvSectionSlots; ++i) {
        const auto slot = static_cast<NvSectionSlot>(i);
        const NvSectionMaker make = catalog.maker(slot);
        sections_[i] = make ? make(*this) : std::make_unique<NvMissingSection>(this, slot);
    }
}

HeadNvram46::~HeadNvram46()
{
    // Released by hand in reverse order of creation, while header_ and the other members of the
    // model still exist.
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
        it->reset();
}

int HeadNvram46::Decode(std::span<std::uint8_t> image)
{
    const int status = decodeImage(image, decodeStatus_);
    // Stored before postDecode so the hook sees the new status. The hook may change it, which is
    // why it is tested again, but the caller gets the status of the decode itself.
    decodeStatus_ = status;
    if (status == kNvDecoded) {
        postDecode();
        if (decodeStatus_ == kNvDecoded)
            deriveHeadRowCount();
        // Values set for an earlier image are dropped; at 0 the Quarlin misc record falls back to
        // 1 bit per pixel and misc value 3. A failed decode keeps them.
        headBitsPerPixel_ = 0;
        headMiscValue_ = 0;
    }
    return status;
}

// Works on the image in place: the first page may be corrected and the pages are later compacted,
// so the caller's buffer does not keep its page layout through a decode.
int HeadNvram46::decodeImage(std::span<std::uint8_t> image, int previousStatus)
{
    if (image.size() < kNvPageBytes) {
        std::printf("%s - image of %d bytes is shorter than one page\n", kDecode, static_cast<int>(image.size()));
        return kNvLengthError;
    }
    const auto firstPage = image.first<kNvPageBytes>();
    if (const std::uint8_t syndrome = hammingSyndrome(firstPage); syndrome != 0) {
        // The page is corrected in the caller's buffer, yet the decode still fails; a repeated
        // call starts from the corrected page.
        hammingCorrectPage(firstPage, syndrome);
        reportFirstPageError();
        return kNvHammingError;
    }
    const std::uint32_t flags = headNvDebugFlags.load(std::memory_order_relaxed);
    if (flags & kNvForceHammingError) {
        reportForcedFailure(kNvForceHammingError);
        reportFirstPageError();
        return kNvHammingError;
    }
    // Applies to a first decode or one after a success. Having failed here once, the model skips
    // this test on the next call, so a retry can go through.
    if ((previousStatus == kNvNeverDecoded || previousStatus == kNvDecoded) && (flags & kNvForceSectionError)) {
        reportForcedFailure(kNvForceSectionError);
        return kNvSectionError;
    }

    header_.format.value = image[0];
    // High byte first: 0x01 0x02 means 258 pages. Format and count go into the header before they
    // are checked, so a refused image still replaces them.
    header_.pageCount.value = static_cast<std::uint16_t>((image[1] << 8) | image[2]);
    const int format = header_.format.value;
    if (format < kNvFirstFormat || format > kNvLastFormat) {
        std::printf("Unsupported head format (%d)\n", format);
        std::printf("Expected format value from %d to %d\n", kNvFirstFormat, kNvLastFormat);
        return kNvFormatError;
    }
    if (flags & kNvForceFormatError) {
        reportForcedFailure(kNvForceFormatError);
        return kNvFormatError;
    }

    // The page count comes from the image itself: it must describe exactly the bytes we were given.
    const std::size_t pages = header_.pageCount.value;
    const std::size_t imageBytes = pages * kNvPageBytes;
    if (pages < 2) {
        std::printf("%s - page count %d leaves no room for a data page and the check page\n", kDecode,
                    static_cast<int>(pages));
        return kNvLengthError;
    }
    // Three pages need exactly 48 bytes; 47 and 49 are both refused, so later steps can cut by
    // pages without running past the buffer.
    if (imageBytes != image.size()) {
        std::printf("%s - image of %d bytes is %s than its %d pages (%d bytes)\n", kDecode,
                    static_cast<int>(image.size()), imageBytes > image.size() ? "shorter" : "longer",
                    static_cast<int>(pages), static_cast<int>(imageBytes));
        return kNvLengthError;
    }

    // On success the image holds 15 data bytes per page without gaps. A forced failure below
    // overrides the real result after the buffer has been changed.
    int status = checkAndCompactImage(image.first(imageBytes));
    const std::uint32_t laterFlags = headNvDebugFlags.load(std::memory_order_relaxed);
    if (laterFlags & kNvForceCheckValueError) {
        reportForcedFailure(kNvForceCheckValueError);
        status = kNvCheckValueError;
    } else if (laterFlags & kNvForceLengthError) {
        reportForcedFailure(kNvForceLengthError);
        status = kNvLengthError;
    }
    // 10 pages of 16 bytes leave a stream of 150. The parts need not use it to the end.
    if (status == kNvDecoded)
        status = headReformat(image.first(pages * kNvPageDataBytes));
    return status;
}

void HeadNvram46::deriveHeadRowCount()
{
    if (header_.format.value != 45) {
        headRowCount_ = 0;
        return;
    }
    const auto& version = header_.headVersion;
    const std::uint8_t c0 = version.at(0);
    // A version of one or two characters falls back to its first, which is a letter in the branch
    // below and so ends at 1 row. D34 has '4' in third place and gives 4.
    const std::uint8_t c2 = version.count() > 2 ? version.at(2) : c0;
    if (c0 == 'D' || c0 == 'E' || c0 == 'H') {
        if (c2 == '2' || c2 == '6')
            headRowCount_ = 2;
        else if (c2 == '4' || c2 == '8')
            headRowCount_ = 4;
        else
            headRowCount_ = 1;
        return;
    }
    headRowCount_ = header_.serialNum.at(0) == 'A' ? 2 : 1;
}

int HeadNvram46::headReformat(std::span<const std::uint8_t> stream, std::size_t* parsed)
{
    if (parsed)
        *parsed = 0;
    // Without these resets a second decode would skip the sizing and keep arrays measured for the
    // previous image.
    headerArraysSized_ = false;
    countArraysSized_ = false;
    header_.countVarsDecoded = false;
    const bool verbose = headNvVerbose();
    if (verbose)
        std::printf("\n\n%s", "HeadNvram46::headReformat");

    std::size_t position = 0;
    // Every part answers the bytes it consumed, 0 on failure; it can never step past the stream.
    const auto advance = [&](std::size_t consumed) {
        // position never exceeds the stream size, so the subtraction cannot wrap around.
        if (consumed == 0 || consumed > stream.size() - position)
            return false;
        position += consumed;
        return true;
    };
    const auto printHeader = [&] {
        header_.print(NvHdrPart::Identification, decodeStatus_);
        header_.print(NvHdrPart::Counts, decodeStatus_);
    };

    if (!advance(header_.decodeFirstHalf(stream)))
        return kNvSectionError;
    const int format = header_.format.value;
    // In format 46 the count variables come next, so the one allocateCountArrays call below can
    // run both sizing stages. In format 45 that call runs the first stage, and the second waits
    // for the CountVars45 step.
    if (format == 46 && !advance(header_.decodeCountVars46(stream.subspan(position))))
        return kNvSectionError;
    allocateCountArrays();
    if (verbose)
        printHeader();

    for (const StreamStep& step : streamOrder(format)) {
        if (step.kind == StreamStep::CountVars45) {
            if (!advance(header_.decodeCountVars45(stream.subspan(position))))
                return kNvSectionError;
            allocateCountArrays();
            if (verbose)
                printHeader();
            continue;
        }
        NvSection& part = section(step.slot);
        if (!advance(part.decode(*this, format, stream.subspan(position))))
            return kNvSectionError;
        if (verbose)
            part.printReport(*this);
    }
    if (parsed)
        *parsed = position;
    return kNvDecoded;
}

void HeadNvram46::allocateCountArrays()
{
    // Each stage runs once per decode, however often this is called.
    if (!headerArraysSized_) {
        headerArraysSized_ = true;
        for (auto& part : sections_)
            part->sizeFromCounts(*this, NvSizingStage::HeaderCounts);
        buildHeaterMap();
    }
    if (header_.countVarsDecoded && !countArraysSized_) {
        countArraysSized_ = true;
        for (auto& part : sections_)
            part->sizeFromCounts(*this, NvSizingStage::CountVariables);
    }
}

void HeadNvram46::buildHeaterMap()
{
    heaterMap_.fill(-1);
    const auto types = header_.controlChnlTypes.values();
    // Types {0, 1, 1} map heater 0 to channel 0 and heater 1 to channel 2; the others stay at -1,
    // no channel.
    const std::size_t channels = std::min<std::size_t>(header_.thCtrlChnlCount.value, types.size());
    // A later channel of the same type wins; a type outside the four heaters enters nothing.
    for (std::size_t i = 0; i < channels; ++i)
        if (types[i] < heaterMap_.size())
            heaterMap_[types[i]] = static_cast<int>(i);
}

int HeadNvram46::encodeQuietly(std::span<std::uint8_t> buffer)
{
    // Silences the routine messages of encode and compact; their error messages still appear.
    quiet_ = true;
    const int status = encode(buffer);
    quiet_ = false;
    return status;
}

int HeadNvram46::encode(std::span<std::uint8_t> buffer)
{
    std::size_t length = 0;
    const int status = header_.format.value == 45 ? headCompact45(buffer, &length) : headCompact(buffer, &length);
    if (status != kNvDecoded)
        return status;

    const std::size_t pages = nvPagesForStream(length);
    const std::size_t dataPages = pages - 1;
    // Zeroes what follows the stream before spreading, so the unused end of the last data page and
    // the first 10 bytes of the check page come out as 0. In the spread, byte 31 moves to page 2,
    // offset 1, which is 33.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(length),
              buffer.begin() + static_cast<std::ptrdiff_t>(pages * kNvPageBytes), std::uint8_t{0});
    // Spread from the end backwards: every byte moves to a higher offset, so none is overwritten before it moved.
    for (std::size_t n = length; n-- > 0;)
        buffer[(n / kNvPageDataBytes) * kNvPageBytes + n % kNvPageDataBytes] = buffer[n];
    // After the spread the byte 15 positions can hold old stream bytes, so each is replaced here,
    // before the check value is taken over whole pages.
    for (std::size_t p = 0; p < dataPages; ++p) {
        const auto page = buffer.subspan(p * kNvPageBytes).first<kNvPageBytes>();
        page[15] = 0;
        page[15] = hammingCheckByte(page.first<kNvPageDataBytes>());
    }

    const std::uint16_t value = headNvCheckValue(buffer.first(dataPages * kNvPageBytes));
    if (!quiet_)
        std::printf("Head NVRAM encode using CRC_CCITT algorithm\n");
    std::uint8_t* checkPage = buffer.data() + dataPages * kNvPageBytes;
    // Three copies, high byte first, at bytes 10, 12 and 14 of the check page, the same places
    // readDisabledJetPartition uses in the last page of its partition.
    for (std::size_t copy = 10; copy < kNvPageBytes; copy += 2) {
        checkPage[copy] = static_cast<std::uint8_t>(value >> 8);
        checkPage[copy + 1] = static_cast<std::uint8_t>(value);
    }
    return kNvDecoded;
}

int HeadNvram46::headCompact(std::span<std::uint8_t> out, std::size_t* length)
{
    return compact(46, out, length, "HeadNvram46::headCompact");
}

int HeadNvram46::headCompact45(std::span<std::uint8_t> out, std::size_t* length)
{
    return compact(45, out, length, "HeadNvram46::headCompact45");
}

int HeadNvram46::compact(int orderFormat, std::span<std::uint8_t> out, std::size_t* length, const char* operation)
{
    if (length)
        *length = 0;
    if (headNvVerbose())
        std::printf("\n\n%s", operation);

    // The page limit and the buffer are checked before anything is stored: the writer keeps only what fits in the
    // data pages the buffer can hold and counts the rest.
    const std::size_t maxPages = std::min(kNvMaxPages, out.size() / kNvPageBytes);
    // The check page is kept out of the room: a 160-byte buffer has 10 pages and takes 135 stream
    // bytes. Fewer than two pages leave 0.
    const std::size_t room = maxPages >= 2 ? (maxPages - 1) * kNvPageDataBytes : 0;
    NvStreamWriter writer(out.first(room));
    const int format = header_.format.value;

    if (header_.encode(format, writer) == 0)
        return kNvSectionError;
    for (const StreamStep& step : streamOrder(orderFormat)) {
        const std::size_t written = step.kind == StreamStep::CountVars45
                                        ? header_.encodeCountVars45(writer)
                                        : section(step.slot).encode(*this, format, writer);
        if (written == 0)
            return kNvSectionError;
    }

    // Counts the bytes that did not fit as well, so the page number is the true need and both
    // tests below can detect an overflow.
    const std::size_t streamBytes = writer.position();
    const std::size_t pages = nvPagesForStream(streamBytes);
    if (!quiet_)
        std::printf("........pageCnt: %d, pageCntCalc: %d\n", header_.pageCount.value, static_cast<int>(pages));
    if (pages > kNvMaxPages) {
        std::printf("headCompact: Encode overflowed pages (%d > %d bytes)!\n", static_cast<int>(pages),
                    static_cast<int>(kNvMaxPages));
        return kNvFormatError;
    }
    if (pages * kNvPageBytes > out.size()) {
        std::printf("headCompact: Encode needs %d pages, the buffer holds %d bytes\n", static_cast<int>(pages),
                    static_cast<int>(out.size()));
        return kNvFormatError;
    }
    // The page count is known only now, so it is patched into bytes 1 and 2 of the stream, where
    // decodeImage looks for it.
    header_.pageCount.value = static_cast<std::uint16_t>(pages);
    writer.patchU16(1, header_.pageCount.value);
    if (length)
        *length = streamBytes;
    return kNvDecoded;
}

void HeadNvram46::printAll() const
{
    header_.print(NvHdrPart::Identification, decodeStatus_);
    section(NvSectionSlot::Ink).printReport(*this);
    header_.print(NvHdrPart::Counts, decodeStatus_);
    for (const NvSectionSlot slot : {NvSectionSlot::PrinterVars, NvSectionSlot::Thermal, NvSectionSlot::Power,
                                     NvSectionSlot::Annex, NvSectionSlot::Waves, NvSectionSlot::Reserved})
        section(slot).printReport(*this);
}

void HeadNvram46::printReserved() const
{
    std::printf("hdInfoReserved: ");
    header_.reserved1.print(0, 0);
    header_.reserved2.print(0, 0);
    for (const NvSectionSlot slot : {NvSectionSlot::Ink, NvSectionSlot::Thermal, NvSectionSlot::Power,
                                     NvSectionSlot::PrinterVars, NvSectionSlot::Waves})
        section(slot).printReserved(*this);
}

} // namespace tolm
