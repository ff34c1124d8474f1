// Waveform exports: read, write, load, dump and adjust a head's waveforms, choose the active one, switch the
// grey-scale mode and run the wave calibration. Waveform numbers arrive counted from 1. After a change that can
// reach the wave generator the head's active waveform is reloaded and the reload's status is the answer.

#include "board/TraceLog.h"
#include "heads/CHead.h"
#include "heads/HeadExportFrame.h"
#include "tolmapi.h"

#include <cinttypes>

using namespace tolm;

namespace {
// Knots in one caller record. The version-1 exports below copy exactly this many entries, used or
// not, so the caller's array must hold 255 of them.
constexpr int kRecordKnots = 255;

// The reload follows the active waveform, not the one just changed: with waveform 1 active, a
// change to waveform 3 reloads waveform 1.
TolmStatus reloadActive(CHead& head)
{
    return head.loadHcdWaveformData(head.getActiveWaveform());
}

// The active waveform with its norms and Y norms, after the choice of waveform or grey-scale mode changed.
TolmStatus reloadActiveWithNorms(CHead& head)
{
    // Read once, so that the waveform and both sets of norms are loaded for the same number.
    const std::int32_t active = head.getActiveWaveform();
    const TolmStatus result = head.loadHcdWaveformData(active);
    // The norm loads run whatever the waveform load answered; the status handed back is the
    // waveform load's alone.
    head.loadHcdNormVals(active);
    head.loadHcdYNormVals(active);
    return result;
}

// A head change followed by the reload of the active waveform when the change succeeded.
template <typename Change, typename Reload>
TolmStatus changeThenReload(int tolmNum, Change change, Reload reload)
{
    // An unknown head number ends the call before `change` runs, so neither step is ever given a
    // null head.
    CHead* head = lookupHead(tolmNum);
    if (!head)
        return tolmFailure;
    const TolmStatus status = change(*head);
    // A failed change gives its own status back and the generator keeps what it was last loaded
    // with.
    return status == tolmSuccess ? reload(*head) : status;
}

const char* flagText(bool flag)
{
    return flag ? "true" : "false";
}
} // namespace

extern "C" TOLM_API TolmStatus tolmAdjustWaveformVoltage(int tolmNum, int waveNum, float deltaVolts)
{
    // The trace shows the waveform number as the caller gave it, counted from 1; it is turned into
    // an index where the head is called.
    ExportFrame frame("tolmAdjustWaveformVoltage", ExportFrame::Echo::Yes, "%d, %d, %f", tolmNum, waveNum, deltaVolts);
    return frame.run([&]() -> TolmStatus {
        return changeThenReload(
            tolmNum,
            [&](CHead& head) {
                // A clipped adjustment is applied all the same; its messages tell the clip.
                const TolmStatus status = head.adjustWaveformVoltage(indexFromNumber(waveNum), deltaVolts);
                // Without this mapping changeThenReload would take the clip status for a failure
                // and skip the reload, leaving the changed voltages in the head but not in the
                // generator. The caller therefore sees the reload's status, not the clip.
                return status == tolmWaveformClipped ? tolmSuccess : status;
            },
            reloadActive);
    });
}

extern "C" TOLM_API TolmStatus tolmLoadWaveform(int tolmNum, int waveNum, const char* fileName)
{
    // A null name is traced as empty text because %s must not be given a null pointer. The head
    // still receives the caller's own pointer.
    ExportFrame frame("tolmLoadWaveform", ExportFrame::Echo::Yes, "%d, %d, %s", tolmNum, waveNum,
                      fileName ? fileName : "");
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->loadWaveformAndReload(indexFromNumber(waveNum), fileName) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmDumpWaveform(int tolmNum, int waveNum, const char* fileName)
{
    ExportFrame frame("tolmDumpWaveform", ExportFrame::Echo::Yes, "%d, %d, %s", tolmNum, waveNum,
                      fileName ? fileName : "");
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->dumpWaveform(indexFromNumber(waveNum), fileName) : tolmFailure;
    });
}

