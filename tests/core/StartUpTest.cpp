// The host program started in a temporary folder: work folders, the database with both tables (read back with the
// sqlite3 tool), the usage file, log lines in their format, a clean end when the window is closed, and a second
// start that migrates nothing twice and loses no row.
#include "HostStart.h"
#include "WorkFolderFixture.h"

#include "core/RunFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace {

// Bounds that only keep a broken run from hanging: a start-up on a busy machine may take long, and that decides
// nothing.
constexpr int kNetMs = 120000;

QByteArray commissioningFileAtStart(const char* name)
{
    return readAll(QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/config/") + QLatin1String(name));
}

class StartUpTest : public WorkFolderFixture {
protected:
    // Starts the host, waits until its start-up is through, then closes it as a service stop does.
    void runOnce() { runHostOnce(path(QStringLiteral(".")), logPath()); }
    QString logPath() const { return path(QStringLiteral("../.MerrowTemp/log/merrow.log")); }
    QString sqlite(const QString& statement) const
    {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {path(QStringLiteral("merrow.db")), statement});
        EXPECT_TRUE(tool.waitForFinished(kNetMs));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    QJsonObject useInfo() const
    {
        return QJsonDocument::fromJson(readAll(path(QStringLiteral("config/UseInfo.json")))).object();
    }
};

const char* const kHistoryInfo = "0|id|INTEGER|0||1\n1|StartTime|datetime|0||0\n2|EndTime|datetime|0||0\n"
                                 "3|ModelName|vchar(128)|0||0\n4|SupWax|REAL|1||0\n5|StrWax|REAL|1||0\n"
                                 "6|PrintLayer|INTEGER|1||0\n7|SumLayer|INTEGER|1||0\n8|StrWaxSn|vchar(128)|0||0\n"
                                 "9|SupWaxSn|vchar(128)|0||0\n10|Upload|INTEGER|0||0\n"
                                 "11|PrintMode|vchar(128)|0|'vod'|0\n12|Volume|vchar(32)|0|'0x0x0'|0\n"
                                 "13|modelMaterialName|vchar(128)|0||0\n14|Icon|vchar(64)|0|'0x0x0'|0\n"
                                 "15|ReplacedLayers|vchar(128)|0|''|0\n";
const char* const kQueueInfo = "0|ModelName|vchar(128)|0||1\n1|createtime|datetime|0||0\n2|status|INTEGER|1||0\n"
                               "3|PrintLayer|INTEGER|0||0\n4|SumLayer|INTEGER|0||0\n5|StartTime|datetime|0||0\n"
                               "6|EndTime|datetime|0||0\n7|Volume|vchar(32)|0||0\n8|PrintMode|vchar(128)|0||0\n"
                               "9|SupWax|REAL|0||0\n10|StrWax|REAL|0||0\n11|modelMaterialName|vchar(128)|0||0\n"
                               "12|printTime|INTEGER|0||0\n13|ID|INTEGER|0||0\n";

TEST_F(StartUpTest, AFirstAndASecondStartInAnEmptyFolder)
{
    // An empty working folder (the fixture's config folder goes too) beside a left-over model folder and old logs.
    QDir(QStringLiteral("config")).removeRecursively();
    QDir(root_.path() + QStringLiteral("/.MerrowTemp")).removeRecursively();
    runOnce();

    for (const char* folder : {"model", "config", "../.MerrowTemp/HistoryIcon", "../.MerrowTemp/log"})
        EXPECT_TRUE(QFileInfo(QString::fromUtf8(folder)).isDir()) << folder;
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintHistory)")), QString::fromUtf8(kHistoryInfo));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintQueue)")), QString::fromUtf8(kQueueInfo));

    QJsonObject usage = useInfo();
    EXPECT_EQ(usage.value(QStringLiteral("SystemSingleRunTime")).toDouble(), 1.0 / 6);
    EXPECT_NEAR(usage.value(QStringLiteral("SystemTotalRunTime")).toDouble(), 1.0 / 144, 1e-9);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                    .match(usage.value(QStringLiteral("PowerOn")).toString())
                    .hasMatch());

    const QString log = QString::fromUtf8(readAll(logPath()));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{1,3},"\[func: SqliteUtil line:\d+\])"
                                          R"(create sqliteutil \\n"\r$)"),
                           QRegularExpression::MultilineOption)
            .match(log)
            .hasMatch())
        << log.left(400).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("00ffff04\t:结构阀岛供墨失败\r\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n")));

    // Second start: a queued model, a left-over model folder, an old "log" folder and a record log.
    ASSERT_EQ(sqlite(QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES ('part''1.mrv', 0, -1)")),
              QString());
    for (const char* file : {"part1_mrv/layer.png", "part1.mrv/x", "mrvdata/keep", "log/old.log"}) {
        QDir().mkpath(QFileInfo(QString::fromUtf8(file)).path());
        writeAll(QString::fromUtf8(file), "x");
    }
    writeAll(QStringLiteral("../.MerrowTemp/log/temp.csv"), "kept");
    runOnce();

    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintHistory)")), QString::fromUtf8(kHistoryInfo));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintQueue)")), QString::fromUtf8(kQueueInfo));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT ModelName, status, ID FROM PrintQueue")),
              QStringLiteral("part'1.mrv|0|-1\n"));
    for (const char* gone : {"part1_mrv", "part1.mrv", "log"})
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(gone))) << gone;
    EXPECT_TRUE(QFile::exists(QStringLiteral("mrvdata/keep")));
    // Kept: the background service only appends its temperature lines.
    EXPECT_TRUE(readAll(QStringLiteral("../.MerrowTemp/log/temp.csv")).startsWith("kept"));
    usage = useInfo();
    EXPECT_EQ(usage.value(QStringLiteral("SystemSingleRunTime")).toDouble(), 1.0 / 6);
    EXPECT_NEAR(usage.value(QStringLiteral("SystemTotalRunTime")).toDouble(), 2.0 / 144, 1e-6);
}

