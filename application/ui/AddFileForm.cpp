/*
 * Lists the model files found on the USB disks and adds the ticked ones to the print queue. Each
 * show rebuilds entries_ from the disks, and fillPage draws one page of it into table_. Ticks are
 * kept in entries_, not in the table, so they survive paging and an add covers the ticked files of
 * every page. Files that could not be added are collected in failed_ and reported in one message
 * at the end.
 */
#include "ui/AddFileForm.h"
#include "ui/ListTableView.h"

#include "ui/FileForm.h"
#include "ui/MsgForm.h"
#include "ui/UiResources.h"
#include "ui_AddFileForm.h"

#include "core/ClockTime.h"
#include "core/FileFunctions.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/PrintParamsCheck.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "linux/UsbVolumes.h"
#include "jobs/PrintQueue.h"
#include "print/SliceToImage.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPixmap>

AddFileForm::AddFileForm(QWidget* parent) : BuiltOnShow(parent), table_(new QStandardItemModel(this))
{
}

void AddFileForm::buildWidgets()
{
    if (ui)
        return;
    initUiResources();
    ui = new Ui::AddFileForm;
    ui->setupUi(this);
    QTableView* view = ui->tableView;
    // The view does not take ownership of the model; table_ is a child of the page and exists
    // before the widgets do.
    view->setModel(table_);
    setUpListTableView(view, 13, 90);
    view->setItemDelegateForColumn(2, new IconCellDelegate(view));
}

AddFileForm::~AddFileForm()
{
    delete ui;
}

void AddFileForm::uDiskChange(std::uint8_t drive)
{
    // Only records the drive. The list is read again at the next show, so a page already open
    // keeps its rows.
    drives_.report(drive);
}

void AddFileForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Ticks from an earlier visit go with the old entries. Names are sorted within each disk, and
    // the disks follow one another.
    entries_.clear();
    for (const QString& root : drives_.roots()) {
        // Regular files only: a folder or a device node named "*.mrv" is no model.
        const QFileInfoList files = QDir(root).entryInfoList({QStringLiteral("*.mrv")},
                                                             QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                                                             QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : files)
            entries_.append({file.absoluteFilePath(), false});
    }
    fillPage(0);
}

void AddFileForm::fillPage(int start)
{
    // fillPage is public and can be called before the page was ever shown, when ui is still null.
    buildWidgets();
    pageStart_ = start;
    table_->clear();
    pictures_.cancel();
    const QSize thumbnailSize(80, 80);
    for (int i = 0; i < kRowsPerPage && start + i < entries_.size(); ++i) {
        const UsbModelEntry& entry = entries_.at(start + i);
        // White until the thumbnail is in, and white when the file holds none.
        QPixmap placeholder(thumbnailSize);
        placeholder.fill(Qt::white);
        auto* name = new QStandardItem(QFileInfo(entry.path).fileName());
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* tick = new QStandardItem();
        if (entry.ticked)
            tick->setIcon(QIcon(QStringLiteral(":icon/check.png")));
        // The text of column 0 is the entry's position in entries_, which the click handler reads
        // back. The third row of the second page carries 8.
        auto* thumbnail = new QStandardItem(QIcon(placeholder), QString::number(start + i));
        table_->appendRow({thumbnail, name, tick});
        // Only read: nothing is written onto the operator's disk. The row is still there when the picture comes:
        // the table is cleared only here, after the requests were cancelled.
        pictures_.request(entry.path, ModelPictureKind::Small, thumbnailSize, [thumbnail](const QImage& picture) {
            if (!picture.isNull())
                thumbnail->setIcon(QIcon(QPixmap::fromImage(picture)));
        });
    }
    ui->tableView->setColumnWidth(0, 80);
    ui->tableView->setColumnWidth(1, 400);
    ui->tableView->setColumnWidth(2, 40);
    // Rounds up: 13 entries give (13 + 5) / 6 = 3 pages, 12 give 2, and an empty list gives 0.
    const int pages = (int(entries_.size()) + kRowsPerPage - 1) / kRowsPerPage;
    ui->label_filepage->setText(QStringLiteral("%1/%2").arg(start / kRowsPerPage + 1).arg(pages));
}

void AddFileForm::on_tableView_clicked(const QModelIndex& index)
{
    if (index.row() < 0 || index.row() >= entries_.size() || index.row() >= table_->rowCount())
        return;
    // The row number alone would be wrong past the first page, so the position comes from column
    // 0.
    const int position = table_->index(index.row(), 0).data().toInt();
    if (position < 0 || position >= entries_.size())
        return;
    UsbModelEntry& entry = entries_[position];
    entry.ticked = !entry.ticked;
    // Changes just this icon; refilling the page would request its thumbnails again.
    table_->item(index.row(), 2)->setIcon(entry.ticked ? QIcon(QStringLiteral(":icon/check.png")) : QIcon());
}

