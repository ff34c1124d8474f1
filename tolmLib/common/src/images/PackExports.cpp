// Packing exports: the composer's image into a print bar's stored images or into a packed image file.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "heads/CHead.h"
#include "images/CPrintBar.h"
#include "images/Gather.h"
#include "tolmapi.h"

#include <cerrno>
#include <cinttypes>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace tolm;

namespace {
// tolmPackBmpToFile adds this bar at the start of its work and destroys it at the end, so a bar a
// caller kept under this number would not outlast that call.
constexpr int kScratchBar = 20;

// Gives a bool as a word, because the trace and echo formats below take it as a %s argument.
const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Passing a null pointer to a %s format is undefined behaviour, so a null name becomes an empty
// text before it reaches a trace or a printf.
const char* traced(const char* text)
{
    return text ? text : "";
}

// The message is printed even when the trace does not echo, unlike the "return status" lines
// further down.
void invalidBar(const char* name, int printBarNum)
{
    std::printf("%s invalid printBarNum : %d\n", name, printBarNum);
}

// The misc information of the bar's head at a position; false when there is none.
bool headMiscAt(const CPrintBar& bar, int printBarHeadNum, HeadMiscInfo& info)
{
    // An empty position ends the search here with false, and info is then left as the caller set
    // it up.
    const PrintBarHead* position = bar.headAt(printBarHeadNum);
    if (!position)
        return false;
    // The head is looked up from the position's board number, not taken from the position's own
    // head pointer as tolmPackImage does when it switches heads to packed images. Callers may read
    // info only after a true result.
    CHead* head = headOf(lookupBoard(position->tolmNum));
    return head && head->getHcdMiscInfo(&info, "tolmGetHeadMisc") == tolmSuccess;
}

// Writes the record into a new file: -16 for a name that exists (checked and created in one step), -1 when it
// cannot be created or written (a file cut short is removed).
TolmStatus writePackedFile(const char* fileName, const PackedImageRecord& record)
{
    // O_CREAT with O_EXCL makes the kernel test for the name and create the file in one step, so
    // two writers cannot both get the same new file. A null name skips the open and takes the
    // failure path with fd at -1. The mode 0666 is narrowed by the process umask, and O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = fileName ? ::open(fileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666) : -1;
    if (fd < 0) {
        // This case returns before the clean-up below, so the file that already had the name is
        // left untouched.
        if (errno == EEXIST) {
            std::printf("Error: file already exists: %s\n", fileName);
            return tolmFileAlreadyExists;
        }
        std::printf("Error creating file: %s\n", traced(fileName));
        return tolmFailure;
    }
    // Eleven 32-bit words, 44 bytes, in the machine's own byte order; the first plane follows at
    // offset 44. The four zero words hold their places, so the other fields keep their offsets.
    // Rows counts image columns and pixelsPerRow counts samples along the print direction, because
    // packImage turns the image.
    const u32 header[11] = {0,
                            0,
                            record.colourCount,
                            record.bitsPerPixel,
                            record.rows,
                            record.pixelsPerRow,
                            record.xResDpi,
                            record.yResDpi,
                            record.reverse ? 1u : 0u,
                            0,
                            0};
    // One write may take fewer bytes than asked, so the loop moves on by what was taken: of 100000
    // bytes, a first call that takes 65536 leaves 34464 for the next. A result of 0 or below ends
    // it with false, which also rules out looping forever without progress.
    auto writeAll = [fd](const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    };
    bool ok = writeAll(header, sizeof header);
    // The product is formed in size_t so that large planes do not overflow 32 bits. For example,
    // 2560 rows of 38 words are 97280 words, or 389120 bytes per colour.
    const std::size_t planeWords = static_cast<std::size_t>(record.rows) * record.wordsPerRow();
    // The planes follow one another in colour order with nothing between them, so a reader finds
    // each one from the header's sizes. The first failed write ends the loop.
    for (u32 c = 0; ok && c < record.colourCount; ++c)
        ok = writeAll(record.plane[c], planeWords * sizeof(u32));
    // The close stands first in the expression so that it runs after a failed write too. Its own
    // result counts because some file systems report a write error only at this point.
    ok = (::close(fd) == 0) && ok;
    // Removing the partial file also keeps the name free: with O_EXCL, a leftover would make the
    // next attempt fail with tolmFileAlreadyExists.
    if (!ok) {
        ::unlink(fileName);
        std::printf("Error creating file: %s\n", fileName);
        return tolmFailure;
    }
    return tolmSuccess;
}

// The colour count and bits per pixel go into the record first, because packImage reads them from
// there as the request. Packing comes before the file is opened, so an image that cannot be packed
// leaves no file behind.
TolmStatus packToFile(const Gather& gather, const char* fileName, u32 colours, u32 bitsPerPixel, int yResDpi,
                      bool reverse)
{
    PackedImageRecord record;
    record.colourCount = colours;
    record.bitsPerPixel = bitsPerPixel;
    // A non-zero status is passed on as it is, and the partly filled record is dropped with this
    // frame.
    if (int status = CPrintBar::packImage(gather, yResDpi, reverse, record))
        return status;
    return writePackedFile(fileName, record);
}
} // namespace

