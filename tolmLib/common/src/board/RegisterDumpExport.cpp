// The diagnostic dump of every register module of a board and of its head, word by word in hexadecimal.
// The module table is also the map of the two register spaces.

#include "board/CTolmArray.h"
#include "board/ExportFrame.h"
#include "board/TraceLog.h"
#include "clock/Clock.h"
#include "tolmapi.h"

#include <cstdio>
#include <memory>
#include <vector>

using namespace tolm;

namespace {

// The two spaces count addresses differently: consecutive words are 4 apart on the board and 1
// apart in the head. The head flag therefore picks both the read call and the address step in the
// printout.
struct RegisterModule {
    const char* name;
    std::uint32_t base; // byte address (board) or word address (head)
    std::uint32_t words;
    bool head;
};

// Modules are read and printed in this order, which is not strictly by address.
constexpr RegisterModule kModules[] = {
    {"tolm_misc", 0x0, 6, false},
    {"tolm_interrupt", 0x10000, 8, false},
    {"tolm_dot_clock", 0x20000, 24, false},
    {"tolm_motor_solenoid", 0x30000, 32, false},
    {"tolm_adc", 0x40000, 16, false},
    {"tolm_dsp_reg", 0x48000, 256, false},
    {"tolm_dsp_tables", 0x48520, 209, false},
    {"tolm_head_status", 0x80000, 8, false},
    {"tolm_wave_ctl", 0x90000, 4, false},
    {"tolm_pcie_dma", 0xA0000, 8, false},
    {"tolm_image_data_ctl", 0xB0000, 8, false},
    {"tolm_waveform", 0x98000, 4096, false},
    {"tolm_image_data_buf", 0xC0000, 16384, false},
    {"head_misc", 0x0, 16, true},
    {"head_dsp", 0x10000, 192, true},
    {"head_waveform", 0x30000, 2048, true},
    {"head_offset_ram", 0x48000, 32, true},
    {"head_ynorm_ram", 0x50000, 6144, true},
    {"head_norm_ram", 0x60000, 12288, true},
    {"head_pattern_ram", 0x70000, 1024, true},
};

constexpr const char* kStars = "***********************************************************************\n";

void writeModule(std::FILE* out, const RegisterModule& module, const std::vector<std::uint32_t>& words)
{
    std::fprintf(out, "%s", module.name);
    for (std::uint32_t i = 0; i < module.words; ++i) {
        // Each row holds eight words, labelled with the address of the first. The second row of
        // tolm_dot_clock is 00020020, 32 bytes on; that of head_dsp is 00010008. The 209 words of
        // tolm_dsp_tables end in a row of one.
        if (i % 8 == 0)
            std::fprintf(out, "\n%.08x:", module.head ? module.base + i : module.base + 4 * i);
        std::fprintf(out, " %.08x", words[i]);
    }
    std::fprintf(out, "\n");
}

TolmStatus dump(int tolmNum, std::FILE* out)
{
    std::fprintf(out, "%s", kStars);
    std::fprintf(out, "******** Start Register Dump Log: %s\n",
                 TraceLog::formatLocalTime(wax::Clock::instance().wallSeconds()).c_str());
    std::fprintf(out, "%s", kStars);
    std::vector<std::uint32_t> words;
    for (const RegisterModule& module : kModules) {
        // The board is looked up afresh for each module, so one that is no longer found midway
        // ends the dump with a failure. Modules already written stay in the output.
        CTolm* board = lookupBoard(tolmNum);
        if (!board)
            return tolmFailure;
        // Sizes the shared vector to this module and zeroes it, so no word of the previous module
        // carries over.
        words.assign(module.words, 0);
        const auto count = static_cast<std::int32_t>(module.words);
        const TolmStatus status = module.head ? board->readHead(module.base, words.data(), count, "tolmReadHead")
                                              : board->readRegs(module.base, words.data(), count, "tolmReadTolm");
        if (status != tolmSuccess) {
            std::printf("tolmDumpDebugRegsToFile:error..........tolmReadTolm(): Addr: 0x%x\n", module.base);
            return status;
        }
        writeModule(out, module, words);
    }
    return tolmSuccess;
}

} // namespace

extern "C" TOLM_API TolmStatus tolmDumpDebugRegsToFile(int tolmNum, const char* fileName)
{
    // A null name is passed on as empty text because %s needs a valid string; further down, null
    // selects standard output.
    ExportFrame frame("tolmDumpDebugRegsToFile", ExportFrame::Echo::Yes, "%d, %s", tolmNum, fileName ? fileName : "");
    return frame.run([&]() -> TolmStatus {
        if (!lookupBoard(tolmNum))
            return tolmFailure;
        if (!fileName)
            return dump(tolmNum, stdout);
        // Append mode keeps earlier dumps and creates a missing file. The pointer closes the file
        // on each return path; when the open failed it is null and the deleter is not called.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName, "a+"), &std::fclose);
        if (!file) {
            std::printf("Error creating file: %s\n", fileName);
            return tolmFailure;
        }
        return dump(tolmNum, file.get());
    });
}
