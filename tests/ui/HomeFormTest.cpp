// The home page: time and gauge texts, start/pause/resume/stop against a stand-in print service, the faults the
// page must not have (pause refused for disk space, a stop that leaves the window disabled), and its pictures.
#include "DecodeGate.h"
#include "ModelFiles.h"
#include "Screenshot.h"
#include "../core/WorkFolderFixture.h"

#include "jobs/DiskSpace.h"
#include "jobs/PrintQueue.h"
#include "ui/FileForm.h"
#include "ui/HomeForm.h"
#include "ui/MsgForm.h"
#include "ui/PrintInfoForm.h"
#include "boards/PrintStatus.h"

#include "core/ClockTime.h"
#include "core/DatabaseSchema.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "print/DraloControl.h"
#include "print/PrintService.h"
#include "print/SliceToImage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

#include <clock/Clock.h>

#include <cmath>
#include <thread>

namespace {

TEST(HomeFormTexts, RemainingTimeAndGauges)
{
    EXPECT_EQ(HomeForm::leftTimeText(7384), QStringLiteral("02:03"));
    EXPECT_EQ(HomeForm::leftTimeText(0), QStringLiteral("00:00"));
    EXPECT_EQ(HomeForm::leftTimeText(360000), QStringLiteral("100:00"));
    EXPECT_EQ(HomeForm::gaugeReading({0, 0}), std::make_pair(3600, 0));
    EXPECT_EQ(HomeForm::gaugeReading({1000, 5}), std::make_pair(1000, 10));
    EXPECT_EQ(HomeForm::gaugeReading({1000, 0}), std::make_pair(1000, 0));
    EXPECT_EQ(HomeForm::gaugeReading({1000, 700}), std::make_pair(1000, 700));
}

TEST(DiskSpaceSettingTest, OneOrTwoNumbersAreTakenAnythingElseIsRefusedByName)
{
    const struct {
        const char* value;
        bool usable;
        double total;
        double available;
    } cases[] = {
        {"500", true, 500, 500}, {"900,500", true, 900, 500}, {" 900 , 79.5", true, 900, 79.5},
        {"", false, 0, 0},       {"lots", false, 0, 0},       {"900,", false, 0, 0},
        {"1,2,3", false, 0, 0},  {"-5", false, 0, 0},         {"inf", false, 0, 0},
    };
    for (const auto& c : cases) {
        const DiskSpaceSetting setting = diskSpaceSetting(QString::fromLatin1(c.value), true);
        EXPECT_TRUE(setting.given);
        EXPECT_EQ(setting.error.isEmpty(), c.usable) << c.value << ": " << setting.error.toStdString();
        if (!c.usable) {
            EXPECT_TRUE(setting.error.contains(QStringLiteral("MERROW_DISK_SPACE_GIB"))) << c.value;
            continue;
        }
        EXPECT_TRUE(setting.reading.ok) << c.value;
        EXPECT_DOUBLE_EQ(setting.reading.totalGiB, c.total) << c.value;
        EXPECT_DOUBLE_EQ(setting.reading.availableGiB, c.available) << c.value;
    }
    EXPECT_FALSE(diskSpaceSetting(QString(), false).given);
}

// A print engine that starts no job: the test says when one runs and when its thread ends.
class FakePrintService : public PrintService {
public:
    bool startJob() override
    {
        started = running = true;
        return true;
    }
    bool jobRunning() const override { return running; }
    void set(const char* key, const QVariant& value)
    {
        PrintStatus::setValue(QString::fromLatin1(key), QJsonValue::fromVariant(value));
    }
    void endJob()
    {
        running = false;
        emit jobThreadFinished();
    }
    bool started = false;
    bool running = false;

protected:
    int printModel(bool, int) override { return PrintResult::kDone; }
};

// Answers every message the overlay shows (Yes or No/close), after the page has started to wait for it.
class Operator : public QObject {
public:
    explicit Operator(bool yes, std::function<void()> beforeAnswer = {}) : yes_(yes), before_(std::move(beforeAnswer))
    {
        connect(Singleton<MsgForm>::instance(), &MsgForm::messageShown, this,
                [this](QString, QString text, int, int btn, QString) {
                    texts.append(text);
                    if (btn == 0)
                        return;
                    QTimer::singleShot(0, this, [this] {
                        if (before_)
                            before_();
                        MsgForm* form = Singleton<MsgForm>::instance();
                        if (yes_)
                            form->on_pushButton_Yes_clicked();
                        else
                            form->on_pushButton_close_clicked();
                    });
                });
    }
    QStringList texts;

private:
    bool yes_;
    std::function<void()> before_;
};

// One working folder for the program: the queue page keeps one database connection for the process.
class HomeFormTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder lasts as long as the process, as the database connection on its file does (a repeated run
        // comes back to it).
        static QTemporaryDir folder;
        folder_ = &folder;
        previous_ = QDir::currentPath();
        QDir(folder_->path()).mkpath(QStringLiteral("run/model"));
        QDir::setCurrent(folder_->filePath(QStringLiteral("run")));
        // The machine's own files, as a commissioned printer has them: without them no start goes on.
        QDir().mkpath(QStringLiteral("config"));
        for (const char* name : {"Sys.json", "Ink.json", "temp.bin"})
            QFile::copy(QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/config/") + QLatin1String(name),
                        QStringLiteral("config/") + QLatin1String(name));
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
    }
    static void TearDownTestSuite() { QDir::setCurrent(previous_); }
    void SetUp() override
    {
        Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue"));
        // The status object is one for the process.
        PrintStatus::setState(PrintState::Idle);
        PrintStatus::reset(0);
        diskSpaceProvider() = [this] { return disk_; };
        disk_.ok = true;
        disk_.totalGiB = 500;
        disk_.availableGiB = 200;
        home_ = std::make_unique<HomeForm>(nullptr, &print_, [this] { return platform_; });
        window_.resize(600, 770);
        home_->setParent(&window_);
    }
    void TearDown() override
    {
        home_.reset();
        Singleton<MsgForm>::instance()->closeWithResult(0);
        diskSpaceProvider() = workingFolderDiskSpace;
    }
    void clickStart() { home_->findChild<QPushButton*>(QStringLiteral("pushButton_printImage"))->click(); }
    // The stop button is enabled by a start; these tests begin with a job already running.
    void clickStop() { home_->on_pushButton_printStop_clicked(); }

