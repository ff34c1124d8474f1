// Annex section: stored layout and report lines.
#include "NvAnnex.h"

#include "headNv/items/NvSectionCodec.h"

#include <cstdio>

namespace tolm {

// Converts the annex section to and from its stored form: a version, a count, then that many skip
// bytes. The overloads taking a HeadNvram46 ignore the model and forward to the plain decode,
// encode and print.
NvAnnex::NvAnnex(NvCollection* parent) : NvSectionOf<NvCollection>(parent, "NvAnnex", 3)
{
}

std::size_t NvAnnex::decode(std::span<const std::uint8_t> bytes)
{
    NvStreamReader in(bytes, "NvAnnex::decode");
    version.value = in.u16();
    skipCount.value = in.u16();
    // Stops before a count from a failed read is used as a length.
    if (in.failed())
        return 0;
    nvReadFixed(in, skip, skipCount.value);
    return in.consumed();
}

std::size_t NvAnnex::encode(NvStreamWriter& out)
{
    // The count tells the decoder how many skip bytes follow.
    if (skip.count() != skipCount.value) {
        std::printf("%s - skipCount (%d) does not match the %d skip bytes\n", "NvAnnex::encode", skipCount.value,
                    static_cast<int>(skip.count()));
        return 0;
    }
    // Version 0 is written whatever was decoded, and the item is updated to match. With 3 skip
    // bytes the section takes 2 + 2 + 3 = 7 bytes.
    version.value = 0;
    const std::size_t start = out.position();
    out.u16(0);
    out.u16(skipCount.value);
    out.bytes(skip.values());
    return out.position() - start;
}

void NvAnnex::print() const
{
    std::printf("\nAnnex Data:\n");
    std::printf("Version number: %d\n", version.value);
    std::printf("Skip Count = %d\n\n", skipCount.value);
}

std::size_t NvAnnex::decode(HeadNvram46&, int, std::span<const std::uint8_t> stream)
{
    return decode(stream);
}

std::size_t NvAnnex::encode(HeadNvram46&, int, NvStreamWriter& out)
{
    return encode(out);
}

void NvAnnex::printReport(const HeadNvram46&) const
{
    print();
}

} // namespace tolm
