// The register dump: banner, module layout, appending, and a module that cannot be read.

#include "PeripheryFixture.h"

#include "board/TraceLog.h"
#include "clock/Clock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tolm::test {
namespace {

const char* const kStars = "***********************************************************************\n";

// Dumps board 1 to a file or to standard output and picks the text apart line by line.
class RegisterDump : public PeripheryFixture {
protected:
    // Formats the time at the moment of this call, so it equals a dump's banner as long as the
    // clock has not moved into another second since.
    std::string banner() const
    {
        return std::string(kStars) +
               "******** Start Register Dump Log: " + TraceLog::formatLocalTime(wax::Clock::instance().wallSeconds()) +
               "\n" + kStars;
    }
    // A newline at the end of the text adds no empty entry, so the number of entries is the number
    // of lines.
    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // Takes the printed text even when the caller does not want it, which keeps it out of the test
    // run's own output.
    TolmStatus dump(const char* file, std::string* output = nullptr)
    {
        TolmStatus status = tolmSuccess;
        const std::string printed = captureStdout([&] { status = tolmDumpDebugRegsToFile(1, file); });
        if (output)
            *output = printed;
        return status;
    }
};

TEST_F(RegisterDump, ModulesInTableOrderWithAddressedLines)
{
    startBoard();
    // Gives the last three words of the first module different values, so a swapped or shifted
    // column shows in the line expected below.
    driver->setReg(0, 0xC, 0xC0C0C0C0);
    driver->setReg(0, 0x10, 0x10);
    driver->setReg(0, 0x14, 0xFFFFFFFF);
    driver->setHeadWord(0, 0x88000, 0x10009, 0xABCD);
    ASSERT_EQ(dump("dump.txt"), tolmSuccess);
    const std::string text = readFile("dump.txt");
    // A search from the end limited to position 0 finds the banner just when the text starts with
    // it.
    ASSERT_EQ(text.rfind(banner(), 0), 0u);
    const auto all = lines(text.substr(banner().size()));
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], "tolm_misc");
    EXPECT_EQ(all[1], "00000000: 00010203 7e42329e 00000001 c0c0c0c0 00000010 ffffffff");
    EXPECT_EQ(all[2], "tolm_interrupt");

    // Every module: its name line, then one line per eight words labelled with the first word's address.
    const struct {
        const char* name;
        // The step is how far the address moves per word: 4 for board registers, addressed in
        // bytes, and 1 for head memory, addressed in words. A second line is thus labelled 0x20
        // higher for a board module and 8 higher for a head module.
        std::uint32_t base, words, step;
    } modules[] = {
        {"tolm_misc", 0x0, 6, 4},
        {"tolm_interrupt", 0x10000, 8, 4},
        {"tolm_dot_clock", 0x20000, 24, 4},
        {"tolm_motor_solenoid", 0x30000, 32, 4},
        {"tolm_adc", 0x40000, 16, 4},
        {"tolm_dsp_reg", 0x48000, 256, 4},
        {"tolm_dsp_tables", 0x48520, 209, 4},
        {"tolm_head_status", 0x80000, 8, 4},
        {"tolm_wave_ctl", 0x90000, 4, 4},
        {"tolm_pcie_dma", 0xA0000, 8, 4},
        {"tolm_image_data_ctl", 0xB0000, 8, 4},
        {"tolm_waveform", 0x98000, 4096, 4},
        {"tolm_image_data_buf", 0xC0000, 16384, 4},
        {"head_misc", 0x0, 16, 1},
        {"head_dsp", 0x10000, 192, 1},
        {"head_waveform", 0x30000, 2048, 1},
        {"head_offset_ram", 0x48000, 32, 1},
        {"head_ynorm_ram", 0x50000, 6144, 1},
        {"head_norm_ram", 0x60000, 12288, 1},
        {"head_pattern_ram", 0x70000, 1024, 1},
    };
    std::size_t at = 0;
    for (const auto& m : modules) {
        // Stops the test before a dump that is too short would be indexed past its end.
        ASSERT_LT(at, all.size());
        EXPECT_EQ(all[at++], m.name);
        for (std::uint32_t word = 0; word < m.words; word += 8) {
            char label[16];
            std::snprintf(label, sizeof label, "%08x:", m.base + word * m.step);
            ASSERT_LT(at, all.size());
            EXPECT_EQ(all[at].substr(0, 9), label) << m.name;
            // The label takes 9 characters and so does each word with its space. The 209 words of
            // tolm_dsp_tables make 26 lines of 81 characters and a last one of 18, holding one
            // word.
            EXPECT_EQ(all[at].size(), 9 + 9 * std::min<std::size_t>(8, m.words - word)) << m.name;
            ++at;
        }
    }
    // Nothing may follow the last module.
    EXPECT_EQ(at, all.size());
    // Word 0x10009 is the second on the line labelled 0x10008, since head addresses count words.
    EXPECT_NE(text.find("\n00010008: 00000000 0000abcd 00000000"), std::string::npos);
}

TEST_F(RegisterDump, DumpsAppendEachUnderItsBanner)
{
    startBoard();
    ASSERT_EQ(dump("dump.txt"), tolmSuccess);
    const std::string once = readFile("dump.txt");
    ASSERT_EQ(dump("dump.txt"), tolmSuccess);
    const std::string twice = readFile("dump.txt");
    // Exact doubling shows that the second dump neither replaced nor shortened the first.
    EXPECT_EQ(twice.size(), 2 * once.size());
    EXPECT_EQ(twice.substr(once.size()).rfind(std::string(kStars) + "******** Start Register Dump Log: ", 0), 0u);
}

TEST_F(RegisterDump, FailingModuleEndsTheDumpKeepingWhatCameBefore)
{
    startBoard();
    // Breaks the first address of tolm_dsp_reg, the module after tolm_adc.
    failAccess(sim::RequestKind::ReadRegs, 0x48000);
    std::string output;
    // The driver's own code comes back, not the general tolmFailure.
    EXPECT_EQ(dump("dump.txt", &output), tolmDrvrFail);
    EXPECT_NE(output.find("tolmDumpDebugRegsToFile:error..........tolmReadTolm(): Addr: 0x48000\n"), std::string::npos);
    const auto all = lines(readFile("dump.txt"));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[all.size() - 3], "tolm_adc"); // the last module written whole, then nothing more
    // The 16 words of tolm_adc fill two lines, 0x40000 and 0x40020, which puts its name third from
    // the end. No name line for the failed module follows.
    EXPECT_EQ(all.back().substr(0, 9), "00040020:");
}

TEST_F(RegisterDump, StandardOutputUnopenableFileAndMissingBoard)
{
    startBoard();
    std::string output;
    // A null file name sends the dump to standard output, banner first.
    EXPECT_EQ(dump(nullptr, &output), tolmSuccess);
    EXPECT_EQ(output.find(kStars), 0u);
    EXPECT_NE(output.find("\nhead_pattern_ram\n00070000:"), std::string::npos);

    const std::string bad = (dir / "no-folder" / "dump.txt").string();
    EXPECT_EQ(dump(bad.c_str(), &output), tolmFailure);
    EXPECT_EQ(output, "Error creating file: " + bad + "\n");
    EXPECT_EQ(tolmDumpDebugRegsToFile(5, "dump.txt"), tolmFailure);
    // The absent board was refused before its file was created, and the dump to standard output
    // left no file either.
    EXPECT_FALSE(std::filesystem::exists(dir / "dump.txt"));
}

} // namespace
} // namespace tolm::test
