// The tools menu and its sub-pages: log export to a folder disk, the update packages, the power-off procedure on a
// fast clock with the heater set points it writes, the usage totals and the machine information.
#include "Screenshot.h"

#include "../print/PrintTestSupport.h"

#include "ui/MachineForm.h"
#include "ui/MsgForm.h"
#include "boards/PrintStatus.h"
#include "ui/ToolForm.h"
#include "ui/UserInfoForm.h"

#include "core/ConfigAccessors.h"
#include "core/UsageClock.h"
#include "core/JsonFile.h"
#include "core/DamagedFiles.h"
#include "core/Singleton.h"
#include "linux/ProgramOutput.h"
#include "linux/SystemCommands.h"
#include "linux/UsbVolumes.h"
#include "boards/BoardApi.h"

#include <clock/Clock.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <mutex>

#include <stdlib.h>
#include <tolmapi.h>

namespace {

// The commands the tests expect to find recorded. The order of the arguments counts, as the log
// check in SystemCommandsTest compares the joined line "shutdown -f -r -t 0".
const SystemCommand kRestart{QStringLiteral("shutdown"),
                             {QStringLiteral("-f"), QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("0")}};
const SystemCommand kPowerOff{QStringLiteral("shutdown"),
                              {QStringLiteral("-f"), QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("0")}};

// Answers every question of the overlay (Yes or No) once the page waits for it, and keeps what was shown.
class Operator {
public:
    // The connection is made here, so an Operator has to exist before the call that raises the
    // message; a message shown earlier is neither recorded nor answered.
    explicit Operator(bool yes) : yes_(yes)
    {
        connection_ = QObject::connect(Singleton<MsgForm>::instance(), &MsgForm::messageShown,
                                       [this](QString, QString text, int icon, int btn, QString) {
                                           texts << text;
                                           icons << icon;
                                           // With btn 0 there is nothing to answer: the text is
                                           // kept and the message stays up.
                                           if (btn == 0)
                                               return;
                                           // The click is posted rather than made here, because
                                           // this slot runs inside the page's own call that shows
                                           // the message, before the page has begun to wait. The
                                           // Operator must still be alive when the timer fires, as
                                           // the lambda reads yes_.
                                           QTimer::singleShot(0, [this] {
                                               MsgForm* form = Singleton<MsgForm>::instance();
                                               yes_ ? form->on_pushButton_Yes_clicked()
                                                    : form->on_pushButton_close_clicked();
                                           });
                                       });
    }
    // The connected lambda holds this and has no receiver object that would end the connection, so
    // it must be cut here: the overlay is a singleton and outlives the Operator.
    ~Operator() { QObject::disconnect(connection_); }
    QStringList texts;
    QList<int> icons;

private:
    bool yes_;
    QMetaObject::Connection connection_;
};

// Guards g_setpoints while a recorder appends to it. The recorders are lambdas without captures,
// so what they collect has to live at namespace scope.
std::mutex g_setpointMutex;
// One entry per recorded call, as "board,channel,heater,degrees": heater 2 of board 1 on channel 1
// set to 10 degrees reads "1,1,2,10". A test that uses it clears it first.
QStringList g_setpoints;

class ToolFormTest : public testing::Test {
protected:
    // The order matters: the disk folder must exist and MERROW_USB_FOLDER must name it before the
    // volumes are polled, or no letter D would be found in SetUp. The working directory becomes
    // run, so the logs lie beside it at ../.MerrowTemp/log and an installed Merrow.7z lands in
    // run.
    static void SetUpTestSuite()
    {
        // The folder lasts as long as the process, as the disk watcher's root in it does (a repeated run comes back
        // to it).
        static QTemporaryDir folder;
        folder_ = &folder;
        previous_ = QDir::currentPath();
        QDir(folder_->path()).mkpath(QStringLiteral("run/config"));
        QDir(folder_->path()).mkpath(QStringLiteral(".MerrowTemp/log"));
        QDir(folder_->path()).mkpath(QStringLiteral("disks/stick"));
        qputenv("MERROW_USB_FOLDER", folder_->filePath(QStringLiteral("disks")).toUtf8());
        QDir::setCurrent(folder_->filePath(QStringLiteral("run")));
        UsbVolumes::instance().poll();
    }
    static void TearDownTestSuite() { QDir::setCurrent(previous_); }
    void SetUp() override
    {
        disk_ = QDir(UsbVolumes::instance().rootOf('D'));
        ASSERT_TRUE(disk_.exists());
        clearRecordedSystemCommands();
        // The overlay is shared by the whole process, so a message left up by an earlier test is
        // closed before this one starts.
        Singleton<MsgForm>::instance()->closeWithResult(0);
    }
    void TearDown() override
    {
        // Removing the whole folder also clears subfolders such as log/air.csv, which a removal of
        // files would leave. It is made again at once because SetUp asserts that the disk's root
        // exists.
        disk_.removeRecursively();
        disk_.mkpath(QStringLiteral("."));
        QFile::remove(QStringLiteral("Merrow.7z"));
        QFile::remove(QStringLiteral("Merrow.7z.md5"));
        PrintStatus::setState(PrintState::Idle);
        Singleton<MsgForm>::instance()->closeWithResult(0);
    }
    void put(const QString& name, const QByteArray& bytes) { writeAll(disk_.filePath(name), bytes); }
    static void writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A failed assertion leaves this helper but not the test that called it; the test is
        // marked failed and goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QTemporaryDir* folder_;
    static QString previous_;
    QDir disk_;
    // A new page for each test, since the framework builds a new fixture object every time; no
    // disk report carries over from one test to the next.
    ToolForm page_;
};
QTemporaryDir* ToolFormTest::folder_ = nullptr;
QString ToolFormTest::previous_;

TEST_F(ToolFormTest, TheUsbProceduresFollowTheLastDiskReport)
{
    const auto enabled = [](ToolForm& page, const char* name) {
        return page.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled();
    };
    {
        ToolForm fresh;
        fresh.show();
        EXPECT_FALSE(enabled(fresh, "pushButton_Log")) << "no disk reported to this page yet";
        EXPECT_FALSE(enabled(fresh, "pushButton_update"));
    }
    // The page's widgets are built when it is first shown: a report that came before counts then.
    page_.uDiskChange('F');
    page_.show();
    EXPECT_TRUE(enabled(page_, "pushButton_Log"));
    EXPECT_TRUE(enabled(page_, "pushButton_update"));
    // The report 255 takes the disk away again: both buttons go off, though the page is already on
    // screen.
    page_.uDiskChange(255);
    EXPECT_FALSE(enabled(page_, "pushButton_Log"));
    EXPECT_FALSE(enabled(page_, "pushButton_update"));
    page_.uDiskChange('F');
    EXPECT_TRUE(enabled(page_, "pushButton_Log"));
    page_.uDiskChange(255);
    // An empty string means that the picture matches. The report of 255 just before puts the page
    // in its state without a disk, which is the one compared.
    EXPECT_EQ(compareWithReference(page_, QStringLiteral("tool_page")), QString());
}

TEST_F(ToolFormTest, LogExportCopiesTheLogsAndThreeBackupsInOrder)
{
    const QStringList expected = ToolForm::logFileNames();
    // Five log names come first, followed by the same five for each of the backups 1, 2 and 3: 5 x
    // 4 = 20. That is why index 5 holds merrow.log1 and the last entry is event.csv3.
    ASSERT_EQ(expected.size(), 20);
    EXPECT_EQ(expected.first(), QStringLiteral("merrow.log"));
    EXPECT_EQ(expected.at(5), QStringLiteral("merrow.log1"));
    EXPECT_EQ(expected.last(), QStringLiteral("event.csv3"));
    const QDir logs(QStringLiteral("../.MerrowTemp/log"));
    for (const QString& name : expected)
        if (name != QLatin1String("ydata.csv2")) // a backup not made yet is skipped
            writeAll(logs.filePath(name), name.toUtf8());
    // A fourth backup lies outside the list. It is put in the folder to show that the export goes
    // by the names and does not copy whatever it finds.
    writeAll(logs.filePath(QStringLiteral("merrow.log4")), "old");
    ASSERT_TRUE(disk_.mkpath(QStringLiteral("log")));
    writeAll(disk_.filePath(QStringLiteral("log/merrow.log")), "stale"); // overwritten
    put(QStringLiteral("keep"), "x");

    page_.uDiskChange('D');
    page_.show();
    // The capture has to exist before the click, as the order of the copies is read from the lines
    // logged during the export.
    LogCapture capture;
    page_.findChild<QPushButton*>(QStringLiteral("pushButton_Log"))->click();

    QStringList copied;
    // Picks the lines that name a file in the log folder and report no error, then keeps what
    // follows the last slash, without quotes. The order of the lines is the order of copying, and
    // 19 names must come out: the 20 listed less ydata.csv2.
    for (const QString& line : capture.lines())
        if (line.contains(QStringLiteral("/log/")) && line.contains(QStringLiteral("MerrowTemp")) &&
            !line.contains(QStringLiteral("error")))
            copied << line.section(QLatin1Char('/'), -1).remove(QLatin1Char('"'));
    QStringList present = expected;
    present.removeAll(QStringLiteral("ydata.csv2"));
    EXPECT_EQ(copied, present);
    for (const QString& line : capture.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("open file error"))) << "a missing backup is no error";
    const QDir exported(disk_.filePath(QStringLiteral("log")));
    for (const QString& name : present)
        EXPECT_EQ(readAll(exported.filePath(name)), name.toUtf8()) << name.toStdString();
    EXPECT_FALSE(exported.exists(QStringLiteral("merrow.log4")));
    EXPECT_FALSE(exported.exists(QStringLiteral("merrow.log.md5"))) << "logs are copied without the check";
    // The operator hears where the logs went.
    MsgForm* overlay = Singleton<MsgForm>::instance();
    EXPECT_TRUE(overlay->isUp());
    EXPECT_EQ(overlay->shownText(), QStringLiteral("日志已保存到U盘的 log 文件夹"));
    overlay->closeWithResult(0);
}

