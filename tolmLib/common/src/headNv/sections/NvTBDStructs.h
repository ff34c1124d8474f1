#pragma once
// Reserved structures section (format 46 only): a counted list of typed records. Type 0 holds the tables heads of
// the Brantor family load into their pattern RAM and offset RAM, with rows of 4-bit per-jet values; records of
// other types are carried unchanged.

#include "NvSection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tolm {

// The type-0 record. Its arrays have room for the largest record the heads use; larger records are refused.
struct HeadRamRecord {
    static constexpr std::size_t kMaxPatternValues = 4096;
    static constexpr std::size_t kMaxOffsetValues = 64;
    static constexpr std::size_t kMaxRows = 4;
    static constexpr std::size_t kMaxJets = 5544;
    static constexpr std::size_t kFixedBytes = 9;
    static constexpr std::uint32_t kDefaultLength = 13809;

    std::uint8_t recordType = 0;
    std::uint32_t recordLength = 0;
    std::uint8_t leadByte = 0;
    std::uint8_t jetValueRows = 0;
    std::uint32_t patternRamSize = 0; // four times the number of pattern RAM values
    std::uint8_t offsetRamCount = 0;
    std::uint16_t rowJetCount = 0;
    std::array<std::uint16_t, kMaxPatternValues> patternRam{};
    std::array<std::uint8_t, kMaxOffsetValues> offsetRam{};
    std::array<std::array<std::uint8_t, kMaxJets>, kMaxRows> jetValues{};

    std::size_t patternValues() const { return patternRamSize / 4; }
    // Bytes of the payload as it would be written now.
    std::size_t payloadSize() const;
    // Within the arrays' room.
    bool fits() const;
};

class NvTBDStructs : public NvSectionOf<NvCollection> {
public:
    explicit NvTBDStructs(NvCollection* parent);

    // Format 46: answers the section's bytes (0 when it runs past the stream or a type-0 record is inconsistent);
    // format 45 has no such section (0).
    std::size_t decode(int format, std::span<const std::uint8_t> bytes);
    // The records as decoded with every type-0 record carrying the current values (one is added when there was
    // none). Answers the bytes written, 0 when the record cannot be stored.
    std::size_t encode(NvStreamWriter& out) const;

    // The type-0 payload codec; without a payload the record takes its defaults.
    bool decodeHeadRamRecord(std::span<const std::uint8_t> payload);
    void decodeHeadRamRecord();
    std::size_t encodeHeadRamRecord(NvStreamWriter& out) const;

    HeadRamRecord& headRamRecord() { return *record_; }
    const HeadRamRecord& headRamRecord() const { return *record_; }
    std::span<const std::uint8_t> rawSection() const { return raw_; }

    // NvSection
    std::size_t decode(HeadNvram46& model, int format, std::span<const std::uint8_t> stream) override;
    std::size_t encode(HeadNvram46& model, int format, NvStreamWriter& out) override;
    void printReport(const HeadNvram46& model) const override;

private:
    std::vector<std::uint8_t> raw_;
    std::unique_ptr<HeadRamRecord> record_ = std::make_unique<HeadRamRecord>(); // about 31 KB, kept off the stack
};

} // namespace tolm