// An earlier version wrote a null for every counter the usage page read before it was counted; no damage, and a
// usage page shown now adds nothing (JsonConfigTest, UserInfoFormTest): two starts report nothing.
// A printer already runs on the folder (this test holds its lock, as that printer does): a second start is refused
// at once with the first one's pid, before it touches anything there; once the first is gone, the start goes on.
TEST_F(StartUpTest, ASecondPrinterOnTheSameFolderIsRefusedWithTheFirstsPid)
{
    auto first = std::make_unique<RunFolderLock>(path(QStringLiteral("merrow.lock")));
    ASSERT_TRUE(first->refused().isEmpty()) << first->refused().toStdString();
    QProcess second;
    second.setWorkingDirectory(path(QStringLiteral(".")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(WAX_BINARY_DIR "/host/merrow-host"), QStringList());
    ASSERT_TRUE(second.waitForFinished(kNetMs)) << "the second printer runs beside the first";
    EXPECT_NE(0, second.exitCode());
    const QString told = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(told.contains(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()))) << told.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("merrow.db"))));
    EXPECT_FALSE(QFileInfo::exists(logPath()));

    first.reset();
    runOnce();
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("merrow.db"))));
}

TEST_F(StartUpTest, CountersLeftAsNullAreNoDamage)
{
    writeAll(path(QStringLiteral("config/UseInfo.json")),
             R"({"PrintTotalTime": null, "PrintingTotalLayer": null, "SystemTotalRunTime": 2.5,
                 "UsedStructMaterialWeight": null, "UsedSupportMaterialWeight": 1.25})");
    runOnce();
    runOnce();
    EXPECT_FALSE(readAll(logPath()).contains(" damaged ("));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("config/UseInfo.json.unreadable"))));
    EXPECT_NEAR(useInfo().value(QStringLiteral("SystemTotalRunTime")).toDouble(), 2.5 + 2.0 / 144, 1e-9);
}

