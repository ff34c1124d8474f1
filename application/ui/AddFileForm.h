#pragma once
// The page that adds model files from a USB disk: it lists the regular ".mrv" files of the disk's root folder with
// their thumbnails (decoded off the screen's thread), six to a page; the operator ticks files and presses add; each
// ticked file is copied into "model" with the digest check and put at the head of the waiting queue.

#include <QStandardItemModel>
#include <QString>
#include "ui/BuiltOnShow.h"
#include "ui/ModelPictureLoader.h"
#include "linux/UsbVolumes.h"

#include <cstdint>

namespace Ui {
class AddFileForm;
}

struct UsbModelEntry {
    QString path;
    bool ticked = false;
};

class AddFileForm : public BuiltOnShow {
    Q_OBJECT

public:
    static constexpr int kRowsPerPage = 6;

    explicit AddFileForm(QWidget* parent = nullptr);
    ~AddFileForm() override;

    void buildWidgets() override;
    void fillPage(int start);
    const QList<UsbModelEntry>& entries() const { return entries_; }
    std::uint8_t lastDrive() const { return drives_.last(); }
    // Files whose copy or queueing failed at the last add, for the operator.
    QStringList failedFiles() const { return failed_; }
    // The thumbnails' decodes: the rows are listed at once and each thumbnail is put in when it is ready.
    ModelPictureLoader& pictures() { return pictures_; }

public slots:
    void uDiskChange(std::uint8_t drive);
    void on_tableView_clicked(const QModelIndex& index);
    void on_pushButton_addfile_clicked();
    void on_pushButton_back_clicked();
    void on_pushButton_nextpage_clicked();
    void on_pushButton_prepage_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui::AddFileForm* ui = nullptr;
    QList<UsbModelEntry> entries_;
    QStandardItemModel* table_;
    // Every disk present: the list shows the models of all of them.
    PresentDrives drives_;
    // The position in entries_ of the first row on the page.
    int pageStart_ = 0;
    QStringList failed_;
    ModelPictureLoader pictures_;
};
