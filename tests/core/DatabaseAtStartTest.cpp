// The database found damaged, empty or foreign when the printer starts: it is kept aside byte for byte and named
// once, a new one takes its place, and no model file is lost, neither at that start nor at the next one (the models
// go back on the new queue with their picture texts and digests).
#include "HostStart.h"
#include "WorkFolderFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <ostream>

namespace {

// Bounds that only keep a broken run from hanging.
constexpr int kToolMs = 60000;

enum class Damage { Half, Empty, Garbage, NoTables };

struct DamageCase {
    Damage damage;
    const char* name;
};

void PrintTo(const DamageCase& damage, std::ostream* out)
{
    *out << damage.name;
}

const DamageCase kDamages[] = {
    {Damage::Half, "Half"},
    {Damage::Empty, "Empty"},
    {Damage::Garbage, "Garbage"},
    {Damage::NoTables, "SqliteWithoutTables"},
};

const QByteArray kGarbage("\x00\xff\xfeMZ\x90\x00garbage\x01\x02\x03 not what it should be\xc3\x28", 44);
const char* const kModelFiles[] = {"a.mrv", "a.mrv.ini", "a.mrv.md5", "b.mrv", "b.mrv.md5"};

class DatabaseAtStartTest : public WorkFolderFixture, public ::testing::WithParamInterface<DamageCase> {
protected:
    QString logPath() const { return path(QStringLiteral("../.MerrowTemp/log/merrow.log")); }
    QString sqlite(const QString& file, const QString& statement) const
    {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {path(file), statement});
        EXPECT_TRUE(tool.waitForFinished(kToolMs));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    // The printer's database with a queue of several pages: the two models and many rows of others.
    QByteArray printerDatabase()
    {
        sqlite(QStringLiteral("sound.db"),
               QStringLiteral("CREATE TABLE PrintHistory (id INTEGER PRIMARY KEY AUTOINCREMENT, ModelName vchar(128), "
                              "SupWax REAL not null, StrWax REAL not null, PrintLayer integer not null, "
                              "SumLayer integer not null); "
                              "CREATE TABLE PrintQueue (ModelName vchar(128) primary key, createtime datetime, "
                              "status integer not null); "
                              "INSERT INTO PrintQueue VALUES ('a.mrv', '2026-01-01 00:00', 0), "
                              "('b.mrv', '2026-01-01 00:00', 1); "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                              "INSERT INTO PrintQueue SELECT printf('gone-%d-%s.mrv', i, hex(randomblob(40))), "
                              "'2026-01-01 00:00', 2 FROM n;"));
        return readAll(path(QStringLiteral("sound.db")));
    }
    QByteArray damaged(Damage damage)
    {
        QByteArray bytes = printerDatabase();
        switch (damage) {
        case Damage::Half: return bytes.left(bytes.size() / 2);
        case Damage::Empty: return {};
        case Damage::Garbage: return bytes.replace(0, kGarbage.size(), kGarbage);
        case Damage::NoTables:
            sqlite(QStringLiteral("foreign.db"), QStringLiteral("PRAGMA user_version = 7;"));
            return readAll(path(QStringLiteral("foreign.db")));
        }
        return {};
    }
};

TEST_P(DatabaseAtStartTest, KeptAsideNamedOnceAndNoModelLostOverTwoStarts)
{
    const QByteArray damage = damaged(GetParam().damage);
    writeAll(path(QStringLiteral("merrow.db")), damage);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("model"))));
    for (const char* file : kModelFiles)
        writeAll(path(QStringLiteral("model/") + QLatin1String(file)), "model bytes");
    writeAll(path(QStringLiteral("model/.c.mrv.part")), "cut copy");

    runHostOnce(path(QStringLiteral(".")), logPath());
    runHostOnce(path(QStringLiteral(".")), logPath());

    EXPECT_EQ(readAll(path(QStringLiteral("merrow.db.unreadable"))), damage);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("merrow.db.unreadable-2")))) << "the new database is sound";
    const QString log = QString::fromUtf8(readAll(logPath()));
    EXPECT_EQ(log.count(QStringLiteral("]merrow.db damaged (")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("kept as merrow.db.unreadable")));
    for (const char* file : kModelFiles)
        EXPECT_EQ(readAll(path(QStringLiteral("model/") + QLatin1String(file))), QByteArray("model bytes")) << file;
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("model/.c.mrv.part"))));
    // The models are back on the new queue, once each, where the operator sees them.
    EXPECT_EQ(sqlite(QStringLiteral("merrow.db"), QStringLiteral("SELECT ModelName, status FROM PrintQueue "
                                                                 "ORDER BY ModelName")),
              QStringLiteral("a.mrv|0\nb.mrv|0\n"));
}

INSTANTIATE_TEST_SUITE_P(AllDamage, DatabaseAtStartTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

} // namespace
