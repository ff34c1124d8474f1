// Head-level exports: thin frames around one or two head operations. Waveform and heater numbers arrive
// counted from 1 and reach the head minus 1; a missing board or head gives tolmFailure without any I/O.

#include "board/BoardRegisters.h"
#include "board/CTolmArray.h"
#include "board/HeadReadings.h"
#include "board/TraceLog.h"
#include "heads/CHead.h"
#include "heads/HeadAccess.h"
#include "heads/HeadExportFrame.h"
#include "heads/HeadOverrides.h"
#include "tolmapi.h"

#include <algorithm>
#include <bit>
#include <cstdio>

using namespace tolm;

// Stores the set point under the waveform, and for waveform 1 applies it to the heater as well.
// Waveform 1, heater 2 calls setHeaterSetpoint with indexes 0 and 1, then setThermalSetPoint with
// index 1; waveform 2 makes the first call alone.
extern "C" TOLM_API TolmStatus tolmSetThermalSetpoint(int tolmNum, int waveNum, int heaterNum, float degrees)
{
    ExportFrame frame("tolmSetThermalSetpoint", ExportFrame::Echo::Yes, "%d, %d, %d, %f", tolmNum, waveNum, heaterNum,
                      degrees);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return tolmFailure;
        TolmStatus result = head->setHeaterSetpoint(indexFromNumber(waveNum), indexFromNumber(heaterNum), degrees);
        // The first waveform's set points are the ones the heaters regulate to now.
        if (waveNum == 1)
            result = head->setThermalSetPoint(indexFromNumber(heaterNum), degrees);
        return result;
    });
}

// Reads the value kept for this waveform and heater, both lowered to indexes; the measured
// temperature comes from tolmGetHeaterTemp. With no head, degrees is left as it was.
extern "C" TOLM_API TolmStatus tolmGetThermalSetpoint(int tolmNum, int waveNum, int heaterNum, float* degrees)
{
    return ExportFrame("tolmGetThermalSetpoint").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getThermalSetpoint(indexFromNumber(waveNum), indexFromNumber(heaterNum), degrees)
                    : tolmFailure;
    });
}

// Takes no waveform number, since a heater has one measured temperature whichever waveform is in
// use. Heater 1 is index 0.
extern "C" TOLM_API TolmStatus tolmGetHeaterTemp(int tolmNum, int heaterNum, float* degrees)
{
    return ExportFrame("tolmGetHeaterTemp").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getHeaterTemp(indexFromNumber(heaterNum), degrees) : tolmFailure;
    });
}

// Needs the board but no head object, since both values come straight from board registers. Either
// pointer may be null, which drops that value but not its register read.
extern "C" TOLM_API TolmStatus tolmGetWaveAmpTemp(int tolmNum, float* temp1, float* temp2)
{
    return ExportFrame("tolmGetWaveAmpTemp").run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        static constexpr const char* kCaller = "CTolm::getWaveAmpTemp";
        // One word serves both reads, so the first temperature has to be converted before the
        // second read overwrites it. Each output is written only after its own read succeeded.
        std::uint32_t word = 0;
        if (board->readRegs(reg::kWaveAmpTemperature, &word, 1, kCaller) == tolmSuccess && temp1)
            *temp1 = degreesFromReading(word);
        const TolmStatus result = board->readRegs(reg::kWaveAmpPresent, &word, 1, kCaller);
        if (result == tolmSuccess && temp2)
            *temp2 = degreesFromReading(word);
        return result;
    });
}

// The 6 in the parameter is not enforced by the language: values arrives as a plain pointer, and
// the caller must really bring six floats.
extern "C" TOLM_API TolmStatus tolmSetTempAnalogOutputs(int tolmNum, const float values[6])
{
    ExportFrame frame("tolmSetTempAnalogOutputs", ExportFrame::Echo::Yes, "%d, %p", tolmNum,
                      static_cast<const void*>(values));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setTempAnalogOutputs(values) : tolmFailure;
    });
}

// The caller must have room for six floats. A missing head leaves them unwritten, so their content
// counts only after tolmSuccess.
extern "C" TOLM_API TolmStatus tolmGetTempAnalogOutputs(int tolmNum, float values[6])
{
    return ExportFrame("tolmGetTempAnalogOutputs").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getTempAnalogOutputs(values) : tolmFailure;
    });
}

// Sets the type for one heater per call. The heater number is lowered to an index, and the record
// is passed by pointer without a test for null here.
extern "C" TOLM_API TolmStatus tolmSetThermistorType(int tolmNum, int heaterNum, const ThermistorTypeRecord* record)
{
    ExportFrame frame("tolmSetThermistorType", ExportFrame::Echo::Yes, "%d, %d, %p", tolmNum, heaterNum,
                      static_cast<const void*>(record));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setThermistorType(indexFromNumber(heaterNum), record) : tolmFailure;
    });
}

