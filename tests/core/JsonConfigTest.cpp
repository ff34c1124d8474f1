// JsonConfig, the whole-file JSON functions and the accessors: addressing, missing values, whole-file writes that
// never leave a half-written file, names kept inside "config", and the owner-only mail account file.
#include "WorkFolderFixture.h"

#include "core/ConfigAccessors.h"
#include "core/AppLogs.h"
#include "core/DamagedFiles.h"
#include "core/JsonFile.h"
#include "core/Singleton.h"
#include "core/UsageClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class JsonConfigTest : public WorkFolderFixture {
protected:
    // A JsonConfig loaded from config/test.json holding `content`.
    void load(const QByteArray& content)
    {
        writeAll(path(QStringLiteral("config/test.json")), content);
        ASSERT_TRUE(config_.Init(QStringLiteral("config/test.json")));
    }
    QJsonObject fileObject(const QString& relative) const
    {
        return QJsonDocument::fromJson(readAll(path(relative))).object();
    }
    int modeOf(const QString& relative) const
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path(relative)).constData(), &info) == 0 ? (info.st_mode & 0777) : -1;
    }
    QStringList leftOvers() const
    {
        return QDir(path(QStringLiteral("config"))).entryList(QDir::Hidden | QDir::Files).filter(".tmp-");
    }

    JsonConfig config_;
};

struct NumberCase {
    const char* content;
    const char* key;
    float expected;
};

TEST_F(JsonConfigTest, GetNumberReadsNumbersOnlyAndAddressesOneMemberLevel)
{
    const NumberCase cases[] = {
        {R"({"XMoveSpeed": 1200.5})", "XMoveSpeed", 1200.5f},
        {R"({"XMoveSpeed": "1200"})", "XMoveSpeed", 0.0f},
        {R"({"XMoveSpeed": true})", "XMoveSpeed", 0.0f},
        {R"({"XMoveSpeed": null})", "XMoveSpeed", 0.0f},
        {R"({"Other": 3})", "XMoveSpeed", 0.0f},
        {R"({"Value": 0.1})", "Value", 0.1f}, // nearest single-precision number
        {R"({"TopFan": {"norRpm": 2400}})", "TopFan,norRpm", 2400.0f},
        {R"({"TopFan": 7})", "TopFan,norRpm", 0.0f},
        {R"({"TopFan": {"norRpm": {"a": 1}}})", "TopFan,norRpm", 0.0f},
        {R"({"TopFan": {"norRpm": 2400}})", "TopFan,norRpm,x", 0.0f},
        {R"({"TopFan": {"": 5}})", "TopFan,", 5.0f}, // empty parts are kept as names
        {R"({"A,B": 9})", "A,B", 0.0f},
    };
    for (const NumberCase& c : cases) {
        JsonConfig config;
        writeAll(path(QStringLiteral("config/n.json")), c.content);
        ASSERT_TRUE(config.Init(QStringLiteral("config/n.json")));
        EXPECT_EQ(config.getNumber(QString::fromUtf8(c.key)), c.expected) << c.content << " key " << c.key;
    }
}

// A key that was only read is never written: a null for it would make the file look damaged at the next start.
TEST_F(JsonConfigTest, ReadingAMissingKeyNeverAddsIt)
{
    load(R"({"Host": "mail.example"})");
    EXPECT_EQ(config_.getString(QStringLiteral("Host")), QStringLiteral("mail.example"));
    EXPECT_EQ(config_.getString(QStringLiteral("Missing")), QString());
    EXPECT_TRUE(config_.getValue(QStringLiteral("AlsoMissing")).isUndefined());
    EXPECT_EQ(config_.getNumber(QStringLiteral("Absent")), 0.0f);
    EXPECT_EQ(config_.getDouble(QStringLiteral("Absent")), 0.0);
    ASSERT_TRUE(config_.setValue(QStringLiteral("X"), 1));
    EXPECT_EQ(fileObject(QStringLiteral("config/test.json")),
              (QJsonObject{{QStringLiteral("Host"), QStringLiteral("mail.example")}, {QStringLiteral("X"), 1}}));
}

