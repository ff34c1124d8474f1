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
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "print/SliceToImage.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMetaObject>
#include <QSettings>
#include <QSqlRecord>
#include <QThread>

#include <cstring>
#include <mutex>

namespace {

enum Tab { kWaiting = 0, kCompleted = 1, kAborted = 2 };

SqliteUtil* queueDatabase()
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    static SqliteUtil* database = new SqliteUtil(QStringLiteral("merrow.db"));
    return database;
}

QStandardItem* greyItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setForeground(QColor(0x88, 0x92, 0x9a));
    return item;
}

} // namespace

FileForm::FileForm(QWidget* parent) : QWidget(parent), ui(new Ui::FileForm), database_(queueDatabase())
{
    initUiResources();
    ui->setupUi(this);
    table_ = new QStandardItemModel(this);
    QTableView* view = ui->tableView;
    view->setModel(table_);
    setUpListTableView(view, 14, 75);
    view->setItemDelegateForColumn(4, new IconCellDelegate(view));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->pushButton_addfile->hide();
}

FileForm::~FileForm()
{
    delete ui;
}

QString FileForm::firstModelName()
{
    QSqlQueryModel rows;
    queueDatabase()->ExecuteQueryModel(
        &rows, QStringLiteral("SELECT ModelName FROM PrintQueue WHERE status = 0 ORDER BY ID ASC LIMIT 1"));
    return rows.rowCount() > 0 ? rows.record(0).value(0).toString() : QString();
}

unsigned FileForm::statusFilter() const
{
    if (ui->pushButtonComplete->isChecked())
        return kCompleted;
    if (ui->pushButtonWaitPrint->isChecked() || !ui->pushButtonAbort->isChecked())
        return kWaiting;
    return kAborted;
}

int FileForm::topQueueId(unsigned status)
{
    QSqlQueryModel rows;
    database_->ExecuteQueryModel(&rows, QStringLiteral("SELECT MIN(ID) FROM PrintQueue WHERE status = ?"),
                                 {int(status)});
    if (rows.rowCount() == 0 || rows.record(0).value(0).isNull())
        return -1;
    return rows.record(0).value(0).toInt() - 1;
}

void FileForm::setModelId(const QString& name, unsigned status)
{
    database_->ExecuteSqlQuery(QStringLiteral("UPDATE PrintQueue SET ID = ? WHERE ModelName = ?"),
                               {topQueueId(status), name});
}

void FileForm::swapQueueOrder(const QString& name, bool up, unsigned status)
{
    QSqlQueryModel rows;
    database_->ExecuteQueryModel(&rows,
                                 QStringLiteral("SELECT ModelName, ID FROM PrintQueue WHERE status = ? ORDER BY ID ASC"),
                                 {int(status)});
    int i = 0;
    while (i < rows.rowCount() && rows.record(i).value(0).toString() != name)
        ++i;
    int neighbour = -1;
    if (up && i > 0 && i < rows.rowCount())
        neighbour = i - 1;
    if (!up && i < rows.rowCount() - 1)
        neighbour = i + 1;
    if (neighbour < 0)
        return;
    const QString other = rows.record(neighbour).value(0).toString();
    const QVariant ownId = rows.record(i).value(1);
    const QVariant otherId = rows.record(neighbour).value(1);
    database_->ExecuteSqlQuery(
        QStringLiteral("UPDATE PrintQueue SET ID = CASE ModelName WHEN ? THEN ? WHEN ? THEN ? END "
                       "WHERE ModelName IN (?, ?)"),
        {name, otherId, other, ownId, name, other});
}

bool FileForm::heldByJob(const QString& name)
{
    return PrintStatus::state() != PrintState::Idle && Singleton<SliceToImage>::instance()->modelPath() == name;
}

bool FileForm::deleteModel(const QString& name)
{
    if (!isModelName(name)) {
        MLOG(QStringLiteral("model name refused: %1").arg(logExcerpt(name)));
        return false;
    }
    if (heldByJob(name)) {
        MLOG(QStringLiteral("model held by the running job: %1").arg(name));
        return false;
    }
    database_->ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue WHERE ModelName = ?"), {name});
    QFile::remove(modelFilePath(name));
    QFile::remove(modelIniPath(name));
    QFile::remove(modelFilePath(name) + QStringLiteral(".md5"));
    removeDirRecursive(tempDirPath(name));
    return true;
}

