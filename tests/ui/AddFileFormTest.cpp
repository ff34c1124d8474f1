// Adding model files from a USB disk (a folder disk): listing, paging and ticks, a good import, a target that
// cannot be written, names that are refused, and the page with seven files and ticks.
#include "DecodeGate.h"
#include "ModelFiles.h"
#include "SmallDisk.h"
#include "Screenshot.h"
#include "../core/WorkFolderFixture.h"

#include "ui/AddFileForm.h"
#include "ui/FileForm.h"
#include "jobs/PrintQueue.h"
#include "ui/MsgForm.h"

#include "core/ClockTime.h"
#include "core/DatabaseSchema.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "linux/UsbVolumes.h"
#include "print/SliceToImage.h"

#include <clock/Clock.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>

namespace {

class AddFileFormTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder lasts as long as the process, as the database connection and the disk watcher's root in it
        // do (a repeated run comes back to it).
        static QTemporaryDir folder;
        folder_ = &folder;
        previous_ = QDir::currentPath();
        QDir(folder_->path()).mkpath(QStringLiteral("run/model"));
        QDir(folder_->path()).mkpath(QStringLiteral("disks/stick"));
        qputenv("MERROW_USB_FOLDER", folder_->filePath(QStringLiteral("disks")).toUtf8());
        QDir::setCurrent(folder_->filePath(QStringLiteral("run")));
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
        UsbVolumes::instance().poll();
    }
    static void TearDownTestSuite() { QDir::setCurrent(previous_); }
    void SetUp() override
    {
        Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue"));
        QDir(QStringLiteral("model")).removeRecursively();
        QDir().mkpath(QStringLiteral("model"));
        disk_ = QDir(UsbVolumes::instance().rootOf('D'));
        ASSERT_TRUE(disk_.exists());
        host_.resize(600, 770);
        page_ = new AddFileForm(&host_);
        page_->uDiskChange('D');
    }
    void TearDown() override { disk_.removeRecursively(), disk_.mkpath(QStringLiteral(".")); }
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile file(disk_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void tick(int row)
    {
        QTableView* view = page_->findChild<QTableView*>(QStringLiteral("tableView"));
        page_->on_tableView_clicked(view->model()->index(row, 1));
    }
    QString pageLabel() const { return page_->findChild<QLabel*>(QStringLiteral("label_filepage"))->text(); }

    static QTemporaryDir* folder_;
    static QString previous_;
    QDir disk_;
    QWidget host_;
    AddFileForm* page_ = nullptr;
};
QTemporaryDir* AddFileFormTest::folder_ = nullptr;
QString AddFileFormTest::previous_;

TEST_F(AddFileFormTest, NoDiskListsNothing)
{
    page_->uDiskChange(255);
    host_.show();
    EXPECT_TRUE(page_->entries().isEmpty());
    EXPECT_EQ(pageLabel(), QStringLiteral("1/0"));
}

TEST_F(AddFileFormTest, SevenFilesTwoPagesAndTicks)
{
    for (int i = 1; i <= 6; ++i)
        put(QStringLiteral("part%1.mrv").arg(i), "x");
    put(QStringLiteral("PART7.MRV"), "x");
    disk_.mkdir(QStringLiteral("folder.mrv"));
    put(QStringLiteral("notes.txt"), "x");
    host_.show();
    ASSERT_EQ(page_->entries().size(), 7);
    EXPECT_EQ(pageLabel(), QStringLiteral("1/2"));
    tick(0);
    tick(2);
    tick(3);
    tick(3); // twice: unticked
    EXPECT_TRUE(page_->entries().at(0).ticked);
    EXPECT_FALSE(page_->entries().at(3).ticked);
    EXPECT_EQ(compareWithReference(*page_, QStringLiteral("usb_seven_files_ticked")), QString());
    page_->on_pushButton_nextpage_clicked();
    EXPECT_EQ(pageLabel(), QStringLiteral("2/2"));
    page_->on_pushButton_prepage_clicked();
    EXPECT_EQ(pageLabel(), QStringLiteral("1/2"));
}