// Counters that last a machine's life: single precision stops counting layers at 2^24 and moves hours past 10,000
// in steps of about 0.001; they are read and added in full precision.
TEST_F(JsonConfigTest, CountersAreAddedInFullPrecision)
{
    load(R"({"PrintingTotalLayer": 16777216, "PrintTotalTime": 10000.25, "Text": "x"})");
    for (int i = 0; i < 3; ++i)
        config_.addToNumber(QStringLiteral("PrintingTotalLayer"), 1);
    EXPECT_EQ(config_.getDouble(QStringLiteral("PrintingTotalLayer")), 16777219.0);
    const double layerHours = 12.0 / 3600; // a 12-second layer
    for (int i = 0; i < 1000; ++i)
        config_.addToNumber(QStringLiteral("PrintTotalTime"), layerHours);
    EXPECT_NEAR(config_.getDouble(QStringLiteral("PrintTotalTime")), 10000.25 + 1000 * layerHours, 1e-9);
    // A missing counter starts from 0; one of another type too (the start-up has kept its file by then).
    EXPECT_EQ(config_.addToNumber(QStringLiteral("New"), 0.065), 0.065);
    EXPECT_EQ(config_.addToNumber(QStringLiteral("Text"), 2), 2.0);
    ASSERT_TRUE(config_.save());
    EXPECT_EQ(fileObject(QStringLiteral("config/test.json")).value(QStringLiteral("PrintingTotalLayer")).toDouble(),
              16777219.0);
}

TEST_F(JsonConfigTest, InitOutcomes)
{
    JsonConfig unnamed;
    EXPECT_FALSE(unnamed.Init(QString()));

    // Missing file: false, the name is kept and the first write creates the file with what was set since.
    JsonConfig missing;
    EXPECT_FALSE(missing.Init(QStringLiteral("config/new.json")));
    missing.insert(QStringLiteral("A"), 1);
    ASSERT_TRUE(missing.setValue(QStringLiteral("B"), QStringLiteral("two")));
    EXPECT_EQ(readAll(path(QStringLiteral("config/new.json"))),
              QByteArray("{\n    \"A\": 1,\n    \"B\": \"two\"\n}\n"));

    // An array: true and an empty object.
    writeAll(path(QStringLiteral("config/array.json")), "[1, 2]");
    JsonConfig array;
    EXPECT_TRUE(array.Init(QStringLiteral("config/array.json")));
    EXPECT_TRUE(array.object().isEmpty());

    // Broken JSON: false and the content loaded before stays.
    load(R"({"Keep": 5})");
    writeAll(path(QStringLiteral("config/test.json")), "{ broken");
    EXPECT_FALSE(config_.Init(QStringLiteral("config/test.json")));
    EXPECT_EQ(config_.getNumber(QStringLiteral("Keep")), 5.0f);
}