TEST_F(ToolFormTest, LogExportNamesTheFilesThatFailedAndLeavesOtherMessagesUp)
{
    writeAll(QStringLiteral("../.MerrowTemp/log/merrow.log"), "log");
    writeAll(QStringLiteral("../.MerrowTemp/log/air.csv"), "air");
    // The target of air.csv is a folder: its copy fails.
    ASSERT_TRUE(disk_.mkpath(QStringLiteral("log/air.csv")));
    page_.uDiskChange('D');
    Operator answers(false);
    page_.on_pushButton_Log_clicked();
    ASSERT_FALSE(answers.texts.isEmpty());
    EXPECT_TRUE(answers.texts.last().contains(QStringLiteral("air.csv"))) << answers.texts.last().toStdString();
    EXPECT_FALSE(answers.texts.last().contains(QStringLiteral("merrow.log")));

    // Another requester's message stays up.
    Singleton<MsgForm>::instance()->showMessageForm(QString(), QStringLiteral("other"), 1, 0, QStringLiteral("other"));
    // With the folder gone the target of air.csv is free again, so the second press meets no
    // obstacle on the disk. Its own message must still not replace or close the one owned by
    // "other".
    QDir(disk_.filePath(QStringLiteral("log/air.csv"))).removeRecursively();
    page_.on_pushButton_Log_clicked();
    EXPECT_TRUE(Singleton<MsgForm>::instance()->isUp());
    EXPECT_EQ(Singleton<MsgForm>::instance()->ownerKey(), QStringLiteral("other"));
}

