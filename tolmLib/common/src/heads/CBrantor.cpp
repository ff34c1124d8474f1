/*
 * Runs a Brantor head through its owning board: heaters, pressures, strobe, faults, flash and the
 * load of the calibration. The head FPGA version, read afresh whenever it is needed, picks table
 * sizes, strobe latency and the flash place of the calibration image. readHeadHcd and writeHeadHcd
 * turn a byte offset into a flash word and pass the bytes on to readHeadNvram and writeHeadNvram,
 * which handle two bytes per word. loadHcdSteps brings the calibration into the hardware and hands
 * the steps' results to a collector, so a failed step does not stop the later ones.
 */
#include "heads/CBrantor.h"

#include "board/CTolm.h"
#include "headNv/models/CBrantorNv.h"
#include "heads/BrantorHeadMap.h"
#include "heads/HeadOverrides.h"
#include "board/HeadReadings.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace tolm {

namespace {

std::uint32_t heaterWord(std::int32_t heater, std::uint32_t heater0, std::uint32_t heater1)
{
    return heater == 0 ? heater0 : heater1;
}

// When memory runs out the table keeps its old size, which is empty during construction, and the
// constructor carries on after the message.
template <class T>
void allocateOrSay(std::vector<T>& table, std::int32_t size, const char* message)
{
    try {
        table.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        std::printf("%s", message);
    }
}
} // namespace

// The version read below goes through the board pointer, so the base class must have been given
// the owner first. A failed read counts as 0.0 and leaves the smaller table sizes from the class
// definition.
CBrantor::CBrantor(CTolm* owner) : CHead(owner)
{
    familyCode = kHeadBrantor;
    jetCount = 5544;
    grayscaleFlag = 1;
    decoded = false;
    // Head FPGA 4.3 doubled the wave tables.
    if (headFpgaVersion("CBrantor::CBrantor").atLeast(4, 3)) {
        // The three sizes must change together, and before the allocations below use them: 4096
        // words of 4 bytes make the 16384 bytes.
        waveGenWords = 4096;
        waveRamWords = 2048;
        waveGenBytes = 16384;
    }
    allocateOrSay(waveRam, waveRamWords, "Error allocating memory for WaveRAM array\n");
    allocateOrSay(waveGen, waveGenWords, "Error allocating memory for wave gen array\n");
    allocateOrSay(jetDropSize, jetCount, "Error allocating memory for jetDropSize array\n");
    nv = std::make_unique<CBrantorNv>();
    // The same count as brantorwave::kTargetClocks, to which the formatter fills or trims a
    // waveform.
    minWaveClocks = 465;
    waveBufCapacity = 4096;
}

CBrantor::~CBrantor() = default;

HeadFpgaVersion CBrantor::headFpgaVersion(const char* caller) const
{
    HeadFpgaVersion version;
    // Drops whatever a failed read may have left, so that each atLeast() test for a real version
    // answers false.
    if (board->readRegs(reg::kHeadVersion, &version.raw, 1, caller) != tolmSuccess)
        version.raw = 0;
    return version;
}

std::int32_t CBrantor::isGrayscaleMode() const
{
    return nv->getGrayscaleModeByte() != 0 ? 1 : 0;
}

TolmStatus CBrantor::applyHeadDefaults()
{
    // The results of these calls are not passed on, so loadHcdSteps sees success from this step in
    // any case.
    setUpperArrayDropSize(2);
    setLowerArrayDropSize(2);
    setStrobeLatency(nv->getGrayscaleModeByte());
    return tolmSuccess;
}

TolmStatus CBrantor::setStrobeLatency(std::int32_t mode)
{
    const HeadFpgaVersion version = headFpgaVersion("CBrantor::setStrobeLatency");
    // Any mode but 0 gets 10. Mode 0 gets 26 from head FPGA 4.6 on and 21 before it.
    std::uint32_t latency = 10;
    if (mode == 0)
        latency = version.atLeast(4, 6) ? 26 : 21;
    board->cameraStrobe.strobeLatency = latency;
    // The register takes the latency less one, while cameraStrobe keeps the full figure: 26 is
    // stored there and 25 is written.
    const std::uint32_t written = latency - 1;
    board->writeRegs(reg::kStrobeLatency, &written, 1, "CTolm::setStrobeLatency");
    return tolmSuccess;
}

// ---- heaters and pressure ----

TolmStatus CBrantor::setThermalSetPoint(std::int32_t heater, float degrees)
{
    // The head counts 512 steps to the degree, rounded to the nearest: 40.0 degrees become 20480.
    const auto word = static_cast<std::uint32_t>(std::lround(static_cast<double>(degrees) * 512.0));
    return board->writeHead(heaterWord(heater, bhead::kSetPoint0, bhead::kSetPoint1), &word, 1,
                            "CBrantor::setThermalSetPoint");
}

