// Single calibration values of the shadow copy that callers change (row spacing, Y delays, jet mask, version
// float, fire rate), the waveform reference voltage, the printed sections of the copy and writing it back.

#include "heads/CHead.h"

#include "board/CTolm.h"
#include "headNv/models/CHeadNv.h"
#include "headNv/sections/NvPrinterVars.h"
#include "headNv/sections/NvWave46.h"
#include "headNv/sections/NvWaveSection.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace tolm {

namespace {
// Grows a jet bitmap to hold `bytes` bytes, keeping what it holds.
void ensureBytes(NvScalarArr<std::uint8_t>& bitmap, std::size_t bytes)
{
    if (bitmap.count() >= bytes)
        return;
    // The old bytes are copied out before the resize and stored again after it, so the result does
    // not depend on what resize does with existing content. Bytes past the old count are not
    // written here.
    const std::vector<std::uint8_t> kept(bitmap.values().begin(), bitmap.values().end());
    bitmap.resize(static_cast<std::uint32_t>(bytes));
    for (std::size_t i = 0; i < kept.size(); ++i)
        bitmap.set(i, kept[i]);
}

// Jets count from 0 here and the lowest bit comes first: jet 10 is byte 1, mask 0x04. The bitmap
// must already be long enough, which is why both mask setters call ensureBytes first.
void setJetBit(NvScalarArr<std::uint8_t>& bitmap, std::int32_t jet, bool on)
{
    const auto byte = static_cast<std::size_t>(jet / 8);
    const auto bit = static_cast<std::uint8_t>(1u << (jet % 8));
    const std::uint8_t old = bitmap.at(byte);
    bitmap.set(byte, static_cast<std::uint8_t>(on ? old | bit : old & ~bit));
}
} // namespace

// Changes the shadow copy only. The count must match the header's row count, so a partial list is
// refused, and each offset is narrowed to a signed 16-bit value: 40000 would be stored as -25536.
TolmStatus CHead::setRowSpacingList(std::int32_t count, const std::int32_t* list)
{
    if (count != nv->header().rowCount.value)
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (!list)
        return tolmFailure;
    for (std::int32_t r = 0; r < count; ++r)
        nv->header().jetYoffsets.set(static_cast<std::size_t>(r), static_cast<std::int16_t>(list[r]));
    return tolmSuccess;
}

TolmStatus CHead::setHcdFloatParam(float value)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    nv->header().iniVer.value = value;
    return tolmSuccess;
}

TolmStatus CHead::getWaveformVref(std::int32_t waveIndex, float* volts)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    if (waveIndex < 0 || waveIndex >= calibrationWaveCount()) {
        std::printf("getWaveformVref waved index %d exceeds wave count %d\n", waveIndex, calibrationWaveCount());
        if (volts)
            *volts = 0.0F;
        return tolmFailure;
    }
    const NvWave46* wave = calibrationWave(waveIndex);
    // An index that the header counts but that has no waveform in the model reads as 0 V and still
    // succeeds, unlike an index out of range, which fails.
    if (volts)
        *volts = wave ? wave->getRefVKnotVolt() : 0.0F;
    return tolmSuccess;
}

TolmStatus CHead::setFireRate(std::int32_t waveIndex, std::uint32_t hz)
{
    NvWave46* wave = calibrationWave(waveIndex);
    if (!wave)
        return tolmFailure;
    // Only the stored rate changes; nothing is sent to the wave generator from here.
    wave->jetFreq.value = hz;
    return tolmSuccess;
}

TolmStatus CHead::getFireRate(std::int32_t waveIndex, std::uint32_t* hz)
{
    if (!decoded)
        return tolmHeadInitNotComplete;
    const NvWave46* wave = calibrationWave(waveIndex);
    if (!wave || !hz)
        return tolmFailure;
    *hz = wave->jetFreq.value;
    return tolmSuccess;
}