TEST_F(ToolFormTest, UpdateInstallsTheFirstPackageFoundAndRestarts)
{
    struct Case {
        const char* name;
        QStringList onDisk;
        bool answerYes;
        // Each package is written with its own name as content, so the bytes found in Merrow.7z
        // tell which of the packages was taken.
        QByteArray installed; // content of Merrow.7z afterwards; empty: none
        QStringList leftOnDisk;
        bool restart;
        bool asked;
    };
    // The rows fix the order of choice: Plyweaver.7z, then firmware.7z, then Merrow400.7z, one
    // package per press. The first two restart without a question. The last asks, and No holds
    // back only the restart: the package is installed and gone from the disk either way.
    const Case cases[] = {
        {"slicer first",
         {"Plyweaver.7z", "firmware.7z", "Merrow400.7z"},
         false,
         "Plyweaver.7z",
         {"Merrow400.7z", "firmware.7z"},
         true,
         false},
        {"firmware next", {"firmware.7z", "Merrow400.7z"}, false, "firmware.7z", {"Merrow400.7z"}, true, false},
        {"application, No", {"Merrow400.7z"}, false, "Merrow400.7z", {}, false, true},
        {"application, Yes", {"Merrow400.7z"}, true, "Merrow400.7z", {}, true, true},
        {"nothing", {"other.7z"}, true, "", {"other.7z"}, false, false},
    };
    page_.uDiskChange('D');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : c.onDisk)
            put(name, name.toUtf8());
        clearRecordedSystemCommands();
        Operator answers(c.answerYes);
        page_.on_pushButton_update_clicked();
        if (c.installed.isEmpty()) {
            EXPECT_FALSE(QFile::exists(QStringLiteral("Merrow.7z")));
        } else {
            EXPECT_EQ(readAll(QStringLiteral("Merrow.7z")), c.installed);
            // The checksum file holds the MD5 as lower-case hex text, without a file name or line
            // end.
            EXPECT_EQ(readAll(QStringLiteral("Merrow.7z.md5")),
                      QCryptographicHash::hash(c.installed, QCryptographicHash::Md5).toHex());
        }
        // The sort is case-sensitive, so the expected lists must be written that way:
        // "Merrow400.7z" comes before "firmware.7z" because capitals sort before small letters.
        EXPECT_EQ(disk_.entryList(QDir::Files, QDir::Name), c.leftOnDisk);
        EXPECT_EQ(recordedSystemCommands(), c.restart ? QList<SystemCommand>{kRestart} : QList<SystemCommand>{});
        EXPECT_EQ(answers.texts.contains(QStringLiteral("是否立即重启完成升级?")), c.asked);
        // Without a package the press says so, not nothing.
        EXPECT_EQ(answers.texts.contains(QStringLiteral("未检测到升级文件")), c.installed.isEmpty());
        QCoreApplication::processEvents(); // the operator closes what is still up
        // TearDown runs once after the whole table, so each row has to clear the disk and the
        // installed package itself; a leftover Plyweaver.7z would win over the next row's package.
        disk_.removeRecursively();
        disk_.mkpath(QStringLiteral("."));
        QFile::remove(QStringLiteral("Merrow.7z"));
        QFile::remove(QStringLiteral("Merrow.7z.md5"));
    }
}

