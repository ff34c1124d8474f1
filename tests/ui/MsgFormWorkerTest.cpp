// The overlay as workers and pages meet it: a worker's question refused while a page's message is up waits its turn
// and gets its own answer; a worker's question taken down by someone else answers 0; the pictures of the states.
#include "Screenshot.h"

#include "ui/IMsgForm.h"
#include "ui/MsgForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr int kYesNo = PromptButton::kYesNo;

// A worker asks through the operator prompt it is handed, under its own name.
class Worker {
public:
    Worker(const QString& name, OperatorPrompt& prompt) : name_(name), prompt_(prompt) {}
    void ask(const QString& text, int btn) { prompt_.showPrompt(QStringLiteral("00000013"), text, 2, btn, name_); }

private:
    QString name_;
    OperatorPrompt& prompt_;
};

// Runs `work` on a thread of its own while this (the GUI) thread serves events until `until` holds.
class WorkerThread {
public:
    explicit WorkerThread(std::function<void()> work)
        : thread_([this, work] {
              work();
              done_ = true;
          })
    {
    }
    ~WorkerThread() { finish(); }
    void serveUntil(const std::function<bool()>& until)
    {
        // The deadline is only a safety net: the condition decides.
        QElapsedTimer timer;
        timer.start();
        while (!until() && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            std::this_thread::yield();
        }
    }
    void finish()
    {
        serveUntil([this] { return done_.load(); });
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The job's notices while the feeding's fault is up: none is lost, each is shown in its turn once the fault is closed
// (the job's end, then its record's retry); a notice the job said again shows once.
TEST(MsgFormWorkerTest, AJobsNoticesWaitingBehindAnotherAskersFaultAreEachShownInTurn)
{
    MsgForm form;
    WorkerThread service([&] {
        form.showCode(0xFFFF06, QStringLiteral("喷头供墨异常：2#"), PromptIcon::kError, PromptButton::kClose,
                      QStringLiteral("BackgroundService"));
    });
    service.finish();
    ASSERT_EQ(form.ownerKey(), QStringLiteral("BackgroundService"));
    WorkerThread job([&] {
        for (const char* text : {"第5层切片数据损坏，已用第4层代替", "打印完成", "打印记录无法写入数据库，正在重试",
                                 "打印记录无法写入数据库，正在重试"}) {
            const unsigned code = QString::fromUtf8(text).startsWith(QStringLiteral("第")) ? 0x27
                                  : QString::fromUtf8(text) == QStringLiteral("打印完成")  ? 0x20
                                                                                           : 0x28;
            form.showCode(code, QString::fromUtf8(text), PromptIcon::kInformation, PromptButton::kClose,
                          QStringLiteral("PrintService"));
        }
    });
    job.finish();
    QStringList seen;
    for (int i = 0; i < 4 && form.isUp(); ++i) {
        form.closeWithResult(0);
        job.serveUntil([&] { return form.isUp() || form.pendingWorkerRequests() == 0; });
        if (form.isUp())
            seen << form.shownText();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("第5层切片数据损坏，已用第4层代替"), QStringLiteral("打印完成"),
                                 QStringLiteral("打印记录无法写入数据库，正在重试")}));
    form.setClosing(true);
}

TEST(MsgFormWorkerTest, ARefusedWorkerQuestionWaitsItsTurnAndGetsItsOwnAnswer)
{
    MsgForm form;
    Worker worker(QStringLiteral("PrintService"), form);
    ASSERT_TRUE(form.showMessageForm(QString(), QStringLiteral("page question"), 2, kYesNo, QStringLiteral("page")));

    std::atomic<int> answer{-1};
    WorkerThread thread([&] {
        worker.ask(QStringLiteral("continue with another machine's model?"), kYesNo);
        answer = form.waitResult();
    });
    thread.serveUntil([&] { return form.pendingWorkerRequests() == 1; });
    ASSERT_EQ(form.pendingWorkerRequests(), 1);
    EXPECT_EQ(form.shownText(), QStringLiteral("page question"));

    form.on_pushButton_Yes_clicked(); // the operator answers the page's question
    thread.serveUntil([&] { return form.ownerKey() == QStringLiteral("PrintService") && form.isUp(); });
    EXPECT_EQ(answer.load(), -1) << "the worker must not get the page question's Yes";
    EXPECT_EQ(form.shownText(), QStringLiteral("continue with another machine's model?"));

    form.on_pushButton_No_clicked();
    thread.finish();
    EXPECT_EQ(answer.load(), 0);
}

