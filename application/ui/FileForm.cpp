/*
 * Shows the print queue in three tabs (waiting, completed, aborted), a page of rows at a time, and
 * passes the operator's changes to PrintQueue. The checked tab button chooses the status filter,
 * updateUiFileLIst() reads the rows with it into list_ and puts one page into table_, and the
 * handlers find their model through the selected table row. The queue's rowsChanged signal draws
 * the current tab again from its first page. Moving a model up or down redraws directly instead,
 * so that the selection can follow it.
 */
#include "ui/AddFileForm.h"
#include "ui/FileForm.h"
#include "ui/ListTableView.h"

#include "ui/MainWindow.h"
#include "ui/PrintInfoForm.h"
#include "boards/PrintStatus.h"
#include "core/OperatorPrompt.h"
#include "ui/UiResources.h"
#include "ui_FileForm.h"

#include "core/ClockTime.h"
#include "core/FileFunctions.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "jobs/PrintQueue.h"

#include <QHeaderView>
#include <QSqlRecord>

namespace {

using QueueStatus::kAborted;
using QueueStatus::kCompleted;
using QueueStatus::kWaiting;

QStandardItem* greyItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setForeground(QColor(0x88, 0x92, 0x9a));
    return item;
}

} // namespace

FileForm::FileForm(QWidget* parent) : QWidget(parent), ui(new Ui::FileForm), queue_(Singleton<PrintQueue>::instance())
{
    initUiResources();
    ui->setupUi(this);
    detailsIcon_ = QIcon(QStringLiteral(":icon/details.png"));
    // Same order as the buttons in checkTab(), which uses one index for button and icons.
    const char* const tabPictures[] = {"waiting", "completed", "aborted"};
    for (int i = 0; i < 3; ++i) {
        tabIcons_[i] = QIcon(QStringLiteral(":/icon/%1.png").arg(QString::fromLatin1(tabPictures[i])));
        checkedTabIcons_[i] = QIcon(QStringLiteral(":/icon/%1_h.png").arg(QString::fromLatin1(tabPictures[i])));
    }
    table_ = new QStandardItemModel(this);
    QTableView* view = ui->tableView;
    view->setModel(table_);
    setUpListTableView(view, 14, 75);
    view->setItemDelegateForColumn(4, new IconCellDelegate(view));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->pushButton_addfile->hide();
    // Whoever changed the rows (this page, a client, the end of a job), the page shows them again.
    connect(queue_, &PrintQueue::rowsChanged, this, &FileForm::showTabAgain);
    // A newly queued model brings the waiting tab to the front, whichever tab was open.
    connect(queue_, &PrintQueue::modelQueued, this, &FileForm::on_pushButtonWaitPrint_clicked);
}

FileForm::~FileForm()
{
    delete ui;
}

unsigned FileForm::statusFilter() const
{
    if (ui->pushButtonComplete->isChecked())
        return kCompleted;
    // With no tab checked the answer is waiting, so there is a valid filter at all times.
    if (ui->pushButtonWaitPrint->isChecked() || !ui->pushButtonAbort->isChecked())
        return kWaiting;
    return kAborted;
}

void FileForm::refreshTab(bool changed)
{
    // Draws nothing itself; the tab is redrawn by showTabAgain() when the queue emits rowsChanged.
    queue_->announceChange(changed);
}

// Goes through the tab's click handler, so the list returns to its first page and the selection is
// lost.
void FileForm::showTabAgain()
{
    if (ui->pushButtonComplete->isChecked())
        on_pushButtonComplete_clicked();
    else if (ui->pushButtonWaitPrint->isChecked())
        on_pushButtonWaitPrint_clicked();
    else if (ui->pushButtonAbort->isChecked())
        on_pushButtonAbort_clicked();
}

