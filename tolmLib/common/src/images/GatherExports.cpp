// The composer's exports: colour buffers from files, arrays, rectangles and text, and gathering them into a
// head's own image list.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "heads/CHead.h"
#include "images/Gather.h"
#include "tolmapi.h"

#include <cstdio>

using namespace tolm;

namespace {
// Stands in for a null string in the trace formats, because printing a null pointer through %s is
// undefined. Only the trace sees the substitute: the loaders are still handed the caller's own
// pointer, null included.
const char* traced(const char* text)
{
    return text ? text : "";
}

// Goes from board number to board to head in one step. The result can be null, so each caller
// tests it before reaching for the head's image path.
CHead* boardHead(int tolmNum)
{
    return headOf(lookupBoard(tolmNum));
}

// The echo of a failed head export, when the trace level asks for echoes.
TolmStatus echoStatus(const char* name, int tolmNum, bool boardFound, TolmStatus status)
{
    if (!TraceLog::instance().echoes())
        return status;
    // The callers pass whether a head was found as boardFound, so a null head takes this branch
    // whatever the status is. With a head present, only a failure is printed and a success stays
    // silent. The status is handed back unchanged in every case, so a caller can return the result
    // directly.
    if (!boardFound)
        std::printf("%s bad tolmNum: %d return status = %d\n", name, tolmNum, status);
    else if (status != tolmSuccess)
        std::printf("%s return status = %d\n", name, status);
    return status;
}
} // namespace

extern "C" TOLM_API TolmStatus tolmResetGather(void)
{
    ExportFrame frame("tolmResetGather", ExportFrame::Echo::Yes, "%s", "");
    // This acts on the one composer shared by the process, which is why no board number is taken.
    // The images already handed to a head are kept in that head's own list, which
    // tolmClearGatheredImages empties.
    return frame.run([&]() -> TolmStatus { return Gather::instance().reset(); });
}

extern "C" TOLM_API TolmStatus tolmLoadImageFile(int colour, const char* fileName, int xResDpi, int mode)
{
    ExportFrame frame("tolmLoadImageFile", ExportFrame::Echo::Yes, "%d, %s, %d, %d", colour, traced(fileName), xResDpi,
                      mode);
    // The short form goes through the same loader as tolmLoadImageFileX, with 0 for the vertical
    // resolution and for both start offsets.
    return frame.run(
        [&]() -> TolmStatus { return Gather::instance().loadImageFile(colour, fileName, xResDpi, 0, mode, 0, 0); });
}

extern "C" TOLM_API TolmStatus tolmLoadImageFileX(int colour, const char* fileName, int xResDpi, int yResDpi, int mode,
                                                  int xStartOffsetPixels, int yStartOffsetPixels, int reserved1,
                                                  int reserved2)
{
    ExportFrame frame("tolmLoadImageFileX", ExportFrame::Echo::Yes, "%d, %s, %d, %d, %d, %d, %d, %d, %d", colour,
                      traced(fileName), xResDpi, yResDpi, mode, xStartOffsetPixels, yStartOffsetPixels, reserved1,
                      reserved2);
    // The two reserved arguments appear in the trace only and have no effect on the load.
    return frame.run([&]() -> TolmStatus {
        return Gather::instance().loadImageFile(colour, fileName, xResDpi, yResDpi, mode, xStartOffsetPixels,
                                                yStartOffsetPixels);
    });
}

extern "C" TOLM_API TolmStatus tolmCreateImageBuffer(int colour, int widthPixels, int heightPixels, int xResDpi,
                                                     int yResDpi)
{
    ExportFrame frame("tolmCreateImageBuffer", ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d", colour, widthPixels,
                      heightPixels, xResDpi, yResDpi);
    return frame.run([&]() -> TolmStatus {
        return Gather::instance().createImageBuffer(colour, widthPixels, heightPixels, xResDpi, yResDpi);
    });
}

extern "C" TOLM_API TolmStatus tolmLoadImage(int colour, int x, int y, int width, int height, const uint8_t* data,
                                             int mode)
{
    // The trace shows the address of the pixels, not their values, so formatting it never reads
    // the caller's array.
    ExportFrame frame("tolmLoadImage", ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d, %p, %d", colour, x, y, width,
                      height, static_cast<const void*>(data), mode);
    return frame.run(
        [&]() -> TolmStatus { return Gather::instance().loadImage(colour, x, y, width, height, data, mode); });
}

