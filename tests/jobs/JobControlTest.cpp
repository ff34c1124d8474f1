// The job control without any page: its questions and messages reach the operator prompt it was handed, under the
// key it was given, and its answers alone decide whether a job starts, pauses, resumes or stops.
#include "ModelFiles.h"

#include "jobs/DiskSpace.h"
#include "jobs/JobControl.h"
#include "jobs/MachineFiles.h"

#include "boards/PrintStatus.h"
#include "core/ConfigAccessors.h"
#include "core/DamagedFiles.h"
#include "core/DatabaseSchema.h"
#include "core/OperatorPrompt.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "machine/MachineActionLock.h"
#include "print/PrintService.h"
#include "service/TempCtl.h"
#include "print/SliceToImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <deque>

namespace {

// The log lines written while a test runs (merrow.log takes the same lines).
QStringList g_logLines;
void recordLogLine(QtMsgType, const QMessageLogContext&, const QString& line)
{
    g_logLines << line;
}

// A print engine that starts no thread: the test says whether one runs.
class StandInEngine : public PrintService {
public:
    bool startJob() override
    {
        started = true;
        return true;
    }
    bool jobRunning() const override { return running; }
    bool started = false;
    bool running = false;

protected:
    int printModel(bool, int) override { return PrintResult::kDone; }
};

struct Asked {
    QString title;
    QString text;
    int buttons;
    QString key;
    bool question; // asked and waited for, or only told
};

// Records every question and message; answers the questions in turn from `answers` (No when none are left).
class RecordingPrompt : public OperatorPrompt {
public:
    void showPrompt(const QString&, const QString&, int, int, const QString&) override
    {
        ADD_FAILURE() << "worker form";
    }
    int waitResult() override { return 0; }
    bool ask(const QString& title, const QString& text, int, int buttons, const QString& key) override
    {
        seen.push_back({title, text, buttons, key, true});
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    bool tell(const QString& title, const QString& text, int, int buttons, const QString& key) override
    {
        seen.push_back({title, text, buttons, key, false});
        return true;
    }
    QStringList texts() const
    {
        QStringList all;
        for (const Asked& a : seen)
            all << a.text;
        return all;
    }
    // Each text's first line: a failure's second line is the system's reason.
    QStringList firstLines() const
    {
        QStringList all;
        for (const Asked& a : seen)
            all << a.text.section(QLatin1Char('\n'), 0, 0);
        return all;
    }
    std::deque<bool> answers;
    std::vector<Asked> seen;
};

class JobControlTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One working folder for the program, as the database connections on its file last as long.
        static QTemporaryDir folder;
        previous_ = QDir::currentPath();
        QDir(folder.path()).mkpath(QStringLiteral("run/model"));
        QDir::setCurrent(folder.filePath(QStringLiteral("run")));
        // The machine's own files, as a commissioned printer has them.
        QDir().mkpath(QStringLiteral("config"));
        for (const char* name : {"Sys.json", "Ink.json", "temp.bin"})
            QFile::copy(QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/config/") + QLatin1String(name),
                        QStringLiteral("config/") + QLatin1String(name));
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
        writePictureModel(QStringLiteral("model/plain.mrv"), fittingIni("printTime=60"));
    }
    static void TearDownTestSuite() { QDir::setCurrent(previous_); }
    void SetUp() override
    {
        PrintStatus::setState(PrintState::Idle);
        disk_.ok = true;
        disk_.totalGiB = 500;
        disk_.availableGiB = 200;
        diskSpaceProvider() = [this] { return disk_; };
    }
    void TearDown() override
    {
        diskSpaceProvider() = workingFolderDiskSpace;
        PrintStatus::setState(PrintState::Idle);
    }

    static QString previous_;
    DiskSpaceReading disk_;
    PlatformState platform_ = PlatformState::InPlace;
    StandInEngine engine_;
    RecordingPrompt prompt_;
    JobControl jobs_{engine_, prompt_, QStringLiteral("{home}"), [this] { return platform_; }};
};
QString JobControlTest::previous_;

