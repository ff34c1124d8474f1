// The print queue page: IDs of added models, paging, moves, reprint, delete with its files and its refusals, the
// changed flag, and its pictures.
#include "ModelFiles.h"
#include "Screenshot.h"

#include "ui/FileForm.h"
#include "jobs/PrintQueue.h"
#include "ui/MsgForm.h"
#include "boards/PrintStatus.h"

#include "core/DatabaseSchema.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "print/SliceToImage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QLabel>
#include <QMutexLocker>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// One working folder for the program: the queue page keeps one database connection for the process.
class FileFormTest : public testing::Test {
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
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
    }
    static void TearDownTestSuite() { QDir::setCurrent(previous_); }
    void SetUp() override
    {
        Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue"));
        host_.resize(600, 770);
        page_ = new FileForm(&host_);
        host_.show();
        queue().takeQueueChanged();
    }
    void addModels(int count)
    {
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(queue().addModelToQueue(QStringLiteral("model/M%1.mrv").arg(i)));
        // A fixed creation time keeps the pictures comparable.
        Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
            QStringLiteral("UPDATE PrintQueue SET createtime = '2026-12-14 08:00'"));
        queue().announceChange(true);
    }
    QString cell(int row, int column) const
    {
        return page_->findChild<QTableView*>(QStringLiteral("tableView"))
            ->model()
            ->index(row, column)
            .data()
            .toString();
    }
    static PrintQueue& queue() { return *Singleton<PrintQueue>::instance(); }
    int rows() const { return page_->findChild<QTableView*>(QStringLiteral("tableView"))->model()->rowCount(); }
    QString pageLabel() const { return page_->findChild<QLabel*>(QStringLiteral("label_filepage"))->text(); }
    void click(const char* name) { page_->findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }
    void select(int row) { page_->findChild<QTableView*>(QStringLiteral("tableView"))->selectRow(row); }
    int idOf(const QString& name)
    {
        QSqlQueryModel model;
        Singleton<SqliteUtil>::instance()->ExecuteQueryModel(
            &model, QStringLiteral("SELECT ID FROM PrintQueue WHERE ModelName = ?"), {name});
        return model.rowCount() ? model.record(0).value(0).toInt() : 999;
    }

    // Lets the queue's writer thread finish what it was handed and the page take its news; whether `shown` then.
    static bool showsAfterBackgroundWrites(const std::function<bool()>& shown)
    {
        queue().waitForBackgroundWrites();
        QCoreApplication::processEvents();
        return shown();
    }

    static QTemporaryDir* folder_;
    static QString previous_;
    QWidget host_;
    FileForm* page_ = nullptr;
};
QTemporaryDir* FileFormTest::folder_ = nullptr;
QString FileFormTest::previous_;

TEST_F(FileFormTest, NewModelsGoToTheHeadOfTheWaitingList)
{
    EXPECT_EQ(pageLabel(), QStringLiteral("0/0"));
    EXPECT_EQ(queue().topQueueId(0), -1);
    addModels(3);
    EXPECT_EQ(idOf(QStringLiteral("M1.mrv")), -1);
    EXPECT_EQ(idOf(QStringLiteral("M3.mrv")), -3);
    EXPECT_EQ(cell(0, 1), QStringLiteral("M3.mrv"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("M1.mrv"));
    EXPECT_EQ(queue().firstModelName(), QStringLiteral("M3.mrv"));
    EXPECT_TRUE(queue().takeQueueChanged());
    EXPECT_FALSE(queue().takeQueueChanged());

    Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
        QStringLiteral("UPDATE PrintQueue SET ID = -5 WHERE ModelName = 'M2.mrv'"));
    EXPECT_EQ(queue().topQueueId(0), -6);
    // Adding a queued name again replaces its row at the top.
    ASSERT_TRUE(queue().addModelToQueue(QStringLiteral("model/M1.mrv")));
    EXPECT_EQ(idOf(QStringLiteral("M1.mrv")), -6);
    EXPECT_EQ(rows(), 3);
}