TolmStatus CHead::writeShadowHcdToHead()
{
    const std::uint8_t* image = nullptr;
    std::uint32_t size = 0;
    if (encodeShadowHcd(&image, &size) != tolmSuccess)
        return tolmFailure;
    // The board writes the image in chunks. One that fails part way would leave the head holding pages of two
    // images, which no later read can use, so the head's present bytes are read first and put back when the
    // write fails: a failure reported here leaves the head as it was.
    std::vector<std::uint8_t> previous;
    try {
        previous.resize(size);
    } catch (const std::bad_alloc&) {
        return tolmMemoryError;
    }
    // A nonzero status counts as true, so a failed read ends the call before any byte of the head
    // has been written.
    if (TolmStatus status = readHeadHcd(previous.data(), 0, size))
        return status;
    const TolmStatus status = writeHeadHcd(image, 0, size);
    // tolmNotApplicable is handed back as it is, without putting the previous bytes back.
    if (status == tolmSuccess || status == tolmNotApplicable)
        return status;
    // A failed restore is only printed. The caller still gets the status of the first write, which
    // is what went wrong to begin with.
    if (writeHeadHcd(previous.data(), 0, size) != tolmSuccess)
        std::printf("writeShadowHcdToHead: the head's calibration image could not be put back and is damaged\n");
    return status;
}

// Replaces the delays of one waveform for all jets at once. The bytes carry signed values, so 250
// is stored as -6, and getYdelays casts them back to the same bytes.
TolmStatus CHead::loadYdelays(std::int32_t waveIndex, std::int32_t count, const std::uint8_t* list)
{
    if (count != calibrationJetCount())
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    NvWave46* wave = calibrationWave(waveIndex);
    // This stays the result when the waveform is missing or the list is null. The reload further
    // down runs in either case, and for the active waveform, which need not be the one at
    // waveIndex.
    TolmStatus result = tolmHeadInitNotComplete;
    if (wave && list) {
        for (std::int32_t j = 0; j < count; ++j)
            wave->jet_delay.set(static_cast<std::size_t>(j), static_cast<std::int8_t>(list[j]));
        result = tolmSuccess;
    }
    // The stored delays changed; a failed reload is the hardware's, reported by its own trail.
    loadHcdYNormVals(activeWaveform);
    return result;
}

// Jets count from 1 here, so jet 1 is entry 0 of the stored delays. Only the low eight bits of the
// delay are kept, read as signed: 200 becomes -56 and 300 becomes 44.
TolmStatus CHead::setJetYdelay(std::int32_t waveIndex, std::int32_t jet, std::int32_t delay)
{
    if (jet < 1 || jet > calibrationJetCount())
        return tolmFailure;
    if (!decoded)
        return tolmHeadInitNotComplete;
    NvWave46* wave = calibrationWave(waveIndex);
    TolmStatus result = tolmHeadInitNotComplete;
    if (wave) {
        wave->jet_delay.set(static_cast<std::size_t>(jet - 1), static_cast<std::int8_t>(delay & 0xFF));
        result = tolmSuccess;
    }
    loadHcdYNormVals(activeWaveform);
    return result;
}

// Both mask setters end here, so the hardware follows the stored mask. Norm and Y values are sent
// again only for family code 0, while the autofire pattern is reset for every family.
void CHead::reloadJetMask()
{
    if (familyCode == 0) {
        loadHcdNormVals(activeWaveform);
        loadHcdYNormVals(activeWaveform);
    }
    board->resetAutofirePattern(false);
}

// Rebuilds the whole mask instead of adding to it: whatever disabledJets held before is replaced.
// An entry of 1 or more disables its jet.
TolmStatus CHead::loadJetMaskList(std::int32_t count, const std::int32_t* list, bool clear)
{
    // The sign test matters because a negative count would turn into a huge size when the byte
    // count is worked out.
    if (count != calibrationJetCount() || count < 0)
        return tolmFailure;
    TolmStatus result = tolmHeadInitNotComplete;
    auto* vars = nv->sectionAs<NvPrinterVars>(NvSectionSlot::PrinterVars);
    if (decoded && vars && list) {
        // Rounds up to whole bytes: 880 jets need 110 bytes, 881 need 111.
        const auto bytes = static_cast<std::size_t>(count + 7) / 8;
        ensureBytes(vars->disabledJets, bytes);
        // Each byte starts from the reference mask, or from 0 when clear is set or the reference
        // is too short to hold it.
        for (std::size_t i = 0; i < bytes; ++i) {
            const bool fromReference = !clear && i < vars->disabledJetsRef.count();
            vars->disabledJets.set(i, fromReference ? vars->disabledJetsRef.at(i) : 0);
        }
        // Entries below 1 do not clear anything, so a jet disabled in the reference mask stays
        // disabled unless clear is set.
        for (std::int32_t j = 0; j < count; ++j)
            if (list[j] >= 1)
                setJetBit(vars->disabledJets, j, true);
        result = tolmSuccess;
    }
    reloadJetMask();
    return result;
}