TEST(MsgFormWorkerTest, AWorkerQuestionTakenDownByAnotherRequesterAnswersNo)
{
    MsgForm form;
    Worker worker(QStringLiteral("BackgroundService"), form);
    struct Page : IMsgForm {
    } page;

    for (const bool ownKey : {false, true}) {
        std::atomic<int> answer{-1};
        WorkerThread thread([&] {
            worker.ask(QStringLiteral("q"), kYesNo);
            answer = form.waitResult();
        });
        thread.serveUntil([&] { return form.isUp(); });
        ASSERT_TRUE(form.isUp());
        if (ownKey)
            form.on_pushButton_Yes_clicked(); // the operator: Yes counts
        else
            form.closeWithResult(1); // a copy's end, a page's closeMsg: not the operator's answer
        thread.finish();
        EXPECT_EQ(answer.load(), ownKey ? 1 : 0) << ownKey;
    }
}

// A job stopped while the operator's question was up: its heating notice, queued behind the question, must not
// appear after (or instead of) the stop message that followed it.
TEST(MsgFormWorkerTest, AQueuedMessageTheWorkerHasMovedOnFromIsNeverShown)
{
    MsgForm form;
    Worker worker(QStringLiteral("PrintService"), form);
    QStringList shown;
    QObject::connect(&form, &MsgForm::messageShown, &form,
                     [&](QString, QString text, int, int, QString) { shown << text; });
    ASSERT_TRUE(form.showMessageForm(QString(), QStringLiteral("stop printing?"), 2, kYesNo, QStringLiteral("page")));
    WorkerThread thread([&] {
        worker.ask(QStringLiteral("加热中"), PromptButton::kClose);
        worker.ask(QStringLiteral("stopped"), PromptButton::kClose);
    });
    thread.finish();
    EXPECT_EQ(form.pendingWorkerRequests(), 1);
    form.on_pushButton_Yes_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.shownText(), QStringLiteral("stopped"));
    form.on_pushButton_close_clicked();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.isUp());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("stop printing?"), QStringLiteral("stopped")}));
}

// Both feeding threads ask under the background service's key, and their card writes can fail together: the
// second question must not replace the first one, whose worker would then wait for good.
TEST(MsgFormWorkerTest, TwoWorkersAskingUnderTheSameKeyAtOnceEachGetTheirOwnAnswer)
{
    MsgForm form;
    Worker structure(QStringLiteral("BackgroundService"), form);
    Worker support(QStringLiteral("BackgroundService"), form);
    QStringList shown;
    QObject::connect(&form, &MsgForm::messageShown, &form,
                     [&](QString, QString text, int, int, QString) { shown << text; });
    std::atomic<int> structureAnswer{-1};
    std::atomic<int> supportAnswer{-1};
    WorkerThread first([&] {
        structure.ask(QStringLiteral("card write failed 4"), kYesNo);
        structureAnswer = form.waitResult();
    });
    first.serveUntil([&] { return form.isUp(); });
    WorkerThread second([&] {
        support.ask(QStringLiteral("card write failed 2"), kYesNo);
        supportAnswer = form.waitResult();
    });
    // Whatever happens, nobody is left waiting when the test ends.
    struct Closing {
        MsgForm& form;
        ~Closing() { form.setClosing(true); }
    } closing{form};
    second.serveUntil([&] { return form.pendingWorkerRequests() == 1 || shown.size() > 1; });
    EXPECT_EQ(form.shownText(), QStringLiteral("card write failed 4"));

    form.on_pushButton_Yes_clicked();
    second.serveUntil([&] { return structureAnswer.load() != -1 && form.isUp(); });
    EXPECT_EQ(structureAnswer.load(), 1);
    EXPECT_EQ(form.shownText(), QStringLiteral("card write failed 2"));
    EXPECT_EQ(supportAnswer.load(), -1) << "the support worker must not get the structure question's Yes";

    form.on_pushButton_No_clicked();
    second.serveUntil([&] { return supportAnswer.load() != -1; });
    EXPECT_EQ(supportAnswer.load(), 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("card write failed 4"), QStringLiteral("card write failed 2")}));
}