// Each way a start from an idle printer is refused: what the operator is asked or told, in order, and that no job
// starts and the printer stays idle.
TEST_F(JobControlTest, AStartFromIdleIsRefusedUntilEveryCheckAndBothAnswersAllowIt)
{
    constexpr PlatformState kIn = PlatformState::InPlace;
    constexpr PlatformState kOut = PlatformState::NotInPlace;
    constexpr PlatformState kNoAnswer = PlatformState::NoAnswer;
    const struct {
        const char* name;
        bool onRootVolume;
        PlatformState platform;
        const char* model;
        std::deque<bool> answers;
        QStringList expected;
    } cases[] = {
        {"root volume", true, kIn, "plain.mrv", {}, {QStringLiteral("请移动到 非系统磁盘")}},
        {"no platform", false, kOut, "plain.mrv", {}, {QStringLiteral("平台未放好")}},
        {"bus away", false, kNoAnswer, "plain.mrv", {}, {QStringLiteral("CAN 异常-2 ")}},
        {"no model", false, kIn, "", {}, {QStringLiteral("请选择打印文件")}},
        {"platform not empty", false, kIn, "plain.mrv", {false}, {QStringLiteral("平台是否为空?")}},
        {"bin not emptied",
         false,
         kIn,
         "plain.mrv",
         {true, false},
         {QStringLiteral("平台是否为空?"), QStringLiteral("清空废料箱")}},
        {"no slicer",
         false,
         kIn,
         "plain.mrv",
         {true, true},
         {QStringLiteral("平台是否为空?"), QStringLiteral("清空废料箱"), QStringLiteral("切片失败")}},
    };
    for (const auto& c : cases) {
        disk_.onRootVolume = c.onRootVolume;
        platform_ = c.platform;
        prompt_.seen.clear();
        prompt_.answers = c.answers;
        EXPECT_EQ(jobs_.pressStart(QString::fromUtf8(c.model)), JobControl::Press::Refused) << c.name;
        EXPECT_EQ(prompt_.firstLines(), c.expected) << c.name;
        for (const Asked& a : prompt_.seen)
            EXPECT_EQ(a.key, QStringLiteral("{home}")) << c.name;
        EXPECT_FALSE(engine_.started) << c.name;
        EXPECT_EQ(PrintStatus::state(), PrintState::Idle) << c.name;
    }
    // The questions wait for an answer; the slicer's failure is told under event code 0.
    ASSERT_EQ(prompt_.seen.size(), 3u);
    EXPECT_TRUE(prompt_.seen[0].question);
    EXPECT_EQ(prompt_.seen[0].buttons, PromptButton::kYesNo);
    EXPECT_FALSE(prompt_.seen[2].question);
    EXPECT_EQ(prompt_.seen[2].title, QStringLiteral("00000000"));
    // The failure says the system's reason, and the refused job leaves no slicing folder behind.
    EXPECT_NE(prompt_.seen[2].text.section(QLatin1Char('\n'), 1), QString());
    EXPECT_FALSE(QFileInfo::exists(tempDirPath(QStringLiteral("plain.mrv"))));
}