// The counterpart of tolmSetThermistorType: the same heater number reaches the same index, so a
// record read here can be edited and written back.
extern "C" TOLM_API TolmStatus tolmGetThermistorType(int tolmNum, int heaterNum, ThermistorTypeRecord* record)
{
    return ExportFrame("tolmGetThermistorType").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getThermistorType(indexFromNumber(heaterNum), record) : tolmFailure;
    });
}

// Hands over the whole configuration at once. To change one field, read the record with
// tolmGetInkLevelSenseConfig, alter it and pass it back.
extern "C" TOLM_API TolmStatus tolmSetInkLevelSenseConfig(int tolmNum, const InkLevelSenseConfig* config)
{
    ExportFrame frame("tolmSetInkLevelSenseConfig", ExportFrame::Echo::Yes, "%d, %p", tolmNum,
                      static_cast<const void*>(config));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setInkLevelSenseConfig(config) : tolmFailure;
    });
}

// Without a head the record is not touched, so a caller must look at the status before it edits
// and writes the record back.
extern "C" TOLM_API TolmStatus tolmGetInkLevelSenseConfig(int tolmNum, InkLevelSenseConfig* config)
{
    return ExportFrame("tolmGetInkLevelSenseConfig").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getInkLevelSenseConfig(config) : tolmFailure;
    });
}

// The four pointers keep their order on the way to the head and are not tested here.
extern "C" TOLM_API TolmStatus tolmGetHeadInkLevels(int tolmNum, u32* a, u32* b, u32* c, u32* d)
{
    return ExportFrame("tolmGetHeadInkLevels").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getInkLevels(a, b, c, d) : tolmFailure;
    });
}

// Both readings are signed, unlike the unsigned levels of tolmGetHeadInkLevels, so callers must be
// ready for values below 0.
extern "C" TOLM_API TolmStatus tolmGetHeadInkPressure(int tolmNum, int32_t* p1, int32_t* p2)
{
    return ExportFrame("tolmGetHeadInkPressure").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getPressureReadings(p1, p2) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmShowHeadHcd(int tolmNum, const char* section)
{
    // A null section is echoed as an empty string, because passing null for %s is undefined. The
    // head still receives the null itself.
    ExportFrame frame("tolmShowHeadHcd", ExportFrame::Echo::Yes, "%d, %s", tolmNum, section ? section : "");
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->showHeadHcd(section) : tolmFailure;
    });
}

// Copies the head's offset table into arrays the caller owns. Negative offsets travel as unsigned
// words, so -24 arrives as 4294967272 and must be cast back to int32_t. Entries without a jet, and
// masked ones when applyJetMask is set, hold marker values instead of offsets and must be tested
// for first.
extern "C" TOLM_API TolmStatus tolmGetImgColOffsets(int tolmNum, int32_t dpi, bool applyYdelays, bool applyJetMask,
                                                    uint32_t** out, bool reverse)
{
    // The offset table is built in allocated rows: inside the frame, so a failed allocation answers a status.
    return ExportFrame("tolmGetImgColOffsets").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return tolmFailure;
        std::vector<std::vector<std::uint32_t>> table;
        // The test works because tolmSuccess is zero; the same form is used throughout
        // HeadImagePath. The caller's arrays are not touched before the table is complete.
        if (TolmStatus status = head->imagePath().getImgColOffsets(dpi, applyYdelays, applyJetMask, table, reverse))
            return status;
        // The caller supplies one array of jetsPerRow words per jet row.
        if (!out)
            return tolmNullPtrProvided;
        for (std::size_t r = 0; r < table.size(); ++r) {
            // A null row ends the copy, with the rows before it already written. The caller needs
            // as many pointers as the head has jet rows.
            if (!out[r])
                return tolmNullPtrProvided;
            std::copy(table[r].begin(), table[r].end(), out[r]);
        }
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmLoadShadowHcdFromHead(int tolmNum)
{
    ExportFrame frame("tolmLoadShadowHcdFromHead", ExportFrame::Echo::Yes, "%d", tolmNum);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->loadShadowHcdFromHead(true) : tolmFailure;
    });
}

// The string tells the head who is asking, as the caller names do that HeadImagePath passes to the
// same method.
extern "C" TOLM_API TolmStatus tolmGetHeadMisc(int tolmNum, HeadMiscInfo* record)
{
    return ExportFrame("tolmGetHeadMisc").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getHcdMiscInfo(record, "tolmGetHeadMisc") : tolmFailure;
    });
}