// Ink.json without a head's full level: named at the start with the file and the level, once, and left as it is;
// a whole one is not named.
TEST_F(StartUpTest, AnInkFileWithoutAHeadsFullLevelIsNamedAtTheStart)
{
    const QByteArray whole = commissioningFileAtStart("Ink.json");
    const QByteArray missing = QByteArray(whole).replace("\"Nozzle2_3\": 50000,", "");
    ASSERT_NE(missing, whole);
    for (const QByteArray& ink : {whole, missing}) {
        writeAll(path(QStringLiteral("config/Ink.json")), ink);
        QFile::remove(logPath());
        runOnce();
        const QString log = QString::fromUtf8(readAll(logPath()));
        EXPECT_EQ(log.count(QStringLiteral("config/Ink.json cannot be used (“NozzleFullValue” 缺少 Nozzle2_3)")),
                  ink == missing ? 1 : 0);
        EXPECT_FALSE(log.contains(QStringLiteral("Ink.json damaged")));
        EXPECT_EQ(readAll(path(QStringLiteral("config/Ink.json"))), ink);
    }
}

// A folder where the job's mark belongs: each start names it and leaves it, never taking it for a job nor renaming it.
TEST_F(StartUpTest, AFolderInPlaceOfTheJobsMarkIsNamedAndLeft)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("printjob.json/inside"))));
    runOnce();
    runOnce();
    const QString log = QString::fromUtf8(readAll(logPath()));
    EXPECT_EQ(log.count(QStringLiteral("printjob.json cannot be used (")), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("interrupted print job")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("printjob.json/inside"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("printjob.json.stale"))));
}

// A start with the English translation as "lan.qm": the event registry made during start-up lists its texts in
// English, as every message built from them later shows them.
TEST_F(StartUpTest, TheEventTextsOfAnEnglishStartAreEnglish)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(WAX_BINARY_DIR "/translations/en.qm"), QStringLiteral("lan.qm")));
    runOnce();

    const QString log = QString::fromUtf8(readAll(logPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("00000020\t:Print completed\r\n"))) << log.left(2000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("00000016\t:Print stopped\r\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("\t:打印完成")));
}

// Damage a file can come with: a bad copy or a bad sector cuts it short or empties it, an editor or another
// program leaves the wrong kind of content, or one value of the wrong type in an otherwise sound file, a disk
// fault leaves garbage.
enum class Damage { Truncated, Empty, WrongTypes, WrongTypedValue, Garbage };

std::string damageName(const ::testing::TestParamInfo<Damage>& info)
{
    switch (info.param) {
    case Damage::Truncated: return "Truncated";
    case Damage::Empty: return "Empty";
    case Damage::WrongTypes: return "WrongTypes";
    case Damage::WrongTypedValue: return "WrongTypedValue";
    case Damage::Garbage: return "Garbage";
    }
    return "Unknown";
}

const QByteArray kGarbage("\x00\xff\xfeMZ\x90\x00garbage\x01\x02\x03 not what it should be\xc3\x28", 44);

// The usage counters of a machine that has run for a while, as the application writes them.
QByteArray usageCounters(const QJsonValue& totalRunTime)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("PowerOn"), QStringLiteral("2026-01-02 03:04:05")},
                                     {QStringLiteral("PrintTotalTime"), 1234},
                                     {QStringLiteral("PrintingTotalLayer"), 987654},
                                     {QStringLiteral("SystemSingleRunTime"), 5.5},
                                     {QStringLiteral("SystemTotalRunTime"), totalRunTime},
                                     {QStringLiteral("UsedStructMaterialWeight"), 321},
                                     {QStringLiteral("UsedSupportMaterialWeight"), 210}})
        .toJson(QJsonDocument::Indented);
}

QByteArray damagedJson(Damage damage, const QByteArray& sound)
{
    switch (damage) {
    case Damage::Truncated: return sound.left(sound.size() / 2);
    case Damage::Empty: return {};
    case Damage::WrongTypes: return "[1, 2, 3]";
    case Damage::WrongTypedValue: return sound;
    case Damage::Garbage: return kGarbage;
    }
    return {};
}