QByteArray commissioningFile(const char* name)
{
    QFile file(QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/config/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each file the printer cannot print without, missing or damaged in each way a start-up finds it: the first one
// that cannot be used is named with what is wrong with it.
TEST_F(JobControlTest, AFileThePrinterCannotWorkWithoutIsNamed)
{
    const QByteArray sys = commissioningFile("Sys.json");
    const QByteArray ink = commissioningFile("Ink.json");
    const QByteArray temp = commissioningFile("temp.bin");
    const struct {
        const char* name;
        QByteArray sys, ink, temp; // empty: the file is missing
        const char* file;          // nullptr: a start may go on
        const char* named;         // in the problem
    } cases[] = {
        {"all sound", sys, ink, temp, nullptr, ""},
        {"no Sys.json", {}, ink, temp, "files/Sys.json", "文件不存在"},
        {"Sys.json cut short", sys.left(sys.size() / 2), ink, temp, "files/Sys.json", "files/Sys.json.unreadable"},
        {"a text Z start", QByteArray(sys).replace("\"ZStartPos\": 50000", "\"ZStartPos\": \"50000\""), ink, temp,
         "files/Sys.json", "ZStartPos"},
        {"no Ink.json", sys, {}, temp, "files/Ink.json", "文件不存在"},
        {"Ink.json garbage", sys, "\x01\x02 garbage", temp, "files/Ink.json", "files/Ink.json.unreadable"},
        {"a head without its full level", sys, QByteArray(ink).replace("Nozzle3_3", "Nozzle3_4"), temp,
         "files/Ink.json", "Nozzle3_3"},
        {"no temp.bin", sys, ink, {}, "config/temp.bin", "文件不存在"},
        {"temp.bin cut short", sys, ink, temp.left(100), "config/temp.bin", "100 字节"},
    };
    QDir().mkpath(QStringLiteral("files"));
    for (const auto& c : cases) {
        for (const char* leftOver : {"files/Sys.json.unreadable", "files/Ink.json.unreadable",
                                     "config/temp.bin.unreadable", "files/Sys.json", "files/Ink.json"})
            QFile::remove(QLatin1String(leftOver));
        if (!c.sys.isEmpty())
            writeFile(QStringLiteral("files/Sys.json"), c.sys);
        if (!c.ink.isEmpty())
            writeFile(QStringLiteral("files/Ink.json"), c.ink);
        QFile::remove(QStringLiteral("config/temp.bin"));
        if (!c.temp.isEmpty())
            writeFile(QStringLiteral("config/temp.bin"), c.temp);
        JsonConfig sysConfig;
        sysConfig.Init(QStringLiteral("files/Sys.json"));
        JsonConfig inkConfig;
        inkConfig.Init(QStringLiteral("files/Ink.json"));
        TempCtl temperatures;
        const std::optional<UnusableFile> unusable = firstUnusableMachineFile(sysConfig, inkConfig, &temperatures);
        if (!c.file) {
            EXPECT_FALSE(unusable) << c.name << ": " << unusable->problem.toStdString();
            continue;
        }
        ASSERT_TRUE(unusable) << c.name;
        EXPECT_EQ(unusable->file, QLatin1String(c.file)) << c.name;
        EXPECT_TRUE(unusable->problem.contains(QString::fromUtf8(c.named)))
            << c.name << ": " << unusable->problem.toStdString();
    }
    takeDamagedFiles();
    QFile::remove(QStringLiteral("config/temp.bin"));
    writeFile(QStringLiteral("config/temp.bin"), temp);
}

// A start is refused before any question while such a file cannot be used, and goes on once it is replaced.
TEST_F(JobControlTest, AStartIsRefusedNamingAFileThePrinterCannotWorkWithout)
{
    InkConfig* ink = Singleton<InkConfig>::instance();
    const QByteArray sound = commissioningFile("Ink.json");
    ASSERT_TRUE(ink->syncFile(QStringLiteral(R"({"PressTime": 3})")));
    prompt_.answers = {true, true};
    EXPECT_EQ(jobs_.pressStart(QStringLiteral("plain.mrv")), JobControl::Press::Refused);
    ASSERT_EQ(prompt_.seen.size(), 1u);
    EXPECT_FALSE(prompt_.seen[0].question);
    EXPECT_TRUE(prompt_.seen[0].text.startsWith(QStringLiteral("不能打印：文件 config/Ink.json 无法使用")))
        << prompt_.seen[0].text.toStdString();
    EXPECT_TRUE(prompt_.seen[0].text.contains(QStringLiteral("Nozzle1_1"))) << prompt_.seen[0].text.toStdString();
    EXPECT_FALSE(engine_.started);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);

    ASSERT_TRUE(ink->syncFile(QString::fromUtf8(sound)));
    prompt_.seen.clear();
    prompt_.answers = {false};
    EXPECT_EQ(jobs_.pressStart(QStringLiteral("plain.mrv")), JobControl::Press::Refused);
    EXPECT_EQ(prompt_.texts(), QStringList{QStringLiteral("平台是否为空?")}) << "on to the operator's questions";
}

// A model whose print parameters this machine cannot print is refused at the start, the parameter named, before
// the operator is asked anything and before the slicer is started or a job thread made; a model of one layer starts.
TEST_F(JobControlTest, AStartOfAModelTheMachineCannotPrintIsRefusedBeforeSlicing)
{
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    for (const UnprintableParams& c : kUnprintableParams) {
        writePictureModel(QStringLiteral("model/odd.mrv"), fittingIni(c.change));
        prompt_.seen.clear();
        prompt_.answers = {true, true};
        EXPECT_EQ(jobs_.pressStart(QStringLiteral("odd.mrv")), JobControl::Press::Refused) << c.change;
        ASSERT_EQ(prompt_.seen.size(), 1u) << c.change;
        EXPECT_FALSE(prompt_.seen[0].question);
        EXPECT_TRUE(prompt_.seen[0].text.startsWith(QStringLiteral("模型 odd 不能在本机打印："))) << c.change;
        EXPECT_TRUE(prompt_.seen[0].text.contains(QLatin1String(c.named)))
            << c.change << " " << prompt_.seen[0].text.toStdString();
        EXPECT_EQ(slicer->processState(), QProcess::NotRunning) << c.change;
        EXPECT_FALSE(engine_.started) << c.change;
        EXPECT_EQ(PrintStatus::state(), PrintState::Idle) << c.change;
    }
    // One layer fits: the start goes on to the questions (and here to the missing slicer).
    writePictureModel(QStringLiteral("model/odd.mrv"), fittingIni("layerCnt=1"));
    prompt_.seen.clear();
    prompt_.answers = {true, true};
    EXPECT_EQ(jobs_.pressStart(QStringLiteral("odd.mrv")), JobControl::Press::Refused);
    EXPECT_EQ(prompt_.firstLines(),
              (QStringList{QStringLiteral("平台是否为空?"), QStringLiteral("清空废料箱"), QStringLiteral("切片失败")}));
}

// One owner moves the machine: a start while a client's action (a homing still travelling) holds it is refused before
// anything is asked, naming who holds it; and a stopped job whose thread still ends (parking, filing) is no idle
// printer either. Once both are over, the start goes on to its questions.
TEST_F(JobControlTest, AStartIsRefusedWhileAClientHoldsTheMachineOrTheLastJobStillEnds)
{
    {
        const MachineActionLock::Claim homing(machineActions(), MachineActionLock::newOwner(), true,
                                              "the remote client 10.0.0.7:50123");
        ASSERT_FALSE(homing.refused());
        EXPECT_EQ(jobs_.pressStart(QStringLiteral("plain.mrv")), JobControl::Press::Refused);
        ASSERT_EQ(prompt_.seen.size(), 1u);
        EXPECT_TRUE(prompt_.seen[0].text.contains(QStringLiteral("机器正被 远程客户端 10.0.0.7:50123 使用")))
            << prompt_.seen[0].text.toStdString();
        EXPECT_FALSE(engine_.started);
    }
    prompt_.seen.clear();
    engine_.running = true;
    EXPECT_EQ(jobs_.pressStart(QStringLiteral("plain.mrv")), JobControl::Press::Refused);
    ASSERT_EQ(prompt_.seen.size(), 1u);
    EXPECT_FALSE(prompt_.seen[0].question);
    EXPECT_FALSE(engine_.started);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);

    engine_.running = false;
    prompt_.seen.clear();
    EXPECT_EQ(jobs_.pressStart(QStringLiteral("plain.mrv")), JobControl::Press::Refused) << "answered No";
    ASSERT_FALSE(prompt_.seen.empty());
    EXPECT_EQ(prompt_.seen[0].text, QStringLiteral("平台是否为空?"));
}