TEST_F(JsonConfigTest, ADamagedFileIsKeptAsideBeforeAWriteTakesItsPlace)
{
    takeDamagedFiles();
    // Broken, and an earlier damaged copy already lies aside: both stay, the new one under a free name.
    writeAll(path(QStringLiteral("config/test.json.unreadable")), "earlier");
    writeAll(path(QStringLiteral("config/test.json")), R"({"SystemTotalRunTime": 45)");
    JsonConfig broken;
    EXPECT_FALSE(broken.Init(QStringLiteral("config/test.json")));
    EXPECT_TRUE(broken.setValue(QStringLiteral("SystemTotalRunTime"), 1));
    EXPECT_EQ(readAll(path(QStringLiteral("config/test.json.unreadable"))), QByteArray("earlier"));
    EXPECT_EQ(readAll(path(QStringLiteral("config/test.json.unreadable-2"))),
              QByteArray(R"({"SystemTotalRunTime": 45)"));
    const QList<DamagedFile> reports = takeDamagedFiles();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].file, QStringLiteral("config/test.json"));
    EXPECT_EQ(reports[0].keptAs, QStringLiteral("config/test.json.unreadable-2"));
    EXPECT_TRUE(reports[0].problem.startsWith(QStringLiteral("不是有效的 JSON"))) << reports[0].problem.toStdString();

    // An array loads as an empty object, as always; what it held is kept first.
    writeAll(path(QStringLiteral("config/array.json")), "[1, 2]");
    JsonConfig array;
    EXPECT_TRUE(array.Init(QStringLiteral("config/array.json")));
    EXPECT_EQ(readAll(path(QStringLiteral("config/array.json.unreadable"))), QByteArray("[1, 2]"));
    EXPECT_EQ(takeDamagedFiles().size(), 1);

    // A name too long to take the aside suffix: the file cannot be kept, so no write replaces it, and a second
    // load does not report it again.
    const QString longName = QStringLiteral("config/") + QString(250, QLatin1Char('u')) + QStringLiteral(".json");
    writeAll(path(longName), "");
    JsonConfig stuck;
    EXPECT_FALSE(stuck.Init(longName));
    EXPECT_FALSE(stuck.setValue(QStringLiteral("A"), 1));
    EXPECT_FALSE(stuck.save());
    EXPECT_EQ(readAll(path(longName)), QByteArray());
    EXPECT_TRUE(QFile::exists(path(longName)));
    EXPECT_FALSE(stuck.Init(longName));
    const QList<DamagedFile> stuckReports = takeDamagedFiles();
    ASSERT_EQ(stuckReports.size(), 1);
    EXPECT_EQ(stuckReports[0].keptAs, QString());
    EXPECT_EQ(stuckReports[0].problem, QStringLiteral("文件为空"));
}

TEST_F(JsonConfigTest, APlanFileThatCannotBeReadIsKeptAsideAndAMissingOneIsNot)
{
    takeDamagedFiles();
    QJsonObject plan;
    EXPECT_FALSE(loadJsonFile(plan, QStringLiteral("config/plan.json")));
    EXPECT_TRUE(takeDamagedFiles().isEmpty());
    writeAll(path(QStringLiteral("config/plan.json")), "\xff\xfe garbage");
    EXPECT_FALSE(loadJsonFile(plan, QStringLiteral("config/plan.json")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("config/plan.json"))));
    EXPECT_EQ(readAll(path(QStringLiteral("config/plan.json.unreadable"))), QByteArray("\xff\xfe garbage"));
    EXPECT_EQ(takeDamagedFiles().size(), 1);
}