// The colour at the middle of a row's thumbnail as the table shows it.
QColor thumbnailColour(AddFileForm& page, int row)
{
    auto* table = page.findChild<QTableView*>(QStringLiteral("tableView"));
    const QIcon icon = table->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(80, 80).toImage().pixelColor(40, 40);
}

// The disk's files are listed at once, each row with a blank thumbnail; the thumbnails are decoded off the screen's
// thread and put in when they are ready.
TEST_F(AddFileFormTest, TheListingIsShownBeforeAnyThumbnailIsDecoded)
{
    const QColor red(200, 40, 40);
    for (const char* name : {"a.mrv", "b.mrv", "c.mrv"})
        put(QString::fromLatin1(name), pictureModelBytes("[General]\n", squarePng(80, red)));
    DecodeGate gate;
    page_->pictures().setDecoder(gate.decoder());
    host_.show();
    gate.waitForStarted(1);

    auto* table = page_->findChild<QTableView*>(QStringLiteral("tableView"));
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->index(2, 1).data().toString(), QStringLiteral("c.mrv"));
    EXPECT_EQ(pageLabel(), QStringLiteral("1/1"));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(thumbnailColour(*page_, row), QColor(Qt::white)) << "row " << row << " before its decode";
    EXPECT_EQ(page_->pictures().waiting(), 3);

    gate.letThrough();
    ModelPictureLoader::settle();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(thumbnailColour(*page_, row), red) << "row " << row << " once decoded";
    EXPECT_EQ(page_->pictures().waiting(), 0);
    EXPECT_EQ(gate.onScreenThread(), 0) << "no thumbnail may be decoded on the screen's thread";
}

// A page left before its thumbnails came gets none of them: the next page shows its own, and the decodes the
// operator paged away from are not even run.
TEST_F(AddFileFormTest, ThumbnailsOfAPageLeftBeforeTheyCameAreNotShown)
{
    const QColor red(200, 40, 40);
    const QColor blue(40, 40, 200);
    for (int i = 1; i <= 6; ++i)
        put(QStringLiteral("part%1.mrv").arg(i), pictureModelBytes("[General]\n", squarePng(80, red)));
    put(QStringLiteral("part7.mrv"), pictureModelBytes("[General]\n", squarePng(80, blue)));
    DecodeGate gate;
    page_->pictures().setDecoder(gate.decoder());
    host_.show();
    gate.waitForStarted(1); // the first page's first thumbnail is being decoded
    page_->on_pushButton_nextpage_clicked();
    ASSERT_EQ(pageLabel(), QStringLiteral("2/2"));

    gate.letThrough();
    ModelPictureLoader::settle();
    EXPECT_EQ(thumbnailColour(*page_, 0), blue);
    EXPECT_EQ(gate.started(), 2) << "the one held at the gate and the second page's; the first page's rest skipped";
    EXPECT_EQ(page_->pictures().waiting(), 0);
}

TEST_F(AddFileFormTest, TickedFilesAreCopiedWithTheirDigestAndQueuedInListOrder)
{
    put(QStringLiteral("a.mrv"), fittingModelBytes("first model"));
    put(QStringLiteral("b.mrv"), fittingModelBytes("second model"));
    host_.show();
    tick(0);
    tick(1);
    page_->on_pushButton_addfile_clicked();
    EXPECT_TRUE(page_->failedFiles().isEmpty());
    QFile copy(QStringLiteral("model/b.mrv"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), fittingModelBytes("second model"));
    EXPECT_TRUE(QFile::exists(QStringLiteral("model/a.mrv.md5")));
    EXPECT_EQ(Singleton<PrintQueue>::instance()->firstModelName(), QStringLiteral("b.mrv"));
}