// Packs the shared composer's image for one bar, appends it to the bar's stored images and then
// switches the bar's heads to packed images. The colours and bits per pixel come from the head at
// the bar's lowest position in use, so the bar needs a head there.
extern "C" TOLM_API TolmStatus tolmPackImage(int printBarNum, int yResDpi, bool reverse)
{
    static constexpr const char* kName = "tolmPackImage";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %d, %s", printBarNum, yResDpi, yesNo(reverse));
    return frame.run([&]() -> TolmStatus {
        CPrintBar* bar = CPrintBar::find(printBarNum);
        if (!bar) {
            invalidBar(kName, printBarNum);
            return tolmFailure;
        }
        TolmStatus status = tolmFailure;
        HeadMiscInfo info{};
        // Without a readable head at that position, status keeps its starting value of tolmFailure
        // and nothing is packed.
        if (headMiscAt(*bar, bar->minHeadNum, info)) {
            PackedImageRecord record;
            // The head's row count serves as the number of colours: a head with two rows takes the
            // composer's colours 1 and 2.
            record.colourCount = static_cast<u32>(info.rowCount);
            record.bitsPerPixel = static_cast<u32>(info.bitsPerPixel);
            status = CPrintBar::packImage(Gather::instance(), yResDpi, reverse, record);
            if (status == tolmSuccess) {
                // Storing comes before the heads are switched, so a head told to use packed images
                // has one in the list. The record is moved, which hands the planes over without
                // copying them, and must not be used afterwards.
                bar->storePackedImage(std::move(record));
                // Positions count from 1 up to and including kMaxHeads. Empty positions, and
                // positions without a head, are passed over.
                for (int p = 1; p <= CPrintBar::kMaxHeads; ++p) {
                    const PrintBarHead* position = bar->headAt(p);
                    if (CHead* head = position ? position->head : nullptr) {
                        head->imagePath().setUsePackedImages(true);
                    }
                }
            }
        }
        if (status != tolmSuccess && TraceLog::instance().echoes())
            std::printf("%s return status = %d\n", kName, status);
        return status;
    });
}

// Packs the shared composer's image straight to a file; the bar's stored images and its heads stay
// as they are. The bar serves only to find the head that gives the colours and bits per pixel.
extern "C" TOLM_API TolmStatus tolmPackImageToFile(int printBarNum, const char* fileName, int yResDpi, bool reverse)
{
    static constexpr const char* kName = "tolmPackImageToFile";
    ExportFrame frame(kName, ExportFrame::Echo::No, "%d, %s, %d, %s", printBarNum, traced(fileName), yResDpi,
                      yesNo(reverse));
    TraceLog& trace = TraceLog::instance();
    // The frame is told not to echo because this line does it instead, with the elapsed time
    // added.
    if (trace.echoes())
        std::printf("%s(%d, %s, %d, %s):%" PRId64 "\n", kName, printBarNum, traced(fileName), yResDpi, yesNo(reverse),
                    trace.elapsed());
    return frame.run([&]() -> TolmStatus {
        CPrintBar* bar = CPrintBar::find(printBarNum);
        if (!bar) {
            invalidBar(kName, printBarNum);
            return tolmFailure;
        }
        HeadMiscInfo info{};
        // The head is taken from position 1, not from the lowest position in use as in
        // tolmPackImage, so a bar whose first head sits at position 2 fails here.
        if (!headMiscAt(*bar, 1, info))
            return tolmFailure;
        return packToFile(Gather::instance(), fileName, static_cast<u32>(info.rowCount),
                          static_cast<u32>(info.bitsPerPixel), yResDpi, reverse);
    });
}

