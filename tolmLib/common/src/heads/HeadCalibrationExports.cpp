// Exports of the head's calibration values: row spacing and order, jet masks, Y delays, single norm values and
// fire rates. Waveform numbers arrive counted from 1 and reach the head minus 1; jets are passed as counted
// from 1. A missing board or head gives tolmFailure without any I/O.

#include "heads/CHead.h"
#include "heads/HeadAccess.h"
#include "heads/HeadExportFrame.h"
#include "tolmapi.h"

using namespace tolm;

// Neither count nor list is tested here; both go to the head as given, and the head's status comes
// back as the export's own. With no head the caller's list stays untouched.
extern "C" TOLM_API TolmStatus tolmGetRowSpacing(int tolmNum, int32_t count, int32_t* list)
{
    return ExportFrame("tolmGetRowSpacing").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getHcdRowSpacingList(count, list) : tolmFailure;
    });
}

// The write side of tolmGetRowSpacing. The spacings are in 25400ths of an inch, as
// HeadImagePath::getImgColOffsets turns them into pixels with dpi / 25400.
extern "C" TOLM_API TolmStatus tolmSetRowSpacing(int tolmNum, int32_t count, int32_t* list)
{
    return ExportFrame("tolmSetRowSpacing").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setRowSpacingList(count, list) : tolmFailure;
    });
}

// Answers with a pointer to read-only numbers and their count, where tolmGetRowSpacing fills an
// array the caller brings. The entries are row numbers counted from 1.
extern "C" TOLM_API TolmStatus tolmGetRowOrder(int tolmNum, int32_t* length, const int32_t** list)
{
    return ExportFrame("tolmGetRowOrder").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getHcdRowOrder(length, list) : tolmFailure;
    });
}

// Fills the caller's array by jet: entry 0 belongs to jet 1, and a value other than 0 marks a
// masked jet, as HeadImagePath reads the same list.
extern "C" TOLM_API TolmStatus tolmGetJetMaskList(int tolmNum, int32_t count, int32_t* list)
{
    return ExportFrame("tolmGetJetMaskList").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getHcdJetMaskList(count, list) : tolmFailure;
    });
}

// Replaces the mask in one head call, so a caller with many jets need not go through
// tolmSetJetMaskEx for each. A missing head fails before the list is read.
TolmStatus tolmLoadJetMaskListEx(int tolmNum, int32_t count, const int32_t* list, bool clear)
{
    ExportFrame frame("tolmLoadJetMaskListEx", ExportFrame::Echo::Yes, "%d, %d, %p", tolmNum, count,
                      static_cast<const void*>(list));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->loadJetMaskList(count, list, clear) : tolmFailure;
    });
}

// The exported form passes clear as false, so the list is laid over the head's reference mask. The
// work runs in the inner function's frame, nested in this one.
extern "C" TOLM_API TolmStatus tolmLoadJetMaskList(int tolmNum, int32_t count, int32_t* list)
{
    return ExportFrame("tolmLoadJetMaskList").run([&]() -> TolmStatus {
        return tolmLoadJetMaskListEx(tolmNum, count, list, false);
    });
}

// The jet stays counted from 1 on its way to the head. Passing it through indexFromNumber, as is
// done with waveform numbers, would change the mask of the neighbouring jet.
TolmStatus tolmSetJetMaskEx(int tolmNum, int32_t jet, int32_t mask)
{
    ExportFrame frame("tolmSetJetMaskEx", ExportFrame::Echo::Yes, "%d, %d, %d", tolmNum, jet, mask);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setJetMask(jet, mask, false) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmSetJetMask(int tolmNum, int32_t jet, int32_t mask)
{
    return ExportFrame("tolmSetJetMask").run([&]() -> TolmStatus { return tolmSetJetMaskEx(tolmNum, jet, mask); });
}

// Waveform 1 is read as index 0, and waveform 0 becomes -1. The delays are bytes that
// HeadImagePath takes as signed: 254 stands for -2 pixels.
extern "C" TOLM_API TolmStatus tolmGetYdelays(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list)
{
    return ExportFrame("tolmGetYdelays").run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getYdelays(indexFromNumber(waveNum), count, list) : tolmFailure;
    });
}

// Takes the same byte form as tolmGetYdelays fills, so a list read there can be handed back here
// unchanged.
extern "C" TOLM_API TolmStatus tolmLoadYdelays(int tolmNum, int32_t waveNum, int32_t count, uint8_t* list)
{
    ExportFrame frame("tolmLoadYdelays", ExportFrame::Echo::Yes, "%d, %d, %d, %p", tolmNum, waveNum, count,
                      static_cast<void*>(list));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->loadYdelays(indexFromNumber(waveNum), count, list) : tolmFailure;
    });
}

// Changes one jet of one waveform. The waveform is lowered to an index while the jet is not:
// waveform 2, jet 5 reaches the head as 1 and 5.
extern "C" TOLM_API TolmStatus tolmSetJetYdelay(int tolmNum, int32_t waveNum, int32_t jet, int32_t delay)
{
    ExportFrame frame("tolmSetJetYdelay", ExportFrame::Echo::Yes, "%d, %d, %d, %d", tolmNum, waveNum, jet, delay);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setJetYdelay(indexFromNumber(waveNum), jet, delay) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmIgnoreYdelays(int tolmNum, int32_t flag)
{
    ExportFrame frame("tolmIgnoreYdelays", ExportFrame::Echo::Yes, "%d, %d", tolmNum, flag);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return tolmFailure;
        // The flag goes first so that the reload of the active waveform's values already runs
        // under the new setting.
        head->setIgnoreYdelays(flag);
        // The flag is set either way; a failed reload leaves its own trail.
        head->loadHcdYNormVals(head->getActiveWaveform());
        return tolmSuccess;
    });
}

// Of the numbers passed here just the waveform is lowered by 1; jet, value and set reach the head
// as they came.
extern "C" TOLM_API TolmStatus tolmSetJetNorm(int tolmNum, int32_t waveNum, int32_t jet, int32_t value, u32 set)
{
    ExportFrame frame("tolmSetJetNorm", ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d", tolmNum, waveNum, jet, value,
                      set);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setJetNorm(indexFromNumber(waveNum), jet, value, set) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmSetFireRate(int tolmNum, int32_t waveNum, u32 hz)
{
    ExportFrame frame("tolmSetFireRate", ExportFrame::Echo::Yes, "%d, %d, %d", tolmNum, waveNum, hz);
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->setFireRate(indexFromNumber(waveNum), hz) : tolmFailure;
    });
}

// Writes nothing to hz itself, so with a missing board or head the caller's variable keeps its old
// value.
extern "C" TOLM_API TolmStatus tolmGetFireRate(int tolmNum, int32_t waveNum, u32* hz)
{
    ExportFrame frame("tolmGetFireRate", ExportFrame::Echo::Yes, "%d, %d, %p", tolmNum, waveNum,
                      static_cast<void*>(hz));
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        return head ? head->getFireRate(indexFromNumber(waveNum), hz) : tolmFailure;
    });
}
