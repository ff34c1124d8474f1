#pragma once
// The print queue page: the rows of the queue table, one status at a time (waiting, completed, aborted), seven to a
// page. The operator reorders waiting models, moves one to the top, deletes one with its files, prints a finished
// one again, opens a model's details and adds models from a USB disk. The same object owns the queue operations
// the rest of the system uses (next model, add, delete, reorder, the position of a filed job).

#include "ui/IMsgForm.h"

#include <QPixmap>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QWidget>

#include <atomic>
#include <cstdint>

namespace Ui {
class FileForm;
}

class SqliteUtil;

class FileForm : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    static constexpr int kRowsPerPage = 7;

    explicit FileForm(QWidget* parent = nullptr);
    ~FileForm() override;

    // The model that prints next: the first waiting row (lowest ID), read from the database now.
    static QString firstModelName();
    unsigned statusFilter() const;
    int topQueueId(unsigned status);
    void setModelId(const QString& name, unsigned status);
    void swapQueueOrder(const QString& name, bool up, unsigned status);
    // Deletes the row and the model's files; refused (false) for a name that is not a model name or for the model
    // the running job holds.
    bool deleteModel(const QString& name);
    // (Re)inserts the model file of "model" as waiting at the top; refused (false) like deleteModel.
    bool addModelToQueue(const QString& path);
    void refreshTab(bool changed);
    bool takeQueueChanged() { return queueChanged_.exchange(false); }
    void updateUiFileLIst(int start);
    // Whether the model is the one a print job holds now (not idle and the slicer holds it).
    static bool heldByJob(const QString& name);
    std::uint8_t lastDrive() const { return lastDrive_; }

    // Loads the model file's view picture into `picture` (black made transparent, scaled into the size the picture
    // had, keeping its aspect ratio); 0, or -1 when the file or its header or ini text cannot be read.
    static int showModelView(QPixmap& picture, const QString& fileName);

    // Copies source to target in 8 KiB blocks under a progress message. The bytes go to a hidden temporary file
    // beside the target and replace the target only when complete; with the check on (skipCheck false) the copy
    // is read back and compared with the source's MD5 digest, and the digest is left in target + ".md5". False
    // (temporary file removed, target untouched) on any open, read or write failure or a mismatch.
    bool copyFile(const QString& source, const QString& target, bool skipCheck);
    // Whether the last copyFile failed because the disk is full.
    bool copyFoundDiskFull() const { return copyFoundDiskFull_; }

public slots:
    void on_pushButtonWaitPrint_clicked();
    void on_pushButtonComplete_clicked();
    void on_pushButtonAbort_clicked();
    void on_pushButton_nextpage_clicked();
    void on_pushButton_prepage_clicked();
    void on_toolButton_fileup_clicked();
    void on_toolButton_filedown_clicked();
    void on_toolButton_filetop_clicked();
    void on_toolButton_delfile_clicked();
    void on_pushButton_reprint_clicked();
    void on_pushButton_addfile_clicked();
    void on_tableView_clicked(const QModelIndex& index);
    void uDiskChange(std::uint8_t drive);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void checkTab(int which);
    int selectedRow() const;
    QString nameOnRow(int row) const;
    void selectRow(int row);
    void refreshOnGuiThread(bool changed);

    Ui::FileForm* ui;
    SqliteUtil* database_;
    QSqlQueryModel list_;
    QStandardItemModel* table_;
    std::atomic<bool> queueChanged_{false};
    std::uint8_t lastDrive_ = 0;
    bool copyFoundDiskFull_ = false;
};