// Jets count from 1. A mask of 1 or more disables the jet, but a lower one enables it again only
// with force; without force the stored bit stays as it was and the call still succeeds.
TolmStatus CHead::setJetMask(std::int32_t jet, std::int32_t mask, bool force)
{
    if (jet < 1 || jet > calibrationJetCount())
        return tolmFailure;
    TolmStatus result = tolmHeadInitNotComplete;
    auto* vars = nv->sectionAs<NvPrinterVars>(NvSectionSlot::PrinterVars);
    if (decoded && vars) {
        ensureBytes(vars->disabledJets, static_cast<std::size_t>(calibrationJetCount() + 7) / 8);
        if (mask >= 1 || force)
            setJetBit(vars->disabledJets, jet - 1, mask >= 1);
        result = tolmSuccess;
    }
    reloadJetMask();
    return result;
}

TolmStatus CHead::getHcdHeaterNames(std::uint32_t* count, const char* const** names)
{
    const char* const* list = nv->getHeaterNames(count);
    if (names)
        *names = list;
    return tolmSuccess;
}

TolmStatus CHead::setHcdMiscInfo(HeadMiscInfo* info)
{
    if (info)
        nv->setHcdMiscInfo(&nvPort, info);
    return tolmSuccess;
}

TolmStatus CHead::showHeadHcd(const char* section)
{
    // A null or unknown section, "wave5" included, falls through to the last branch and prints
    // everything.
    const char* name = section ? section : "";
    std::printf("showHeadHcd: %s\n", name);
    const int waves = calibrationWaveCount();
    // Waveforms are numbered from 1 for the reader and from 0 in the model. If the model has no
    // such waveform, only the heading appears.
    auto printWave = [&](int n) {
        std::printf("\nWave Data for waveform %d (index=%d):\n", n, n - 1);
        if (const NvWave46* wave = calibrationWave(n - 1))
            wave->printWave(*nv);
    };
    auto report = [&](NvSectionSlot slot) { nv->section(slot).printReport(*nv); };
    if (std::strcmp(name, "head") == 0) {
        nv->header().print(NvHdrPart::Identification, nv->decodeStatus());
        report(NvSectionSlot::Ink);
        nv->header().print(NvHdrPart::Counts, nv->decodeStatus());
        report(NvSectionSlot::PrinterVars);
    } else if (std::strcmp(name, "wave1") == 0) {
        printWave(1);
    } else if (std::strncmp(name, "wave", 4) == 0 && name[4] >= '2' && name[4] <= '4' && name[5] == '\0') {
        // Reached for "wave2" to "wave4" only. The tests before it stop at the first mismatch, so
        // a bare "wave" is not read past its terminator. A number above the waveform count prints
        // nothing.
        const int n = name[4] - '0';
        if (waves >= n)
            printWave(n);
    } else if (std::strcmp(name, "thermals") == 0) {
        report(NvSectionSlot::Thermal);
    } else if (std::strcmp(name, "ink") == 0) {
        report(NvSectionSlot::Ink);
    } else if (std::strcmp(name, "power") == 0) {
        report(NvSectionSlot::Power);
    } else if (std::strcmp(name, "reserved") == 0) {
        nv->printReserved();
    } else {
        nv->printAll();
    }
    std::fflush(stdout);
    return tolmSuccess;
}

} // namespace tolm
