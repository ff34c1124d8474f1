#pragma once
// The print queue page: the rows of the queue table, one status at a time (waiting, completed, aborted), seven to a
// page. The operator reorders waiting models, moves one to the top, deletes one with its files, prints a finished
// one again, opens a model's details and adds models from a USB disk. The rows and their operations are the
// print queue's (jobs/PrintQueue); the page shows them again whenever the queue says they changed.

#include "ui/IMsgForm.h"
#include "linux/UsbVolumes.h"

#include <QIcon>
#include <QPixmap>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QWidget>

#include <cstdint>

namespace Ui {
class FileForm;
}

class PrintQueue;

class FileForm : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    static constexpr int kRowsPerPage = 7;

    explicit FileForm(QWidget* parent = nullptr);
    ~FileForm() override;

    unsigned statusFilter() const;
    // Shows the rows again, through the queue so that every follower does; `changed` marks it for the clients.
    void refreshTab(bool changed);
    void updateUiFileLIst(int start);
    std::uint8_t lastDrive() const { return drives_.last(); }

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
    // Shows the checked tab again from its first row.
    void showTabAgain();

    Ui::FileForm* ui;
    PrintQueue* queue_;
    QSqlQueryModel list_;
    QStandardItemModel* table_;
    PresentDrives drives_;
    // What the page shows: the position of its first row and the rows of its status then.
    int shownStart_ = 0;
    int shownRows_ = 0;
    bool copyFoundDiskFull_ = false;
    // The pictures of the rows and tabs, made once: Qt keeps what it derives from an icon (the picture at the
    // cell's or button's size) in its pixmap cache under the icon's picture, so icons made anew at every refresh
    // added new derived pictures to that cache until it was full.
    QIcon detailsIcon_;
    QIcon tabIcons_[3];
    QIcon checkedTabIcons_[3];
};