TEST_F(ToolFormTest, NoUpdateWhileAJobPrintsOrIsPaused)
{
    put(QStringLiteral("Plyweaver.7z"), "slicer");
    page_.uDiskChange('D');
    // The last: a stopped job whose thread still parks the machine.
    for (PrintState status : {PrintState::Printing, PrintState::Paused, PrintState::Idle}) {
        PrintStatus::setState(status);
        // Only the idle round has the job thread running. Printing and Paused must therefore be
        // refused for the state alone, and Idle for the thread alone.
        PrintStatus::setJobThreadRunning(status == PrintState::Idle);
        Operator answers(false);
        page_.on_pushButton_update_clicked();
        PrintStatus::setJobThreadRunning(false);
        // One message is the refusal itself; a question after it would raise the count.
        EXPECT_EQ(answers.texts.size(), 1);
        EXPECT_FALSE(QFile::exists(QStringLiteral("Merrow.7z")));
        EXPECT_TRUE(disk_.exists(QStringLiteral("Plyweaver.7z")));
        EXPECT_TRUE(recordedSystemCommands().isEmpty());
    }
}

// Switching off under a job (printing, paused, or a stopped job's thread still parking the machine) is refused
// before the question: no heater is parked, nothing is shut down.
TEST_F(ToolFormTest, NoPowerOffWhileAJobHoldsThePrinter)
{
    // Starts as a copy of the library's table, so that only the set point call is diverted and the
    // other entries keep working.
    BoardApiTable recorder = libraryBoardApi();
    recorder.setThermalSetpoint = [](int board, int channel, int heater, float degrees) -> TolmStatus {
        std::lock_guard<std::mutex> lock(g_setpointMutex);
        g_setpoints << QStringLiteral("%1,%2,%3,%4").arg(board).arg(channel).arg(heater).arg(degrees);
        return 0;
    };
    setBoardApi(recorder);
    g_setpoints.clear();
    for (PrintState status : {PrintState::Printing, PrintState::Paused, PrintState::Idle}) {
        PrintStatus::setState(status);
        // The thread flag is set in all three rounds here, unlike in the update test, so the state
        // varies while the thread keeps holding the printer.
        PrintStatus::setJobThreadRunning(true);
        Operator answers(true);
        page_.on_pushButton_Power_clicked();
        PrintStatus::setJobThreadRunning(false);
        // The Operator would say Yes to a question. The exact list with one text shows that none
        // was asked.
        EXPECT_EQ(answers.texts, QStringList{QStringLiteral("打印中不能关机,请在打印结束后再试")}) << int(status);
    }
    // The table set here stays in use after the test, so the library's own is put back before the
    // results are checked.
    setBoardApi(libraryBoardApi());
    EXPECT_TRUE(g_setpoints.isEmpty());
    EXPECT_TRUE(recordedSystemCommands().isEmpty());
}