// Packs up to four image files, one per colour, into one packed file. No head is asked: the colour
// count comes from numFiles and the bits per pixel from the caller. The images go through a Gather
// of its own, so the shared composer's image is not disturbed.
extern "C" TOLM_API TolmStatus tolmPackBmpToFile(const char* fileNames[4], int numFiles, const char* outFileName,
                                                 int yResDpi, int bitsPerPixel, bool reverse, int xResDpi,
                                                 int imageYResDpi, int xStart, int yStart, int xSize, int ySize)
{
    static constexpr const char* kName = "tolmPackBmpToFile";
    const char* names[4] = {"", "", "", ""};
    // All four entries are read for the trace whatever numFiles says, so a non-null array needs
    // four readable entries, null where there is no file.
    for (int i = 0; fileNames && i < 4; ++i)
        names[i] = traced(fileNames[i]);
    TraceLog& trace = TraceLog::instance();
    trace.write("\n%s([%s, %s, %s, %s], ", kName, names[0], names[1], names[2], names[3]);
    trace.write("%d, %s, %d, %d, %s, ", numFiles, traced(outFileName), yResDpi, bitsPerPixel, yesNo(reverse));
    trace.write("%d, %d, %d, %d, %d, %d):%" PRId64, xResDpi, imageYResDpi, xStart, yStart, xSize, ySize,
                trace.elapsed());
    if (trace.echoes()) {
        std::printf("%s([%s, %s, %s, %s], ", kName, names[0], names[1], names[2], names[3]);
        std::printf("%d, %s, %d, %d, %s, ", numFiles, traced(outFileName), yResDpi, bitsPerPixel, yesNo(reverse));
        std::printf("%d, %d, %d, %d, %d, %d):%" PRId64 "\n", xResDpi, imageYResDpi, xStart, yStart, xSize, ySize,
                    trace.elapsed());
    }
    const TolmStatus status = ExportFrame(kName).run([&]() -> TolmStatus {
        CPrintBar::addPrintBar(kScratchBar);
        TolmStatus result = tolmSuccess;
        {
            // The inner block ends this composer's life, and frees its image buffers, before the
            // scratch bar is destroyed.
            Gather scratch;
            // File k becomes colour k, from fileNames[k - 1]. Files past the fourth are ignored,
            // and the first failure stops the loop with its status in result.
            for (int k = 1; k <= std::min(numFiles, 4) && result == tolmSuccess; ++k) {
                // With both sizes given, a buffer of that size exists before the file is loaded
                // into it at xStart and yStart. If either is below 1, the load runs without that
                // step.
                if (xSize >= 1 && ySize >= 1)
                    result = scratch.createImageBuffer(k, xSize, ySize, xResDpi, imageYResDpi);
                if (result == tolmSuccess)
                    result = scratch.loadImageFile(k, fileNames ? fileNames[k - 1] : nullptr, xResDpi, imageYResDpi, 0,
                                                   xStart, yStart);
            }
            // The clamp keeps the colour count within the record's four planes: numFiles of 6
            // packs four colours. A count of 0 loads nothing but still asks for one colour.
            if (result == tolmSuccess)
                result = packToFile(scratch, outFileName, static_cast<u32>(std::clamp(numFiles, 1, 4)),
                                    static_cast<u32>(bitsPerPixel), yResDpi, reverse);
        }
        // Reached after a failed load or pack as well, so the scratch bar does not stay behind
        // with a failure status.
        CPrintBar::destroy(kScratchBar);
        return result;
    });
    return ExportFrame::exitLine(status);
}

extern "C" TOLM_API TolmStatus tolmGetLastPackedImage(int printBarNum, PackedImage* out)
{
    static constexpr const char* kName = "tolmGetLastPackedImage";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %p", printBarNum, static_cast<void*>(out));
    return frame.run([&]() -> TolmStatus {
        CPrintBar* bar = CPrintBar::find(printBarNum);
        if (!bar) {
            invalidBar(kName, printBarNum);
            return tolmFailure;
        }
        // The length of the sequence picks the image, not the length of the stored list: with
        // three images stored and a sequence cut to two entries, the second image is handed out.
        const std::size_t n = bar->imageSequence.size();
        // The sequence may have been set longer than the stored list: no image lies past the list.
        if (n == 0 || n > bar->packedImages.size()) {
            if (TraceLog::instance().echoes())
                std::printf("%s return status = %d\n", kName, tolmDataNotAvailable);
            return tolmDataNotAvailable;
        }
        // The pointer is tested after the availability check, so a null out on a bar without
        // images gets tolmDataNotAvailable, not tolmFailure.
        if (!out)
            return tolmFailure;
        *out = bar->packedImages[n - 1].toPacked();
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmShowPackedImages(int printBarNum)
{
    ExportFrame frame("tolmShowPackedImages", ExportFrame::Echo::Yes, "%d", printBarNum);
    return frame.run([&]() -> TolmStatus {
        // Zero stands for all bars, from 1 to the highest number in use. Any other number makes a
        // range of one.
        const int first = printBarNum == 0 ? 1 : printBarNum;
        const int last = printBarNum == 0 ? CPrintBar::highestNumber() : printBarNum;
        for (int n = first; n <= last; ++n) {
            // Numbers in the range without a bar are skipped, so a missing bar prints nothing and
            // the call still succeeds.
            if (const CPrintBar* bar = CPrintBar::find(n))
                bar->showImageList();
        }
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmResetPack(void)
{
    ExportFrame frame("tolmResetPack", ExportFrame::Echo::Yes, "%s", "");
    // The reset goes to the shared composer, not to the bars; tolmClearPackedImages is the call
    // for their stored images.
    return frame.run([&]() -> TolmStatus { return Gather::instance().reset(); });
}