// A value of the wrong type is damage: the file is kept (a copy, for it stays in place), named once however often
// it is loaded, and unusable until replaced; counters alone go on from 0. A null is what an earlier version wrote
// for a key it only read: no damage.
TEST_F(JsonConfigTest, AValueOfTheWrongTypeIsDamageKeptAndNamedOnce)
{
    struct Case {
        const char* file;
        QByteArray content;
        const char* wrongKey; // nullptr: the file is sound
        bool countsAgain;
    };
    const Case cases[] = {
        {"Sys.json", R"({"XMoveSpeed": 1200, "ZStartPos": "50000"})", "ZStartPos", false},
        {"Ink.json", R"({"NozzleFullValue": {"Nozzle1_1": 50000.5}, "PressTime": 3})", "NozzleFullValue,Nozzle1_1",
         false},
        {"Ink.json", R"({"NozzleFullValue": [50000], "PressTime": 3})", "NozzleFullValue", false},
        {"Fan.json", R"({"TopFan": {"norRpm": "fast"}})", "TopFan,norRpm", false},
        {"email.json", R"({"Host": "mail", "Ink": "yes"})", "Ink", false},
        {"UseInfo.json", R"({"PrintingTotalLayer": "987654", "PrintTotalTime": 12.5})", "PrintingTotalLayer", true},
        {"UseInfo.json", R"({"PrintingTotalLayer": null, "PrintTotalTime": 12.5, "PowerOn": null})", nullptr, false},
        {"Materials.json", R"({"Anything": ["goes"]})", nullptr, false},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("config/") + QLatin1String(c.file);
        const QString aside = name + QStringLiteral(".unreadable");
        QFile::remove(path(aside));
        writeAll(path(name), c.content);
        takeDamagedFiles();
        JsonConfig config;
        EXPECT_TRUE(config.Init(name)) << c.file;
        const QList<DamagedFile> reports = takeDamagedFiles();
        if (!c.wrongKey) {
            EXPECT_TRUE(reports.isEmpty()) << c.content.toStdString();
            EXPECT_EQ(config.problem(), QString()) << c.content.toStdString();
            continue;
        }
        ASSERT_EQ(reports.size(), 1) << c.content.toStdString();
        EXPECT_EQ(reports[0].keptAs, aside);
        EXPECT_TRUE(reports[0].problem.contains(QLatin1String(c.wrongKey))) << reports[0].problem.toStdString();
        EXPECT_EQ(readAll(path(aside)), c.content) << c.file;
        EXPECT_EQ(readAll(path(name)), c.content) << "left in place";
        EXPECT_EQ(config.problem().isEmpty(), c.countsAgain) << c.content.toStdString();
        if (c.countsAgain) {
            ASSERT_TRUE(config.save());
            EXPECT_EQ(fileObject(name).value(QLatin1String(c.wrongKey)), QJsonValue(0));
            EXPECT_EQ(fileObject(name).value(QStringLiteral("PrintTotalTime")), QJsonValue(12.5));
            continue;
        }
        // Loaded again in this run: no news. Loaded at the next start: named again, the copy already kept serves.
        EXPECT_TRUE(config.Init(name));
        EXPECT_TRUE(takeDamagedFiles().isEmpty()) << c.file;
        JsonConfig nextStart;
        nextStart.Init(name);
        const QList<DamagedFile> again = takeDamagedFiles();
        ASSERT_EQ(again.size(), 1);
        EXPECT_EQ(again[0].keptAs, aside);
        EXPECT_FALSE(QFile::exists(path(aside + QStringLiteral("-2"))));
    }
}

// Content from outside (the remote client, the mail page) with a value of the wrong type is refused whole.
TEST_F(JsonConfigTest, ANewContentWithAWrongTypeIsRefused)
{
    const QByteArray sound = R"({"ZStartPos": 50000})";
    writeAll(path(QStringLiteral("config/Sys.json")), sound);
    JsonConfig sys;
    ASSERT_TRUE(sys.Init(QStringLiteral("config/Sys.json")));
    const QByteArray wrong = R"({"Title": "Sys.json", "Action": "Write", "ZStartPos": "60000"})";
    EXPECT_FALSE(sys.syncFile(wrong.constData(), wrong.size(), QStringLiteral("config/Sys.json")));
    EXPECT_FALSE(sys.syncFile(QString::fromUtf8(wrong)));
    EXPECT_EQ(readAll(path(QStringLiteral("config/Sys.json"))), sound);
    EXPECT_EQ(sys.getNumber(QStringLiteral("ZStartPos")), 50000.0f);
    // A good replacement makes a file that was missing usable.
    JsonConfig ink;
    EXPECT_FALSE(ink.Init(QStringLiteral("config/Ink.json")));
    EXPECT_FALSE(ink.problem().isEmpty());
    ASSERT_TRUE(ink.syncFile(QStringLiteral(R"({"PressTime": 3})")));
    EXPECT_EQ(ink.problem(), QString());
}