// A worker that takes its own message down must not take down (or answer) another worker's question of its key.
TEST(MsgFormWorkerTest, AWorkersOkLeavesAnotherWorkersQuestionOfTheSameKeyUp)
{
    MsgForm form;
    Worker asking(QStringLiteral("BackgroundService"), form);
    Worker done(QStringLiteral("BackgroundService"), form);
    std::atomic<int> answer{-1};
    WorkerThread first([&] {
        asking.ask(QStringLiteral("feeding failed"), kYesNo);
        answer = form.waitResult();
    });
    first.serveUntil([&] { return form.isUp(); });
    struct Closing {
        MsgForm& form;
        ~Closing() { form.setClosing(true); }
    } closing{form};
    WorkerThread second([&] { done.ask(QString(), PromptButton::kOk); });
    second.finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isUp());
    EXPECT_EQ(form.shownText(), QStringLiteral("feeding failed"));
    EXPECT_EQ(answer.load(), -1);
    form.on_pushButton_Yes_clicked();
    first.finish();
    EXPECT_EQ(answer.load(), 1);
}

// A worker waiting with an end hears nothing when nobody answered in time, and its answer once somebody did.
TEST(MsgFormWorkerTest, AWaitWithAnEndEndsWithoutAnAnswerAndTheAnswerStillComes)
{
    MsgForm form;
    Worker worker(QStringLiteral("BackgroundService"), form);
    std::atomic<bool> timedOut{false};
    std::atomic<int> answer{-1};
    WorkerThread thread([&] {
        worker.ask(QStringLiteral("card reader gone"), PromptButton::kClose);
        timedOut = !form.waitResultFor(0).has_value();
        answer = form.waitResult();
    });
    thread.serveUntil([&] { return timedOut.load() && form.isUp(); });
    EXPECT_TRUE(timedOut.load());
    form.on_pushButton_close_clicked();
    thread.finish();
    EXPECT_EQ(answer.load(), 0);
}

