// The message overlay: who may put a message up, who may replace it, how it is released and what a waiting worker
// receives.
#include "ui/MsgForm.h"
#include "ThreadParked.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kYesNo = PromptButton::kYesNo;

TEST(MsgFormTest, TheOwnerKeyAloneMayReplaceTheMessage)
{
    MsgForm form;
    EXPECT_TRUE(form.showMessageForm(QString(), QStringLiteral("first"), 2, kYesNo, QStringLiteral("A")));
    EXPECT_FALSE(form.showMessageForm(QString(), QStringLiteral("other"), 2, kYesNo, QStringLiteral("B")));
    EXPECT_EQ(form.shownText(), QStringLiteral("first"));
    EXPECT_TRUE(
        form.showMessageForm(QString(), QStringLiteral("second"), 3, PromptButton::kClose, QStringLiteral("A")));
    EXPECT_EQ(form.shownText(), QStringLiteral("second"));
    EXPECT_TRUE(form.isUp());

    // Ok alone from the owner releases with 1; afterwards another key may show.
    EXPECT_FALSE(form.showMessageForm(QString(), QString(), 3, PromptButton::kOk, QStringLiteral("A")));
    EXPECT_FALSE(form.isUp());
    EXPECT_EQ(form.waitResult(), 1);
    EXPECT_TRUE(form.showMessageForm(QString(), QStringLiteral("b"), 1, 0, QStringLiteral("B")));
    form.on_pushButton_No_clicked();
    EXPECT_EQ(form.waitResult(), 0);
}

TEST(MsgFormTest, IconTitlesShowTheCodeExceptForInformation)
{
    MsgForm form;
    form.showMessageForm(QStringLiteral("00000004"), QStringLiteral("t"), 3, PromptButton::kClose, QStringLiteral("K"));
    EXPECT_EQ(form.shownTitle(), QStringLiteral("错误 (00000004)"));
    form.showMessageForm(QStringLiteral("00000003"), QStringLiteral("t"), 1, 0, QStringLiteral("K"));
    EXPECT_EQ(form.shownTitle(), QStringLiteral("提示"));
    form.showMessageForm(QStringLiteral("x"), QStringLiteral("t"), 2, 0, QStringLiteral("K"));
    EXPECT_EQ(form.shownTitle(), QStringLiteral("警告 (x)"));
    form.showMessageForm(QString(), QStringLiteral(R"({"text":"body","Yes":"A","No":"B"})"), 7, 0, QStringLiteral("K"));
    EXPECT_EQ(form.shownTitle(), QString());
    EXPECT_EQ(form.shownText(), QStringLiteral("body"));
    form.closeWithResult(1);
}

// A long text (a mail report under "保存成功") gets a smaller type, so its first line is not cut off above the
// message area; a short one keeps the usual type.
TEST(MsgFormTest, ALongTextFitsTheMessageAreaFromItsFirstLine)
{
    MsgForm form;
    auto* label = form.findChild<QLabel*>(QStringLiteral("label_text"));
    ASSERT_NE(label, nullptr);
    const auto pixels = [label] {
        label->ensurePolished();
        return label->font().pixelSize();
    };
    const auto heightNeeded = [label] {
        label->ensurePolished();
        return QFontMetrics(label->font())
            .boundingRect(QRect(QPoint(0, 0), label->size()), Qt::AlignCenter | Qt::TextWordWrap, label->text())
            .height();
    };
    form.showMessageForm(QString(), QStringLiteral("保存成功"), 1, PromptButton::kClose, QStringLiteral("K"));
    EXPECT_EQ(pixels(), 20);
    QString report = QStringLiteral("保存成功");
    for (int i = 0; i < 8; ++i)
        report += QStringLiteral("\nMail sent to printer%1@example.org").arg(i);
    form.showMessageForm(QString(), report, 1, PromptButton::kClose, QStringLiteral("K"));
    EXPECT_LT(pixels(), 20);
    EXPECT_LE(heightNeeded(), label->height());
    form.closeWithResult(1);
}

TEST(MsgFormTest, AWaitingWorkerGetsTheResultOfTheRelease)
{
    MsgForm form;
    ASSERT_TRUE(form.showMessageForm(QString(), QStringLiteral("q"), 2, kYesNo, QStringLiteral("W")));
    std::atomic<int> result{-1};
    std::atomic<pid_t> workerId{0};
    std::thread worker([&] {
        workerId = testsupport::currentThreadId();
        result = form.waitResult();
    });
    while (workerId == 0)
        std::this_thread::yield();
    EXPECT_TRUE(testsupport::waitUntilParked(workerId));
    EXPECT_EQ(result.load(), -1); // still up: the worker sleeps in its wait
    form.on_pushButton_Yes_clicked();
    worker.join();
    EXPECT_EQ(result.load(), 1);
}

} // namespace