void AddFileForm::on_pushButton_addfile_clicked()
{
    FileForm* page = Singleton<FileForm>::instance();
    // failedFiles() therefore describes the latest add only.
    failed_.clear();
    bool diskFull = false;
    QStringList tooLong;
    QStringList misfits;
    for (const UsbModelEntry& entry : std::as_const(entries_)) {
        if (!entry.ticked)
            continue;
        QString name = QFileInfo(entry.path).fileName();
        // A file named like the model SliceToImage currently holds is copied under another name,
        // so that the copy does not land on that model's name. The clock's seconds go after the
        // part before the first dot: "a.b.mrv" becomes "a1700000000.mrv". This comes before the
        // name checks, so they judge the final name, while the messages show the name on the disk.
        if (name == Singleton<SliceToImage>::instance()->modelFileName())
            name = name.section(QLatin1Char('.'), 0, 0) + QString::number(clockDateTime().toSecsSinceEpoch()) +
                   QStringLiteral(".mrv");
        const QString target = QStringLiteral("model/") + name;
        // A name that is valid for a model but not for a new one is kept apart, so the message can
        // give the length limit as the reason.
        if (isModelName(name) && !isNewModelName(name)) {
            tooLong.append(QFileInfo(entry.path).fileName());
            failed_.append(QFileInfo(entry.path).fileName());
            continue;
        }
        if (!isModelName(name) || PrintQueue::heldByJob(name)) {
            failed_.append(QFileInfo(entry.path).fileName());
            continue;
        }
        // The parameters are checked on the disk's own file, so a model outside the machine's
        // range is refused before anything is copied.
        const QString misfit = modelPrintParamsMisfit(entry.path);
        if (!misfit.isEmpty()) {
            MLOG(QStringLiteral("model %1 refused: %2").arg(entry.path, misfit));
            misfits.append(QFileInfo(entry.path).fileName() + QStringLiteral(" (") + misfit + QLatin1Char(')'));
            failed_.append(QFileInfo(entry.path).fileName());
            continue;
        }
        const bool copied = page->copyFile(entry.path, target, false);
        // Queueing is tried only after a successful copy. The step that failed decides where the
        // disk-full answer is read: the ini write error if the copy succeeded, otherwise the
        // copy's own finding. Once set, diskFull stays set for the remaining files.
        if (!copied || !Singleton<PrintQueue>::instance()->addModelToQueue(target)) {
            diskFull = diskFull || (copied ? isDiskFullError(modelIniWriteError()) : page->copyFoundDiskFull());
            failed_.append(QFileInfo(entry.path).fileName());
        }
    }
    // What was added is in the queue now, and what failed was said: a second "+" adds only what is ticked anew.
    for (UsbModelEntry& entry : entries_)
        entry.ticked = false;
    // Redraws the same page so the tick icons go too; without widgets there is nothing to redraw.
    if (ui)
        fillPage(pageStart_);
    if (failed_.isEmpty())
        return;
    // This first line names every failed file. Those with too long a name or unfit parameters are
    // named again below with their reason.
    QString text = diskFull ? tr("磁盘已满，以下文件未能加入打印队列：%1").arg(failed_.join(QStringLiteral(", ")))
                            : tr("以下文件未能加入打印队列：%1").arg(failed_.join(QStringLiteral(", ")));
    if (!tooLong.isEmpty())
        text += QLatin1Char('\n') +
                tr("文件名过长（最多 %1 字节）：%2").arg(kNewModelNameMaxBytes).arg(tooLong.join(QStringLiteral(", ")));
    if (!misfits.isEmpty())
        text += QLatin1Char('\n') + tr("打印参数超出本机范围：%1").arg(misfits.join(QStringLiteral(", ")));
    page->showMsg(text, 3, PromptButton::kClose);
}

void AddFileForm::on_pushButton_back_clicked()
{
    Singleton<FileForm>::instance()->on_pushButtonWaitPrint_clicked();
    close();
}

void AddFileForm::on_pushButton_nextpage_clicked()
{
    // Rounds down to the page's first row before stepping, since fillPage accepts any start: from
    // 8 it goes to 8 - 2 + 6 = 12. With exactly 12 entries the second page is the last and nothing
    // happens.
    const int next = pageStart_ - pageStart_ % kRowsPerPage + kRowsPerPage;
    if (next < entries_.size())
        fillPage(next);
}

void AddFileForm::on_pushButton_prepage_clicked()
{
    // The division drops any offset within the page, so a start of 8 counts as page 1 and leads
    // back to row 0.
    const int page = pageStart_ / kRowsPerPage;
    if (page > 0)
        fillPage((page - 1) * kRowsPerPage);
}