// start is a position in the whole list, counted from 0, not a page number.
void FileForm::updateUiFileLIst(int start)
{
    // A hidden page reads nothing from the queue; showEvent() loads the rows when it appears.
    if (!ui->tableView->isVisible())
        return;
    table_->clear();
    queue_->readRows(&list_, statusFilter());
    const bool waiting = statusFilter() == kWaiting;
    for (int i = 0; i < kRowsPerPage; ++i) {
        const int position = start + i;
        if (position >= list_.rowCount())
            break;
        const QSqlRecord row = list_.record(position);
        // The number shown is the position in the whole list. Column 4 carries it too, and the
        // handlers read it back from there.
        auto* index = greyItem(QString::number(position));
        index->setTextAlignment(Qt::AlignCenter);
        auto* details = new QStandardItem(detailsIcon_, QString::number(position));
        // The column order is relied on elsewhere: nameOnRow() reads the name from column 1, and
        // the details icon with its position must be in column 4.
        table_->appendRow(
            {index, new QStandardItem(row.value(QStringLiteral("ModelName")).toString()), new QStandardItem(QString()),
             greyItem(row.value(waiting ? QStringLiteral("createtime") : QStringLiteral("EndTime")).toString()),
             details});
    }
    // clear() dropped the columns along with the rows, so their widths have to be set again after
    // each fill.
    const int widths[] = {60, 230, 10, 208, 75};
    for (int c = 0; c < 5; ++c)
        ui->tableView->setColumnWidth(c, widths[c]);
    const int count = list_.rowCount();
    shownStart_ = start;
    shownRows_ = count;
    // With 7 rows a page, 15 rows and start 7 give page 7 / 7 + 1 = 2 of (15 + 6) / 7 = 3. An
    // empty list shows 0/0.
    const int page = count == 0 ? 0 : start / kRowsPerPage + 1;
    const int pages = (count + kRowsPerPage - 1) / kRowsPerPage;
    ui->label_filepage->setText(QStringLiteral("%1/%2").arg(page).arg(pages));
}

// The callers pass a queue status as the index, so kWaiting, kCompleted and kAborted must match
// the order of the buttons here.
void FileForm::checkTab(int which)
{
    QPushButton* const tabs[] = {ui->pushButtonWaitPrint, ui->pushButtonComplete, ui->pushButtonAbort};
    for (int i = 0; i < 3; ++i) {
        tabs[i]->setChecked(i == which);
        tabs[i]->setIcon(i == which ? checkedTabIcons_[i] : tabIcons_[i]);
    }
    updateUiFileLIst(0);
}

void FileForm::on_pushButtonWaitPrint_clicked()
{
    checkTab(kWaiting);
}

void FileForm::on_pushButtonComplete_clicked()
{
    checkTab(kCompleted);
}

void FileForm::on_pushButtonAbort_clicked()
{
    checkTab(kAborted);
}

void FileForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Coming back to the page starts on the waiting tab, whatever was open before.
    on_pushButtonWaitPrint_clicked();
}

void FileForm::on_pushButton_nextpage_clicked()
{
    // Rounds start down to its page first, then adds a page. A result at or past the end of the
    // list leaves the page as it is.
    const int next = shownStart_ - shownStart_ % kRowsPerPage + kRowsPerPage;
    if (shownRows_ > 0 && next < shownRows_)
        updateUiFileLIst(next);
}

void FileForm::on_pushButton_prepage_clicked()
{
    const int page = shownStart_ / kRowsPerPage;
    if (shownRows_ > 0 && page > 0)
        updateUiFileLIst((page - 1) * kRowsPerPage);
}

int FileForm::selectedRow() const
{
    const QModelIndex index = ui->tableView->currentIndex();
    return index.isValid() ? index.row() : -1;
}

QString FileForm::nameOnRow(int row) const
{
    // No selection (-1) gives an empty name, which the handlers take as nothing to do.
    return row < 0 ? QString() : table_->index(row, 1).data().toString();
}

void FileForm::selectRow(int row)
{
    ui->tableView->selectRow(row);
}