TEST_F(FileFormTest, FifteenModelsMakeThreePagesAndMovesCrossPages)
{
    addModels(15);
    EXPECT_EQ(pageLabel(), QStringLiteral("1/3"));
    click("pushButton_nextpage");
    EXPECT_EQ(pageLabel(), QStringLiteral("2/3"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("7"));
    EXPECT_EQ(cell(6, 0), QStringLiteral("13"));
    EXPECT_EQ(compareWithReference(*page_, QStringLiteral("queue_page_2_of_3")), QString());

    // Row 6 down: the model moves to position 14 and the next page shows it selected on row 0.
    const QString moved = cell(6, 1);
    select(6);
    click("toolButton_filedown");
    EXPECT_EQ(pageLabel(), QStringLiteral("3/3"));
    EXPECT_EQ(cell(0, 1), moved);
    // The last model down changes nothing.
    const int id = idOf(moved);
    select(0);
    click("toolButton_filedown");
    EXPECT_EQ(idOf(moved), id);
    click("pushButton_prepage");
    EXPECT_EQ(pageLabel(), QStringLiteral("2/3"));
}

TEST_F(FileFormTest, ReprintAndDelete)
{
    addModels(2);
    Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
        QStringLiteral("UPDATE PrintQueue SET status = 2, ID = -1 WHERE ModelName = 'M1.mrv'"));
    click("pushButtonAbort");
    ASSERT_EQ(rows(), 1);
    select(0);
    click("pushButton_reprint");
    EXPECT_TRUE(showsAfterBackgroundWrites([&] { return rows() == 0; })) << "gone from the aborted tab";
    EXPECT_TRUE(queue().takeQueueChanged());
    click("pushButtonWaitPrint");
    EXPECT_EQ(cell(0, 1), QStringLiteral("M1.mrv"));

    for (const QString& file : {modelFilePath(QStringLiteral("M1.mrv")), modelIniPath(QStringLiteral("M1.mrv")),
                                modelFilePath(QStringLiteral("M1.mrv")) + QStringLiteral(".md5")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    }
    QDir().mkpath(tempDirPath(QStringLiteral("M1.mrv")) + QStringLiteral("/layers"));
    select(0);
    click("toolButton_delfile");
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(QFile::exists(modelFilePath(QStringLiteral("M1.mrv"))));
    EXPECT_FALSE(QFile::exists(modelIniPath(QStringLiteral("M1.mrv"))));
    EXPECT_FALSE(QFile::exists(modelFilePath(QStringLiteral("M1.mrv")) + QStringLiteral(".md5")));
    EXPECT_FALSE(QDir(tempDirPath(QStringLiteral("M1.mrv"))).exists());

    // Names from outside that would reach other folders are refused.
    QDir().mkpath(tempDirPath(QStringLiteral("log")));
    for (const QString& bad : {QStringLiteral("log"), QStringLiteral("HistoryIcon"), QStringLiteral("../x.mrv"),
                               QStringLiteral("a:b.mrv"), QString(256, QLatin1Char('a')), QStringLiteral("a\tb")})
        EXPECT_FALSE(queue().deleteModel(bad)) << bad.toStdString();
    EXPECT_TRUE(QDir(tempDirPath(QStringLiteral("log"))).exists());
}

TEST_F(FileFormTest, AgainReturnsWhileTheDatabaseIsBusyAndShowsTheRowOnceStored)
{
    addModels(2);
    Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
        QStringLiteral("UPDATE PrintQueue SET status = 1, ID = -1 WHERE ModelName = 'M1.mrv'"));
    click("pushButtonComplete");
    ASSERT_EQ(rows(), 1);
    select(0);

    // Another thread holds the database (a job's record reaching a slow disk) until the tap has returned, or
    // gives up after a while; the tap must not wait for it.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool tapReturned = false;
    bool returnedWhileHeld = false;
    std::thread holder([&] {
        QMutexLocker database(&databaseLock());
        std::unique_lock<std::mutex> lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return tapReturned; });
        returnedWhileHeld = tapReturned;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    click("pushButton_reprint");
    {
        std::lock_guard<std::mutex> lock(mutex);
        tapReturned = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_TRUE(returnedWhileHeld) << "the tap waited for the database";

    EXPECT_TRUE(showsAfterBackgroundWrites([&] { return rows() == 0; })) << "gone from the completed tab";
    EXPECT_EQ(idOf(QStringLiteral("M1.mrv")), -3) << "first among the waiting rows";
    click("pushButtonWaitPrint");
    EXPECT_EQ(cell(0, 1), QStringLiteral("M1.mrv"));
}
// Again re-queues the model tapped and nothing else: the model that moves up into its place is not selected for
// the operator, so tapping Again twice does not re-queue a model never chosen.
TEST_F(FileFormTest, AgainSelectsNoOtherModelByItself)
{
    addModels(3);
    Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
        QStringLiteral("UPDATE PrintQueue SET status = 1 WHERE ModelName IN ('M1.mrv', 'M2.mrv')"));
    click("pushButtonComplete");
    ASSERT_EQ(rows(), 2);
    const QString chosen = cell(0, 1);
    select(0);
    click("pushButton_reprint");
    ASSERT_TRUE(showsAfterBackgroundWrites([&] { return rows() == 1; }));
    const QString other = cell(0, 1);
    click("pushButton_reprint");
    EXPECT_TRUE(showsAfterBackgroundWrites([&] { return rows() == 1 && cell(0, 1) == other; }))
        << "the second tap re-queued " << other.toStdString();
    click("pushButtonWaitPrint");
    EXPECT_EQ(rows(), 2) << "the model chosen and the one that was waiting";
    EXPECT_EQ(cell(0, 1), chosen);
}