bool FileForm::addModelToQueue(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (!isModelName(name) || heldByJob(name))
        return false;
    database_->ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue WHERE ModelName = ?"), {name});
    removeDirRecursive(tempDirPath(name));
    // A model whose parameters could not reach the disk would wait in the queue with none and never print.
    if (GetModelBmpAndIni(modelFilePath(name), nullptr) != 0 && modelIniWriteError() != 0) {
        MLOG(QStringLiteral("model %1 not queued: its parameters could not be written (%2)")
                 .arg(name, QString::fromLocal8Bit(std::strerror(modelIniWriteError()))));
        return false;
    }
    const QSettings ini(modelIniPath(name), QSettings::IniFormat);
    auto number = [&ini](const char* key) { return ini.value(QString::fromLatin1(key)).toDouble(); };
    const QString volume = QStringLiteral("%1,%2,%3").arg(number("extentX")).arg(number("extentY")).arg(number("extentZ"));
    const bool stored = database_->ExecuteSqlQuery(
        QStringLiteral("INSERT INTO PrintQueue (ModelName, createtime, status, Volume, PrintMode, SupWax, StrWax, "
                       "modelMaterialName, printTime, SumLayer, ID) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {name, clockDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")), volume,
         ini.value(QStringLiteral("PrintModeName")).toString(), number("supportMaterial"), number("modelMaterial"),
         ini.value(QStringLiteral("modelMaterialName")).toString(), number("printTime"),
         ini.value(QStringLiteral("layerCnt")).toInt(), topQueueId(0)});
    // Nobody is told the model is queued when the row did not reach the database.
    if (!stored) {
        MLOG(QStringLiteral("model %1 not queued: the queue row was not stored").arg(name));
        return false;
    }
    if (QThread::currentThread() == thread()) {
        on_pushButtonWaitPrint_clicked();
        queueChanged_ = true;
    } else {
        QMetaObject::invokeMethod(this, [this] {
            on_pushButtonWaitPrint_clicked();
            queueChanged_ = true;
        }, Qt::QueuedConnection);
    }
    return true;
}

void FileForm::refreshTab(bool changed)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, changed] { refreshOnGuiThread(changed); }, Qt::QueuedConnection);
        return;
    }
    refreshOnGuiThread(changed);
}

void FileForm::refreshOnGuiThread(bool changed)
{
    if (ui->pushButtonComplete->isChecked())
        on_pushButtonComplete_clicked();
    else if (ui->pushButtonWaitPrint->isChecked())
        on_pushButtonWaitPrint_clicked();
    else if (ui->pushButtonAbort->isChecked())
        on_pushButtonAbort_clicked();
    queueChanged_ = changed;
}

void FileForm::updateUiFileLIst(int start)
{
    if (!ui->tableView->isVisible())
        return;
    table_->clear();
    database_->ExecuteQueryModel(&list_, QStringLiteral("SELECT * FROM PrintQueue WHERE status = ? ORDER BY ID ASC"),
                                 {int(statusFilter())});
    while (list_.canFetchMore())
        list_.fetchMore();
    const bool waiting = statusFilter() == kWaiting;
    for (int i = 0; i < kRowsPerPage; ++i) {
        const int position = start + i;
        if (position >= list_.rowCount())
            break;
        const QSqlRecord row = list_.record(position);
        auto* index = greyItem(QString::number(position));
        index->setTextAlignment(Qt::AlignCenter);
        auto* details = new QStandardItem(QIcon(QStringLiteral(":icon/details.png")), QString::number(position));
        table_->appendRow({index, new QStandardItem(row.value(QStringLiteral("ModelName")).toString()),
                           new QStandardItem(QString()),
                           greyItem(row.value(waiting ? QStringLiteral("createtime") : QStringLiteral("EndTime")).toString()),
                           details});
    }
    const int widths[] = {60, 230, 10, 208, 75};
    for (int c = 0; c < 5; ++c)
        ui->tableView->setColumnWidth(c, widths[c]);
    const int count = list_.rowCount();
    const int page = count == 0 ? 0 : start / kRowsPerPage + 1;
    const int pages = (count + kRowsPerPage - 1) / kRowsPerPage;
    ui->label_filepage->setText(QStringLiteral("%1/%2").arg(page).arg(pages));
}

