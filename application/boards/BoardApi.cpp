/*
 * Keeps a replaceable table of board-library entry points and turns each wrapper call into a
 * locked jump through it. A wrapper names its entry by member pointer; lockedCall takes
 * boardApiMutex, looks the entry up in the current table and calls it. Replacing the table takes
 * the same lock, so a swap falls between two wrapper calls and not inside one. The two voltage
 * functions at the end are built from these wrappers, so the lock is free between their steps and
 * neither may be called by a thread that already holds it.
 */
#include "boards/BoardApi.h"

#include "core/LogLine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

QMutex boardApiMutex;

namespace {

// Fields are assigned by name, so a library function whose signature differs from its field's
// fails to compile. A field added to the struct but forgotten here compiles and stays null, and
// its wrapper would then call a null pointer.
BoardApiTable makeLibraryTable()
{
    BoardApiTable table;
    table.addHeadToPrintBar = tolmAddHeadToPrintBar;
    table.adjustWaveformVoltage = tolmAdjustWaveformVoltage;
    table.autofireStart = tolmAutofireStart;
    table.autofireStop = tolmAutofireStop;
    table.configPage = tolmConfigPage;
    table.configPrintBarHead = tolmConfigPrintBarHead;
    table.getEncoderPos = tolmGetEncoderPos;
    table.getHeadInkLevels = tolmGetHeadInkLevels;
    table.getHeadMisc = tolmGetHeadMisc;
    table.getHeaterTemp = tolmGetHeaterTemp;
    table.getNormVals = tolmGetNormVals;
    table.getWaveform = tolmGetWaveform;
    table.initAllBoards = tolmInitAllBoards;
    table.loadNormVals = tolmLoadNormVals;
    table.setAutofireMask = tolmSetAutofireMask;
    table.setEncoderPos = tolmSetEncoderPos;
    table.setThermalSetpoint = tolmSetThermalSetpoint;
    table.setupAllDotclocks = tolmSetupAllDotclocks;
    table.setWaveform = tolmSetWaveform;
    table.showHeadHcd = tolmShowHeadHcd;
    table.waveformMaxKnotCount = tolmWaveformMaxKnotCount;
    // From here on the entries have no wrapper below; they are reached through boardApi() by code
    // that already holds the lock, where a wrapper would wait for itself.
    table.setupPackedImageTransfer = tolmSetupPackedImageTransfer;
    table.setFreePackedMemoryCallback = tolmSetFreePackedMemoryCallback;
    table.enablePrintingWDelay = tolmEnablePrintingWDelay;
    table.waitForImageTransferCompleteWto = tolmWaitForImageTransferCompleteWto;
    table.cancelImageTransfer = tolmCancelImageTransfer;
    return table;
}

// The table in use is a copy, made on the first call, so setBoardApi can overwrite it while
// libraryBoardApi() keeps the original entries to put back. The language makes the first
// initialisation thread-safe; later reads and writes rely on boardApiMutex.
BoardApiTable& currentTable()
{
    static BoardApiTable table = libraryBoardApi();
    return table;
}

// One call of a table entry under the lock, arguments and result passed through untouched.
template <class Fn, class... Args>
auto lockedCall(Fn BoardApiTable::*entry, Args... args)
{
    // The locker lives until the return expression has been evaluated, so both the table lookup
    // and the whole library call happen under the lock.
    QMutexLocker locker(&boardApiMutex);
    // Arguments are deduced by value and converted to the entry's own parameter types only here.
    // The return type follows the entry: TolmStatus for most, int for the knot count.
    return (currentTable().*entry)(args...);
}

} // namespace

const BoardApiTable& libraryBoardApi()
{
    static const BoardApiTable table = makeLibraryTable();
    return table;
}

const BoardApiTable& boardApi()
{
    // This is a reference to the live table, not a copy: setBoardApi assigns into the same object,
    // so the lock must be held for as long as the reference is used.
    return currentTable();
}

