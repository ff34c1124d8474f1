// Reserved structures section: the record list and the type-0 record with its little-endian pattern values.
#include "NvTBDStructs.h"

#include <cstdio>

namespace tolm {

namespace {

// Reads and writes a counted list of typed records, of which only type 0 is unpacked, into
// record_. decode also keeps the section's own bytes in raw_; encode walks them again with
// recordsOf, copying other types as they were and putting the current record_ values into each
// type-0 record. Changes made to record_ therefore reach the stream, while raw_ stays as last
// decoded. With nothing decoded, raw_ is empty and encode writes a list holding just the type-0
// record.
constexpr const char* kDecodeRecord = "NvTBDStructs::decodeHeadRamRecord";
constexpr const char* kEncodeRecord = "NvTBDStructs::encodeHeadRamRecord";
constexpr std::size_t kRecordHead = 3; // type byte and 16-bit payload length
// Comes to 9 + 8192 + 64 + 4 * 2772 = 19353 bytes, the largest payload that fits() admits, so a
// payload's size also fits the 16-bit length field.
constexpr std::size_t kMaxPayload = HeadRamRecord::kFixedBytes + 2 * HeadRamRecord::kMaxPatternValues +
                                    HeadRamRecord::kMaxOffsetValues +
                                    HeadRamRecord::kMaxRows * ((HeadRamRecord::kMaxJets + 1) / 2);

// Two jets share a byte and an odd count rounds up: 5 jets take 3 bytes.
std::size_t nibbleBytes(std::size_t jets)
{
    return (jets + 1) / 2;
}

// One record of the raw section: where it starts, its type and its payload.
struct RawRecord {
    // Position of the type byte, so that head and payload can be copied together as one run.
    std::size_t offset;
    std::uint8_t type;
    // A view into the raw section, valid only while those bytes stay in place.
    std::span<const std::uint8_t> payload;
};

// The records of a section this class decoded (so they lie within it); stops at anything that does not fit.
std::vector<RawRecord> recordsOf(std::span<const std::uint8_t> raw)
{
    std::vector<RawRecord> records;
    if (raw.empty())
        return records;
    std::size_t at = 1;
    // The test for a whole record head comes first: it covers the three bytes read below and keeps
    // the subtraction in the length check from wrapping below zero.
    for (std::size_t i = 0; i < raw[0] && at + kRecordHead <= raw.size(); ++i) {
        // High byte first: 0x35 0xF1 gives 13809.
        const std::size_t length = (std::size_t{raw[at + 1]} << 8) | raw[at + 2];
        if (length > raw.size() - at - kRecordHead)
            break;
        records.push_back({at, raw[at], raw.subspan(at + kRecordHead, length)});
        at += kRecordHead + length;
    }
    return records;
}

} // namespace

std::size_t HeadRamRecord::payloadSize() const
{
    // Each pattern value counts for 4 in patternRamSize but takes 2 bytes here. The default record
    // gives 9 + 2 * 4096 + 64 + 2 * 2772 = 13809, which is kDefaultLength.
    return kFixedBytes + 2 * patternValues() + offsetRamCount + jetValueRows * nibbleBytes(rowJetCount);
}

bool HeadRamRecord::fits() const
{
    return jetValueRows <= kMaxRows && offsetRamCount <= kMaxOffsetValues && rowJetCount <= kMaxJets &&
           patternValues() <= kMaxPatternValues;
}

NvTBDStructs::NvTBDStructs(NvCollection* parent) : NvSectionOf<NvCollection>(parent, "tbdStructs")
{
}

void NvTBDStructs::decodeHeadRamRecord()
{
    HeadRamRecord& r = *record_;
    r.recordType = 0;
    r.recordLength = HeadRamRecord::kDefaultLength;
    r.leadByte = 1;
    r.jetValueRows = 2;
    r.patternRamSize = 4 * HeadRamRecord::kMaxPatternValues;
    r.offsetRamCount = HeadRamRecord::kMaxOffsetValues;
    r.rowJetCount = HeadRamRecord::kMaxJets;
    // Blocks of 64 values alternate: 0 to 63 are 0, 64 to 127 are 0x4444, and so on.
    for (std::size_t i = 0; i < r.patternRam.size(); ++i)
        r.patternRam[i] = (i & 0x40) ? 0x4444 : 0;
    // Seen as an 8 by 8 grid, the first row and first column are 0 and the rest 128: indexes 7 and
    // 8 give 0, index 9 gives 128.
    for (std::size_t i = 0; i < r.offsetRam.size(); ++i)
        r.offsetRam[i] = (i & 56) && (i & 7) ? 128 : 0;
    // Rows past jetValueRows are cleared too, so nothing from an earlier record remains in them.
    for (std::size_t row = 0; row < HeadRamRecord::kMaxRows; ++row)
        r.jetValues[row].fill(row < r.jetValueRows ? 4 : 0);
}

bool NvTBDStructs::decodeHeadRamRecord(std::span<const std::uint8_t> payload)
{
    HeadRamRecord& r = *record_;
    NvStreamReader in(payload, kDecodeRecord);
    if (!in.need(HeadRamRecord::kFixedBytes))
        return false;
    r.leadByte = in.u8();
    r.jetValueRows = in.u8();
    r.patternRamSize = in.u32();
    r.offsetRamCount = in.u8();
    r.rowJetCount = in.u16();
    // These counts bound the writes into the fixed arrays below, so they are checked before any
    // array is filled. The pattern size is not refused here, because surplus pattern values are
    // dropped instead.
    if (r.jetValueRows > HeadRamRecord::kMaxRows || r.offsetRamCount > HeadRamRecord::kMaxOffsetValues ||
        r.rowJetCount > HeadRamRecord::kMaxJets) {
        std::printf("%s - record of %d rows of %d jets and %d offset values exceeds %d rows of %d jets and %d values\n",
                    kDecodeRecord, r.jetValueRows, r.rowJetCount, r.offsetRamCount,
                    static_cast<int>(HeadRamRecord::kMaxRows), static_cast<int>(HeadRamRecord::kMaxJets),
                    static_cast<int>(HeadRamRecord::kMaxOffsetValues));
        return false;
    }
    // Pattern values beyond the RAM's 4096 are stepped over; the size then describes what is kept.
    const std::size_t values = r.patternValues();
    // The count comes from a 32-bit field and can be huge; this check stops the loop from running
    // over values the payload does not hold.
    if (!in.need(2 * values))
        return false;
    for (std::size_t i = 0; i < values; ++i) {
        // Pattern values are stored low byte first, unlike the record length: 0x34 0x12 reads as
        // 0x1234.
        const std::uint8_t low = in.u8();
        const std::uint8_t high = in.u8();
        if (i < HeadRamRecord::kMaxPatternValues)
            r.patternRam[i] = static_cast<std::uint16_t>(low | (high << 8));
    }
    if (values > HeadRamRecord::kMaxPatternValues)
        r.patternRamSize = 4 * HeadRamRecord::kMaxPatternValues;
    in.copy(std::span(r.offsetRam).first(r.offsetRamCount));
    const std::size_t rowBytes = nibbleBytes(r.rowJetCount);
    for (std::size_t row = 0; row < r.jetValueRows; ++row) {
        const auto packed = in.take(rowBytes);
        for (std::size_t k = 0; k < packed.size(); ++k) {
            // The low nibble is the even jet: 0x52 gives 2 to jet 2k and 5 to jet 2k + 1. With an
            // odd jet count the last byte also fills one entry past the count, which still lies in
            // the row because kMaxJets is even.
            r.jetValues[row][2 * k] = packed[k] & 0x0F;
            r.jetValues[row][2 * k + 1] = packed[k] >> 4;
        }
    }
    // The offset and row reads are not checked one by one, so a payload too short for them is
    // reported here.
    return !in.failed();
}

std::size_t NvTBDStructs::encodeHeadRamRecord(NvStreamWriter& out) const
{
    const HeadRamRecord& r = *record_;
    // The loops below index the arrays by these counts, and callers can change them through
    // headRamRecord(). A payload that passes has at least its 9 fixed bytes, so 0 can only mean
    // refusal.
    if (!r.fits()) {
        std::printf("%s - record of %d pattern values, %d offset values and %d rows of %d jets exceeds %d, %d, %d and "
                    "%d\n",
                    kEncodeRecord, static_cast<int>(r.patternValues()), r.offsetRamCount, r.jetValueRows, r.rowJetCount,
                    static_cast<int>(HeadRamRecord::kMaxPatternValues),
                    static_cast<int>(HeadRamRecord::kMaxOffsetValues), static_cast<int>(HeadRamRecord::kMaxRows),
                    static_cast<int>(HeadRamRecord::kMaxJets));
        return 0;
    }
    const std::size_t start = out.position();
    out.u8(r.leadByte);
    out.u8(r.jetValueRows);
    out.u32(r.patternRamSize);
    out.u8(r.offsetRamCount);
    out.u16(r.rowJetCount);
    for (std::size_t i = 0; i < r.patternValues(); ++i) {
        out.u8(static_cast<std::uint8_t>(r.patternRam[i]));
        out.u8(static_cast<std::uint8_t>(r.patternRam[i] >> 8));
    }
    out.bytes(std::span(r.offsetRam).first(r.offsetRamCount));
    const std::size_t rowBytes = nibbleBytes(r.rowJetCount);
    for (std::size_t row = 0; row < r.jetValueRows; ++row)
        for (std::size_t k = 0; k < rowBytes; ++k)
            out.u8(static_cast<std::uint8_t>((r.jetValues[row][2 * k] & 0x0F) | (r.jetValues[row][2 * k + 1] << 4)));
    return out.position() - start;
}

std::size_t NvTBDStructs::decode(int format, std::span<const std::uint8_t> bytes)
{
    if (format == 45)
        return 0;
    NvStreamReader in(bytes, "NvTBDStructs::decode");
    const std::uint8_t count = in.u8();
    bool foundType0 = false;
    for (std::size_t i = 0; i < count && !in.failed(); ++i) {
        const std::uint8_t type = in.u8();
        const std::uint16_t length = in.u16();
        // Taken before the type is looked at, so records of other types are stepped over by their
        // length.
        const auto payload = in.take(length);
        if (in.failed())
            return 0;
        if (type != 0)
            continue;
        // A later type-0 record overrides an earlier one.
        record_->recordType = 0;
        record_->recordLength = length;
        if (!decodeHeadRamRecord(payload))
            return 0;
        foundType0 = true;
    }
    if (in.failed())
        return 0;
    // The defaults replace whatever an earlier decode left in the record. raw_ still shows no
    // type-0 record, so encode will add one.
    if (!foundType0)
        decodeHeadRamRecord();
    // The stream runs on into later sections; only the bytes consumed here are kept.
    raw_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(in.position()));
    return in.position();
}

