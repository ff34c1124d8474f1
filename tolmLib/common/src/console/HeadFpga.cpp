// Flashing and verifying the head's FPGA from a file; a file is flashed only when it looks like an FPGA image.

#include "console/FpgaFileCheck.h"
#include "console/Head.h"

#include "heads/HeadExportFrame.h"

#include <cstdio>
#include <cstring>

namespace tolm::console {
namespace {

constexpr std::uint8_t kSyncWord[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0x99, 0x55, 0x66};
// The last start position tried. The eight bytes then end at index 30, so the header array must
// hold at least 31 bytes.
constexpr std::size_t kLastSyncOffset = 23;

// The head object's flash or verify, traced like an export.
TolmStatus tracedHeadFpgaCall(const char* name, std::int32_t tolmNum, const char* fileName, bool golden, bool flash)
{
    // The name pointer is traced with %p, so the trace shows its address and not the file name's
    // text.
    ExportFrame frame(name, ExportFrame::Echo::Yes, "%d, %p, %s", tolmNum, static_cast<const void*>(fileName),
                      golden ? "true" : "false");
    return frame.run([&]() -> TolmStatus {
        // The lookup runs inside the frame, so a missing head object ends the traced call with
        // tolmFailure.
        CHead* head = lookupHead(tolmNum);
        if (!head)
            return tolmFailure;
        const std::uint8_t goldenFlag = golden ? 1 : 0;
        return flash ? head->flashFpga(fileName, goldenFlag) : head->verifyFpga(fileName, goldenFlag);
    });
}

} // namespace

bool hasFpgaSyncWord(const std::uint8_t (&header)[kFpgaHeaderBytes])
{
    // Tries every byte position, because the sync word need not be aligned within the header.
    for (std::size_t offset = 0; offset <= kLastSyncOffset; ++offset)
        if (std::memcmp(header + offset, kSyncWord, sizeof kSyncWord) == 0)
            return true;
    return false;
}

TolmStatus Head::flashHeadFpgaFromFile(const char* fileName, bool golden)
{
    const char* who = "Head::flashHeadFpgaFromFile";
    if (!isMapped()) {
        printNotMapped(who);
        return tolmFailure;
    }
    // Must come before the file check, which is then given a non-null name.
    if (!fileName) {
        std::printf("%s:error..........bad filename\n", who);
        std::fflush(stdout);
        return tolmFailure;
    }
    // A rejected file returns here, before the trace entry and before the head object is asked for
    // anything.
    if (!fpgaFileFitForFlash(fileName))
        return tolmFailure;
    std::printf("\nProceeding with head fpga flash operation.\n");
    std::fflush(stdout);
    return tracedHeadFpgaCall("tolmFlashHeadFpgaFromFile", tolmNum, fileName, golden, true);
}

TolmStatus Head::verifyHeadFpgaFromFile(const char* fileName, bool golden)
{
    const char* who = "Head::verifyHeadFpgaFromFile";
    if (!isMapped()) {
        printNotMapped(who);
        return tolmFailure;
    }
    if (!fileName) {
        std::printf("%s:error..........bad filename\n", who);
        std::fflush(stdout);
        return tolmFailure;
    }
    // Verifying goes straight to the head object without fpgaFileFitForFlash, so the fitness check
    // guards only the flash path. The final false selects verifyFpga.
    return tracedHeadFpgaCall("tolmVerifyHeadFpgaFromFile", tolmNum, fileName, golden, false);
}

} // namespace tolm::console