TEST_F(FileFormTest, TheModelOfTheRunningJobCanBeNeitherDeletedNorReplaced)
{
    writePictureModel(QStringLiteral("model/gear.mrv"), "[General]\npixelsX=64\npixelsY=64\n");
    ASSERT_TRUE(queue().addModelToQueue(QStringLiteral("model/gear.mrv")));
    ASSERT_EQ(Singleton<SliceToImage>::instance()->loadModelParams(QStringLiteral("gear.mrv")), 0);
    PrintStatus::setState(PrintState::Printing);
    queue().announceChange(true);
    select(0);
    click("toolButton_delfile");
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(QFile::exists(modelFilePath(QStringLiteral("gear.mrv"))));
    EXPECT_TRUE(Singleton<MsgForm>::instance()->shownText().contains(QStringLiteral("gear.mrv")));
    Singleton<MsgForm>::instance()->closeWithResult(0);
    EXPECT_FALSE(queue().addModelToQueue(QStringLiteral("model/gear.mrv"))) << "re-queued under the running job";

    // Paused it is still the job's model; once the job has ended it may go.
    PrintStatus::setState(PrintState::Paused);
    EXPECT_FALSE(queue().deleteModel(QStringLiteral("gear.mrv")));
    PrintStatus::setState(PrintState::Idle);
    EXPECT_TRUE(queue().deleteModel(QStringLiteral("gear.mrv")));
    EXPECT_FALSE(QFile::exists(modelFilePath(QStringLiteral("gear.mrv"))));
}

