// Fuzz target: arbitrary bytes as a head memory image. The first byte picks how the rest is used:
//   0: a raw image, as read from a head or a file;
//   1: a compacted stream, sealed into pages here so the fuzzer reaches the section decoders past the checks;
//   2: a compacted stream handed straight to the section decoders.
// Every image that decodes must encode, decode again and encode to the same bytes.
// Run with -close_fd_mask=1: the decoders report on standard output.
#include "../headNv/FakeSections.h"
#include "../headNv/WaveCatalog.h"
#include "headNv/sections/HeadNvram46.h"
#include "headNv/codec/headNvCommon.h"

#include <cstdlib>
#include <vector>

namespace {

using tolm::HeadNvram46;

std::vector<std::uint8_t> sealStream(const std::uint8_t* data, std::size_t size)
{
    const std::size_t pages = tolm::nvPagesForStream(size);
    std::vector<std::uint8_t> image(pages * tolm::kNvPageBytes, 0);
    for (std::size_t n = 0; n < size; ++n)
        image[(n / 15) * 16 + n % 15] = data[n];
    if (size >= 3) { // a page count that matches, so the section decoders see the stream
        image[1] = static_cast<std::uint8_t>(pages >> 8);
        image[2] = static_cast<std::uint8_t>(pages);
    }
    for (std::size_t p = 0; p + 1 < pages; ++p) {
        const auto page = std::span(image).subspan(p * 16).first<16>();
        page[15] = tolm::hammingCheckByte(page.first<15>());
    }
    const std::uint16_t value = tolm::headNvCheckValue(std::span(image).first((pages - 1) * 16));
    for (std::size_t at = image.size() - 6; at < image.size(); at += 2) {
        image[at] = static_cast<std::uint8_t>(value >> 8);
        image[at + 1] = static_cast<std::uint8_t>(value);
    }
    return image;
}

std::vector<std::uint8_t> encodeAll(HeadNvram46& model)
{
    std::vector<std::uint8_t> image(tolm::kNvMaxPages * tolm::kNvPageBytes);
    if (model.encode(image) != tolm::kNvDecoded)
        return {};
    image.resize(std::size_t{model.header().pageCount.value} * tolm::kNvPageBytes);
    return image;
}

void checkRoundTrip(HeadNvram46& model, const tolm::NvSectionCatalog& catalog)
{
    model.printAll();
    model.printReserved();
    const auto first = encodeAll(model);
    if (first.empty())
        return; // a model the encoder refuses (too many pages) is reported, not written
    auto copy = first;
    HeadNvram46 again(catalog);
    if (again.Decode(copy) != tolm::kNvDecoded)
        std::abort();
    if (encodeAll(again) != first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 2 * tolm::kNvMaxPages * tolm::kNvPageBytes)
        return 0;
    const int mode = data[0] % 3;
    ++data;
    --size;

    std::vector<std::uint8_t> image = mode == 1 ? sealStream(data, size) : std::vector<std::uint8_t>(data, data + size);
    // The catalog heads use, every real section; then stand-in sections around the real waveform section, so
    // waveforms are reached without valid other sections; then stand-ins everywhere, for the codec frame itself.
    for (const tolm::NvSectionCatalog* catalog :
         {&tolm::standardSectionCatalog(), &tolm::test::realWaveCatalog(), &tolm::test::fakeSectionCatalog()}) {
        auto bytes = image;
        HeadNvram46 model(*catalog);
        const int status = mode == 2 ? model.headReformat(bytes) : model.Decode(bytes);
        if (status == tolm::kNvDecoded)
            checkRoundTrip(model, *catalog);
    }
    return 0;
}