// A job mark or a maintenance plan with a value of the wrong type is not read as 0: kept aside whole and named.
TEST_F(JsonConfigTest, AWholeFileWithAWrongTypeIsKeptAsideAndNotUsed)
{
    // The job's mark, also under the name it takes when it fell behind the job.
    for (const char* const mark : {"printjob.json", "printjob.json.stale"}) {
        const QString name = QLatin1String(mark);
        takeDamagedFiles();
        const QByteArray content = R"({"ModelName": "a.mrv", "PrintLayer": "2", "SumLayer": 3})";
        writeAll(path(name), content);
        QJsonObject json;
        EXPECT_FALSE(loadJsonFile(json, name)) << mark;
        EXPECT_TRUE(json.isEmpty());
        EXPECT_EQ(readAll(path(name + QStringLiteral(".unreadable"))), content) << mark;
        const QList<DamagedFile> reports = takeDamagedFiles();
        ASSERT_EQ(reports.size(), 1) << mark;
        EXPECT_TRUE(reports[0].problem.contains(QStringLiteral("PrintLayer"))) << reports[0].problem.toStdString();
    }
}

TEST_F(JsonConfigTest, AFileThatCannotBeWrittenIsStillReadAndNotTakenForDamage)
{
    takeDamagedFiles();
    const QString file = path(QStringLiteral("config/UseInfo.json"));
    const QByteArray counters = R"({"PrintingTotalLayer": 20})";
    writeAll(file, counters);
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), file});
    if (!chattr.waitForFinished(60000) || chattr.exitCode() != 0)
        GTEST_SKIP() << "the folder's file system takes no immutable flag";
    JsonConfig config;
    const bool loaded = config.Init(QStringLiteral("config/UseInfo.json"));
    const double layers = config.getDouble(QStringLiteral("PrintingTotalLayer"));
    config.addToNumber(QStringLiteral("PrintingTotalLayer"), 6);
    const bool saved = config.save();
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("-i"), file});
    chattr.waitForFinished(60000);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(layers, 20.0);
    EXPECT_TRUE(takeDamagedFiles().isEmpty());
    EXPECT_FALSE(saved);
    // The count is kept and goes with the next save that finds the file writable.
    EXPECT_TRUE(config.save());
    EXPECT_EQ(fileObject(QStringLiteral("config/UseInfo.json")).value(QStringLiteral("PrintingTotalLayer")), 26.0);
}

// The run's end is the counters' last save: what the file cannot take then is not kept for a later pass that never
// comes, and the log says so with the figures.
TEST_F(JsonConfigTest, CountersTheRunsEndCannotSaveAreLoggedWithTheirFigures)
{
    const QString file = path(QStringLiteral("config/UseInfo.json"));
    writeAll(file, R"({"PrintingTotalLayer": 40})");
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), file});
    if (!chattr.waitForFinished(60000) || chattr.exitCode() != 0)
        GTEST_SKIP() << "the folder's file system takes no immutable flag";
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    usage->Init(QString());
    qInstallMessageHandler(messageHandler);
    {
        UsageClock clock;
        clock.start();
        // The clock's first pass has read the file and counted a period.
        while (usage->getDouble(QStringLiteral("SystemTotalRunTime")) <= 0)
            std::this_thread::yield();
        usage->addToNumber(QStringLiteral("PrintingTotalLayer"), 6);
        clock.stop();
    }
    qInstallMessageHandler(nullptr);
    chattr.start(QStringLiteral("chattr"), {QStringLiteral("-i"), file});
    chattr.waitForFinished(60000);
    usage->Init(QString());
    EXPECT_EQ(fileObject(QStringLiteral("config/UseInfo.json")).value(QStringLiteral("PrintingTotalLayer")), 40.0);
    const QString log = QString::fromUtf8(readAll(path(QStringLiteral("../.MerrowTemp/log/merrow.log"))));
    EXPECT_EQ(log.count(QStringLiteral("usage counters not saved at the end of the run: PrintingTotalLayer 46,")), 1)
        << log.toStdString();

    // The totals wait outside the locked folder, and the next start counts them in once the file takes them.
    EXPECT_EQ(fileObject(QLatin1String(UsageClock::kUnsavedTotalsFile)).value(QStringLiteral("PrintingTotalLayer")),
              46.0);
    {
        UsageClock clock;
        clock.start();
        while (usage->getDouble(QStringLiteral("SystemTotalRunTime")) <= 0)
            std::this_thread::yield();
        clock.stop();
    }
    EXPECT_EQ(fileObject(QStringLiteral("config/UseInfo.json")).value(QStringLiteral("PrintingTotalLayer")), 46.0);
    EXPECT_FALSE(QFile::exists(path(QLatin1String(UsageClock::kUnsavedTotalsFile))));
}

