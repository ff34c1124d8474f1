#pragma once
// First section of a head memory image: identification (format, serial, calibration date, driver board, versions)
// and the counts that size the rest of the model. Format 46 stores it whole at the start of the stream; format 45
// stores the identification there and the count variables after the annex.

#include "headNv/codec/NvByteStream.h"
#include "headNv/items/NvCollection.h"
#include "headNv/items/headNvTemplates.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tolm {

enum class NvHdrPart { Identification = 1, Counts = 2 };

class NvHdrInfo46 : public NvCollection {
public:
    static constexpr int kMaxSerialLength = 16;
    static constexpr int kFormat45SerialLength = 12;
    static constexpr int kMaxWaveforms = 5;
    static constexpr int kMaxThermalChannels = 4;
    static constexpr std::size_t kFormat45FirstHalfBytes = 39;

    explicit NvHdrInfo46(NvCollection* parent);

    // Answer the bytes consumed, 0 on failure (after printing why).
    std::size_t decodeFirstHalf(std::span<const std::uint8_t> bytes);
    std::size_t decodeCountVars46(std::span<const std::uint8_t> bytes);
    std::size_t decodeCountVars45(std::span<const std::uint8_t> bytes);
    bool validateCounts() const;

    // Format 46 (and any format but 45): the whole section; format 45: the identification part. Answers the bytes
    // written, 0 when the model cannot be stored (a count and its array disagree, or the serial is too long).
    std::size_t encode(int format, NvStreamWriter& out) const;
    // The format-45 count variables, written after the annex.
    std::size_t encodeCountVars45(NvStreamWriter& out) const;

    using NvCollection::print;
    void print(NvHdrPart part, int decodeStatus) const;

    // Serial number and head version as text: the characters before the first NUL, within the array.
    std::string serialText() const;
    std::string headVersionText() const;

    NvItem<std::uint8_t> format{this, "format"};
    NvItem<std::uint16_t> pageCount{this, "pageCount"};
    NvItem<std::uint8_t> serialNumLen{this, "serialNumLen"};
    NvScalarArr<std::uint8_t> serialNum{this, "serialNum", 16};
    NvItem<std::uint16_t> calDate{this, "calDate"};
    NvItem<NvHeadBoard_t> driverBoardType{this, "driverBoardType"};
    NvScalarArr<std::uint8_t> headVersion{this, "headVersion", 6};
    NvItem<float> normCodeVer{this, "normCodeVer"};
    NvItem<float> iniVer{this, "iniVer"};
    NvItem<std::uint8_t> vetCount{this, "vetCount"};
    NvItem<std::uint8_t> normCount{this, "normCount"};
    NvItem<std::uint8_t> headColor{this, "headColor"};
    NvItem<std::uint8_t> nvguiByte{this, "nvguiByte"};
    NvItem<std::uint8_t> waveCnt{this, "waveCnt"};
    NvItem<std::uint8_t> purgeWave{this, "purgeWave"};
    NvItem<std::uint16_t> jetCount{this, "jetCount"};
    NvItem<std::uint8_t> rowCount{this, "rowCount"};
    NvItem<std::uint8_t> inkChnlCount{this, "inkChnlCount"};
    NvItem<std::uint8_t> thCtrlChnlCount{this, "thCtrlChnlCount"};
    NvScalarArr<std::uint8_t> reserved1{this, "reserved1", 8};
    NvScalarArr<std::int16_t> jetYoffsets{this, "jetYoffsets"};
    NvScalarArr<std::int8_t> jetXoffsets{this, "jetXoffsets"};
    NvScalarArr<std::uint8_t> controlChnlTypes{this, "controlChnlTypes"};
    NvScalarArr<std::uint8_t> reserved2{this, "reserved2", 8};

    // Set once the count variables of the current image were decoded; the codec clears it before each decode.
    bool countVarsDecoded = false;

private:
    bool decodeFirstHalf46(NvStreamReader& in);
    void decodeFirstHalf45(NvStreamReader& in);
    void readRowOffsets(NvStreamReader& in);
    void writeRowOffsets(NvStreamWriter& out) const;
    bool countsValid(bool withCountVariables) const;
    bool checkStorable(int format) const;
    void printIdentification(int decodeStatus) const;
    void printCounts() const;

    // Format 45 stores reserved1 twice: in the header (bytes 0-3 are the four named values above) and with the
    // count variables (what reserved1 holds). The header copy's bytes 4-7 are kept here so that a decode and
    // re-encode gives both copies back as they were; without a decoded format-45 header, reserved1's are used.
    std::optional<std::array<std::uint8_t, 4>> format45HeaderTail_;
};

} // namespace tolm