// An import takes its ticks away: the next "+" adds only what is ticked then, and the model of the first is neither
// copied again nor moved back to the top of the queue.
TEST_F(AddFileFormTest, ASecondImportCopiesOnlyWhatWasTickedAfterTheFirst)
{
    put(QStringLiteral("a.mrv"), fittingModelBytes("first model"));
    put(QStringLiteral("b.mrv"), fittingModelBytes("second model"));
    host_.show();
    tick(0);
    page_->on_pushButton_addfile_clicked();
    EXPECT_TRUE(page_->failedFiles().isEmpty());
    for (const UsbModelEntry& entry : page_->entries())
        EXPECT_FALSE(entry.ticked) << entry.path.toStdString();
    QTableView* view = page_->findChild<QTableView*>(QStringLiteral("tableView"));
    EXPECT_TRUE(view->model()->index(0, 2).data(Qt::DecorationRole).value<QIcon>().isNull()) << "no tick shown";
    // Changed on the disk meanwhile: a second copy of it would show in the queue's copy.
    put(QStringLiteral("a.mrv"), fittingModelBytes("first model, changed"));
    tick(1);
    page_->on_pushButton_addfile_clicked();
    EXPECT_TRUE(page_->failedFiles().isEmpty());
    QFile copy(QStringLiteral("model/a.mrv"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), fittingModelBytes("first model"));
    EXPECT_EQ(Singleton<PrintQueue>::instance()->firstModelName(), QStringLiteral("b.mrv"));
}