TEST_F(ToolFormTest, PowerOffParksTheHeatersCountsDownTenMinutesAndShutsDown)
{
    BoardApiTable recorder = libraryBoardApi();
    recorder.setThermalSetpoint = [](int board, int channel, int heater, float degrees) -> TolmStatus {
        std::lock_guard<std::mutex> lock(g_setpointMutex);
        g_setpoints << QStringLiteral("%1,%2,%3,%4").arg(board).arg(channel).arg(heater).arg(degrees);
        return 0;
    };
    setBoardApi(recorder);
    g_setpoints.clear();

    {
        // The block ends this Operator before the next one is made; two alive at once would both
        // answer the same question.
        Operator no(false);
        page_.on_pushButton_Power_clicked();
    }
    EXPECT_TRUE(g_setpoints.isEmpty()) << "No ends the procedure";

    QProgressBar* progress = Singleton<MsgForm>::instance()->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    ASSERT_NE(progress, nullptr);
    // reset() puts the bar's value below its minimum. Without it a bar already at 0 would not
    // signal the first step, since valueChanged comes only with a change, and 599 steps would be
    // counted.
    progress->reset();
    QList<int> steps;
    const auto counting = QObject::connect(progress, &QProgressBar::valueChanged, [&](int value) { steps << value; });
    wax::Clock& clock = wax::Clock::instance();
    const double scale = clock.scale();
    // At this scale the 600 simulated seconds pass in about 6 ms of real time (600 / 100000 =
    // 0.006 s).
    clock.setScale(100000.0);
    const auto start = clock.now();
    {
        Operator yes(true);
        page_.on_pushButton_Power_clicked();
        EXPECT_EQ(yes.texts.last(), QStringLiteral("请关闭电源"));
    }
    // Taken before the scale is put back, so that both readings come from the fast clock.
    const auto simulated = clock.now() - start;
    clock.setScale(scale);
    QObject::disconnect(counting);
    setBoardApi(libraryBoardApi());

    // Nine entries in the order of the calls, boards outside and heaters inside: "1,1,1,10" first,
    // "3,1,3,10" last.
    QStringList expected;
    for (int board = 1; board <= 3; ++board)
        for (int heater = 1; heater <= 3; ++heater)
            expected << QStringLiteral("%1,1,%2,10").arg(board).arg(heater);
    EXPECT_EQ(g_setpoints, expected);
    // The steps run from 0 to 599, one for each second of the ten minutes. The bar's maximum of
    // 600 is not among the values, so the count and both ends are checked apart from it.
    ASSERT_EQ(steps.size(), 600);
    EXPECT_EQ(steps.first(), 0);
    EXPECT_EQ(steps.last(), 599);
    EXPECT_EQ(progress->maximum(), 600);
    EXPECT_GE(simulated, std::chrono::seconds(600));
    EXPECT_EQ(recordedSystemCommands(), QList<SystemCommand>{kPowerOff});
}

