// The start's clean-up of the folder "model": hidden partial copies go; a model file without a queue row goes back
// on the queue, and nothing else is touched.
#include "WorkFolderFixture.h"

#include "core/DatabaseSchema.h"
#include "core/LeftOverModels.h"
#include "core/SqliteUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QStringList>

namespace {

class LeftOverModelsTest : public WorkFolderFixture {
protected:
    void TearDown() override
    {
        QString name;
        {
            SqliteUtil database;
            name = database.connectionName();
        }
        {
            QMutexLocker lock(&databaseLock());
            QSqlDatabase::database(name, false).close();
        }
        WorkFolderFixture::TearDown();
    }
};

// Only the hidden partial copies go. A file under a name an upload stores (any but a hidden or a side file's) that no
// row names goes back on the queue (here: asked for, the way the application asks the queue), whatever its ending;
// its picture text and digest stay, as does anything else in the folder.
TEST_F(LeftOverModelsTest, PartialCopiesGoAndModelsWithoutARowAreQueuedAgain)
{
    SqliteUtil database;
    updateDatabaseSchema(database);
    ASSERT_TRUE(database.ExecuteSqlQuery(
        QStringLiteral("INSERT INTO PrintQueue (ModelName, status) VALUES ('queued.mrv', 0), ('done.mrv', 1)")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("model/.folder.mrv.part")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("model/folder.mrv")));
    for (const char* file : {"queued.mrv", "queued.mrv.ini", "queued.mrv.md5", "done.mrv", ".a.mrv.part",
                             ".remote-upload.part", "uploaded.mrv", "uploaded.mrv.ini", "uploaded.mrv.md5",
                             "stray.mrv.ini", "notes.txt", ".hidden", "dot.", "trail.mrv "})
        writeAll(QStringLiteral("model/") + QLatin1String(file), "x");
    ASSERT_TRUE(QFile::link(QStringLiteral("../config"), QStringLiteral("model/.link.part")));
    ASSERT_TRUE(QFile::link(QStringLiteral("done.mrv"), QStringLiteral("model/linked.mrv")));

    QStringList asked;
    removeLeftOverModels(database, [&asked](const QString& name) {
        asked << name;
        return true;
    });

    EXPECT_EQ(asked, (QStringList{"dot.", "notes.txt", "trail.mrv ", "uploaded.mrv"}));
    for (const char* kept :
         {"queued.mrv", "queued.mrv.ini", "queued.mrv.md5", "done.mrv", "uploaded.mrv", "uploaded.mrv.ini",
          "uploaded.mrv.md5", "stray.mrv.ini", "notes.txt", ".hidden", ".folder.mrv.part", "folder.mrv", "linked.mrv"})
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("model/") + QLatin1String(kept))) << kept;
    for (const char* gone : {".a.mrv.part", ".remote-upload.part"})
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("model/") + QLatin1String(gone))) << gone;
    EXPECT_FALSE(QFileInfo(QStringLiteral("model/.link.part")).isSymLink()) << "a link goes as a link";
    EXPECT_TRUE(QFileInfo(QStringLiteral("config")).isDir()) << "what it named stays";
}

// A model the queue does not take again (or a start without a queue to ask) is kept, and so is every model when the
// queue cannot be read at all.
TEST_F(LeftOverModelsTest, AModelThatCannotBeQueuedIsKept)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("model")));
    for (const char* file : {"first.mrv", "first.mrv.md5", ".a.mrv.part"})
        writeAll(QStringLiteral("model/") + QLatin1String(file), "x");
    SqliteUtil database;
    int asked = 0;
    // No table yet: the queue cannot be read, nobody is asked.
    removeLeftOverModels(database, [&asked](const QString&) { return ++asked, true; });
    EXPECT_EQ(asked, 0);
    updateDatabaseSchema(database);
    removeLeftOverModels(database, [&asked](const QString&) { return ++asked, false; });
    EXPECT_EQ(asked, 1);
    removeLeftOverModels(database, {});

    for (const char* kept : {"first.mrv", "first.mrv.md5"})
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("model/") + QLatin1String(kept))) << kept;
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("model/.a.mrv.part")));
}

} // namespace