TEST_F(JobControlTest, APauseAsksNothingAndAResumeNeedsTheDiskAgain)
{
    g_logLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLogLine);
    disk_.availableGiB = 10; // below the limit: a resume is refused
    PrintStatus::setState(PrintState::Printing);
    EXPECT_EQ(jobs_.pressStart(QStringLiteral("plain.mrv")), JobControl::Press::Paused);
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused);
    EXPECT_TRUE(prompt_.seen.empty());

    EXPECT_EQ(jobs_.pressStart(QStringLiteral("plain.mrv")), JobControl::Press::Refused);
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused);
    ASSERT_EQ(prompt_.seen.size(), 1u) << "the disk warning";

    disk_.availableGiB = 200;
    EXPECT_EQ(jobs_.pressStart(QStringLiteral("plain.mrv")), JobControl::Press::Resumed);
    EXPECT_EQ(PrintStatus::state(), PrintState::Printing);
    EXPECT_FALSE(engine_.started) << "a resume starts no second job";
    qInstallMessageHandler(previous);
    // The log says when the job held and went on: the pause, the refused resume (its disk figures), the resume.
    EXPECT_EQ(g_logLines.filter(QStringLiteral("print paused")).size(), 1) << g_logLines.join('\n').toStdString();
    EXPECT_EQ(g_logLines.filter(QStringLiteral("print resumed")).size(), 1) << g_logLines.join('\n').toStdString();
    EXPECT_LT(g_logLines.indexOf(QRegularExpression(QStringLiteral(".*print paused.*"))),
              g_logLines.indexOf(QRegularExpression(QStringLiteral(".*print resumed.*"))));
    // The print service's own pause: a running print only.
    EXPECT_TRUE(jobs_.pause());
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused);
    EXPECT_FALSE(jobs_.pause()) << "paused already";
    PrintStatus::setState(PrintState::Idle);
    EXPECT_FALSE(jobs_.pause());
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
}

TEST_F(JobControlTest, AStopNeedsTheOperatorsYesAndSaysWhetherTheJobThreadStillEnds)
{
    EXPECT_EQ(jobs_.pressStop(), JobControl::Stop::None) << "idle: nothing to stop";
    EXPECT_TRUE(prompt_.seen.empty());

    const struct {
        bool yes;
        bool threadRuns;
        JobControl::Stop outcome;
        PrintState after;
    } cases[] = {
        {false, true, JobControl::Stop::None, PrintState::Printing},
        {true, true, JobControl::Stop::JobThreadEnding, PrintState::Idle},
        {true, false, JobControl::Stop::Stopped, PrintState::Idle},
    };
    for (const auto& c : cases) {
        PrintStatus::setState(PrintState::Printing);
        engine_.running = c.threadRuns;
        prompt_.seen.clear();
        prompt_.answers = {c.yes};
        EXPECT_EQ(jobs_.pressStop(), c.outcome) << c.yes << c.threadRuns;
        EXPECT_EQ(PrintStatus::state(), c.after) << c.yes << c.threadRuns;
        ASSERT_EQ(prompt_.texts(), QStringList{QStringLiteral("是否中止打印")});
        EXPECT_TRUE(prompt_.seen[0].question);
    }
}

} // namespace
