#pragma once
// The in-memory model of one head's calibration image: the root collection "hdNv" with the header and the
// sections as children, the decoder (pages checked, corrected and compacted in place, then every section parsed in
// stream order) and the encoder (sections compacted, spread into pages with their check bytes and the tripled
// image check value). Family memory classes derive from it and fill the after-decode hook.

#include "headNv/items/NvCollection.h"
#include "NvHdrInfo46.h"
#include "NvSection.h"
#include "NvSectionCatalog.h"
#include "headNv/codec/headNvCommon.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tolm {

class HeadNvram46 : public NvCollection {
public:
    explicit HeadNvram46(const NvSectionCatalog& catalog = standardSectionCatalog());
    ~HeadNvram46() override;

    // Checks, corrects and decodes an image of exactly its announced pages (page count × 16 bytes). The buffer is
    // changed in place. Answers a decode status (1-6), also kept in decodeStatus().
    int Decode(std::span<std::uint8_t> image);

    // Writes the complete image into buffer. Answers 6, 4 when the image would exceed 4096 pages or the buffer,
    // 5 when a section could not be encoded. Nothing is written beyond the buffer.
    int encode(std::span<std::uint8_t> buffer);
    // The same without the encoder's progress lines: for a copy the head keeps for itself.
    int encodeQuietly(std::span<std::uint8_t> buffer);

    // Parses a compacted stream; answers 5 or 6 and, through parsed, the bytes parsed.
    int headReformat(std::span<const std::uint8_t> stream, std::size_t* parsed = nullptr);
    // Compact the model into out (format 46 or 45 order); answer a status and, through length, the stream length.
    int headCompact(std::span<std::uint8_t> out, std::size_t* length);
    int headCompact45(std::span<std::uint8_t> out, std::size_t* length);

    void allocateCountArrays();

    void printAll() const;
    void printReserved() const;

    int decodeStatus() const { return decodeStatus_; }
    NvHdrInfo46& header() { return header_; }
    const NvHdrInfo46& header() const { return header_; }
    NvSection& section(NvSectionSlot slot) { return *sections_[static_cast<std::size_t>(slot)]; }
    const NvSection& section(NvSectionSlot slot) const { return *sections_[static_cast<std::size_t>(slot)]; }
    template <typename Section>
    Section* sectionAs(NvSectionSlot slot)
    {
        return dynamic_cast<Section*>(&section(slot));
    }

    // Thermal control channel serving heater 0..3 (reservoir, left, right, centre jet stack), or -1.
    int heaterMap(int heater) const { return heater >= 0 && heater < 4 ? heaterMap_[heater] : -1; }

    int headRowCount() const { return headRowCount_; }
    int headBitsPerPixel() const { return headBitsPerPixel_; }
    int headMiscValue() const { return headMiscValue_; }
    void setHeadRowCount(int v) { headRowCount_ = v; }
    void setHeadBitsPerPixel(int v) { headBitsPerPixel_ = v; }
    void setHeadMiscValue(int v) { headMiscValue_ = v; }

protected:
    // Runs after every decode that answered 6; a family fills its derived tables here.
    virtual void postDecode() {}
    void setDecodeStatus(int status) { decodeStatus_ = status; }

private:
    int decodeImage(std::span<std::uint8_t> image, int previousStatus);
    int compact(int orderFormat, std::span<std::uint8_t> out, std::size_t* length, const char* operation);
    void deriveHeadRowCount();
    void buildHeaterMap();

    int decodeStatus_ = kNvNeverDecoded;
    NvHdrInfo46 header_{this};
    std::array<std::unique_ptr<NvSection>, kNvSectionSlots> sections_;
    std::array<int, 4> heaterMap_{};
    bool headerArraysSized_ = false;
    bool countArraysSized_ = false;
    int headRowCount_ = 0;
    int headBitsPerPixel_ = 0;
    int headMiscValue_ = 0;
    bool quiet_ = false;
};

} // namespace tolm