extern "C" TOLM_API int tolmWaveformMaxKnotCount(int tolmNum)
{
    // The count and the failure status share one return value, so a caller has to rule out
    // tolmFailure before using the answer as a number of knots.
    return ExportFrame("tolmWaveformMaxKnotCount").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? static_cast<TolmStatus>(head->waveformMaxKnotCount()) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmSetWaveformV2(int tolmNum, int waveNum, const WaveformKnot* record)
{
    // The trace holds the record's address, not its knots; the cast is there because %p takes a
    // void pointer.
    ExportFrame frame("tolmSetWaveformV2", ExportFrame::Echo::Yes, "%d, %d, %p", tolmNum, waveNum,
                      static_cast<const void*>(record));
    return frame.run([&]() -> TolmStatus {
        return changeThenReload(
            tolmNum, [&](CHead& head) { return head.setWaveformV2(indexFromNumber(waveNum), record); }, reloadActive);
    });
}

extern "C" TOLM_API TolmStatus tolmGetWaveformV2(int tolmNum, int waveNum, WaveformKnot* record)
{
    ExportFrame frame("tolmGetWaveformV2", ExportFrame::Echo::Yes, "%d, %d, %p", tolmNum, waveNum,
                      static_cast<void*>(record));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getWaveformV2(indexFromNumber(waveNum), record) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmSetWaveform(int tolmNum, int waveNum, const WaveformKnotV1* record)
{
    // The version-2 export writes the trace lines.
    return ExportFrame("tolmSetWaveform").run([&]() -> TolmStatus {
        // A null record goes on to the version-2 export, which gives the answer for it; the copy
        // below would read through it.
        if (!record)
            return tolmSetWaveformV2(tolmNum, waveNum, nullptr);
        // Starts zeroed, so a field that the copy below does not set reaches the head as 0.
        WaveformKnot knots[kRecordKnots]{};
        for (int k = 0; k < kRecordKnots; ++k) {
            const WaveformKnotV1& from = record[k];
            WaveformKnot& to = knots[k];
            to.time = from.time;
            to.volts = from.volts;
            to.drive = from.drive;
            to.connect = from.connect;
            to.scalable = from.scalable;
            to.reference = from.reference;
            to.normRegion = from.normRegion;
        }
        return tolmSetWaveformV2(tolmNum, waveNum, knots);
    });
}

extern "C" TOLM_API TolmStatus tolmGetWaveform(int tolmNum, int waveNum, WaveformKnotV1* record)
{
    return ExportFrame("tolmGetWaveform").run([&]() -> TolmStatus {
        WaveformKnot knots[kRecordKnots]{};
        // Runs before the null test on `record`, so a call without a record is still traced and
        // still answers with the head's status.
        const TolmStatus status = tolmGetWaveformV2(tolmNum, waveNum, knots);
        if (!record)
            return status;
        // The copy does not depend on the status. For an unknown head number `knots` is still
        // zero, so the caller's 255 entries come back cleared and hold nothing from an earlier
        // call.
        for (int k = 0; k < kRecordKnots; ++k) {
            const WaveformKnot& from = knots[k];
            WaveformKnotV1& to = record[k];
            to = WaveformKnotV1{};
            to.time = from.time;
            to.volts = from.volts;
            to.drive = from.drive;
            to.connect = from.connect;
            to.scalable = from.scalable;
            to.reference = from.reference;
            to.normRegion = from.normRegion;
        }
        return status;
    });
}

extern "C" TOLM_API TolmStatus tolmSetActiveWaveform(int tolmNum, int waveNum)
{
    ExportFrame frame("tolmSetActiveWaveform", ExportFrame::Echo::Yes, "%d, %d", tolmNum, waveNum);
    return frame.run([&]() -> TolmStatus {
        // The reload asks the head for its active waveform, so the new choice has to be stored
        // first; in the other order the old waveform would be loaded again.
        return changeThenReload(
            tolmNum, [&](CHead& head) { return head.setActiveWaveform(indexFromNumber(waveNum)); },
            reloadActiveWithNorms);
    });
}

extern "C" TOLM_API TolmStatus tolmSetGrayscaleMode(int tolmNum, u32 mode)
{
    ExportFrame frame("tolmSetGrayscaleMode", ExportFrame::Echo::Yes, "%d, %d", tolmNum, static_cast<int>(mode));
    return frame.run([&]() -> TolmStatus {
        return changeThenReload(
            tolmNum, [&](CHead& head) { return head.setGrayscaleMode(mode); }, reloadActiveWithNorms);
    });
}

extern "C" TOLM_API TolmStatus tolmGetGrayscaleMode(int tolmNum, u32* mode)
{
    // The entry line is split around the value the call hands out.
    return ExportFrame("tolmGetGrayscaleMode").run([&]() -> TolmStatus {
        TraceLog& trace = TraceLog::instance();
        // Opens the entry line without its closing bracket; the value and the bracket follow once
        // the head has been asked.
        trace.write("\n%s(%d, %p", "tolmGetGrayscaleMode", tolmNum, static_cast<void*>(mode));
        trace.echo("tolmGetGrayscaleMode", "%d, %p", tolmNum, static_cast<void*>(mode));
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return ExportFrame::exitLine(tolmFailure);
        // A null `mode` is no error: the call still succeeds and the trace shows -1 in place of
        // the value. A mode of 2 is traced as "{2}):" followed by the elapsed time.
        if (mode)
            *mode = head->getGrayscaleMode();
        trace.write("{%d}):%" PRId64, mode ? static_cast<int>(*mode) : -1, trace.elapsed());
        return ExportFrame::exitLine(tolmSuccess);
    });
}

extern "C" TOLM_API TolmStatus tolmSetWaveformBias(int tolmNum, float volts)
{
    ExportFrame frame("tolmSetWaveformBias", ExportFrame::Echo::Yes, "%d, %f", tolmNum, volts);
    // No reload is asked for here; the head's own status is the answer.
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setWaveformBias(volts) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmDoWaveCal(int tolmNum, bool resetFactors, bool calibrate, float* vppFactor,
                                             float* vssFactor)
{
    ExportFrame frame("tolmDoWaveCal", ExportFrame::Echo::Yes, "%d, %s, %s, %p, %p", tolmNum, flagText(resetFactors),
                      flagText(calibrate), static_cast<void*>(vppFactor), static_cast<void*>(vssFactor));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return tolmFailure;
        // With both flags false the call just reads the present factors and succeeds.
        TolmStatus result = tolmSuccess;
        // The reset comes before the calibration, so with both flags set the calibration begins
        // with both factors at 1.
        if (resetFactors)
            head->setWaveCalFactors(1.0F, 1.0F);
        if (calibrate)
            result = head->doWaveCal();
        // The factors are handed out after a failed calibration too, so the status, not the
        // values, tells whether it worked.
        head->getWaveCalFactors(vppFactor, vssFactor);
        return result;
    });
}