void FileForm::on_toolButton_filedown_clicked()
{
    int row = selectedRow();
    // Taken before the table is filled again, because afterwards the same row may hold another
    // model.
    const QString name = nameOnRow(row);
    if (name.trimmed().isEmpty())
        return;
    queue_->swapQueueOrder(name, false, statusFilter());
    // Row 6 is the last of a seven-row page: a model moved down from there goes to the top of the
    // next page, so the page turns with it. This 5 and the 6 in the move up have to change
    // together with kRowsPerPage.
    if (row > 5) {
        on_pushButton_nextpage_clicked();
        row = 0;
    } else {
        // Column 4 of the first row holds the position the page starts at, so the same page is
        // read again.
        updateUiFileLIst(table_->index(0, 4).data().toInt());
        row += 1;
    }
    selectRow(row);
    // The page has shown the move already, at the page it moved to.
    queue_->markChangedForClients();
}

void FileForm::on_toolButton_fileup_clicked()
{
    int row = selectedRow();
    const QString name = nameOnRow(row);
    if (name.trimmed().isEmpty())
        return;
    queue_->swapQueueOrder(name, true, statusFilter());
    // From the top row the model moves to the last row of the page before; otherwise it stays on
    // this page, one row higher.
    if (row <= 0) {
        on_pushButton_prepage_clicked();
        row = 6;
    } else {
        updateUiFileLIst(table_->index(0, 4).data().toInt());
        row -= 1;
    }
    selectRow(row);
    // The page has shown the move already, at the page it moved to.
    queue_->markChangedForClients();
}

void FileForm::on_toolButton_filetop_clicked()
{
    const QString name = nameOnRow(selectedRow());
    if (name.isEmpty())
        return;
    queue_->setModelId(name, statusFilter());
    queue_->announceChange(true);
    // Selected last, since filling the table again drops the selection.
    selectRow(0);
}

void FileForm::on_toolButton_delfile_clicked()
{
    // Tests the row and not the name, so that a row with an empty name can still be deleted below.
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString name = nameOnRow(row);
    if (!isModelName(name)) {
        // A client's SQL can give a row a name no model file may have: there is no file of its to remove, and the
        // operator must still be able to take the row off the page.
        MLOG(QStringLiteral("queue row of a refused model name deleted, no file touched: %1").arg(logExcerpt(name)));
        queue_->deleteRow(name);
        queue_->announceChange(true);
        return;
    }
    // On refusal the row stays in the queue and no change is announced.
    if (!queue_->deleteModel(name)) {
        showMsg(tr("正在打印的模型不能删除：%1").arg(name), 3, PromptButton::kClose);
        return;
    }
    queue_->announceChange(true);
}

void FileForm::on_pushButton_reprint_clicked()
{
    // A waiting model is already in the queue, so reprinting applies to the completed and aborted
    // tabs.
    if (statusFilter() == kWaiting)
        return;
    const QString name = nameOnRow(selectedRow());
    if (name.isEmpty())
        return;
    // The row is stored on the queue's writer thread: a commit waits for the disk, and this is the screen's
    // thread. The tab shows the rows again once it is stored, with none selected: the row that moves up into the
    // re-queued one's place is another model, which a second tap must not re-queue unseen.
    queue_->reprintInBackground(name);
}

void FileForm::on_pushButton_addfile_clicked()
{
    // Without a MainWindow around this page there is nowhere to show the other one, and the tap
    // does nothing.
    if (auto* window = qobject_cast<MainWindow*>(this->window()))
        window->showPage(Singleton<AddFileForm>::instance());
}

void FileForm::on_tableView_clicked(const QModelIndex& index)
{
    // Just the details icon opens the model's page; a tap on another column only selects the row.
    if (index.column() != 4)
        return;
    // The position points into list_, which was read in the same pass that filled the table, so
    // both speak of the same model. A position outside the list is ignored.
    const int position = table_->index(index.row(), 4).data().toInt();
    if (position < 0 || position >= list_.rowCount())
        return;
    PrintInfoForm* details = Singleton<PrintInfoForm>::instance();
    details->showModelInfo(list_.record(position).value(QStringLiteral("ModelName")).toString());
    if (auto* window = qobject_cast<MainWindow*>(this->window()))
        window->showPage(details);
}

void FileForm::uDiskChange(std::uint8_t drive)
{
    drives_.report(drive);
    // Follows drives_ as a whole and not the drive just reported.
    ui->pushButton_addfile->setVisible(drives_.any());
}