TEST_F(AddFileFormTest, AFailedCopyLeavesTheExistingModelAndNamesTheFile)
{
    put(QStringLiteral("a.mrv"), fittingModelBytes("new bytes"));
    put(QStringLiteral("c:d.mrv"), fittingModelBytes("x"));
    {
        QFile existing(QStringLiteral("model/a.mrv"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old bytes");
    }
    // The temporary file's place is taken by a folder: the copy cannot be written.
    QDir().mkpath(QStringLiteral("model/.a.mrv.part"));
    host_.show();
    tick(0);
    tick(1);
    page_->on_pushButton_addfile_clicked();
    EXPECT_EQ(page_->failedFiles(), (QStringList{QStringLiteral("a.mrv"), QStringLiteral("c:d.mrv")}));
    QFile existing(QStringLiteral("model/a.mrv"));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("old bytes"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/c:d.mrv")));
    EXPECT_TRUE(Singleton<PrintQueue>::instance()->firstModelName().isEmpty());
    EXPECT_TRUE(Singleton<MsgForm>::instance()->shownText().contains(QStringLiteral("c:d.mrv")));
    Singleton<MsgForm>::instance()->closeWithResult(0);
}

TEST_F(AddFileFormTest, ACopyThatDiffersFromItsSourceIsNeitherKeptNorQueued)
{
    put(QStringLiteral("a.mrv"), fittingModelBytes("good bytes"));
    {
        QFile existing(QStringLiteral("model/a.mrv"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old bytes");
    }
    // The disk spoils the copy after it was written: the progress message goes down between the write and the
    // read-back.
    MsgForm* overlay = Singleton<MsgForm>::instance();
    bool spoiled = false;
    const QMetaObject::Connection spoil = QObject::connect(overlay, &MsgForm::released, [&] {
        QFile part(QStringLiteral("model/.a.mrv.part"));
        if (!spoiled && part.open(QIODevice::ReadWrite)) {
            part.write("G");
            spoiled = true;
        }
    });
    host_.show();
    tick(0);
    page_->on_pushButton_addfile_clicked();
    QObject::disconnect(spoil);
    ASSERT_TRUE(spoiled);
    EXPECT_EQ(page_->failedFiles(), QStringList{QStringLiteral("a.mrv")});
    EXPECT_EQ(readAll(QStringLiteral("model/a.mrv")), QByteArray("old bytes"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/.a.mrv.part")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/a.mrv.md5")));
    EXPECT_TRUE(Singleton<PrintQueue>::instance()->firstModelName().isEmpty());
    overlay->closeWithResult(0);
}

TEST_F(AddFileFormTest, AFileNamedLikeTheSlicersModelIsCopiedUnderANewName)
{
    wax::ManualClock clock;
    writePictureModel(QStringLiteral("model/gear.v2.mrv"), "[General]\npixelsX=64\npixelsY=64\n");
    const QByteArray inUse = readAll(QStringLiteral("model/gear.v2.mrv"));
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    ASSERT_EQ(slicer->loadModelParams(QStringLiteral("gear.v2.mrv")), 0);
    put(QStringLiteral("gear.v2.mrv"), fittingModelBytes("newer gear"));
    host_.show();
    tick(0);
    page_->on_pushButton_addfile_clicked();
    EXPECT_TRUE(page_->failedFiles().isEmpty());
    const QString renamed = QStringLiteral("gear%1.mrv").arg(clockDateTime().toSecsSinceEpoch());
    EXPECT_EQ(readAll(QStringLiteral("model/") + renamed), fittingModelBytes("newer gear"));
    EXPECT_EQ(readAll(QStringLiteral("model/gear.v2.mrv")), inUse) << "the slicer's file is not touched";
    EXPECT_EQ(Singleton<PrintQueue>::instance()->firstModelName(), renamed);
}

TEST_F(AddFileFormTest, BrowsingTheDiskWritesNothingOntoIt)
{
    writePictureModel(disk_.filePath(QStringLiteral("gear.mrv")), "[General]\nlayerCnt=3\n");
    host_.show();
    ASSERT_EQ(page_->entries().size(), 1);
    EXPECT_EQ(disk_.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("gear.mrv")});
}

TEST_F(AddFileFormTest, ANameTooLongForItsSuffixesIsRefusedWithAMessage)
{
    const QString tooLong = QString(kNewModelNameMaxBytes - 3, QLatin1Char('g')) + QStringLiteral(".mrv");
    const QString fits = QString(kNewModelNameMaxBytes - 4, QLatin1Char('f')) + QStringLiteral(".mrv");
    put(tooLong, "x");
    put(fits, fittingModelBytes("y"));
    host_.show();
    tick(0);
    tick(1);
    page_->on_pushButton_addfile_clicked();
    EXPECT_EQ(page_->failedFiles(), QStringList{tooLong});
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/") + tooLong));
    EXPECT_EQ(Singleton<PrintQueue>::instance()->firstModelName(), fits);
    const QString text = Singleton<MsgForm>::instance()->shownText();
    EXPECT_TRUE(text.contains(QStringLiteral("文件名过长（最多 %1 字节）").arg(kNewModelNameMaxBytes)))
        << text.toStdString();
    Singleton<MsgForm>::instance()->closeWithResult(0);
}

TEST_F(AddFileFormTest, AnImportThatMeetsAFullDiskIsCalledSo)
{
    SmallDisk disk(QStringLiteral("model"), 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    put(QStringLiteral("big.mrv"), fittingModelBytes("big") + QByteArray(256 * 1024, 'b'));
    host_.show();
    tick(0);
    page_->on_pushButton_addfile_clicked();
    EXPECT_EQ(page_->failedFiles(), QStringList{QStringLiteral("big.mrv")});
    EXPECT_TRUE(Singleton<PrintQueue>::instance()->firstModelName().isEmpty());
    EXPECT_EQ(QDir(QStringLiteral("model")).entryList(QDir::Files | QDir::Hidden), QStringList());
    const QString text = Singleton<MsgForm>::instance()->shownText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("磁盘已满"))) << text.toStdString();
    Singleton<MsgForm>::instance()->closeWithResult(0);

    // The copy fits but the model's parameters do not: not queued, and called a full disk as well.
    writePictureModel(disk_.filePath(QStringLiteral("gear.mrv")), fittingIni("layerCnt=3"));
    disk.fill();
    QFile::remove(QStringLiteral("model/.filler"));
    const qint64 model = QFileInfo(disk_.filePath(QStringLiteral("gear.mrv"))).size();
    {
        // Room for the copy and its digest, not for the ini as well.
        QFile filler(QStringLiteral("model/.filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(int(64 * 1024 - ((model + 4095) / 4096 + 1) * 4096), 'f'));
    }
    host_.hide();
    host_.show();
    page_->uDiskChange('D');
    for (int row = 0; row < page_->entries().size(); ++row)
        if (page_->entries().at(row).path.endsWith(QStringLiteral("gear.mrv")))
            tick(row);
    page_->on_pushButton_addfile_clicked();
    EXPECT_TRUE(page_->failedFiles().contains(QStringLiteral("gear.mrv")));
    EXPECT_TRUE(Singleton<PrintQueue>::instance()->firstModelName().isEmpty());
    EXPECT_TRUE(Singleton<MsgForm>::instance()->shownText().startsWith(QStringLiteral("磁盘已满")))
        << Singleton<MsgForm>::instance()->shownText().toStdString();
    Singleton<MsgForm>::instance()->closeWithResult(0);
}

} // namespace

// A model whose print parameters are larger than the machine can print is refused before it is copied, named in
// the message like any file that could not be queued; the others are queued.
TEST_F(AddFileFormTest, AModelLargerThanTheMachineIsRefusedBeforeItIsCopied)
{
    put(QStringLiteral("huge.mrv"),
        pictureModelBytes("[General]\npixelsX=100000\npixelsY=100000\ndpiX=600\npassCnt=4\n"));
    put(QStringLiteral("small.mrv"), fittingModelBytes("small"));
    host_.show();
    tick(0);
    tick(1);
    page_->on_pushButton_addfile_clicked();
    EXPECT_EQ(page_->failedFiles(), QStringList{QStringLiteral("huge.mrv")});
    EXPECT_FALSE(QFile::exists(QStringLiteral("model/huge.mrv")));
    EXPECT_EQ(Singleton<PrintQueue>::instance()->firstModelName(), QStringLiteral("small.mrv"));
    EXPECT_TRUE(Singleton<MsgForm>::instance()->shownText().contains(QStringLiteral("huge.mrv")));
    Singleton<MsgForm>::instance()->closeWithResult(0);
}

// Every print parameter a print depends on is looked at on import: a model with one that does not fit is neither
// copied nor queued, and the message names the model and the parameter.
TEST_F(AddFileFormTest, AModelWithParametersTheMachineCannotPrintIsRefusedByName)
{
    for (const UnprintableParams& c : kUnprintableParams)
        put(QStringLiteral("%1.mrv").arg(QString::fromLatin1(c.change).section(QLatin1Char('='), 0, 0) +
                                         QString::number(qHash(QByteArray(c.change)))),
            pictureModelBytes(fittingIni(c.change)));
    put(QStringLiteral("one.mrv"), pictureModelBytes(fittingIni("layerCnt=1")));
    host_.show();
    for (int row = 0; row < page_->entries().size(); ++row) {
        if (row > 0 && row % AddFileForm::kRowsPerPage == 0)
            page_->on_pushButton_nextpage_clicked();
        tick(row % AddFileForm::kRowsPerPage);
    }
    page_->on_pushButton_addfile_clicked();
    const int unprintable = int(std::size(kUnprintableParams));
    EXPECT_EQ(page_->failedFiles().size(), unprintable);
    EXPECT_EQ(QDir(QStringLiteral("model")).entryList({QStringLiteral("*.mrv")}, QDir::Files),
              QStringList{QStringLiteral("one.mrv")});
    EXPECT_EQ(Singleton<PrintQueue>::instance()->firstModelName(), QStringLiteral("one.mrv"));
    const QString text = Singleton<MsgForm>::instance()->shownText();
    for (const UnprintableParams& c : kUnprintableParams) {
        const QString name = QString::fromLatin1(c.change).section(QLatin1Char('='), 0, 0) +
                             QString::number(qHash(QByteArray(c.change))) + QStringLiteral(".mrv");
        const int at = text.indexOf(name + QStringLiteral(" ("));
        ASSERT_GE(at, 0) << c.change;
        EXPECT_TRUE(text.mid(at + name.size()).section(QLatin1Char(')'), 0, 0).contains(QLatin1String(c.named)))
            << c.change << " " << text.toStdString();
    }
    Singleton<MsgForm>::instance()->closeWithResult(0);
}
