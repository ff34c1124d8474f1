// The start's clean-up of the folder "model": hidden partial copies and model files without a queue row go, the
// queued models with their ini texts, folders and other hidden files stay.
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

TEST_F(LeftOverModelsTest, PartialCopiesAndModelsWithoutARowGoAtStart)
{
    SqliteUtil database;
    updateDatabaseSchema(database);
    ASSERT_TRUE(database.ExecuteSqlQuery(
        QStringLiteral("INSERT INTO PrintQueue (ModelName, status) VALUES ('queued.mrv', 0), ('done.mrv', 1)")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("model/.folder.mrv.part")));
    for (const char* file : {"queued.mrv", "queued.mrv.ini", "done.mrv", ".a.mrv.part", ".remote-upload.part",
                             "uploaded.mrv", "uploaded.mrv.ini", "stray.mrv.ini", ".hidden"})
        writeAll(QStringLiteral("model/") + QLatin1String(file), "x");
    ASSERT_TRUE(QFile::link(QStringLiteral("../config"), QStringLiteral("model/.link.part")));

    removeLeftOverModels(database, QueueOrigin::Kept);

    for (const char* kept : {"queued.mrv", "queued.mrv.ini", "done.mrv", ".folder.mrv.part", ".hidden"})
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("model/") + QLatin1String(kept))) << kept;
    for (const char* gone : {".a.mrv.part", ".remote-upload.part", "uploaded.mrv", "uploaded.mrv.ini", "stray.mrv.ini"})
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("model/") + QLatin1String(gone))) << gone;
    EXPECT_FALSE(QFileInfo(QStringLiteral("model/.link.part")).isSymLink()) << "a link goes as a link";
    EXPECT_TRUE(QFileInfo(QStringLiteral("config")).isDir()) << "what it named stays";
}

// A queue made anew (its database was missing, or kept aside as damaged) says nothing of the models: every model
// stays for the operator to queue again, and only the partial copies go.
TEST_F(LeftOverModelsTest, AQueueMadeAnewAtThisStartKeepsEveryModel)
{
    SqliteUtil database;
    updateDatabaseSchema(database);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("model")));
    for (const char* file : {"first.mrv", "first.mrv.ini", "second.mrv", ".a.mrv.part"})
        writeAll(QStringLiteral("model/") + QLatin1String(file), "x");

    removeLeftOverModels(database, QueueOrigin::MadeAnew);

    for (const char* kept : {"first.mrv", "first.mrv.ini", "second.mrv"})
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("model/") + QLatin1String(kept))) << kept;
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("model/.a.mrv.part")));
}

} // namespace