// A message that is no longer true is taken down by whichever thread of its key learns it, whether the thread that
// asked still waits for it, has stopped waiting, or it still waits its turn behind another key's message; another
// message of the key stays.
TEST(MsgFormWorkerTest, AMessageWithdrawnByAnotherThreadOfItsKeyGoesWhereverItIs)
{
    struct Row {
        const char* name;
        bool behindAPage;      // a page's message of another key is up when the worker asks
        bool askerStillWaits;  // the asker waits without end; otherwise its wait ran out
        const char* withdrawn; // the text another thread withdraws
        bool gone;
    };
    const Row rows[] = {
        {"shown, its wait ran out", false, false, "card not written", true},
        {"shown, its asker waiting", false, true, "card not written", true},
        {"waiting its turn", true, true, "card not written", true},
        {"another text", false, false, "card not read", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MsgForm form;
        struct Closing {
            MsgForm& form;
            ~Closing() { form.setClosing(true); }
        } closing{form};
        if (row.behindAPage) {
            ASSERT_TRUE(form.showMessageForm(QString(), QStringLiteral("page"), 2, PromptButton::kClose,
                                             QStringLiteral("page")));
        }
        Worker feeding(QStringLiteral("BackgroundService"), form);
        std::atomic<bool> waitEnded{false};
        std::atomic<int> answer{-1};
        WorkerThread asker([&] {
            feeding.ask(QStringLiteral("card not written"), PromptButton::kClose);
            if (row.askerStillWaits) {
                answer = form.waitResult();
            } else {
                waitEnded = !form.waitResultFor(0).has_value();
            }
        });
        asker.serveUntil([&] {
            return row.behindAPage ? form.pendingWorkerRequests() == 1
                                   : form.shownText() == QStringLiteral("card not written") &&
                                         (row.askerStillWaits || waitEnded.load());
        });
        WorkerThread watch(
            [&] { form.withdraw(QString::fromLatin1(row.withdrawn), QStringLiteral("BackgroundService")); });
        watch.finish();
        QCoreApplication::processEvents(); // the take-down the watch posted
        asker.serveUntil([&] { return !row.askerStillWaits || answer.load() != -1; });
        if (row.behindAPage) {
            EXPECT_EQ(form.pendingWorkerRequests(), row.gone ? 0 : 1);
            EXPECT_EQ(form.shownText(), QStringLiteral("page"));
        } else {
            EXPECT_EQ(form.isUp(), !row.gone);
        }
        if (row.askerStillWaits) {
            EXPECT_EQ(answer.load(), 0) << "a withdrawn message answers its asker 0";
        }
        if (!row.gone)
            form.on_pushButton_close_clicked();
        asker.finish();
    }
}

// The job cut by the lost bus while the service's notice of the lost bus is up: the job's notice is shown at once in
// its place. Another event, a question on either side, a message without an event code, or a notice milder than
// the one up (the job's warning that it waits for full heads over the feeding's error that a head's level never
// rose) still waits its turn.
TEST(MsgFormWorkerTest, ANoticeOfTheEventAnotherKeyHasUpIsShownAtOnce)
{
    constexpr int kInformation = PromptIcon::kInformation;
    constexpr int kWarning = PromptIcon::kWarning;
    constexpr int kError = PromptIcon::kError;
    struct Row {
        const char* name;
        const char* upTitle;
        int upButtons;
        int upIcon;
        const char* newTitle;
        int newButtons;
        int newIcon;
        bool atOnce;
    };
    const Row rows[] = {
        {"the same event", "00000002", PromptButton::kClose, kError, "00000002", PromptButton::kClose, kError, true},
        {"another event", "00000002", PromptButton::kClose, kError, "00000003", PromptButton::kClose, kError, false},
        {"no event code", "00000000", PromptButton::kClose, kError, "00000000", PromptButton::kClose, kError, false},
        {"a question up", "00000002", kYesNo, kError, "00000002", PromptButton::kClose, kError, false},
        {"a question asked", "00000002", PromptButton::kClose, kError, "00000002", kYesNo, kError, false},
        {"a warning over an error", "00FFFF06", PromptButton::kClose, kError, "00FFFF06", PromptButton::kClose,
         kWarning, false},
        {"information over a warning", "00FFFF06", PromptButton::kClose, kWarning, "00FFFF06", PromptButton::kClose,
         kInformation, false},
        {"an error over a warning", "00FFFF06", PromptButton::kClose, kWarning, "00FFFF06", PromptButton::kClose,
         kError, true},
        {"a warning over a warning", "00FFFF06", PromptButton::kClose, kWarning, "00FFFF06", PromptButton::kClose,
         kWarning, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MsgForm form;
        struct Closing {
            MsgForm& form;
            ~Closing() { form.setClosing(true); }
        } closing{form};
        std::atomic<int> serviceAnswer{-1};
        WorkerThread service([&] {
            form.showPrompt(QString::fromLatin1(row.upTitle), QStringLiteral("CAN 异常-2 3 5 6 "), row.upIcon,
                            row.upButtons, QStringLiteral("BackgroundService"));
            serviceAnswer = form.waitResult();
        });
        service.serveUntil([&] { return form.isUp(); });
        WorkerThread job([&] {
            form.showPrompt(QString::fromLatin1(row.newTitle), QStringLiteral("CAN 异常-2 "), row.newIcon,
                            row.newButtons, QStringLiteral("PrintService"));
        });
        job.finish();
        if (row.atOnce) {
            EXPECT_EQ(form.ownerKey(), QStringLiteral("PrintService"));
            EXPECT_EQ(form.shownText(), QStringLiteral("CAN 异常-2 "));
            EXPECT_EQ(form.pendingWorkerRequests(), 1) << "the notice replaced comes back after this one";
            service.finish();
            EXPECT_EQ(serviceAnswer.load(), 0) << "the notice it put up counts as closed";
            form.on_pushButton_close_clicked();
            QCoreApplication::processEvents();
            EXPECT_EQ(form.shownText(), QStringLiteral("CAN 异常-2 3 5 6 "));
        } else {
            EXPECT_EQ(form.ownerKey(), QStringLiteral("BackgroundService"));
            EXPECT_EQ(form.pendingWorkerRequests(), 1);
            EXPECT_EQ(serviceAnswer.load(), -1);
        }
        form.on_pushButton_close_clicked();
        service.finish();
    }
}

// A job ended by the lost bus while the service also tells the loss: the service's notice takes the job's place, and
// when the bus is back the service withdraws it and reads the bottles' cards again, under its own key. The job's
// end comes back and stays until the operator closes it; the cards' progress waits behind it.
TEST(MsgFormWorkerTest, AJobsEndStaysUntilClosedWhateverTheServiceShowsOrWithdraws)
{
    MsgForm form;
    struct Closing {
        MsgForm& form;
        ~Closing() { form.setClosing(true); }
    } closing{form};
    const QString jobEnd = QStringLiteral("CAN 异常-2 ");
    const QString serviceLoss = QStringLiteral("CAN 异常-2 3 5 6 \ncheck the adapter");
    const QString cards = QStringLiteral("更新第4个墨瓶");
    WorkerThread job([&] {
        form.showPrompt(QStringLiteral("00000002"), jobEnd, PromptIcon::kError, PromptButton::kClose,
                        QStringLiteral("DraloControl"));
    });
    job.finish();
    WorkerThread service([&] {
        form.showPrompt(QStringLiteral("00000002"), serviceLoss, PromptIcon::kError, PromptButton::kClose,
                        QStringLiteral("BackgroundService"));
    });
    service.finish();
    EXPECT_EQ(form.shownText(), serviceLoss) << "the latest word on the same fault";
    WorkerThread busBack([&] {
        form.withdraw(serviceLoss, QStringLiteral("BackgroundService"));
        form.showPrompt(QStringLiteral("00000003"), cards, PromptIcon::kInformation, 0,
                        QStringLiteral("BackgroundService"));
    });
    busBack.finish();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(form.isUp());
    EXPECT_EQ(form.ownerKey(), QStringLiteral("DraloControl"));
    EXPECT_EQ(form.shownText(), jobEnd);
    EXPECT_EQ(form.pendingWorkerRequests(), 1) << "the cards' progress waits its turn";
    form.on_pushButton_close_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.shownText(), cards);
}

TEST(MsgFormWorkerTest, AWorkerTakesItsButtonlessMessageDownWithOk)
{
    MsgForm form;
    Worker worker(QStringLiteral("BackgroundService"), form);
    WorkerThread thread([&] {
        worker.ask(QStringLiteral("feeding wax..."), 0);
        worker.ask(QString(), PromptButton::kOk);
    });
    thread.finish();
    EXPECT_FALSE(form.isUp());
    EXPECT_EQ(form.waitResult(), 1);
}

TEST(MsgFormWorkerTest, WhenTheApplicationClosesWaitingWorkersGetNoAndCanBeJoined)
{
    MsgForm form;
    Worker worker(QStringLiteral("BackgroundService"), form);
    // One worker's question is up, a second one's has not been taken by the GUI thread yet (no event is served).
    std::atomic<int> shownAnswer{-1};
    WorkerThread shown([&] {
        worker.ask(QStringLiteral("port failure"), PromptButton::kClose);
        shownAnswer = form.waitResult();
    });
    shown.serveUntil([&] { return form.isUp(); });
    ASSERT_TRUE(form.isUp());
    std::atomic<int> queuedAnswer{-1};
    std::thread queued([&] {
        worker.ask(QStringLiteral("feeding failed"), kYesNo);
        queuedAnswer = form.waitResult();
    });
    for (int i = 0; i < 20000 && form.pendingWorkerRequests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(form.pendingWorkerRequests(), 1);

    // The GUI thread joins both without serving another event.
    form.setClosing(true);
    queued.join();
    EXPECT_EQ(queuedAnswer.load(), 0);
    for (int i = 0; i < 20000 && shownAnswer.load() == -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(shownAnswer.load(), 0);
    // Asked while closing: answered at once.
    std::thread late([&] {
        worker.ask(QStringLiteral("late"), kYesNo);
        queuedAnswer = form.waitResult();
    });
    late.join();
    EXPECT_EQ(queuedAnswer.load(), 0);
    shown.finish();
    form.setClosing(false);
    form.closeWithResult(0);
}

TEST(MsgFormWorkerTest, ANestedQuestionOfTheSameKeyDoesNotLeaveTheOuterWaiting)
{
    MsgForm form;
    bool innerAnswer = true;
    QTimer::singleShot(0, &form, [&] {
        // While the outer question waits, the same key asks again (a second blocking request).
        QTimer::singleShot(0, &form, [&] { form.on_pushButton_No_clicked(); });
        innerAnswer = form.execMessageForm(QString(), QStringLiteral("inner"), 2, kYesNo, QStringLiteral("home"));
    });
    const bool outerAnswer = form.execMessageForm(QString(), QStringLiteral("outer"), 2, kYesNo,
                                                  QStringLiteral("home"));
    EXPECT_FALSE(innerAnswer);
    EXPECT_FALSE(outerAnswer);
    EXPECT_FALSE(form.isUp());
}

TEST(MsgFormWorkerTest, ScreenshotsOfTheOverlayStates)
{
    MsgForm form;
    form.resize(600, 1024);
    struct Shot {
        const char* name;
        int icon;
        int btn;
        const char* text;
    };
    const Shot shots[] = {
        {"overlay_information", 1, PromptButton::kClose, "请确保切片软件版本大于V1.3.2"},
        {"overlay_warning", 2, kYesNo, "是否停止打印？"},
        {"overlay_error", 3, PromptButton::kClose, "Z轴运动超时"},
    };
    for (const Shot& shot : shots) {
        form.showMessageForm(QStringLiteral("00020004"), QString::fromUtf8(shot.text), shot.icon, shot.btn,
                             QStringLiteral("shots"));
        EXPECT_EQ(compareWithReference(form, QString::fromLatin1(shot.name)), QString()) << shot.name;
    }
    // The last state (error, Close): no Yes/No, a close button.
    EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("pushButton_Yes"))->isHidden());
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("pushButton_close"))->isHidden());
    form.MessageFormProgress(QStringLiteral("拷贝"), QStringLiteral("模型拷贝中，请稍后... ..."), 37.f, 100.f,
                             QStringLiteral("shots"));
    EXPECT_EQ(compareWithReference(form, QStringLiteral("overlay_progress")), QString());
    form.closeWithResult(0);
}

} // namespace