// The mode chooses how the value meets what is already in the buffer, as in mergeLevel. Filling 1
// over a level of 2 leaves 1 in mode 1, 3 in mode 2 (exclusive or), 0 in mode 3 (and), and 3 in
// any other mode (or).
extern "C" TOLM_API TolmStatus tolmFillImage(int colour, int xStartOffsetPixels, int yStartOffsetPixels,
                                             int widthPixels, int heightPixels, uint8_t fillValue, int mode)
{
    ExportFrame frame("tolmFillImage", ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d, %d, %d", colour, xStartOffsetPixels,
                      yStartOffsetPixels, widthPixels, heightPixels, fillValue, mode);
    return frame.run([&]() -> TolmStatus {
        return Gather::instance().fillImageRect(colour, xStartOffsetPixels, yStartOffsetPixels, widthPixels,
                                                heightPixels, fillValue, mode);
    });
}

extern "C" TOLM_API TolmStatus tolmDrawText(int colour, int x, int y, int orientation, int justification, int mirror,
                                            int fontNum, int sizePts, int weight, const char* text, int mode)
{
    ExportFrame frame("tolmDrawText", ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d, %d, %d, %d, %d, %p, %d", colour, x,
                      y, orientation, justification, mirror, fontNum, sizePts, weight, static_cast<const void*>(text),
                      mode);
    return frame.run([&]() -> TolmStatus {
        return Gather::instance().drawText(colour, x, y, orientation, justification, mirror, fontNum, sizePts, weight,
                                           text, mode);
    });
}

extern "C" TOLM_API TolmStatus tolmGatherImage(int tolmNum, int colOffset, int firstHeadCol, int lastHeadCol,
                                               int yOffset, int yResDpi, bool reverse)
{
    static constexpr const char* kName = "tolmGatherImage";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %d, %d, %d, %d, %d, %d", tolmNum, colOffset, firstHeadCol,
                      lastHeadCol, yOffset, yResDpi, reverse ? 1 : 0);
    return frame.run([&]() -> TolmStatus {
        Gather& gather = Gather::instance();
        CHead* head = boardHead(tolmNum);
        // The composer looks the board up again by itself; the head found above is needed for
        // storing the result. A missing colour 1 buffer or a null head makes this return -1.
        TolmStatus status = gather.gatherImage(tolmNum, colOffset, firstHeadCol, lastHeadCol, yOffset, yResDpi,
                                               reverse);
        // Taking the image moves its block out of the composer, so it must follow a successful
        // gather and can be done once per gather. The block has left the composer even if addImage
        // then reports a failure, and that failure becomes the export's status.
        if (status == tolmSuccess && head)
            status = head->imagePath().addImage(gather.takeGatheredImage());
        return echoStatus(kName, tolmNum, head != nullptr, status);
    });
}

extern "C" TOLM_API TolmStatus tolmGetLastGatheredImage(int tolmNum, void** data, u32* size)
{
    ExportFrame frame("tolmGetLastGatheredImage", ExportFrame::Echo::Yes, "%d, %p, %p", tolmNum,
                      static_cast<void*>(data), static_cast<void*>(size));
    return frame.run([&]() -> TolmStatus {
        CHead* head = boardHead(tolmNum);
        // Without a head the call fails here and leaves both of the caller's outputs unwritten.
        return head ? head->imagePath().getLastGatheredImage(data, size) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmClearGatheredImages(int tolmNum)
{
    ExportFrame frame("tolmClearGatheredImages", ExportFrame::Echo::Yes, "%d", tolmNum);
    return frame.run([&]() -> TolmStatus {
        // Any number below 1 means every board from 1 to boardCount. With three boards, 0 clears 1
        // to 3, while 2 clears board 2 alone. With no boards the loop does not run and the call
        // succeeds.
        const int first = tolmNum < 1 ? 1 : tolmNum;
        const int last = tolmNum < 1 ? CTolmArray::getInstance().boardCount : tolmNum;
        TolmStatus status = tolmSuccess;
        for (int n = first; n <= last; ++n) {
            // A board without a head does not stop the loop, so the remaining heads are still
            // cleared. The failure is remembered, and later boards that clear do not reset it.
            if (CHead* head = boardHead(n))
                head->imagePath().clearGatheredImages();
            else
                status = tolmFailure;
        }
        return status;
    });
}

extern "C" TOLM_API TolmStatus tolmShowGatheredImages(int tolmNum)
{
    static constexpr const char* kName = "tolmShowGatheredImages";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d", tolmNum);
    return frame.run([&]() -> TolmStatus {
        CHead* head = boardHead(tolmNum);
        const TolmStatus status = head ? head->imagePath().showGatheredImages() : tolmFailure;
        return echoStatus(kName, tolmNum, head != nullptr, status);
    });
}