QByteArray commissioningFile(const char* name)
{
    return readAll(QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/config/") + QLatin1String(name));
}

// A sound file of its kind with one value of the type its reader does not take, as a hand edit or another
// program leaves it; nothing for a file whose content the printer does not read itself.
QByteArray withWrongTypedValue(const QString& file)
{
    const QJsonObject mark{{QStringLiteral("ModelName"), QStringLiteral("a.mrv")},
                           {QStringLiteral("PrintLayer"), QStringLiteral("2")},
                           {QStringLiteral("SumLayer"), 3}};
    const QMap<QString, QByteArray> files{
        {QStringLiteral("config/Sys.json"),
         commissioningFile("Sys.json").replace("\"ZStartPos\": 50000", "\"ZStartPos\": \"50000\"")},
        {QStringLiteral("config/Ink.json"),
         commissioningFile("Ink.json").replace("\"PressTime\": 3", "\"PressTime\": \"3\"")},
        {QStringLiteral("config/Air.json"), R"({"PosPressure": "high", "StrValve": 3})"},
        {QStringLiteral("config/Fan.json"), R"({"TopFan": {"norRpm": "fast", "norTemp": 40}})"},
        {QStringLiteral("config/MachineName.json"), R"({"Name": 5, "Style": "wax"})"},
        {QStringLiteral("config/email.json"), R"({"Host": "mail.example", "Ink": "yes"})"},
        {QStringLiteral("config/MaintainPlan.json"), R"({"0": 20260101, "1": "2026-01-01"})"},
        {QStringLiteral("config/UseInfo.json"), usageCounters(QStringLiteral("456 days"))},
        {QStringLiteral("printjob.json"), QJsonDocument(mark).toJson(QJsonDocument::Indented)},
    };
    return files.value(file);
}

QByteArray damagedTempFile(Damage damage)
{
    QByteArray sound(808, '\0');
    sound[0] = 16;
    switch (damage) {
    case Damage::Truncated: return sound.left(100);
    case Damage::Empty: return {};
    case Damage::WrongTypes:
    case Damage::WrongTypedValue: return QByteArray(1, 17) + sound.mid(1); // another format's mark
    case Damage::Garbage: return kGarbage;
    }
    return {};
}

class DamagedFilesAtStartTest : public StartUpTest, public ::testing::WithParamInterface<Damage> {
protected:
    // A database with a queue of several pages, as a machine in use has.
    QByteArray soundDatabase()
    {
        sqlite(QStringLiteral("CREATE TABLE PrintQueue (ModelName vchar(128) primary key, createtime datetime, "
                              "status integer not null); "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                              "INSERT INTO PrintQueue SELECT printf('model-%d-%s.mrv', i, hex(randomblob(40))), "
                              "'2026-01-01 00:00', 0 FROM n;"));
        const QByteArray bytes = readAll(path(QStringLiteral("merrow.db")));
        QFile::remove(path(QStringLiteral("merrow.db")));
        return bytes;
    }
    QByteArray damagedDatabase(Damage damage)
    {
        QByteArray bytes = soundDatabase();
        switch (damage) {
        case Damage::Truncated: return bytes.left(bytes.size() / 2);
        case Damage::Empty: return {};
        case Damage::WrongTypes:
        case Damage::WrongTypedValue: return usageCounters(1.5);
        case Damage::Garbage: return bytes.replace(0, kGarbage.size(), kGarbage);
        }
        return {};
    }
};

TEST_P(DamagedFilesAtStartTest, EveryFileIsNamedAndKeptAndNoCounterIsLost)
{
    const Damage damage = GetParam();
    const QByteArray soundConfig = QJsonDocument(QJsonObject{{QStringLiteral("XMoveSpeed"), 1200.5},
                                                             {QStringLiteral("Name"), QStringLiteral("unit")}})
                                       .toJson(QJsonDocument::Indented);
    QMap<QString, QByteArray> damaged;
    for (const char* name :
         {"Sys", "Ink", "Air", "Fan", "MachineName", "Materials", "Settings", "Styles", "email", "MaintainPlan"})
        damaged.insert(QStringLiteral("config/%1.json").arg(QLatin1String(name)), damagedJson(damage, soundConfig));
    // The counters: cut where a bad copy left them, or one lasting counter that is no number among good ones.
    damaged.insert(QStringLiteral("config/UseInfo.json"),
                   damage == Damage::WrongTypes  ? usageCounters(QStringLiteral("456 days"))
                   : damage == Damage::Truncated ? usageCounters(456.25).left(150)
                                                 : damagedJson(damage, usageCounters(456.25)));
    damaged.insert(QStringLiteral("config/temp.bin"), damagedTempFile(damage));
    // The mark of a job a power loss cut short.
    damaged.insert(QStringLiteral("printjob.json"),
                   damagedJson(damage, QJsonDocument(QJsonObject{{QStringLiteral("ModelName"), QStringLiteral("a.mrv")},
                                                                 {QStringLiteral("PrintLayer"), 3},
                                                                 {QStringLiteral("SumLayer"), 9}})
                                           .toJson(QJsonDocument::Indented)));
    // An empty file is no database of the printer's either: it is kept and named like the others.
    if (damage != Damage::WrongTypedValue)
        damaged.insert(QStringLiteral("merrow.db"), damagedDatabase(damage));
    // One value of the wrong type: only the files whose values the printer reads have one.
    if (damage == Damage::WrongTypedValue)
        for (auto it = damaged.begin(); it != damaged.end();) {
            const QByteArray content = withWrongTypedValue(it.key());
            if (it.key() == QLatin1String("config/temp.bin"))
                ++it;
            else if (content.isEmpty())
                it = damaged.erase(it);
            else
                *it++ = content;
        }
    for (auto it = damaged.cbegin(); it != damaged.cend(); ++it)
        writeAll(path(it.key()), it.value());

    runOnce();

    const QString log = QString::fromUtf8(readAll(logPath()));
    for (auto it = damaged.cbegin(); it != damaged.cend(); ++it) {
        const QString keptAs = it.key() + QStringLiteral(".unreadable");
        EXPECT_EQ(readAll(path(keptAs)), it.value()) << it.key().toStdString();
        EXPECT_EQ(log.count(QStringLiteral("]%1 damaged (").arg(it.key())), 1) << it.key().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("kept as %1").arg(keptAs))) << it.key().toStdString();
        EXPECT_FALSE(QFile::exists(path(keptAs + QStringLiteral("-2")))) << it.key().toStdString();
    }
    // The counters the file still held as numbers go on; the one that was no number counts again from 0.
    const QJsonObject usage = useInfo();
    if (damage == Damage::WrongTypes || damage == Damage::WrongTypedValue) {
        EXPECT_EQ(usage.value(QStringLiteral("PrintingTotalLayer")).toDouble(), 987654);
        EXPECT_EQ(usage.value(QStringLiteral("PrintTotalTime")).toDouble(), 1234);
        EXPECT_EQ(usage.value(QStringLiteral("UsedStructMaterialWeight")).toDouble(), 321);
        EXPECT_EQ(usage.value(QStringLiteral("UsedSupportMaterialWeight")).toDouble(), 210);
    }
    EXPECT_NEAR(usage.value(QStringLiteral("SystemTotalRunTime")).toDouble(), 1.0 / 144, 1e-6);
    // A new database in place of the damaged one, with both tables and an empty queue.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM PrintQueue")), QStringLiteral("0\n"));
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA table_info(PrintHistory)")), QString::fromUtf8(kHistoryInfo));
}

INSTANTIATE_TEST_SUITE_P(AllDamage, DamagedFilesAtStartTest,
                         ::testing::Values(Damage::Truncated, Damage::Empty, Damage::WrongTypes,
                                           Damage::WrongTypedValue, Damage::Garbage),
                         damageName);

} // namespace