TolmStatus CBrantor::getHeaterTemp(std::int32_t heater, float* degrees)
{
    std::uint32_t word = 0;
    const TolmStatus status = board->readHead(heaterWord(heater, bhead::kTemperature0, bhead::kTemperature1), &word, 1,
                                              "CBrantor::getHeaterTemp");
    // The caller's value stays untouched when the read fails, and a null pointer just asks for the
    // status.
    if (status == tolmSuccess && degrees)
        *degrees = degreesFromReading(word);
    return status;
}

TolmStatus CBrantor::getHeaterSetpoint(std::int32_t heater, float* degrees)
{
    std::uint32_t word = 0;
    const TolmStatus status = board->readHead(heaterWord(heater, bhead::kSetPoint0, bhead::kSetPoint1), &word, 1,
                                              "CBrantor::getHeaterSetpoint");
    if (status == tolmSuccess && degrees)
        *degrees = degreesFromReading(word);
    return status;
}

TolmStatus CBrantor::getPressureReadings(std::int32_t* p1, std::int32_t* p2)
{
    static constexpr const char* kCaller = "CBrantor::getPressureReadings";
    // Both outputs are preset to this mark, so after a failure the caller can tell which channel
    // was not read.
    constexpr std::int32_t kUnread = -99999;
    if (p1)
        *p1 = kUnread;
    if (p2)
        *p2 = kUnread;
    TolmStatus result = tolmSuccess;
    std::int32_t* outputs[2] = {p1, p2};
    const std::uint32_t words[2] = {bhead::kPressure1, bhead::kPressure2};
    for (int k = 0; k < 2; ++k) {
        std::uint32_t word = 0;
        const TolmStatus status = board->readHead(words[k], &word, 1, kCaller);
        if (status != tolmSuccess) {
            // Keeps the first failure but still goes on to the other channel, whose reading may be
            // good.
            if (result == tolmSuccess)
                result = status;
            continue;
        }
        // A channel without an output is read all the same, and its status counts in the result.
        if (outputs[k])
            *outputs[k] = signExtend18(word);
    }
    return result;
}

// ---- non-fire insert and latched faults ----

TolmStatus CBrantor::configNonFire(std::uint8_t enable1, std::uint8_t enable2, std::uint32_t value)
{
    static constexpr const char* kCaller = "CBrantor::configNonFire";
    std::uint32_t base = 0;
    if (value != 0) {
        // A non-zero value carries the length in its low half and the control bits in its high
        // half: 0x00050064 writes length 0x64 and gives base 5, which with only enable1 set
        // becomes control 0x10005.
        const std::uint32_t length = value & 0xFFFF;
        board->writeHead(bhead::kNonFireLength, &length, 1, kCaller);
        base = value >> 16;
    } else {
        // Zero means keep the length and the present control bits, and change the two enables
        // only.
        board->readHead(bhead::kNonFireControl, &base, 1, kCaller);
    }
    // Bits 16 and 17 are cleared first because a control word read back may still hold the old
    // enables.
    const std::uint32_t control = (base & ~0x30000u) | (enable1 ? 1u << 16 : 0u) | (enable2 ? 1u << 17 : 0u);
    board->writeHead(bhead::kNonFireControl, &control, 1, kCaller);
    return tolmSuccess;
}

TolmStatus CBrantor::clearLatchedFaults()
{
    static constexpr const char* kCaller = "CBrantor::clearLatchedFaults";
    std::uint32_t word = 0;
    board->readHead(bhead::kLatchedFaults, &word, 1, kCaller);
    TolmStatus status = board->writeHead(bhead::kLatchedFaults, &word, 1, kCaller);
    // The present pressure becomes both fault references of its channel. The variable is reused,
    // so each read must stay directly ahead of its two writes.
    board->readHead(bhead::kPressure1, &word, 1, kCaller);
    status = board->writeHead(bhead::kFaultReference1a, &word, 1, kCaller);
    status = board->writeHead(bhead::kFaultReference1b, &word, 1, kCaller);
    board->readHead(bhead::kPressure2, &word, 1, kCaller);
    status = board->writeHead(bhead::kFaultReference2a, &word, 1, kCaller);
    status = board->writeHead(bhead::kFaultReference2b, &word, 1, kCaller);
    if (status != tolmSuccess)
        std::printf("Error while clearing head latched faults.\n");
    return status;
}

// ---- the flash ----

TolmStatus CBrantor::eraseHeadNvramSector(std::uint32_t address)
{
    static constexpr const char* kCaller = "CBrantor::eraseHeadNvramSector";
    const std::uint32_t command = 1;
    const std::uint32_t erase = 0xFFFFFFFF;
    // The command word goes out before the write that addresses the sector. The address is a full
    // head address with kFlashWindow already in it, unlike the offsets of the read and write
    // methods.
    board->writeHead(bhead::kFlashCommand, &command, 1, kCaller);
    const TolmStatus status = board->writeHead(address, &erase, 1, kCaller);
    std::printf(".............erase sector: 0x%x\n", address);
    return status;
}