TEST_F(ToolFormTest, PowerOffLeavesTheSimulatedBoardsHeatersAtTenDegrees)
{
    // The simulation must be chosen before the boards are initialised. No recorder is set in this
    // test, so the set points go through the library and can be read back from it.
    setenv("TOLM_SIM", WAX_SOURCE_DIR "/tolmLib/sim/configs/default.sim", 1);
    u32 boards = 0;
    ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
    ASSERT_EQ(boards, 3u);
    // The heaters start at 72 degrees, so a reading of 10 afterwards can only come from the
    // power-off.
    for (int board = 1; board <= 3; ++board)
        for (int heater = 1; heater <= 3; ++heater)
            ASSERT_EQ(tolmSetThermalSetpoint(board, 1, heater, 72.0f), tolmSuccess);
    wax::Clock& clock = wax::Clock::instance();
    const double scale = clock.scale();
    clock.setScale(100000.0);
    {
        Operator yes(true);
        page_.on_pushButton_Power_clicked();
    }
    clock.setScale(scale);
    for (int board = 1; board <= 3; ++board) {
        for (int heater = 1; heater <= 3; ++heater) {
            float degrees = 0;
            EXPECT_EQ(tolmGetThermalSetpoint(board, 1, heater, &degrees), tolmSuccess);
            EXPECT_EQ(degrees, 10.0f) << board << "/" << heater;
        }
    }
    // Boards and variable are both put back, so that later tests do not find the simulated machine
    // still open.
    tolmCloseAllBoards();
    unsetenv("TOLM_SIM");
    EXPECT_EQ(recordedSystemCommands(), QList<SystemCommand>{kPowerOff});
}

TEST(UserInfoFormTest, ShowsTheUsageTotalsAtEveryShow)
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir(folder.path()).mkpath(QStringLiteral("config"));
    QDir::setCurrent(folder.path());
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    // The values are picked for the rounding to one decimal: 12.3456 shows as 12.3, 3.24 as 3.2
    // and 4.04 as 4.0. The text "heavy" is no number and must show as 0.0.
    usage->insert(QStringLiteral("SystemTotalRunTime"), 12.3456);
    usage->insert(QStringLiteral("SystemSingleRunTime"), 3.24);
    usage->insert(QStringLiteral("UsedStructMaterialWeight"), 4.04);
    usage->insert(QStringLiteral("UsedSupportMaterialWeight"), QStringLiteral("heavy"));
    usage->insert(QStringLiteral("PrintingTotalLayer"), 1200);
    UserInfoForm page;
    const auto text = [&](const char* name) { return page.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(text("label_SystemTotalRunTime"), QString()) << "empty until first shown";
    page.show();
    EXPECT_EQ(text("label_SystemTotalRunTime"), QStringLiteral("12.3 d"));
    EXPECT_EQ(text("label_SystemSingleRunTime"), QStringLiteral("3.2 h"));
    EXPECT_EQ(text("label_usedStrWeight"), QStringLiteral("4.0 KG"));
    EXPECT_EQ(text("label_usedSupWeight"), QStringLiteral("0.0 KG"));
    EXPECT_EQ(text("label_printTotalTime"), QStringLiteral("0.0 h"));
    EXPECT_EQ(text("label_PrintingTotalLayer"), QStringLiteral("1200 "));
    EXPECT_EQ(compareWithReference(page, QStringLiteral("usage_page")), QString());
    usage->insert(QStringLiteral("SystemTotalRunTime"), 12.5);
    // Back hides this page without deleting it, so the same object is shown again and has to read
    // the changed total anew: 12.5 in place of 12.3.
    page.findChild<QPushButton*>(QStringLiteral("pushButton_back"))->click();
    EXPECT_TRUE(page.isHidden());
    page.show();
    EXPECT_EQ(text("label_SystemTotalRunTime"), QStringLiteral("12.5 d"));
    QDir::setCurrent(previous);
}