    FakePrintService print_;
    DiskSpaceReading disk_;
    PlatformState platform_ = PlatformState::InPlace;
    QWidget window_;
    std::unique_ptr<HomeForm> home_;
    static inline QTemporaryDir* folder_ = nullptr;
    static inline QString previous_;
};

TEST_F(HomeFormTest, PauseNeverChecksTheDiskAndTheServiceSignalOnlyPauses)
{
    disk_.availableGiB = 10; // a resume or a start would be refused
    PrintStatus::setState(PrintState::Printing);
    Operator answers(false);
    clickStart();
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused) << "the press paused";
    EXPECT_TRUE(answers.texts.isEmpty()) << "no disk warning on a pause";

    clickStart(); // resume: the disk check refuses it
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused);
    EXPECT_EQ(answers.texts.size(), 1);

    PrintStatus::setState(PrintState::Idle);
    emit print_.pausePrintSingals(); // idle: nothing to pause, nothing to start
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
    PrintStatus::setState(PrintState::Printing);
    emit print_.pausePrintSingals();
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused);
}

// Qt keeps the pictures it draws from a button's icon (at the button's size, greyed while it is disabled) in its
// pixmap cache under the icon's own picture. A state shown again must find those pictures again: pictures made
// anew at every pause and resume filled that cache, job after job, with copies never drawn again.
TEST_F(HomeFormTest, AStateShownAgainDrawsTheSamePictures)
{
    PrintStatus::setState(PrintState::Printing);
    Operator answers(true);
    auto* start = home_->findChild<QPushButton*>(QStringLiteral("pushButton_printImage"));
    auto drawn = [start] {
        return std::pair{start->icon().pixmap(start->iconSize()).cacheKey(),
                         start->icon().pixmap(start->iconSize(), QIcon::Disabled).cacheKey()};
    };
    clickStart();
    ASSERT_EQ(PrintStatus::state(), PrintState::Paused);
    const auto resume = drawn();
    clickStart();
    ASSERT_EQ(PrintStatus::state(), PrintState::Printing);
    const auto pause = drawn();
    EXPECT_NE(resume, pause);
    for (int round = 0; round < 2; ++round) {
        clickStart();
        EXPECT_EQ(drawn(), resume) << "paused, round " << round;
        clickStart();
        EXPECT_EQ(drawn(), pause) << "printing, round " << round;
    }
}