TolmStatus CBrantor::writeHeadNvram(const std::uint8_t* data, std::uint32_t offset, std::int32_t count)
{
    if (count < 0 || (count > 0 && !data))
        return tolmFailure;
    // Must leave before the sector arithmetic, where an empty word list would put the last word
    // below the first.
    if (count == 0)
        return tolmSuccess;
    std::vector<std::uint32_t> words;
    try {
        // Rounds up, so 5 bytes take 3 words.
        words.resize((static_cast<std::size_t>(count) + 1) / 2);
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    // The first byte goes nine bits up: the 32-bit view carries the flash word in two 9-bit lanes.
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::uint32_t high = data[2 * k];
        // An odd count fills the last low byte with 0xFF, which programs no bits there. Bytes 0x12
        // and 0x34 make 0x2434.
        const std::uint32_t low = 2 * k + 1 < static_cast<std::size_t>(count) ? data[2 * k + 1] : 0xFF;
        words[k] = high << 9 | low;
    }
    const std::uint32_t address = kFlashWindow + offset;
    // Flash programming only clears bits, so every sector the words land in is erased first: the first one
    // when the write starts at its first word, and each one the write crosses into.
    const std::uint32_t first = address / kSectorWords;
    const std::uint32_t last = (address + static_cast<std::uint32_t>(words.size()) - 1) / kSectorWords;
    // Two words at 0xC07FFF touch sectors 0x180 and 0x181, but only 0x181 is erased. A write
    // starting inside a sector relies on that sector being erased already, so a long image must go
    // out in rising order. An erase takes the whole sector, including what lies beyond the new
    // data.
    for (std::uint32_t sector = first; sector <= last; ++sector)
        if (sector != first || address % kSectorWords == 0)
            eraseHeadNvramSector(sector * kSectorWords);
    if (TolmStatus status = board->writeHead(address, words.data(), static_cast<std::uint32_t>(words.size()),
                                             "CBrantor::writeHeadNvram")) {
        std::printf("Error return from writeHead() %d\n", status);
        return tolmFailure;
    }
    return tolmSuccess;
}

TolmStatus CBrantor::readHeadNvram(std::uint8_t* buffer, std::uint32_t offset, std::int32_t count)
{
    if (count < 0 || (count > 0 && !buffer))
        return tolmFailure;
    std::vector<std::uint32_t> words;
    try {
        words.resize((static_cast<std::size_t>(count) + 1) / 2);
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    if (TolmStatus status = board->readHead16(kFlashWindow + offset, words.data(),
                                              static_cast<std::int32_t>(words.size()), "CBrantor::readHeadNvram")) {
        std::printf("Error return from readHead16() %d\n", status);
        return tolmFailure;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t word = words[static_cast<std::size_t>(i / 2)];
        // readHead16 gives the two bytes in plain 8-bit lanes, not the 9-bit lanes used for
        // writing: 0x1234 yields 0x12, then 0x34. With an odd count the last low byte is dropped.
        buffer[i] = static_cast<std::uint8_t>(i % 2 == 0 ? word >> 8 : word);
    }
    return tolmSuccess;
}

namespace {
// Head FPGA 4.0 moved the calibration image up in the flash.
std::uint32_t calibrationImageWord(const HeadFpgaVersion& version)
{
    // Flash word offsets from kFlashWindow, not byte offsets.
    return version.major() < 4 ? 0x60000 : 0xC0000;
}
} // namespace

TolmStatus CBrantor::readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count)
{
    const std::uint32_t base = calibrationImageWord(headFpgaVersion("CBrantor::readHeadHcd"));
    // The offset counts bytes and must be even, since halving drops an odd one: byte 0x100 is word
    // 0x80 after the base.
    return readHeadNvram(buffer, base + static_cast<std::uint32_t>(offset / 2), static_cast<std::int32_t>(count));
}

TolmStatus CBrantor::writeHeadHcd(const std::uint8_t* data, std::int32_t offset, std::uint32_t count)
{
    const std::uint32_t base = calibrationImageWord(headFpgaVersion("CBrantor::writeHeadHcd"));
    // Uses the same base and halving as readHeadHcd; the two must stay alike for an image to read
    // back from where it was written.
    return writeHeadNvram(data, base + static_cast<std::uint32_t>(offset / 2), static_cast<std::int32_t>(count));
}

// ---- the calibration into the head ----

void CBrantor::loadHcdSteps(FirstFailure& keep)
{
    // One index picks the norm values, waveform and set points, so the tables in the head belong
    // to the same waveform.
    const std::int32_t wave = getActiveWaveform();
    keep(loadHcdNormVals(wave));
    keep(loadHcdYNormVals(wave));
    keep(loadHcdWaveformData(wave));
    float degrees = 0.0F;
    for (std::int32_t heater : {0, 1}) {
        getThermalSetpoint(wave, heater, &degrees);
        keep(setThermalSetPoint(heater, degrees));
    }
    keep(loadPatternRamHcd());
    keep(loadOffsetRamHcd());
    keep(board->autofireStop());
    keep(board->resetAutofirePattern(false));
    keep(updateHwWaveformBias(true));
    keep(applyHeadDefaults());
}

} // namespace tolm