void setBoardApi(const BoardApiTable& table)
{
    QMutexLocker locker(&boardApiMutex);
    // The entries are copied, so the caller's table may go away afterwards. They are not checked
    // for null.
    currentTable() = table;
}

TolmStatus lockTolmAddHeadToPrintBar(int printBarNum, int printBarHeadNum, int tolmNum, int firstPbCol, int firstHdCol,
                                     int lastHdCol)
{
    return lockedCall(&BoardApiTable::addHeadToPrintBar, printBarNum, printBarHeadNum, tolmNum, firstPbCol, firstHdCol,
                      lastHdCol);
}

TolmStatus lockTolmAdjustWaveformVoltage(int tolmNum, u32 waveformNum, float deltaVolts)
{
    // The library's entry takes a signed waveform number; the cast makes the conversion visible
    // here instead of leaving it to happen inside lockedCall.
    return lockedCall(&BoardApiTable::adjustWaveformVoltage, tolmNum, static_cast<int>(waveformNum), deltaVolts);
}

TolmStatus lockTolmAutofireStart(int tolmNum, float freqHz, int patternOffCount, int patternOnCount, u32 fireCount)
{
    return lockedCall(&BoardApiTable::autofireStart, tolmNum, freqHz, patternOffCount, patternOnCount, fireCount);
}

TolmStatus lockTolmAutofireStop(int tolmNum)
{
    return lockedCall(&BoardApiTable::autofireStop, tolmNum);
}

TolmStatus lockTolmConfigPage(int tolmNum, float pageActiveOffsetDots, float yOffsetDots, int pageLengthPixels,
                              int pageChainDriveMode)
{
    return lockedCall(&BoardApiTable::configPage, tolmNum, pageActiveOffsetDots, yOffsetDots, pageLengthPixels,
                      pageChainDriveMode);
}

TolmStatus lockTolmConfigPrintBarHead(int printBarNum, int printBarHeadNum, int firstPbCol, int firstHdCol,
                                      int lastHdCol)
{
    return lockedCall(&BoardApiTable::configPrintBarHead, printBarNum, printBarHeadNum, firstPbCol, firstHdCol,
                      lastHdCol);
}

TolmStatus lockTolmGetEncoderPos(int tolmNum, u32* counts)
{
    return lockedCall(&BoardApiTable::getEncoderPos, tolmNum, counts);
}

TolmStatus lockTolmGetHeadInkLevels(int tolmNum, u32* level1, u32* level2, u32* level3, u32* level4)
{
    return lockedCall(&BoardApiTable::getHeadInkLevels, tolmNum, level1, level2, level3, level4);
}

TolmStatus lockTolmGetHeaterTemp(int tolmNum, int heater, float* degC)
{
    return lockedCall(&BoardApiTable::getHeaterTemp, tolmNum, heater, degC);
}

TolmStatus lockTolmGetWaveform(int tolmNum, u32 waveformNum, WaveformKnotV1* knots)
{
    return lockedCall(&BoardApiTable::getWaveform, tolmNum, static_cast<int>(waveformNum), knots);
}

TolmStatus lockTolmGetHeadMisc(int tolmNum, HeadMiscInfo* record)
{
    return lockedCall(&BoardApiTable::getHeadMisc, tolmNum, record);
}

TolmStatus lockTolmGetNormVals(int tolmNum, int32_t waveNum, int32_t count, uint8_t* values, u32 set)
{
    return lockedCall(&BoardApiTable::getNormVals, tolmNum, waveNum, count, values, set);
}

TolmStatus lockTolmLoadNormVals(int tolmNum, int32_t waveNum, int32_t count, uint8_t* values, u32 set)
{
    return lockedCall(&BoardApiTable::loadNormVals, tolmNum, waveNum, count, values, set);
}