std::size_t NvTBDStructs::encode(NvStreamWriter& out) const
{
    // The payload is built in a buffer of its own because its size decides the length field
    // written before it, and a refused record then leaves out untouched.
    std::vector<std::uint8_t> payload(kMaxPayload);
    NvStreamWriter payloadOut(payload);
    const std::size_t payloadBytes = encodeHeadRamRecord(payloadOut);
    if (payloadBytes == 0)
        return 0;
    const auto current = std::span<const std::uint8_t>(payload).first(payloadBytes);

    const std::size_t start = out.position();
    const std::vector<RawRecord> records = recordsOf(raw_);
    bool hasType0 = false;
    for (const RawRecord& r : records)
        hasType0 = hasType0 || r.type == 0;

    if (!hasType0) {
        // The count is a single byte, so at most 254 existing records leave room for one more.
        if (records.size() >= 255) {
            std::printf("%s - %d records leave no room to add the type-0 record\n", "NvTBDStructs::encode",
                        static_cast<int>(records.size()));
            return 0;
        }
        out.u8(static_cast<std::uint8_t>(records.size() + 1));
        for (const RawRecord& r : records)
            out.bytes(std::span(raw_).subspan(r.offset, kRecordHead + r.payload.size()));
        out.u8(0);
        out.u16(static_cast<std::uint16_t>(payloadBytes));
        out.bytes(current);
        return out.position() - start;
    }

    // Each type-0 record takes the current payload in its place. A payload that outgrew the stored length gets a
    // record of its own length, so the records after it move instead of being overwritten; a shorter one keeps
    // the stored length and the old bytes after it.
    out.u8(static_cast<std::uint8_t>(records.size()));
    for (const RawRecord& r : records) {
        if (r.type != 0) {
            out.bytes(std::span(raw_).subspan(r.offset, kRecordHead + r.payload.size()));
            continue;
        }
        out.u8(0);
        if (payloadBytes > r.payload.size()) {
            out.u16(static_cast<std::uint16_t>(payloadBytes));
            out.bytes(current);
        } else {
            // Equal sizes also come here, with nothing left to append. If 100 bytes were stored
            // and 80 are current, the length stays 100 and old bytes 80 to 99 follow.
            out.u16(static_cast<std::uint16_t>(r.payload.size()));
            out.bytes(current);
            out.bytes(r.payload.subspan(payloadBytes));
        }
    }
    return out.position() - start;
}

std::size_t NvTBDStructs::decode(HeadNvram46&, int format, std::span<const std::uint8_t> stream)
{
    return decode(format, stream);
}

std::size_t NvTBDStructs::encode(HeadNvram46&, int, NvStreamWriter& out)
{
    return encode(out);
}

void NvTBDStructs::printReport(const HeadNvram46&) const
{
    print(0, 1);
}

} // namespace tolm