TEST_F(JsonConfigTest, AHugeFileOfZerosIsNamedSoWithoutReadingItWhole)
{
    takeDamagedFiles();
    QFile huge(path(QStringLiteral("config/UseInfo.json")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(3) << 30));
    huge.close();
    JsonConfig config;
    EXPECT_FALSE(config.Init(QStringLiteral("config/UseInfo.json")));
    const QList<DamagedFile> reports = takeDamagedFiles();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].problem, QStringLiteral("全是零字节（共 3221225472 字节）"));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("config/UseInfo.json.unreadable"))).size(), qint64(3) << 30);
}

TEST_F(JsonConfigTest, SyncFileWithTextStoresTheTextAsGivenAndRefusesBadJson)
{
    load(R"({"Old": 1})");
    const QString text = QStringLiteral("{\"Title\":\"x\",  \"Action\": [1,2]}");
    ASSERT_TRUE(config_.syncFile(text));
    EXPECT_EQ(readAll(path(QStringLiteral("config/test.json"))), text.toUtf8());
    EXPECT_FALSE(config_.object().contains(QStringLiteral("Old")));

    EXPECT_FALSE(config_.syncFile(QStringLiteral("{ nope")));
    EXPECT_EQ(readAll(path(QStringLiteral("config/test.json"))), text.toUtf8());
    EXPECT_EQ(config_.getValue(QStringLiteral("Title")).toString(), QStringLiteral("x"));
}

TEST_F(JsonConfigTest, SyncFileWithBytesWritesOnlyFilesDirectlyInsideConfig)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("config/sub"))));
    const QByteArray json = R"({"Name": "printer"})";
    const char* refused[] = {
        "config/../x.json", "config/sub/x.json", "/tmp/x.json",    "x.json",         "config/", "config/..",
        "config/.",         "./config/x.json",   "config//x.json", "config\\x.json", ""};
    for (const char* name : refused) {
        EXPECT_FALSE(config_.syncFile(json.constData(), json.size(), QString::fromUtf8(name))) << name;
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.json"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("config/sub/x.json"))));
    EXPECT_TRUE(config_.object().isEmpty());

    ASSERT_TRUE(config_.syncFile(json.constData(), json.size(), QStringLiteral("config/Materials.json")));
    EXPECT_EQ(readAll(path(QStringLiteral("config/Materials.json"))), json);
    EXPECT_EQ(config_.getString(QStringLiteral("Name")), QStringLiteral("printer"));
    EXPECT_TRUE(config_.fileName().isEmpty()); // the object's own file is not changed

    EXPECT_FALSE(config_.syncFile("{ bad", 5, QStringLiteral("config/Materials.json")));
    EXPECT_EQ(readAll(path(QStringLiteral("config/Materials.json"))), json);
}

TEST_F(JsonConfigTest, AWriteReplacesALinkInsteadOfWritingThroughIt)
{
    const QString outside = root_.path() + QStringLiteral("/outside.json");
    writeAll(outside, "{\"untouched\": true}");
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("config/Styles.json"))));
    const QByteArray json = R"({"Style": 1})";
    ASSERT_TRUE(config_.syncFile(json.constData(), json.size(), QStringLiteral("config/Styles.json")));
    EXPECT_EQ(readAll(outside), QByteArray("{\"untouched\": true}"));
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("config/Styles.json"))).isSymLink());
    EXPECT_EQ(readAll(path(QStringLiteral("config/Styles.json"))), json);
}