void FileForm::checkTab(int which)
{
    const std::pair<QPushButton*, const char*> tabs[] = {{ui->pushButtonWaitPrint, "waiting"},
                                                           {ui->pushButtonComplete, "completed"},
                                                           {ui->pushButtonAbort, "aborted"}};
    for (int i = 0; i < 3; ++i) {
        tabs[i].first->setChecked(i == which);
        tabs[i].first->setIcon(QIcon(QStringLiteral(":/icon/%1%2.png")
                                         .arg(QString::fromLatin1(tabs[i].second), i == which ? QStringLiteral("_h") : QString())));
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
    on_pushButtonWaitPrint_clicked();
}

void FileForm::on_pushButton_nextpage_clicked()
{
    const QStringList parts = ui->label_filepage->text().split(QLatin1Char('/'));
    const int page = parts.value(0).toInt();
    if (page < parts.value(1).toInt())
        updateUiFileLIst(page * kRowsPerPage);
}

void FileForm::on_pushButton_prepage_clicked()
{
    const int page = ui->label_filepage->text().split(QLatin1Char('/')).value(0).toInt();
    if (page > 1)
        updateUiFileLIst((page - 2) * kRowsPerPage);
}

int FileForm::selectedRow() const
{
    const QModelIndex index = ui->tableView->currentIndex();
    return index.isValid() ? index.row() : -1;
}

QString FileForm::nameOnRow(int row) const
{
    return row < 0 ? QString() : table_->index(row, 1).data().toString();
}

void FileForm::selectRow(int row)
{
    ui->tableView->selectRow(row);
}

void FileForm::on_toolButton_filedown_clicked()
{
    int row = selectedRow();
    const QString name = nameOnRow(row);
    if (name.trimmed().isEmpty())
        return;
    swapQueueOrder(name, false, statusFilter());
    if (row > 5) {
        on_pushButton_nextpage_clicked();
        row = 0;
    } else {
        updateUiFileLIst(table_->index(0, 4).data().toInt());
        row += 1;
    }
    selectRow(row);
    queueChanged_ = true;
}

void FileForm::on_toolButton_fileup_clicked()
{
    int row = selectedRow();
    const QString name = nameOnRow(row);
    if (name.trimmed().isEmpty())
        return;
    swapQueueOrder(name, true, statusFilter());
    if (row <= 0) {
        on_pushButton_prepage_clicked();
        row = 6;
    } else {
        updateUiFileLIst(table_->index(0, 4).data().toInt());
        row -= 1;
    }
    selectRow(row);
    queueChanged_ = true;
}

void FileForm::on_toolButton_filetop_clicked()
{
    const QString name = nameOnRow(selectedRow());
    if (name.isEmpty())
        return;
    setModelId(name, statusFilter());
    refreshTab(true);
    selectRow(0);
}

void FileForm::on_toolButton_delfile_clicked()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString name = nameOnRow(row);
    if (!isModelName(name)) {
        // A client's SQL can give a row a name no model file may have: there is no file of its to remove, and the
        // operator must still be able to take the row off the page.
        MLOG(QStringLiteral("queue row of a refused model name deleted, no file touched: %1").arg(logExcerpt(name)));
        database_->ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue WHERE ModelName = ?"), {name});
        refreshTab(true);
        return;
    }
    if (!deleteModel(name)) {
        showMsg(tr("正在打印的模型不能删除：%1").arg(name), 3, PromptButton::kClose);
        return;
    }
    refreshTab(true);
}

void FileForm::on_pushButton_reprint_clicked()
{
    if (statusFilter() == kWaiting)
        return;
    const QString name = nameOnRow(selectedRow());
    if (name.isEmpty())
        return;
    database_->ExecuteSqlQuery(QStringLiteral("UPDATE PrintQueue SET status = 0, ID = ? WHERE ModelName = ?"),
                               {topQueueId(0), name});
    refreshTab(true);
    selectRow(0);
}

void FileForm::on_pushButton_addfile_clicked()
{
    if (auto* window = qobject_cast<MainWindow*>(this->window()))
        window->showPage(Singleton<AddFileForm>::instance());
}

void FileForm::on_tableView_clicked(const QModelIndex& index)
{
    if (index.column() != 4)
        return;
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
    lastDrive_ = drive;
    ui->pushButton_addfile->setVisible(drive != 255);
}
