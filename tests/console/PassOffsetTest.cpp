// The per-pass head position offsets: the fill rule (an empty argument keeps the value, the last value
// repeats), the refusals, and the pixel pitch used without boards.

#include "console/Corvane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolm::console {
namespace {

// Each test edits the settings of the console that corvane() returns, so they are copied first and
// put back in TearDown. Four passes start at -1, a value no test passes in, so an entry still at
// -1 was not written.
class PassOffsets : public testing::Test {
protected:
    void SetUp() override
    {
        saved = console.settings;
        console.settings.numPasses = 4;
        console.settings.passHeadPosOffsetUm.assign(4, -1.0f);
    }
    void TearDown() override { console.settings = saved; }

    // These rows live in the printer table, which exists only with the motion library: call the handlers.
    std::string run(const char* line)
    {
        // The handlers take char*, so the command text needs a writable copy.
        std::string text = line;
        const bool pixels = text.rfind("setPassHeadPosOffsetPixel", 0) == 0;
        std::vector<std::string> args;
        const auto blank = text.find(' ');
        if (blank != std::string::npos) {
            // The added comma closes the last argument: "1.5,,2.5" splits into "1.5", "" and
            // "2.5", and the empty one stays in the list.
            std::string rest = text.substr(blank + 1) + ",";
            for (std::size_t at = 0, comma; (comma = rest.find(',', at)) != std::string::npos; at = comma + 1)
                args.push_back(rest.substr(at, comma - at));
        }
        // Pointers are taken only once args is complete, because a growing vector may move its
        // strings and leave earlier pointers dangling.
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        int argc = static_cast<int>(argv.size());
        testing::internal::CaptureStdout();
        if (pixels)
            console.setPrintJobPassHeadPosOffsetPixel(text.data(), &argc, argv.data());
        else
            console.setPrintJobPassHeadPosOffsetUm(text.data(), &argc, argv.data());
        return testing::internal::GetCapturedStdout();
    }

    Corvane& console = *corvane();
    ConsoleSettings saved;
};

TEST_F(PassOffsets, EmptyArgumentsKeepTheValueAndTheLastOneRepeats)
{
    // The empty second argument takes the 1.5 given before it, not the stored -1; 2.5 then fills
    // passes 3 and 4.
    EXPECT_EQ(run("setPassHeadPosOffsetUm 1.5,,2.5"), "");
    EXPECT_EQ(console.settings.passHeadPosOffsetUm, (std::vector<float>{1.5f, 1.5f, 2.5f, 2.5f}));
    // With four passes the fifth value is dropped without a message.
    EXPECT_EQ(run("setPassHeadPosOffsetUm 1,2,3,4,5"), "");
    EXPECT_EQ(console.settings.passHeadPosOffsetUm, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST_F(PassOffsets, RefusalsKeepTheEntriesStoredBeforeThem)
{
    EXPECT_EQ(run("setPassHeadPosOffsetUm x"),
              "Corvane::setPrintJobPassHeadPosOffsetUm:error.....invalid required param #1 <x>: Should be a valid "
              "float.\n");
    EXPECT_EQ(console.settings.passHeadPosOffsetUm, (std::vector<float>{-1.0f, -1.0f, -1.0f, -1.0f}));
    // 7 and 8 are stored before y is refused, and the repeat fill does not run, so the last two
    // entries stay -1.
    EXPECT_EQ(run("setPassHeadPosOffsetUm 7,8,y"),
              "Corvane::setPrintJobPassHeadPosOffsetUm:error.....invalid optional param #3 <y>: Should be a valid "
              "float.\n");
    EXPECT_EQ(console.settings.passHeadPosOffsetUm, (std::vector<float>{7.0f, 8.0f, -1.0f, -1.0f}));
}

TEST_F(PassOffsets, PixelsBecomeMicrometresAtTheImagingPitch)
{
    console.settings.printBarXResDpi = 150.0f; // no imaging resolution set: the print bar's
    EXPECT_EQ(run("setPassHeadPosOffsetPixel 2"), "");
    // One argument fills all four passes, so the last entry shows the repeat too: 2 pixels at 150
    // dpi are about 338.67 um.
    EXPECT_NEAR(console.settings.passHeadPosOffsetUm[3], 2 * 25400.0f / 150.0f, 0.001f);
    console.settings.printBarXResDpi = 0.0f; // no board: 1200 dpi
    EXPECT_EQ(run("setPassHeadPosOffsetPixel 3"), "");
    EXPECT_NEAR(console.settings.passHeadPosOffsetUm[0], 3 * 25400.0f / 1200.0f, 0.001f);
}

TEST_F(PassOffsets, NoTableNoEntries)
{
    // With zero passes and an empty vector the value is accepted silently and adds no entry.
    console.settings.numPasses = 0;
    console.settings.passHeadPosOffsetUm.clear();
    EXPECT_EQ(run("setPassHeadPosOffsetUm 1"), "");
    EXPECT_TRUE(console.settings.passHeadPosOffsetUm.empty());
}

} // namespace
} // namespace tolm::console