// Without a stand-in the page follows the process's print engine: the end of a job comes from the engine's own
// thread and reaches the page queued.
TEST_F(HomeFormTest, WithoutAStandInThePageFollowsTheProcessPrintEngine)
{
    HomeForm page(nullptr, nullptr, [] { return PlatformState::InPlace; });
    PrintStatus::setState(PrintState::Printing);
    std::thread job([] { emit Singleton<DraloControl>::instance()->stopPrintSignals(); });
    job.join();
    // Real time is only a safety net: the queued call decides.
    for (int i = 0; i < 20000 && PrintStatus::state() != PrintState::Idle; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
}

TEST_F(HomeFormTest, DiskSpaceLimits)
{
    Operator answers(false);
    const std::pair<double, bool> cases[] = {{200.0, true}, {120.0, true}, {80.0, true}, {79.99, false}};
    for (const auto& [available, allowed] : cases) {
        disk_.availableGiB = available;
        answers.texts.clear();
        EXPECT_EQ(home_->checkDiskSpace(), allowed) << available;
        EXPECT_EQ(answers.texts.size(), available < 120.0 ? 1 : 0) << available;
    }
    EXPECT_TRUE(answers.texts.last().contains(QStringLiteral("500.00"))) << answers.texts.last().toStdString();
    EXPECT_TRUE(answers.texts.last().contains(QStringLiteral("79.99")));

    // The simulated printer's limit moves both lines; a value that is no limit leaves the printer's own.
    const struct {
        const char* setting;
        double available;
        bool allowed;
        bool warned;
    } simulated[] = {{"2", 3.0, true, false}, {"2", 2.5, true, true},    {"2", 1.99, false, true},
                     {"0", 0.0, true, false}, {"-1", 79.0, false, true}, {"lots", 79.0, false, true}};
    for (const auto& c : simulated) {
        qputenv("MERROW_DISK_SPACE_MIN_GIB", c.setting);
        disk_.availableGiB = c.available;
        answers.texts.clear();
        EXPECT_EQ(home_->checkDiskSpace(), c.allowed) << c.setting << " " << c.available;
        EXPECT_EQ(answers.texts.size(), c.warned ? 1 : 0) << c.setting << " " << c.available;
    }
    qunsetenv("MERROW_DISK_SPACE_MIN_GIB");
    disk_.availableGiB = 200;
    disk_.onRootVolume = true;
    EXPECT_FALSE(home_->checkDiskSpace());
    EXPECT_EQ(answers.texts.last(), QStringLiteral("请移动到 非系统磁盘"));
}

TEST_F(HomeFormTest, ANewJobNeedsThePlatformTwoYesAnswersAndASlicer)
{
    platform_ = PlatformState::NotInPlace;
    Operator yes(true);
    clickStart();
    EXPECT_EQ(yes.texts, QStringList{QStringLiteral("平台未放好")});
    Singleton<MsgForm>::instance()->closeWithResult(0);

    platform_ = PlatformState::InPlace;
    yes.texts.clear();
    clickStart(); // no model shown: nothing to start, whatever the slicer held before
    EXPECT_EQ(yes.texts, QStringList{QStringLiteral("请选择打印文件")});
    Singleton<MsgForm>::instance()->closeWithResult(0);

    // A model shown, but no slicer program: it cannot start.
    writePictureModel(QStringLiteral("model/plain.mrv"), fittingIni("printTime=60\nlayerCnt=2"));
    Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
        QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES ('plain.mrv', 0, 1)"));
    QFile::remove(QStringLiteral("Plyweaver/plyweaver.exe"));
    window_.show();
    yes.texts.clear();
    clickStart();
    ASSERT_EQ(yes.texts.size(), 3);
    EXPECT_EQ(yes.texts.mid(0, 2), (QStringList{QStringLiteral("平台是否为空?"), QStringLiteral("清空废料箱")}));
    // The failure, with the system's reason on its second line.
    EXPECT_EQ(yes.texts[2].section(QLatin1Char('\n'), 0, 0), QStringLiteral("切片失败"));
    EXPECT_FALSE(print_.started);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
}

TEST_F(HomeFormTest, AStopConfirmedAfterTheJobEndedLeavesTheWindowUsable)
{
    PrintStatus::setState(PrintState::Printing);
    print_.running = true;
    // The job ends while the question is open.
    Operator yes(true, [this] {
        print_.running = false;
        PrintStatus::setState(PrintState::Idle);
        emit print_.stopPrintSignals();
    });
    clickStop();
    EXPECT_TRUE(window_.isEnabled());
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
}

TEST_F(HomeFormTest, AStoppedJobEnablesTheWindowWhenItsThreadEndsEvenWithoutTheEndSignal)
{
    PrintStatus::setState(PrintState::Printing);
    print_.running = true;
    Operator yes(true);
    clickStop();
    EXPECT_FALSE(window_.isEnabled()) << "nothing may be touched until the job has ended";
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
    print_.endJob();
    EXPECT_TRUE(window_.isEnabled());
}

// A model whose print parameters cannot be read (its ini runs past the end of the file): the page names it, and
// Start refuses it with that name, never printing the model the slicer held before.
TEST_F(HomeFormTest, StartPrintsTheModelShownOrSaysWhyNot)
{
    writePictureModel(QStringLiteral("model/earlier.mrv"), fittingIni("printTime=60\nlayerCnt=2"));
    writePictureModel(QStringLiteral("model/broken.mrv"), fittingIni("printTime=120\nlayerCnt=2"));
    ASSERT_TRUE(
        QFile::resize(QStringLiteral("model/broken.mrv"), QFileInfo(QStringLiteral("model/broken.mrv")).size() - 8));
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    ASSERT_EQ(slicer->loadModelParams(QStringLiteral("earlier.mrv")), 0);
    Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
        QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES ('broken.mrv', 0, 1)"));
    window_.show();
    EXPECT_EQ(home_->findChild<QLabel*>(QStringLiteral("label_Name"))->text(), QStringLiteral("broken"));

    Operator yes(true);
    clickStart();
    EXPECT_EQ(yes.texts, QStringList{QStringLiteral("模型 broken 的打印参数无法读取，不能打印")});
    EXPECT_FALSE(print_.started);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
    Singleton<MsgForm>::instance()->closeWithResult(0);

    // The detail page's start of another model goes through the same check.
    yes.texts.clear();
    EXPECT_FALSE(home_->startModel(QStringLiteral("broken.mrv")));
    EXPECT_EQ(yes.texts, QStringList{QStringLiteral("模型 broken 的打印参数无法读取，不能打印")});
    Singleton<MsgForm>::instance()->closeWithResult(0);
    PrintStatus::setState(PrintState::Printing);
    yes.texts.clear();
    EXPECT_FALSE(home_->startModel(QStringLiteral("earlier.mrv")));
    EXPECT_EQ(yes.texts, QStringList{QStringLiteral("正在打印，模型 earlier 不能开始")});
    EXPECT_EQ(PrintStatus::state(), PrintState::Printing) << "a busy printer is neither paused nor restarted";
}

// At rest the refresh draws nothing (every label and gauge repaints itself when its value changes); a ring that
// moved is drawn again.
TEST_F(HomeFormTest, TheRefreshDrawsOnlyWhatChanged)
{
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    };
    window_.show();
    QFrame* frame = home_->findChild<QFrame*>(QStringLiteral("frame"));
    ASSERT_NE(frame, nullptr);
    PaintCount pagePaints, ringPaints;
    home_->installEventFilter(&pagePaints);
    frame->installEventFilter(&ringPaints);
    home_->msecEvent();
    QCoreApplication::processEvents();
    pagePaints.paints = ringPaints.paints = 0;

    home_->msecEvent();
    QCoreApplication::processEvents();
    EXPECT_EQ(pagePaints.paints, 0);
    EXPECT_EQ(ringPaints.paints, 0);

    PrintStatus::setState(PrintState::Printing);
    print_.running = true;
    print_.set("Tips", QStringLiteral("正在打印第50层"));
    print_.set("PrintLayer", 50);
    print_.set("SumLayer", 200);
    home_->msecEvent();
    QCoreApplication::processEvents();
    EXPECT_GE(ringPaints.paints, 1) << "the ring moved to 90 degrees";
    EXPECT_EQ(home_->progressAngle(), 90.0f);
    ringPaints.paints = 0;
    home_->msecEvent();
    QCoreApplication::processEvents();
    EXPECT_EQ(ringPaints.paints, 0) << "the ring stands where it was drawn";

    print_.running = false;
    PrintStatus::setState(PrintState::Idle);
}