// Showing the usage page reads the counters and writes nothing: the counters a new machine has not counted yet are
// not added (as nulls, which an earlier version wrote and the next start took for damage).
TEST(UserInfoFormTest, ShowingThePageThenARestartReportsNothingDamaged)
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir(folder.path()).mkpath(QStringLiteral("config"));
    QDir::setCurrent(folder.path());
    const QJsonObject counted{{QStringLiteral("SystemTotalRunTime"), 0.5},
                              {QStringLiteral("SystemSingleRunTime"), 0.5},
                              {QStringLiteral("PowerOn"), QStringLiteral("2026-01-02 03:04:05")}};
    ASSERT_TRUE(writeJsonFile(counted, QStringLiteral("config/UseInfo.json")));
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    ASSERT_TRUE(usage->Init(QStringLiteral("config/UseInfo.json")));
    // Drops what was reported before this point, so the check at the end sees only what the
    // restart finds.
    takeDamagedFiles();
    {
        UserInfoForm page;
        page.show();
        EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("label_printTotalTime"))->text(), QStringLiteral("0.0 h"));
    }
    // Saves as the running program would after the page was shown. The file must then hold exactly
    // the three counters it began with; a counter added by the page would make the comparison
    // fail.
    UsageClock::saveCounters();
    QJsonObject written;
    ASSERT_TRUE(readJsonFile(written, QStringLiteral("config/UseInfo.json")));
    EXPECT_EQ(written, counted);
    // The next start.
    JsonConfig restarted;
    // A separate JsonConfig stands for the next process: it holds nothing from the singleton and
    // knows only what is in the file.
    EXPECT_TRUE(restarted.Init(QStringLiteral("config/UseInfo.json")));
    EXPECT_TRUE(takeDamagedFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("config/UseInfo.json.unreadable")));
    QDir::setCurrent(previous);
}

class MachineFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
        // The path is relative, so it must come after the change of working directory.
        QDir().mkpath(QStringLiteral("Plyweaver"));
    }
    void TearDown() override { QDir::setCurrent(previous_); }
    // Puts a shell script in the slicer's place. The text becomes a printf format in single
    // quotes, so it may hold no single quote or stray percent sign, and a line end is passed as
    // backslash and n. The file is closed before use, as Linux refuses to run a program that is
    // still open for writing.
    static void slicerPrints(const QByteArray& text)
    {
        QFile script(QStringLiteral("Plyweaver/plyweaver.exe"));
        QFile::remove(script.fileName());
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '" + text + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    static QString text(MachineForm& page, const char* name)
    {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    QTemporaryDir folder_;
    QString previous_;
};

TEST_F(MachineFormTest, ShowsModelVersionsProcessorAndSlicer)
{
    slicerPrints("Plyweaver vesion: 1.3.2\\n");
    // The script must be in place before the page is created: the labels are read below without
    // showing the page, so it asks for the version while it is built.
    MachineForm* page = Singleton<MachineForm>::instance();
    EXPECT_EQ(text(*page, "label_type"), QStringLiteral("Merrow400"));
    EXPECT_EQ(text(*page, "label_firmwareVer"), QStringLiteral("4.4.1.4-III"));
    // Each version on its caption's line: no line end nor blank around it.
    EXPECT_EQ(text(*page, "label_slice"), QStringLiteral("1.3.2"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(text(*page, "label_tolm")).hasMatch())
        << text(*page, "label_tolm").toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(text(*page, "label_firmwareSn")).hasMatch());
    // The form of the compiler's date and time: a day below 10 is padded with a blank, so "Jan  5"
    // and "Dec 14" both fit.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                    .match(text(*page, "label_firmwareDate"))
                    .hasMatch());
    // The build time and the processor differ between machines: the picture shows fixed values there.
    page->findChild<QLabel*>(QStringLiteral("label_firmwareDate"))->setText(QStringLiteral("Dec 14 2026 21:00:00"));
    page->findChild<QLabel*>(QStringLiteral("label_firmwareSn"))->setText(QStringLiteral("BFEBFBFF000906EA"));
    page->findChild<QLabel*>(QStringLiteral("label_mac"))->setText(QStringLiteral("00-1A-2B-3C-4D-5E"));
    page->show();
    EXPECT_EQ(compareWithReference(*page, QStringLiteral("machine_information")), QString());

    page->findChild<QPushButton*>(QStringLiteral("pushButton_back"))->click();
    // The deletion is only posted by the close and would wait for an event loop to take it up, so
    // it is delivered here by hand. The pointer page must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Singleton<MachineForm>::existing(), nullptr) << "closed means deleted; the next opening builds anew";

    // "TextLabel" is the text the label keeps when no version is accepted. Output without a colon
    // leaves it, and so does "A:1", while "v:12" gives what follows the colon.
    for (const auto& [output, shown] : {std::pair<QByteArray, QString>{"A:1", QStringLiteral("TextLabel")},
                                        {"no colon", QStringLiteral("TextLabel")},
                                        {"v:12", QStringLiteral("12")}}) {
        slicerPrints(output);
        MachineForm fresh;
        EXPECT_EQ(text(fresh, "label_slice"), shown) << output.constData();
    }
    // Without the program the page must still open and keep the label's own text.
    QFile::remove(QStringLiteral("Plyweaver/plyweaver.exe"));
    MachineForm noSlicer;
    EXPECT_EQ(text(noSlicer, "label_slice"), QStringLiteral("TextLabel"));
}

} // namespace

