// Exports of the head's calibration values: row spacing and order, jet masks, Y delays, single norm values and
// fire rates. Waveform numbers arrive counted from 1 and reach the head minus 1; jets are passed as counted
// from 1. A missing board or head gives tolmFailure without any I/O.

#include "heads/CHead.h"
#include "heads/HeadAccess.h"
#include "heads/HeadExportFrame.h"
#include "tolmapi.h"

using namespace tolm;

extern "C" TOLM_API TolmStatus tolmGetRowSpacing(int tolmNum, int32_t count, int32_t* list)
{
    CHead* head = lookupHead(tolmNum);
    return head ? head->getHcdRowSpacingList(count, list) : tolmFailure;
}

extern "C" TOLM_API TolmStatus tolmSetRowSpacing(int tolmNum, int32_t count, int32_t* list)
{
    CHead* head = lookupHead(tolmNum);
    return head ? head->setRowSpacingList(count, list) : tolmFailure;
}

extern "C" TOLM_API TolmStatus tolmGetRowOrder(int tolmNum, int32_t* length, const int32_t** list)
{
    CHead* head = lookupHead(tolmNum);
    return head ? head->getHcdRowOrder(length, list) : tolmFailure;
}

extern "C" TOLM_API TolmStatus tolmGetJetMaskList(int tolmNum, int32_t count, int32_t* list)
{
    CHead* head = lookupHead(tolmNum);
    return head ? head->getHcdJetMaskList(count, list) : tolmFailure;
}

TolmStatus tolmLoadJetMaskListEx(int tolmNum, int32_t count, const int32_t* list, bool clear)
{
    TracedHeadCall call("tolmLoadJetMaskListEx", "%d, %d, %p", tolmNum, count, static_cast<const void*>(list));
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->loadJetMaskList(count, list, clear) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmLoadJetMaskList(int tolmNum, int32_t count, int32_t* list)
{
    return tolmLoadJetMaskListEx(tolmNum, count, list, false);
}

TolmStatus tolmSetJetMaskEx(int tolmNum, int32_t jet, int32_t mask)
{
    TracedHeadCall call("tolmSetJetMaskEx", "%d, %d, %d", tolmNum, jet, mask);
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->setJetMask(jet, mask, false) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmSetJetMask(int tolmNum, int32_t jet, int32_t mask)
{
    return tolmSetJetMaskEx(tolmNum, jet, mask);
}

extern "C" TOLM_API TolmStatus tolmGetYdelays(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list)
{
    CHead* head = lookupHead(tolmNum);
    return head ? head->getYdelays(waveNum - 1, count, list) : tolmFailure;
}

extern "C" TOLM_API TolmStatus tolmLoadYdelays(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list)
{
    TracedHeadCall call("tolmLoadYdelays", "%d, %d, %d, %p", tolmNum, waveNum, count, static_cast<void*>(list));
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->loadYdelays(waveNum - 1, count, list) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmSetJetYdelay(int tolmNum, int32_t waveNum, int32_t jet, int32_t delay)
{
    TracedHeadCall call("tolmSetJetYdelay", "%d, %d, %d, %d", tolmNum, waveNum, jet, delay);
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->setJetYdelay(waveNum - 1, jet, delay) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmIgnoreYdelays(int tolmNum, int32_t flag)
{
    TracedHeadCall call("tolmIgnoreYdelays", "%d, %d", tolmNum, flag);
    CHead* head = call.head(tolmNum);
    if (!head)
        return call.done(tolmFailure);
    head->setIgnoreYdelays(flag);
    // The flag is set either way; a failed reload leaves its own trail.
    head->loadHcdYNormVals(head->getActiveWaveform());
    return call.done(tolmSuccess);
}

extern "C" TOLM_API TolmStatus tolmSetJetNorm(int tolmNum, int32_t waveNum, int32_t jet, int32_t value, u32 set)
{
    TracedHeadCall call("tolmSetJetNorm", "%d, %d, %d, %d, %d", tolmNum, waveNum, jet, value, set);
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->setJetNorm(waveNum - 1, jet, value, set) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmSetFireRate(int tolmNum, int32_t waveNum, u32 hz)
{
    TracedHeadCall call("tolmSetFireRate", "%d, %d, %d", tolmNum, waveNum, hz);
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->setFireRate(waveNum - 1, hz) : tolmFailure);
}

extern "C" TOLM_API TolmStatus tolmGetFireRate(int tolmNum, int32_t waveNum, u32* hz)
{
    TracedHeadCall call("tolmGetFireRate", "%d, %d, %p", tolmNum, waveNum, static_cast<void*>(hz));
    CHead* head = call.head(tolmNum);
    return call.done(head ? head->getFireRate(waveNum - 1, hz) : tolmFailure);
}
