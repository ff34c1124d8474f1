// Exports of the board FPGA configuration flash and the PCIe disconnect time-out.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "tolmapi.h"

#include <cmath>

using namespace tolm;

namespace {
constexpr std::uint32_t kPcieDisconnect = 0x18;
// The largest 24-bit count, about 16.1 seconds at 0.96 us a tick.
constexpr std::uint32_t kMaxDisconnectTicks = 0xFFFFFF;
constexpr double kDisconnectTickUs = 0.96;
} // namespace

extern "C" TOLM_API TolmStatus tolmFlashFpgaFromFile(int tolmNum, const char* fileName)
{
    // The name is logged as a pointer, not as text, so tracing never reads through it, even when
    // it is null.
    ExportFrame frame("tolmFlashFpgaFromFile", ExportFrame::Echo::No, "%d, %p", tolmNum,
                      static_cast<const void*>(fileName));
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        return board ? board->flashFpgaFromFile(fileName) : tolmFailure;
    });
}

// Takes the same path as flashing: an unknown board answers tolmFailure, otherwise the board's own
// status is returned.
extern "C" TOLM_API TolmStatus tolmVerifyFpgaFromFile(int tolmNum, const char* fileName)
{
    ExportFrame frame("tolmVerifyFpgaFromFile", ExportFrame::Echo::No, "%d, %p", tolmNum,
                      static_cast<const void*>(fileName));
    return frame.run([&]() -> TolmStatus {
        CTolm* board = lookupBoard(tolmNum);
        return board ? board->verifyFpgaFromFile(fileName) : tolmFailure;
    });
}

extern "C" TOLM_API TolmStatus tolmConfigPCIeDisconnect(int tolmNum, int timeoutUs, int enableMask)
{
    static constexpr const char* kName = "tolmConfigPCIeDisconnect";
    // Entry and echo, but no exit line.
    return ExportFrame(kName).run([&]() -> TolmStatus {
        TraceLog& trace = TraceLog::instance();
        trace.entry(kName, "%d, %d, %d", tolmNum, timeoutUs, enableMask);
        trace.echo(kName, "%d, %d, %d", tolmNum, timeoutUs, enableMask);
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // A count of 0.96 us ticks in 24 bits.
        const double ticks = std::trunc(timeoutUs / kDisconnectTickUs);
        // Clamped while still a double, because converting a negative or too large value to
        // unsigned is undefined. The upper limit also keeps the shift below within 32 bits.
        const auto t = ticks <= 0                     ? 0u
                       : ticks >= kMaxDisconnectTicks ? kMaxDisconnectTicks
                                                      : static_cast<std::uint32_t>(ticks);
        // Ticks go in bits 8 to 31, the low byte of enableMask in bits 0 to 7. For 1000 us and
        // mask 1, 1041.67 is cut to 1041 (0x411) and 0x41101 is written.
        return board->writeReg(kPcieDisconnect, t << 8 | (static_cast<std::uint32_t>(enableMask) & 0xFF),
                               "tolmWriteTolm");
    });
}