TEST_F(JsonConfigTest, FailedWriteIsReportedKeepsTheValueInMemoryAndLeavesNothingBehind)
{
    JsonConfig config;
    EXPECT_FALSE(config.Init(QStringLiteral("nofolder/x.json")));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(config.setValue(QStringLiteral("A"), 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "create file error!\n");
    EXPECT_EQ(config.getNumber(QStringLiteral("A")), 1.0f);

    load(R"({"A": 1})");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(config_.setValue(QStringLiteral("A"), i));
    EXPECT_TRUE(leftOvers().isEmpty()) << leftOvers().join(' ').toStdString();
}

TEST_F(JsonConfigTest, TheMailAccountFileIsOwnerOnlyWhicheverWayItIsWritten)
{
    writeAll(path(QStringLiteral("config/email.json")), R"({"Password": "secret"})");
    ::chmod(QFile::encodeName(path(QStringLiteral("config/email.json"))).constData(), 0644);
    JsonConfig* account = emailConfig();
    EXPECT_EQ(account->getString(QStringLiteral("Password")), QStringLiteral("secret"));
    EXPECT_EQ(modeOf(QStringLiteral("config/email.json")), 0600);

    ::chmod(QFile::encodeName(path(QStringLiteral("config/email.json"))).constData(), 0644);
    ASSERT_TRUE(account->syncFile(QStringLiteral("{\"Host\": \"h\"}")));
    EXPECT_EQ(modeOf(QStringLiteral("config/email.json")), 0600);

    QFile::remove(path(QStringLiteral("config/email.json")));
    const QByteArray json = R"({"Password": "other"})";
    JsonConfig remote;
    ASSERT_TRUE(remote.syncFile(json.constData(), json.size(), QStringLiteral("config/email.json")));
    EXPECT_EQ(modeOf(QStringLiteral("config/email.json")), 0600);

    // Other files keep the mode they had.
    writeAll(path(QStringLiteral("config/Sys.json")), "{}");
    ::chmod(QFile::encodeName(path(QStringLiteral("config/Sys.json"))).constData(), 0640);
    ASSERT_TRUE(Singleton<SysConfig>::instance()->setValue(QStringLiteral("XMoveSpeed"), 1200));
    EXPECT_EQ(modeOf(QStringLiteral("config/Sys.json")), 0640);
}

TEST_F(JsonConfigTest, WholeFileFunctionsRoundTripChineseNames)
{
    QJsonObject plan;
    plan.insert(QStringLiteral("清洁喷头"), QJsonArray{1, 2, 3});
    plan.insert(QStringLiteral("周期"), QStringLiteral("每日"));
    ASSERT_TRUE(writeJsonFile(plan, QStringLiteral("config/MaintainPlan.json")));
    QJsonObject back;
    ASSERT_TRUE(readJsonFile(back, QStringLiteral("config/MaintainPlan.json")));
    EXPECT_EQ(back, plan);

    QJsonObject untouched{{QStringLiteral("x"), 1}};
    EXPECT_FALSE(readJsonFile(untouched, QStringLiteral("config/none.json")));
    writeAll(path(QStringLiteral("config/bad.json")), "{");
    EXPECT_FALSE(readJsonFile(untouched, QStringLiteral("config/bad.json")));
    EXPECT_EQ(untouched, (QJsonObject{{QStringLiteral("x"), 1}}));
    EXPECT_FALSE(writeJsonFile(plan, QStringLiteral("nofolder/plan.json")));
}

TEST_F(JsonConfigTest, AccessorMakesAndLoadsOneObjectForAllThreads)
{
    writeAll(path(QStringLiteral("config/Air.json")), R"({"PosPressure": 300})");
    std::vector<AirConfig*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Singleton<AirConfig>::instance(); });
    for (auto& thread : threads)
        thread.join();
    for (AirConfig* config : seen)
        EXPECT_EQ(config, seen[0]);
    EXPECT_EQ(seen[0]->getNumber(QStringLiteral("PosPressure")), 300.0f);
    EXPECT_EQ(seen[0]->fileName(), QStringLiteral("config/Air.json"));
}

} // namespace
