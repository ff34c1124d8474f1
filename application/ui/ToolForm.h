#pragma once
// The tools menu: machine information, usage, diagnostics and operator maintenance as sub-pages, and three
// procedures of its own: saving the logs to the USB disk, updating the software from a package on the USB disk,
// and switching the computer off after lowering the heads' heater set points and a ten-minute countdown. The USB
// procedures are open only while a disk is present (the main window reports disks to uDiskChange).

#include "ui/BuiltOnShow.h"
#include "ui/IMsgForm.h"
#include "linux/UsbVolumes.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Ui {
class ToolForm;
}

class ToolForm : public BuiltOnShow, public IMsgForm {
    Q_OBJECT

public:
    explicit ToolForm(QWidget* parent = nullptr);
    ~ToolForm() override;

    std::uint8_t lastDrive() const { return drives_.last(); }
    // The log files copied to the disk, in order: the five logs, then their backups 1 to 3.
    static QStringList logFileNames();
    void buildWidgets() override;

public slots:
    void uDiskChange(std::uint8_t letter);
    void on_pushButton_machineInfo_clicked();
    void on_pushButton_UserInfo_clicked();
    void on_pushButton_Debug_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_Log_clicked();
    void on_pushButton_update_clicked();
    void on_pushButton_Power_clicked();

private:
    // Root folder of the disk that came last of those present; empty when none.
    QString diskRoot() const;
    // Takes the overlay down when it holds this page's or the copy's own message.
    void releaseOwnMessage();
    // While a job holds the printer (printing, paused, or its thread still parking) the operator is told the
    // refusal and true comes back.
    bool refusedDuringJob(const QString& refusal);
    // Waits on the shared clock while the event loop runs.
    void waitOnClock(int milliseconds);

    // The USB procedures open while a disk is reported.
    void showDiskPresence();

    Ui::ToolForm* ui = nullptr;
    PresentDrives drives_;
};
