// The frame every export runs in: its trace lines, and the C boundary that turns any exception into a status
// with a failure-trail line instead of letting it reach the caller.

#include "SimBoardsFixture.h"
#include "board/ExportFrame.h"

#include <gmock/gmock.h>

#include <new>
#include <stdexcept>
#include <string>

namespace tolm::test {
namespace {

using ::testing::HasSubstr;

class ExportFrameTest : public SimBoardsFixture {
protected:
    void SetUp() override
    {
        SimBoardsFixture::SetUp();
        holdClock();
        installChain(1);
        writeFile("tolmLog.txt", "");
        ASSERT_EQ(init(), tolmSuccess);
    }
    void TearDown() override
    {
        TraceLog::instance().setLevel(0);
        SimBoardsFixture::TearDown();
    }
    void markLog() { mark_ = readFile("tolmLog.txt").size(); }
    // What the log gained since markLog().
    std::string logSinceMark() const { return readFile("tolmLog.txt").substr(mark_); }

private:
    std::size_t mark_ = 0;
};

TEST_F(ExportFrameTest, EveryExceptionBecomesAStatusWithATrailLine)
{
    struct Case {
        const char* what;
        void (*raise)();
        TolmStatus status;
        const char* trail;
    };
    const Case cases[] = {
        {"allocation failure", [] { throw std::bad_alloc(); }, tolmMemoryError,
         "tolmTest() : an allocation failed, returned tolmMemoryError"},
        {"standard exception", [] { throw std::runtime_error("disk gone"); }, tolmFailure,
         "tolmTest() : disk gone, returned tolmFailure"},
        {"anything else", [] { throw 42; }, tolmFailure, "tolmTest() : an unknown exception, returned tolmFailure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        markLog();
        TolmStatus status = tolmSuccess;
        const std::string out = captureStdout([&] {
            status = ExportFrame("tolmTest", ExportFrame::Echo::No, "%d", 7).run([&]() -> TolmStatus {
                c.raise();
                return tolmSuccess;
            });
        });
        EXPECT_EQ(status, c.status);
        EXPECT_THAT(out, HasSubstr(c.trail));
        const std::string log = logSinceMark();
        EXPECT_THAT(log, HasSubstr("\ntolmTest(7):0"));
        EXPECT_THAT(log, HasSubstr(std::string("\n# ") + c.trail));
        EXPECT_THAT(log, HasSubstr(std::string(" : rtn(") + tolmStatusName(c.status) + "):0"))
            << "the exit line follows the trail line";
    }
    // An untraced export gets the boundary too, and writes only the trail line.
    markLog();
    const std::string out = captureStdout([] {
        EXPECT_EQ(ExportFrame("tolmQuiet").run([]() -> TolmStatus { throw std::bad_alloc(); }), tolmMemoryError);
    });
    EXPECT_THAT(out, HasSubstr("tolmQuiet() : an allocation failed"));
    EXPECT_THAT(logSinceMark(), ::testing::Not(HasSubstr("rtn(")));
}

TEST_F(ExportFrameTest, ArgumentsAreWrittenWholeIntoTheEntryAndTheEcho)
{
    // Longer than the frame's own line buffer: the arguments still arrive whole in both lines.
    const std::string longName(1500, 'x');
    TraceLog::instance().setLevel(100);
    markLog();
    const std::string out = captureStdout([&] {
        ExportFrame("tolmTest", ExportFrame::Echo::Yes, "%d, %s", 3, longName.c_str()).run([] {
            return TolmStatus{tolmSuccess};
        });
    });
    EXPECT_EQ(out, "tolmTest(3, " + longName + ")\n");
    EXPECT_EQ(logSinceMark(), "\ntolmTest(3, " + longName + "):0 : rtn(tolmSuccess):0");

    // Without echoes asked for, nothing reaches standard output.
    TraceLog::instance().setLevel(0);
    EXPECT_EQ(captureStdout([] {
                  ExportFrame("tolmTest", ExportFrame::Echo::Yes, "%d", 1).run([] { return TolmStatus{tolmSuccess}; });
              }),
              "");
}

} // namespace
} // namespace tolm::test