namespace {

TEST(SystemCommandsTest, RequestsAreRecordedAndMappedButNotRunUnlessEnabled)
{
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("commands.log"));
    qputenv("MERROW_SYSTEM_COMMAND_LOG", log.toUtf8());
    // With this variable unset the requests are only recorded. Were it set, the calls below could
    // restart the computer that runs the tests.
    qunsetenv("MERROW_SYSTEM_COMMANDS");
    clearRecordedSystemCommands();
    EXPECT_EQ(restartComputer(), 0);
    EXPECT_EQ(powerOffComputer(), 0);
    qunsetenv("MERROW_SYSTEM_COMMAND_LOG");
    EXPECT_EQ(recordedSystemCommands(), (QList<SystemCommand>{kRestart, kPowerOff}));
    // The log gets one line for each request, the program and its arguments joined by blanks, in
    // the order of the calls.
    EXPECT_EQ(readAll(log), QByteArray("shutdown -f -r -t 0\nshutdown -f -s -t 0\n"));
    EXPECT_EQ(systemCommandEquivalent(kRestart), (QStringList{QStringLiteral("systemctl"), QStringLiteral("reboot")}));
    EXPECT_EQ(systemCommandEquivalent(kPowerOff),
              (QStringList{QStringLiteral("systemctl"), QStringLiteral("poweroff")}));
    // A command without a known counterpart maps to an empty list, not to itself.
    EXPECT_TRUE(systemCommandEquivalent({QStringLiteral("rm"), {QStringLiteral("-r")}}).isEmpty());
}

// The slicer's version is asked this way: arguments go as they are (no shell), the whole output comes back.
TEST(ProgramOutputTest, ReturnsTheWholeOutputOfTheArgumentList)
{
    // A shell would join the two blanks, replace $HOME and end the command at the semicolon; the
    // text comes back unchanged but for echo's line end.
    EXPECT_EQ(programOutput("/bin/echo", {"a  b", "$HOME;c"}, 30000), QByteArray("a  b $HOME;c\n"));
    // More than a pipe holds at once.
    EXPECT_EQ(programOutput("/usr/bin/head", {"-c", "200000", "/dev/zero"}, 30000), QByteArray(200000, '\0'));
    // A program that cannot be started gives an empty result, the same as one that prints nothing.
    EXPECT_EQ(programOutput("no/such/program", {"-V"}, 30000), QByteArray());
}

} // namespace