// After a job has ended the page shows nothing of it: the next waiting model (or none) with its own print time,
// no start or end time, no tips, no ring; and printer-busy diagnostics without a job show no job's progress.
TEST_F(HomeFormTest, NothingOfAnEndedJobStaysOnThePage)
{
    window_.show();
    auto text = [this](const char* name) { return home_->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    PrintStatus::setState(PrintState::Printing);
    print_.running = true;
    print_.set("Tips", QStringLiteral("正在打印第50层"));
    print_.set("StartTime", QStringLiteral("2026-12-14 08:00"));
    print_.set("LeftTime", 7384);
    print_.set("PrintLayer", 50);
    print_.set("SumLayer", 200);
    home_->msecEvent();
    ASSERT_FLOAT_EQ(home_->progressAngle(), 90.0f);
    ASSERT_EQ(text("label_LeftTime"), QStringLiteral("02:03"));

    // The job ends with the queue empty.
    print_.running = false;
    PrintStatus::setState(PrintState::Idle);
    emit print_.stopPrintSignals();
    QCoreApplication::processEvents();
    EXPECT_EQ(home_->progressAngle(), 0.0f);
    EXPECT_EQ(text("label_LeftTime"), QStringLiteral("00:00"));
    EXPECT_EQ(text("label_tips"), QString());
    EXPECT_EQ(text("label_StartTime"), QString());
    EXPECT_EQ(text("label_EndTime"), QString());
    EXPECT_EQ(text("label_Name"), QString());
    EXPECT_FALSE(home_->findChild<QPushButton*>(QStringLiteral("pushButton_printImage"))->isEnabled());
    home_->msecEvent();
    EXPECT_EQ(text("label_LeftTime"), QStringLiteral("00:00"));

    // The diagnostics mark the printer busy (paused) without a job; the last job's figures are not shown.
    print_.set("Tips", QStringLiteral("正在打印第50层"));
    print_.set("PrintLayer", 50);
    print_.set("SumLayer", 200);
    PrintStatus::setState(PrintState::Paused);
    home_->msecEvent();
    EXPECT_EQ(home_->progressAngle(), 0.0f);
    EXPECT_EQ(text("label_tips"), QString());
    PrintStatus::setState(PrintState::Idle);
    home_->hide();
    home_->show();
    EXPECT_EQ(home_->progressAngle(), 0.0f);
}

// A job that ends with its end on the overlay (the bus lost, say) stays named on the page, its model and its layers,
// while the operator reads that end, also when the page is shown again; closed, the page offers the next model.
TEST_F(HomeFormTest, AJobsEndOnTheOverlayKeepsThatJobNamedUntilTheOperatorClosesIt)
{
    writePictureModel(QStringLiteral("model/ended.mrv"), fittingIni("printTime=60\nlayerCnt=6"));
    writePictureModel(QStringLiteral("model/next.mrv"), fittingIni("printTime=120\nlayerCnt=2"));
    Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
        QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES ('next.mrv', 0, 1)"));
    ASSERT_EQ(Singleton<SliceToImage>::instance()->loadModelParams(QStringLiteral("ended.mrv")), 0);
    auto text = [this](const char* name) { return home_->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    PrintStatus::setState(PrintState::Printing);
    print_.running = true;
    print_.set("Tips", QStringLiteral("2-0 6"));
    window_.show();
    home_->msecEvent();
    ASSERT_EQ(text("label_Name"), QStringLiteral("ended"));
    ASSERT_EQ(text("label_tips"), QStringLiteral("2-0 6"));

    // The job's thread tells its end under the engine's key, then the engine signals the end.
    MsgForm* overlay = Singleton<MsgForm>::instance();
    overlay->showPrompt(QStringLiteral("00000002"), QStringLiteral("CAN 异常-2 "), PromptIcon::kError,
                        PromptButton::kClose, print_.objectName());
    ASSERT_TRUE(overlay->isUp());
    print_.running = false;
    PrintStatus::setState(PrintState::Idle);
    emit print_.stopPrintSignals();
    QCoreApplication::processEvents();
    EXPECT_EQ(text("label_Name"), QStringLiteral("ended"));
    EXPECT_EQ(text("label_tips"), QStringLiteral("2-0 6"));
    EXPECT_EQ(home_->progressAngle(), 0.0f);
    home_->hide();
    home_->show();
    home_->msecEvent();
    EXPECT_EQ(text("label_Name"), QStringLiteral("ended")) << "shown again while the end is up";

    overlay->on_pushButton_close_clicked();
    QCoreApplication::processEvents();
    EXPECT_EQ(text("label_Name"), QStringLiteral("next"));
    EXPECT_EQ(text("label_tips"), QString());
    EXPECT_EQ(text("label_LeftTime"), QStringLiteral("00:02"));
}

// The page follows the job on the shared clock: held still, real time brings no refresh, and the pass that started
// shows within one refresh (5 s) of the clock, as it does on a simulated printer running many times faster.
TEST_F(HomeFormTest, ThePassShowsWithinOneRefreshOnTheSharedClock)
{
    wax::ManualClock clock;
    window_.show();
    QLabel* tips = home_->findChild<QLabel*>(QStringLiteral("label_tips"));
    QLabel* end = home_->findChild<QLabel*>(QStringLiteral("label_EndTime"));
    PrintStatus::setState(PrintState::Printing);
    print_.running = true;
    print_.set("Tips", QStringLiteral("3-1 10"));
    print_.set("StartTime", QStringLiteral("2026-12-14 08:00"));
    print_.set("LeftTime", 3600);
    print_.set("PrintLayer", 3);
    print_.set("SumLayer", 10);

    // More real time than one refresh: a timer on the wall would have shown the pass by now.
    QTest::qWait(5500);
    EXPECT_EQ(tips->text(), QString());

    clock.advanceMs(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tips->text() == QStringLiteral("3-1 10"); }, 60000));
    EXPECT_EQ(end->text(), clockDateTime().addSecs(3600).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    EXPECT_FLOAT_EQ(home_->progressAngle(), 108.0f);
}

// The expected end is on the wall: a printer simulated 20 times faster ends a job of an hour in three minutes.
TEST(HomeFormTexts, TheExpectedEndIsWallTimePlusTheRemainingWallTime)
{
    wax::Clock& clock = wax::Clock::instance();
    const double scale = clock.scale();
    clock.setScale(20);
    const qint64 ahead = clockDateTime().msecsTo(expectedEndTime(3600));
    clock.setScale(scale);
    EXPECT_NEAR(double(ahead), 180000.0, 5000.0);
    wax::ManualClock manual;
    EXPECT_EQ(clockDateTime().msecsTo(expectedEndTime(3600)), 3600000);
}

// Before the cards of the bottles in use are read the gauges show nothing, not an empty bottle.
TEST_F(HomeFormTest, TheGaugesShowNothingBeforeTheCardsAreRead)
{
    window_.show();
    for (const char* name : {"str_progressBar", "sup_progressBar"})
        EXPECT_EQ(home_->findChild<QProgressBar*>(QString::fromLatin1(name))->text(), QString()) << name;
}

// A square picture is cut to the round label: the ring around it shows whole, the picture inside it.
TEST_F(HomeFormTest, ASquarePictureLeavesTheProgressRingWhole)
{
    const QColor red(200, 40, 40);
    writePictureModel(QStringLiteral("model/block.mrv"), fittingIni("printTime=60\nlayerCnt=4"), squarePng(80, red));
    PrintQueue* queue = Singleton<PrintQueue>::instance();
    ASSERT_TRUE(queue->addModelToQueue(QStringLiteral("model/block.mrv")));
    window_.show();
    home_->hide();
    home_->show();
    PrintStatus::setState(PrintState::Printing);
    print_.running = true;
    print_.set("Tips", QStringLiteral("正在打印第4层"));
    print_.set("PrintLayer", 4);
    print_.set("SumLayer", 4);
    home_->msecEvent();
    ASSERT_FLOAT_EQ(home_->progressAngle(), 360.0f);

    ModelPictureLoader::settle();
    const QImage page = home_->grab().toImage();
    // The ring's centre line runs 109 px from (176.5, 237.5); the label's circle has a radius of 87 px.
    auto at = [&page](double radius, double degrees) {
        const double a = degrees * M_PI / 180.0;
        return page.pixelColor(int(176.5 + radius * std::cos(a)), int(237.5 - radius * std::sin(a)));
    };
    for (double degrees : {45.0, 135.0, 225.0, 315.0}) {
        EXPECT_EQ(at(109, degrees), QColor(255, 170, 0)) << "ring at " << degrees << " degrees";
        EXPECT_NE(at(95, degrees), red) << "between picture and ring at " << degrees << " degrees";
        EXPECT_EQ(at(70, degrees), red) << "picture at " << degrees << " degrees";
    }
    EXPECT_EQ(at(0, 0), red);

    print_.running = false;
    PrintStatus::setState(PrintState::Idle);
    queue->deleteModel(QStringLiteral("block.mrv"));
}

// The picture is decoded off the screen's thread: the same model shown again keeps its picture until the new decode
// is in (the page does not blink white every time it is shown), while a model shown anew is blank until its own
// picture comes, never the one before.
TEST_F(HomeFormTest, ThePictureFollowsTheModelWithoutBlinking)
{
    const QColor red(200, 40, 40);
    const QColor blue(40, 40, 200);
    const QByteArray ini = fittingIni("printTime=60\nlayerCnt=4");
    writePictureModel(QStringLiteral("model/first.mrv"), ini, squarePng(80, red));
    PrintQueue* queue = Singleton<PrintQueue>::instance();
    ASSERT_TRUE(queue->addModelToQueue(QStringLiteral("model/first.mrv")));
    auto centre = [this] {
        const QImage shown =
            home_->findChild<QLabel*>(QStringLiteral("label_Image"))->pixmap(Qt::ReturnByValue).toImage();
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    window_.show();
    home_->hide();
    home_->show();
    ModelPictureLoader::settle();
    ASSERT_EQ(centre(), red);

    DecodeGate gate;
    home_->pictures().setDecoder(gate.decoder());
    home_->hide();
    home_->show();
    gate.waitForStarted(1);
    EXPECT_EQ(centre(), red) << "the same model keeps its picture while it is decoded again";

    writePictureModel(QStringLiteral("model/second.mrv"), ini, squarePng(80, blue));
    ASSERT_TRUE(queue->addModelToQueue(QStringLiteral("model/second.mrv")));
    home_->hide();
    home_->show();
    EXPECT_EQ(centre(), QColor(Qt::white)) << "a model shown anew is blank until its picture is in";
    gate.letThrough();
    ModelPictureLoader::settle();
    EXPECT_EQ(centre(), blue) << "its own picture, not the one decoded for the model before";
    EXPECT_EQ(gate.onScreenThread(), 0);
    queue->deleteModel(QStringLiteral("first.mrv"));
    queue->deleteModel(QStringLiteral("second.mrv"));
}

TEST_F(HomeFormTest, ScreenshotsIdleWithAModelPrintingAndPaused)
{
    window_.show();
    EXPECT_EQ(compareWithReference(*home_, QStringLiteral("home_idle")), QString());
    auto* image = home_->findChild<QLabel*>(QStringLiteral("label_Image"));
    EXPECT_EQ(image->text(), QStringLiteral("请选择打印文件"));

    // The next waiting model: its picture (square, so cut to the round label) in the ring, its name and print time.
    writePictureModel(QStringLiteral("model/gear.mrv"), fittingIni("printTime=7384\nlayerCnt=200"),
                      squarePng(80, QColor(150, 150, 160)));
    PrintQueue* queue = Singleton<PrintQueue>::instance();
    ASSERT_TRUE(queue->addModelToQueue(QStringLiteral("model/gear.mrv")));
    home_->hide();
    home_->show();
    EXPECT_FALSE(image->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(compareWithReference(*home_, QStringLiteral("home_with_model")), QString());

    // Started by the operator (a slicer that keeps running), a quarter printed.
    QDir().mkpath(QStringLiteral("Plyweaver"));
    writeAll(QStringLiteral("Plyweaver/plyweaver.exe"), "#!/bin/sh\nexec sleep 60\n");
    QFile::setPermissions(QStringLiteral("Plyweaver/plyweaver.exe"), QFile::ReadOwner | QFile::ExeOwner);
    {
        Operator yes(true);
        clickStart();
        EXPECT_EQ(yes.texts, (QStringList{QStringLiteral("平台是否为空?"), QStringLiteral("清空废料箱")}));
    }
    ASSERT_TRUE(print_.started);
    ASSERT_EQ(PrintStatus::state(), PrintState::Printing);
    print_.set("Tips", QStringLiteral("正在打印第50层"));
    print_.set("StartTime", QStringLiteral("2026-12-14 08:00"));
    print_.set("LeftTime", 7384);
    print_.set("PrintLayer", 50);
    print_.set("SumLayer", 200);
    home_->hide();
    home_->show(); // the page shown again while printing: still the model the slicer holds
    EXPECT_FLOAT_EQ(home_->progressAngle(), 90.0f);
    EXPECT_FALSE(image->pixmap(Qt::ReturnByValue).isNull()) << "no invitation to choose a file while printing";
    QWidget* endTime = home_->findChild<QWidget*>(QStringLiteral("label_EndTime"));
    endTime->setVisible(false); // the clock's time: not comparable
    EXPECT_EQ(compareWithReference(*home_, QStringLiteral("home_printing")), QString());
    // The heaters keep their printing profile through a pause; the page says the job is paused all the same.
    auto* status = home_->findChild<QLabel*>(QStringLiteral("label_status"));
    home_->setTempStatusText(1);
    EXPECT_EQ(status->text(), QStringLiteral("打印中... ..."));
    clickStart();
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused);
    EXPECT_EQ(status->text(), QStringLiteral("暂停中... ..."));
    home_->setTempStatusText(1);
    EXPECT_EQ(status->text(), QStringLiteral("暂停中... ..."));
    EXPECT_EQ(compareWithReference(*home_, QStringLiteral("home_paused")), QString());

    // A notice longer than the line (the cards read at a job's start, in French) is shown whole, not cut at the edge.
    const QString notice = QString::fromUtf8(
        "Lecture des cartes des flacons ; l'impression démarre une fois la lecture terminée");
    print_.set("Tips", notice);
    home_->msecEvent();
    auto* tips = home_->findChild<QLabel*>(QStringLiteral("label_tips"));
    tips->ensurePolished();
    EXPECT_EQ(tips->text(), notice);
    const QRect needed =
        QFontMetrics(tips->font()).boundingRect(QRect(0, 0, tips->width(), 100000), Qt::TextWordWrap, notice);
    EXPECT_TRUE(tips->wordWrap());
    EXPECT_LE(needed.height(), tips->height());
    EXPECT_LE(needed.width(), tips->width());

    Singleton<SliceToImage>::instance()->closeProcess();
    queue->deleteModel(QStringLiteral("gear.mrv"));
}

// The label's text: the name's beginning in whole characters (no half of a surrogate pair), "…" at its end, and
// no wider than the label.
void expectElided(QWidget& page, const char* labelName, const QString& full)
{
    auto* label = page.findChild<QLabel*>(QString::fromLatin1(labelName));
    ASSERT_NE(label, nullptr) << labelName;
    const QString shown = label->text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << labelName << ": " << shown.toStdString();
    const QString kept = shown.chopped(1);
    EXPECT_FALSE(kept.isEmpty()) << labelName;
    EXPECT_TRUE(full.startsWith(kept)) << labelName << ": " << shown.toStdString();
    EXPECT_FALSE(kept.back().isHighSurrogate()) << labelName;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width()) << labelName;
}

// A model name too long for its line ends in "…" on the home page (where it would run into the "VOD" beside it)
// and on the detail page: Latin, Chinese and letters outside the basic plane alike.
TEST_F(HomeFormTest, LongModelNamesEndInAnEllipsisOnHomeAndDetail)
{
    const QString names[] = {
        QString(200, QLatin1Char('W')) + QStringLiteral(".mrv"),
        QString::fromUtf8("蜡模型").repeated(40) + QStringLiteral(".mrv"),
        QString::fromUtf8("\xF0\x9D\x90\x80").repeated(60) + QStringLiteral(".mrv"), // mathematical bold A
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue"));
        ASSERT_TRUE(Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
            QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES (?, 0, 1)"), {name}));
        window_.show();
        home_->hide();
        home_->show();
        expectElided(*home_, "label_Name", name.chopped(4));
        PrintInfoForm detail;
        detail.show();
        detail.showModelInfo(name);
        expectElided(detail, "label_modelName", name);
    }
}

// Where the label paints the cursor before the character at `index` of its text: labels lay text out left to right.
qreal paintedX(const QLabel* label, int index)
{
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.cursorToX(index);
}

// A Hebrew or an Arabic name is cut at its end, which is on the left: the "…" lies left of the name's first word,
// not beside it.
TEST_F(HomeFormTest, RightToLeftNamesEndInAnEllipsisOnTheirLeft)
{
    const QString names[] = {
        QString::fromUtf8("דגם שעווה ").repeated(20) + QStringLiteral(".mrv"),
        QString::fromUtf8("نموذج شمع ").repeated(20) + QStringLiteral(".mrv"),
    };
    window_.show();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue"));
        ASSERT_TRUE(Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
            QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES (?, 0, 1)"), {name}));
        home_->hide();
        home_->show();
        auto* label = home_->findChild<QLabel*>(QStringLiteral("label_Name"));
        const QString shown = label->text();
        const int ellipsis = int(shown.indexOf(QChar(0x2026)));
        const int first = int(shown.indexOf(name.front()));
        ASSERT_GE(ellipsis, 0) << "not cut";
        ASSERT_GE(first, 0);
        EXPECT_LT(paintedX(label, ellipsis), paintedX(label, first) - 1.0);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    }
}

} // namespace
