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
constexpr int kRecordKnots = 255;

TolmStatus reloadActive(CHead& head)
{
    return head.loadHcdWaveformData(head.getActiveWaveform());
}

// The active waveform with its norms and Y norms, after the choice of waveform or grey-scale mode changed.
TolmStatus reloadActiveWithNorms(CHead& head)
{
    const std::int32_t active = head.getActiveWaveform();
    const TolmStatus result = head.loadHcdWaveformData(active);
    head.loadHcdNormVals(active);
    head.loadHcdYNormVals(active);
    return result;
}

const char* flagText(bool flag) { return flag ? "true" : "false"; }
} // namespace

extern "C" TOLM_API TolmStatus tolmAdjustWaveformVoltage(int tolmNum, int waveNum, float deltaVolts)
{
    TracedHeadCall call("tolmAdjustWaveformVoltage", "%d, %d, %f", tolmNum, waveNum, deltaVolts);
    CHead* head = call.head(tolmNum);
    if (!head)
        return call.done(tolmFailure);
    const TolmStatus status = head->adjustWaveformVoltage(waveNum - 1, deltaVolts);
    // A clipped adjustment is applied all the same; its messages tell the clip.
    if (status != tolmSuccess && status != tolmWaveformClipped)
        return call.done(status);
    return call.done(reloadActive(*head));
}

extern "C" TOLM_API TolmStatus tolmLoadWaveform(int tolmNum, int waveNum, const char* fileName)
{
    TracedHeadCall call("tolmLoadWaveform", "%d, %d, %s", tolmNum, waveNum, fileName ? fileName : "");
    CHead* head = call.head(tolmNum);
    if (!head)
        return call.done(tolmFailure);
    const TolmStatus status = head->loadWaveform(waveNum - 1, fileName);
    return call.done(status == tolmSuccess ? reloadActive(*head) : status);
}

extern "C" TOLM_API TolmStatus tolmDumpWaveform(int tolmNum, int waveNum, const char* fileName)
{
    TracedHeadCall call("tolmDumpWaveform", "%d, %d, %s", tolmNum, waveNum, fileName ? fileName : "");
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->dumpWaveform(waveNum - 1, fileName) : tolmFailure);
}

extern "C" TOLM_API int tolmWaveformMaxKnotCount(int tolmNum)
{
    CHead* head = lookupHead(tolmNum);
    return head ? head->waveformMaxKnotCount() : tolmFailure;
}

extern "C" TOLM_API TolmStatus tolmSetWaveformV2(int tolmNum, int waveNum, const WaveformKnot* record)
{
    TracedHeadCall call("tolmSetWaveformV2", "%d, %d, %p", tolmNum, waveNum, static_cast<const void*>(record));
    CHead* head = call.head(tolmNum);
    if (!head)
        return call.done(tolmFailure);
    const TolmStatus status = head->setWaveformV2(waveNum - 1, record);
    return call.done(status == tolmSuccess ? reloadActive(*head) : status);
}

extern "C" TOLM_API TolmStatus tolmGetWaveformV2(int tolmNum, int waveNum, WaveformKnot* record)
{
    TracedHeadCall call("tolmGetWaveformV2", "%d, %d, %p", tolmNum, waveNum, static_cast<void*>(record));
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->getWaveformV2(waveNum - 1, record) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmSetWaveform(int tolmNum, int waveNum, const WaveformKnotV1* record)
{
    if (!record)
        return tolmSetWaveformV2(tolmNum, waveNum, nullptr);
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
}

extern "C" TOLM_API TolmStatus tolmGetWaveform(int tolmNum, int waveNum, WaveformKnotV1* record)
{
    WaveformKnot knots[kRecordKnots]{};
    const TolmStatus status = tolmGetWaveformV2(tolmNum, waveNum, knots);
    if (!record)
        return status;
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
}

extern "C" TOLM_API TolmStatus tolmSetActiveWaveform(int tolmNum, int waveNum)
{
    TracedHeadCall call("tolmSetActiveWaveform", "%d, %d", tolmNum, waveNum);
    CHead* head = call.head(tolmNum);
    if (!head)
        return call.done(tolmFailure);
    const TolmStatus status = head->setActiveWaveform(waveNum - 1);
    return call.done(status == tolmSuccess ? reloadActiveWithNorms(*head) : status);
}

extern "C" TOLM_API TolmStatus tolmSetGrayscaleMode(int tolmNum, u32 mode)
{
    TracedHeadCall call("tolmSetGrayscaleMode", "%d, %d", tolmNum, static_cast<int>(mode));
    CHead* head = call.head(tolmNum);
    if (!head)
        return call.done(tolmFailure);
    const TolmStatus status = head->setGrayscaleMode(mode);
    return call.done(status == tolmSuccess ? reloadActiveWithNorms(*head) : status);
}

extern "C" TOLM_API TolmStatus tolmGetGrayscaleMode(int tolmNum, u32* mode)
{
    TraceLog& trace = TraceLog::instance();
    trace.write("\n%s(%d, %p", "tolmGetGrayscaleMode", tolmNum, static_cast<void*>(mode));
    trace.echo("tolmGetGrayscaleMode", "%d, %p", tolmNum, static_cast<void*>(mode));
    CHead* head = lookupHead(tolmNum);
    if (!head) {
        trace.exit(tolmFailure);
        return tolmFailure;
    }
    if (mode)
        *mode = head->getGrayscaleMode();
    trace.write("{%d}):%" PRId64, mode ? static_cast<int>(*mode) : -1, trace.elapsed());
    trace.exit(tolmSuccess);
    return tolmSuccess;
}

extern "C" TOLM_API TolmStatus tolmSetWaveformBias(int tolmNum, float volts)
{
    TracedHeadCall call("tolmSetWaveformBias", "%d, %f", tolmNum, volts);
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->setWaveformBias(volts) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmDoWaveCal(int tolmNum, bool resetFactors, bool calibrate, float* vppFactor,
                                             float* vssFactor)
{
    TracedHeadCall call("tolmDoWaveCal", "%d, %s, %s, %p, %p", tolmNum, flagText(resetFactors), flagText(calibrate),
                        static_cast<void*>(vppFactor), static_cast<void*>(vssFactor));
    CHead* head = call.head(tolmNum);
    if (!head)
        return call.done(tolmFailure);
    TolmStatus result = tolmSuccess;
    if (resetFactors)
        head->setWaveCalFactors(1.0F, 1.0F);
    if (calibrate)
        result = head->doWaveCal();
    head->getWaveCalFactors(vppFactor, vssFactor);
    return call.done(result);
}
