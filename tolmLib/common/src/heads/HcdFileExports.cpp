// Head memory image files: the shadow copy or the head's own image written out as raw image bytes, and an
// image file taken back as the shadow copy.

#include "headNv/codec/headNvCommon.h"
#include "heads/CHead.h"
#include "heads/HeadExportFrame.h"
#include "tolmapi.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tolm;

namespace {
// Writes beside the target and renames, so a failed write never leaves a cut image under the file's name.
bool writeImageFile(const char* fileName, const std::uint8_t* image, std::uint32_t size)
{
    // The temporary name sits in the target's own directory, so the rename stays on one file
    // system and needs no copy. For "head.bin" it is "head.bin.part", and a leftover of that name
    // is truncated.
    const std::string temporary = std::string(fileName) + ".part";
    {
        // The stream lives only in this inner block, so the file is closed before the rename
        // below; Windows can refuse to rename a file that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(image), static_cast<std::streamsize>(size));
        // Buffered bytes go out here so that a full disk shows in the stream state tested next.
        // Left to the destructor, that error would be lost.
        out.flush();
        if (!out) {
            // Closed first because Windows can refuse to delete an open file.
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    // Replaces an existing target; until this succeeds, the old file keeps its contents.
    std::filesystem::rename(temporary, fileName, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// A null file name writes nothing and prints nothing. A failed write is printed, not returned, so
// the status of the exports below tells only whether the image was obtained.
void writeImageFileReporting(const char* exportName, const char* fileName, const std::uint8_t* image,
                             std::uint32_t size)
{
    if (fileName && !writeImageFile(fileName, image, size))
        std::printf("%s:file open error: %s\n", exportName, fileName);
}
} // namespace

extern "C" TOLM_API TolmStatus tolmDumpShadowHcdToFile(int tolmNum, const char* fileName)
{
    static constexpr const char* kName = "tolmDumpShadowHcdToFile";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %s", tolmNum, fileName ? fileName : "");
    return frame.run([&]() -> TolmStatus {
        // Declared outside the nested frame because its lambda fills them and the write after it
        // uses them. Nothing here frees the image.
        const std::uint8_t* image = nullptr;
        std::uint32_t size = 0;
        TolmStatus encoded = tolmFailure;
        {
            // The nested frame runs the encode under its own export name and ends before the file
            // is written. Its pointer and size arguments are fixed at null and 0, whatever the
            // encode yields.
            ExportFrame nested("tolmGetShadowHcdPtr", ExportFrame::Echo::Yes, "%d, %p, %d", tolmNum,
                               static_cast<const void*>(nullptr), 0);
            encoded = nested.run([&]() -> TolmStatus {
                CHead* head = lookupHead(tolmNum);
                return head ? head->encodeShadowHcd(&image, &size) : tolmFailure;
            });
        }
        // A missing head and a failed encode both end here, and either status becomes tolmFailure.
        if (encoded != tolmSuccess) {
            std::printf("%s:error..........tolmGetShadowHcdPtr()\n", kName);
            return tolmFailure;
        }
        std::printf("encoded ShadowHcd size: %u\n", size);
        writeImageFileReporting(kName, fileName, image, size);
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmDumpHeadHcdToFile(int tolmNum, const char* fileName)
{
    static constexpr const char* kName = "tolmDumpHeadHcdToFile";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %s", tolmNum, fileName ? fileName : "");
    return frame.run([&]() -> TolmStatus {
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return tolmFailure;
        const std::uint8_t* image = nullptr;
        std::uint32_t size = 0;
        // Any nonzero status counts as failure and reaches the caller unchanged, unlike in the
        // shadow export.
        if (TolmStatus status = head->readHeadHcdImage(&image, &size)) {
            std::printf("%s:error..........getHeadHcdPtr()\n", kName);
            return status;
        }
        std::printf("encoded HeadHcd size: %u\n", size);
        writeImageFileReporting(kName, fileName, image, size);
        return tolmSuccess;
    });
}

extern "C" TOLM_API TolmStatus tolmLoadShadowHcdFromFile(int tolmNum, const char* fileName)
{
    static constexpr const char* kName = "tolmLoadShadowHcdFromFile";
    ExportFrame frame(kName, ExportFrame::Echo::Yes, "%d, %s", tolmNum, fileName ? fileName : "");
    return frame.run([&]() -> TolmStatus {
        if (!fileName) {
            std::printf("%s:Error: bad filename\n", kName);
            return tolmFailure;
        }
        std::ifstream file(fileName, std::ios::binary);
        if (!file) {
            std::printf("%s:fileOpenError: %s\n", kName, fileName);
            return tolmFailure;
        }
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return tolmFailure;
        // No further than the largest image a head memory holds: the decode takes only the pages the image
        // announces, and checks that the file holds them.
        std::vector<std::uint8_t> image(kNvMaxPages * kNvPageBytes);
        file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // A file shorter than the buffer sets the fail and end-of-file bits, which is the normal
        // case, so only a real read error is tested.
        if (file.bad())
            return tolmFailure;
        // Cuts the buffer to the bytes read: a 5000-byte file leaves 5000, without the zero
        // padding.
        image.resize(static_cast<std::size_t>(file.gcount()));
        // An empty file is an image with nothing in it, not a missing one.
        static constexpr std::uint8_t kNoBytes = 0;
        TolmStatus result = head->decodeShadowHcd(image.empty() ? std::span<const std::uint8_t>(&kNoBytes, 0)
                                                                : std::span<const std::uint8_t>(image));
        // The head is written only from a successfully decoded shadow copy, and the wave
        // calibration follows only a successful write. The first failure is returned, and earlier
        // steps are not undone here.
        if (result == tolmSuccess)
            result = head->loadHcdToHead();
        if (result == tolmSuccess)
            result = head->applyHcdWaveCal();
        return result;
    });
}