// The head delivers the code as a raw 32-bit word that holds a float's bits, not an integer value.
extern "C" TOLM_API TolmStatus tolmGetMfgCode(int tolmNum, float* code)
{
    ExportFrame frame("tolmGetMfgCode", ExportFrame::Echo::Yes, "%d, %p", tolmNum, static_cast<void*>(code));
    return frame.run([&]() -> TolmStatus {
        // Set before the lookup, so that a failure at any later step leaves the caller with 0 and
        // not with an old value.
        if (code)
            *code = 0.0F;
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return tolmFailure;
        std::uint32_t bits = 0;
        const TolmStatus status = head->getMfgCode(&bits);
        // Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0, where an
        // ordinary cast would give 1065353216.
        if (status == tolmSuccess && code)
            *code = std::bit_cast<float>(bits);
        return status;
    });
}

// The norms are bytes, and count says how many the caller has room for. The waveform is lowered to
// an index, while set goes on unchanged.
extern "C" TOLM_API TolmStatus tolmGetNormVals(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list, u32 set)
{
    return ExportFrame("tolmGetNormVals").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getNormVals(indexFromNumber(waveNum), count, list, set) : tolmFailure;
    });
}

// Takes a whole list for one waveform and set; tolmSetJetNorm changes a single jet instead.
extern "C" TOLM_API TolmStatus tolmLoadNormVals(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list, u32 set)
{
    ExportFrame frame("tolmLoadNormVals", ExportFrame::Echo::Yes, "%d, %d, %d, %p, %d", tolmNum, waveNum, count,
                      static_cast<void*>(list), set);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->loadNormVals(indexFromNumber(waveNum), count, list, set) : tolmFailure;
    });
}

// Works on one shared HeadOverrides object and looks up no board, so it takes no board number and
// succeeds before a board or head exists.
TolmStatus tolmSetOverrides(bool skipWaveCal, bool skipHcdRead, bool skipHcdHwUpdate, bool, bool)
{
    auto text = [](bool b) { return b ? "true" : "false"; };
    // The two spare switches have no flag behind them and always trace as off.
    ExportFrame frame("tolmSetOverrides", ExportFrame::Echo::Yes, "%s, %s, %s, %s, %s", text(skipWaveCal),
                      text(skipHcdRead), text(skipHcdHwUpdate), "false", "false");
    return frame.run([&]() -> TolmStatus {
        // The three flags are stored together on each call. A caller that wants to change one must
        // pass the current state of the other two, or they are switched back.
        HeadOverrides& overrides = HeadOverrides::instance();
        overrides.skipWaveCal = skipWaveCal;
        overrides.skipHcdRead = skipHcdRead;
        overrides.skipHcdHwUpdate = skipHcdHwUpdate;
        return tolmSuccess;
    });
}

// Sizes are 32-bit words, one per entry, and count is the room in the caller's array. With no head
// the array stays as it was.
extern "C" TOLM_API TolmStatus tolmGetJetDropSizes(int tolmNum, int32_t count, u32* sizes)
{
    return ExportFrame("tolmGetJetDropSizes").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getJetDropSize(count, sizes) : tolmFailure;
    });
}

// Gives the jets individual sizes; the two array setters below take one size for an entire array.
extern "C" TOLM_API TolmStatus tolmSetJetDropSizes(int tolmNum, int32_t count, u32* sizes)
{
    ExportFrame frame("tolmSetJetDropSizes", ExportFrame::Echo::Yes, "%d, %d, %p", tolmNum, count,
                      static_cast<void*>(sizes));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setJetDropSize(count, sizes) : tolmFailure;
    });
}

// Reaches the upper array alone. To give the whole head one size, tolmSetLowerArrayDropSize has to
// be called as well.
extern "C" TOLM_API TolmStatus tolmSetUpperArrayDropSize(int tolmNum, int32_t size)
{
    ExportFrame frame("tolmSetUpperArrayDropSize", ExportFrame::Echo::Yes, "%d, %d", tolmNum, size);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setUpperArrayDropSize(size) : tolmFailure;
    });
}

// The lower array's half of the pair; a failure here does not undo an upper size that was set
// before.
extern "C" TOLM_API TolmStatus tolmSetLowerArrayDropSize(int tolmNum, int32_t size)
{
    ExportFrame frame("tolmSetLowerArrayDropSize", ExportFrame::Echo::Yes, "%d, %d", tolmNum, size);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setLowerArrayDropSize(size) : tolmFailure;
    });
}

// Declared in HeadAccess.h without extern "C" or TOLM_API, like tolmSetOverrides and the two Ex
// entries for the jet mask, so it is linked by its C++ name.
TolmStatus tolmLoadPatternRamVals(int tolmNum, int32_t count, const u32* values)
{
    ExportFrame frame("tolmLoadPatternRamVals", ExportFrame::Echo::Yes, "%d, %p", tolmNum,
                      static_cast<const void*>(values));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->loadPatternRamVals(count, values) : tolmFailure;
    });
}
