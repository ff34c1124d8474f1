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

#include <sys/stat.h>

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

class DatabaseFixture : public WorkFolderFixture {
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

class DatabaseAtStartTest : public DatabaseFixture, public ::testing::WithParamInterface<DamageCase> {};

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

// A database that cannot be opened at all: the printer still comes up (no page waits on a query that failed), names
// the database and what is wrong with it, and keeps what it can.
enum class Unusable { Folder, DanglingLink, NoReadRight, Fifo };

struct UnusableCase {
    Unusable kind;
    const char* name;
};

void PrintTo(const UnusableCase& unusable, std::ostream* out)
{
    *out << unusable.name;
}

const UnusableCase kUnusable[] = {
    {Unusable::Folder, "Folder"},
    {Unusable::DanglingLink, "DanglingLink"},
    {Unusable::NoReadRight, "NoReadRight"},
    {Unusable::Fifo, "Fifo"},
};

class DatabaseNotOpenableTest : public DatabaseFixture, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(DatabaseNotOpenableTest, PrinterComesUpAndNamesIt)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("model"))));
    writeAll(path(QStringLiteral("model/a.mrv")), "model bytes");
    const QString db = path(QStringLiteral("merrow.db"));
    QStringList launcher;
    QByteArray sound;
    switch (GetParam().kind) {
    case Unusable::Folder:
        ASSERT_TRUE(QDir().mkpath(db));
        writeAll(db + QStringLiteral("/inside"), "kept");
        break;
    case Unusable::DanglingLink: ASSERT_TRUE(QFile::link(path(QStringLiteral("gone/merrow.db")), db)); break;
    case Unusable::NoReadRight:
        sound = printerDatabase();
        writeAll(db, sound);
        ASSERT_TRUE(QFile::setPermissions(db, QFileDevice::Permissions()));
        // The tests run as the administrator, whom no file's rights stop: the host runs without that power.
        launcher = QStringList{QStringLiteral("setpriv"), QStringLiteral("--bounding-set"),
                               QStringLiteral("-dac_override,-dac_read_search")};
        break;
    case Unusable::Fifo: ASSERT_EQ(0, ::mkfifo(QFile::encodeName(db).constData(), 0600)); break;
    }

    runHostOnce(path(QStringLiteral(".")), logPath(), launcher);

    const QString log = QString::fromUtf8(readAll(logPath()));
    EXPECT_EQ(readAll(path(QStringLiteral("model/a.mrv"))), QByteArray("model bytes"));
    switch (GetParam().kind) {
    case Unusable::Folder:
        EXPECT_EQ(log.count(QStringLiteral("]merrow.db cannot be used (")), 1) << log.toStdString();
        EXPECT_EQ(readAll(db + QStringLiteral("/inside")), QByteArray("kept"));
        break;
    case Unusable::DanglingLink:
        EXPECT_EQ(log.count(QStringLiteral("]merrow.db damaged (")), 1) << log.toStdString();
        EXPECT_EQ(QFileInfo(path(QStringLiteral("merrow.db.unreadable"))).symLinkTarget(),
                  path(QStringLiteral("gone/merrow.db")));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("gone"))));
        // A new database in its place, where the model went back on the queue.
        EXPECT_EQ(sqlite(QStringLiteral("merrow.db"), QStringLiteral("SELECT ModelName FROM PrintQueue")),
                  QStringLiteral("a.mrv\n"));
        break;
    case Unusable::NoReadRight:
        EXPECT_EQ(log.count(QStringLiteral("]merrow.db cannot be used (")), 1) << log.toStdString();
        QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(readAll(db), sound) << "left as it was, for the operator to give it back its rights";
        break;
    case Unusable::Fifo:
        EXPECT_EQ(log.count(QStringLiteral("]merrow.db damaged (")), 1) << log.toStdString();
        EXPECT_EQ(QFileInfo(path(QStringLiteral("merrow.db.unreadable"))).isFile(), false);
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("merrow.db.unreadable"))));
        EXPECT_EQ(sqlite(QStringLiteral("merrow.db"), QStringLiteral("SELECT ModelName FROM PrintQueue")),
                  QStringLiteral("a.mrv\n"));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, DatabaseNotOpenableTest, ::testing::ValuesIn(kUnusable),
                         [](const ::testing::TestParamInfo<UnusableCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