TolmStatus lockTolmSetWaveform(int tolmNum, u32 waveformNum, const WaveformKnotV1* knots)
{
    return lockedCall(&BoardApiTable::setWaveform, tolmNum, static_cast<int>(waveformNum), knots);
}

TolmStatus lockTolmShowHeadHcd(int tolmNum, const char* section)
{
    return lockedCall(&BoardApiTable::showHeadHcd, tolmNum, section);
}

TolmStatus lockTolmInitAllBoards(u32* numBoards, bool masterPc)
{
    return lockedCall(&BoardApiTable::initAllBoards, numBoards, masterPc);
}

TolmStatus lockTolmSetAutofireMask(int tolmNum, int jetNum, int patternNum)
{
    return lockedCall(&BoardApiTable::setAutofireMask, tolmNum, jetNum, patternNum);
}

TolmStatus lockTolmSetEncoderPos(int tolmNum, int counts)
{
    return lockedCall(&BoardApiTable::setEncoderPos, tolmNum, counts);
}

TolmStatus lockTolmSetThermalSetpoint(int tolmNum, int channel, int heater, float degC)
{
    return lockedCall(&BoardApiTable::setThermalSetpoint, tolmNum, channel, heater, degC);
}

TolmStatus lockTolmSetupAllDotclocks(const DotClockConfig* config)
{
    return lockedCall(&BoardApiTable::setupAllDotclocks, config);
}

int lockTolmWaveformMaxKnotCount(int tolmNum)
{
    return lockedCall(&BoardApiTable::waveformMaxKnotCount, tolmNum);
}

// Takes the lock twice, first to learn the knot capacity and then to read the knots into a buffer
// of that size.
float maxWaveformVoltage(int tolmNum)
{
    const int capacity = lockTolmWaveformMaxKnotCount(tolmNum);
    // This also keeps a negative capacity away from the cast below, where -1 would become an
    // enormous vector size.
    if (capacity < 3)
        return 0;
    std::vector<WaveformKnotV1> knots(static_cast<std::size_t>(capacity));
    lockTolmGetWaveform(tolmNum, 1, knots.data()); // a failed read leaves the zeroed knots: 0 V
    // Starting from 0 sets the floor of the result: knots of -5, 12.5 and 8 V give 12.5, while
    // knots of -5 and -2 V give 0.
    float largest = 0;
    for (const WaveformKnotV1& knot : knots)
        largest = std::max(largest, knot.volts);
    std::printf(" The max waveform voltage is  %g\n", static_cast<double>(largest));
    std::fflush(stdout);
    return largest;
}

bool calibrateWaveformVoltages(float target1, float target2, float target3)
{
    const float targets[3] = {target1, target2, target3};
    for (int head = 1; head <= 3; ++head) {
        // The shift is the target minus the measured peak: a target of 30 V with a peak of 28.5 V
        // gives +1.5, and a target of 27 V gives -1.5.
        const float delta = targets[head - 1] - maxWaveformVoltage(head);
        std::printf("waveform%d = %f\r\n", head, static_cast<double>(delta));
        std::fflush(stdout);
        // All three targets go into one log line, written in the first round before any head has
        // been adjusted.
        if (head == 1)
            MLOG(QStringLiteral("waveform1=%1,waveform2=%2,waveform3=%3")
                     .arg(static_cast<double>(target1))
                     .arg(static_cast<double>(target2))
                     .arg(static_cast<double>(target3)));
        // The comparison is exact, so even a tiny difference leads to an adjustment.
        if (delta == 0)
            continue;
        // Waveform 1 is also the one maxWaveformVoltage measured. On a failure the heads already
        // shifted keep their new voltages.
        if (lockTolmAdjustWaveformVoltage(head, 1, delta) != tolmSuccess)
            return false;
        // The peak is read again after the shift for the printout only; the result does not depend
        // on it.
        std::printf("%g\n\n\n", static_cast<double>(maxWaveformVoltage(head)));
        std::fflush(stdout);
    }
    return true;
}