// Qt keeps the pictures it draws from an icon (at the button's or cell's size) in its pixmap cache under the
// icon's own picture. A tab or row shown again must find those pictures again: pictures made anew at every tab
// change and refresh filled that cache, job after job, with copies never drawn again.
TEST_F(FileFormTest, ATabOrARowShownAgainDrawsTheSamePictures)
{
    addModels(1);
    const char* const tabs[] = {"pushButtonWaitPrint", "pushButtonComplete", "pushButtonAbort"};
    auto drawn = [this, &tabs] {
        QVector<qint64> keys;
        for (const char* name : tabs) {
            auto* tab = page_->findChild<QPushButton*>(QString::fromLatin1(name));
            keys << tab->icon().pixmap(tab->iconSize()).cacheKey();
        }
        const QIcon details = page_->findChild<QTableView*>(QStringLiteral("tableView"))
                                  ->model()
                                  ->index(0, 4)
                                  .data(Qt::DecorationRole)
                                  .value<QIcon>();
        keys << details.pixmap(QSize(35, 35)).cacheKey();
        return keys;
    };
    click("pushButtonWaitPrint");
    ASSERT_EQ(rows(), 1);
    const QVector<qint64> first = drawn();
    for (const char* other : {"pushButtonComplete", "pushButtonAbort"}) {
        click(other);
        click("pushButtonWaitPrint");
        EXPECT_EQ(drawn(), first) << "back from " << other;
    }
    queue().announceChange(true);
    EXPECT_EQ(drawn(), first) << "the rows shown again";
}

TEST_F(FileFormTest, ScreenshotsEmptyCompletedAndWithADisk)
{
    EXPECT_EQ(compareWithReference(*page_, QStringLiteral("queue_empty")), QString());
    addModels(2);
    Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
        QStringLiteral("UPDATE PrintQueue SET status = 1, EndTime = '2026-12-14 09:30' WHERE ModelName = 'M1.mrv'"));
    click("pushButtonComplete");
    EXPECT_EQ(compareWithReference(*page_, QStringLiteral("queue_completed")), QString());
    page_->uDiskChange('E');
    click("pushButtonWaitPrint");
    EXPECT_EQ(compareWithReference(*page_, QStringLiteral("queue_with_disk")), QString());
    page_->uDiskChange(255);
    EXPECT_TRUE(page_->findChild<QPushButton*>(QStringLiteral("pushButton_addfile"))->isHidden());
}

} // namespace

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST_F(FileFormTest, CopyWithDigest)
{
    QTemporaryDir disk;
    const QString target = QStringLiteral("model/C.mrv");
    struct Case {
        int bytes;
        const char* md5;
    };
    const Case cases[] = {{0, "d41d8cd98f00b204e9800998ecf8427e"}, {8192, nullptr}, {8193, nullptr}};
    for (const Case& c : cases) {
        QByteArray data(c.bytes, Qt::Uninitialized);
        for (int i = 0; i < c.bytes; ++i)
            data[i] = char(i * 7 + 3);
        const QString source = disk.filePath(QStringLiteral("C.mrv"));
        putFile(source, data);
        ASSERT_TRUE(page_->copyFile(source, target, false)) << c.bytes;
        EXPECT_EQ(fileBytes(target), data);
        const QByteArray expected = c.md5 ? QByteArray(c.md5)
                                          : QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
        EXPECT_EQ(fileBytes(target + QStringLiteral(".md5")), expected);
        EXPECT_FALSE(QFile::exists(QStringLiteral("model/.C.mrv.part")));
    }
    // Without the check no digest is written and the old one stays.
    putFile(disk.filePath(QStringLiteral("D.mrv")), "new");
    putFile(QStringLiteral("model/D.mrv.md5"), "old digest");
    ASSERT_TRUE(page_->copyFile(disk.filePath(QStringLiteral("D.mrv")), QStringLiteral("model/D.mrv"), true));
    EXPECT_EQ(fileBytes(QStringLiteral("model/D.mrv")), QByteArray("new"));
    EXPECT_EQ(fileBytes(QStringLiteral("model/D.mrv.md5")), QByteArray("old digest"));

    // Failures leave an existing target as it was and no temporary file.
    EXPECT_FALSE(page_->copyFile(disk.filePath(QStringLiteral("missing.mrv")), QStringLiteral("model/D.mrv"), false));
    EXPECT_FALSE(
        page_->copyFile(disk.filePath(QStringLiteral("D.mrv")), QStringLiteral("no-such-folder/D.mrv"), false));
    EXPECT_EQ(fileBytes(QStringLiteral("model/D.mrv")), QByteArray("new"));
    EXPECT_FALSE(Singleton<MsgForm>::instance()->isUp()) << "the progress message is taken down";
}

} // namespace
