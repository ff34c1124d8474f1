// The overlay's rule for workers' requests, as tables: which request goes up, waits its turn or is answered at
// once, and which of a thread's waiting requests keep their turn when it asks again.
#include "core/OperatorPrompt.h"
#include "core/PromptTurns.h"

#include <gtest/gtest.h>

namespace {

using PromptTurns::Turn;
constexpr int kClose = PromptButton::kClose;
constexpr int kYesNo = PromptButton::kYesNo;
constexpr int kOk = PromptButton::kOk;
constexpr int kWarning = PromptIcon::kWarning;
constexpr int kError = PromptIcon::kError;

TEST(PromptTurnsTest, TurnTable)
{
    struct Row {
        const char* name;
        PromptTurns::Overlay overlay;
        PromptTurns::Request request;
        Turn turn;
    };
    const PromptTurns::Overlay free{};
    const PromptTurns::Overlay serviceFault{true, "BackgroundService", false, 0xFFFF06, kClose, kError};
    const PromptTurns::Overlay jobNotice{true, "PrintService", false, 0x27, kClose, PromptIcon::kInformation};
    const PromptTurns::Overlay serviceQuestion{true, "BackgroundService", true, 0x1, kYesNo, kError};
    // clang-format off
    const Row rows[] = {
        {"free overlay", free, {"00000020", "done", 1, kClose, "PrintService"}, Turn::Show},
        {"free overlay, a take-down", free, {"", "", 1, kOk, "PrintService"}, Turn::TakeDown},
        {"another key's notice up", serviceFault, {"00000020", "done", 1, kClose, "PrintService"}, Turn::Wait},
        {"another key's notice up, a take-down", serviceFault, {"", "", 1, kOk, "PrintService"}, Turn::Wait},
        {"the own key's notice up", jobNotice, {"00000020", "done", 1, kClose, "PrintService"}, Turn::Show},
        {"the own key's notice up, a take-down", jobNotice, {"", "", 1, kOk, "PrintService"}, Turn::TakeDown},
        {"the same event's graver notice", serviceFault, {"00ffff06", "w", kError, kClose, "PrintService"}, Turn::Show},
        {"the same event's lighter notice", serviceFault, {"00ffff06", "w", kWarning, kClose, "PrintService"}, Turn::Wait},
        {"the same event's question", serviceFault, {"00ffff06", "q", kError, kYesNo, "PrintService"}, Turn::Wait},
        {"a question awaited, same key", serviceQuestion, {"00ffff04", "f", kError, kClose, "BackgroundService"}, Turn::Wait},
        {"a question awaited, a take-down", serviceQuestion, {"", "", 1, kOk, "BackgroundService"}, Turn::AnswerAtOnce},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PromptTurns::turnOf(row.overlay, row.request), row.turn);
    }
}

// A thread's last request still waits its turn when the thread asks again: a job's notices are all shown in their
// turn; a question nobody reads any more, a notice taken down, or the same event said again, go.
TEST(PromptTurnsTest, WaitingRequestTable)
{
    struct Row {
        const char* name;
        PromptTurns::Request waiting;
        PromptTurns::Request next;
        bool keeps;
    };
    const PromptTurns::Request done{"00000020", "打印完成", 1, kClose, "PrintService"};
    const PromptTurns::Request retry{"00000028", "重试", kError, kClose, "PrintService"};
    const PromptTurns::Request replaced{"00000027", "第5层", 1, kClose, "PrintService"};
    // clang-format off
    const Row rows[] = {
        {"the job's end, then a record retry", done, retry, true},
        {"a replaced layer, then the job's end", replaced, done, true},
        {"a retry said again", retry, {"00000028", "重试", kError, kClose, "PrintService"}, false},
        {"the same event, newer words", {"00000014", "加热中", 1, kClose, "PrintService"}, {"00000014", "加热中.", 1, kClose, "PrintService"}, false},
        {"a notice, then its take-down", {"00000014", "加热中", 1, kClose, "PrintService"}, {"", "", 3, kOk, "PrintService"}, false},
        {"a question the thread moved on from", {"00000013", "继续?", 3, kYesNo, "PrintService"}, done, false},
        {"a notice without a code, then another", {"", "a", 1, kClose, "PrintService"}, {"", "b", 1, kClose, "PrintService"}, true},
        {"a notice without a code said again", {"", "a", 1, kClose, "PrintService"}, {"", "a", 1, kClose, "PrintService"}, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PromptTurns::keepsItsTurn(row.waiting, row.next), row.keeps);
    }
}

} // namespace
