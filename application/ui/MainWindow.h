#pragma once
// The one window of the application: a frameless 600 x 1024 window for the machine's touch screen with the date,
// time and model at the top, the pages in the middle and five page buttons at the bottom. It owns the placement of
// the message overlay and the on-screen keyboard (both its children, shown by raising), wires and starts the
// long-running threads (the remote-control server, the background service, the print engine: the overlay answers
// their questions), checks the slicer's version at start, turns USB-disk arrivals and removals into drive letters,
// and ends the process when it is closed.

#include "ui/IMsgForm.h"

#include "core/ClockTimer.h"
#include "core/DamagedFiles.h"
#include "core/JobRecord.h"
#include "linux/UsbVolumes.h"
#include "remote/RemoteCommands.h"

#include <QAbstractNativeEventFilter>
#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <optional>

class QLabel;

namespace Ui {
class MainWindow;
}

// What the window's device filter reports for one device-change message: a drive letter ('A' to 'Z') for a
// volume that arrived (the lowest of the mask), 255 for any volume removed, nothing otherwise.
std::optional<std::uint8_t> decodeDeviceChange(std::uint32_t message, std::uintptr_t wParam,
                                               const VolumeBroadcast* header);

// The native event type under which the USB-disk watcher hands its messages to the window's filter.
constexpr char kDeviceChangeEventType[] = "merrow_device_change";
struct DeviceChangeMessage {
    std::uint32_t message;
    std::uintptr_t wParam;
    const VolumeBroadcast* header;
};

// Whether the slicer's "-V" output names version 1.3.2 or newer.
bool slicerVersionAcceptable(const QString& output);

class MainWindow : public QMainWindow, public QAbstractNativeEventFilter, public IMsgForm {
    Q_OBJECT

public:
    static QString applicationVersion(); // "4.4.1.4-III"
    // What the operator is told of a job that the last run left unfinished.
    static QString interruptedJobText(const JobRecord& job);

    // The workers the window wires and starts besides the remote-control server: the machine's (the background
    // service and the print engine), or none (the screens alone).
    enum class Workers { Machine, None };

    // remoteCommands: what the remote-control server answers with (none: every request is unknown to it).
    explicit MainWindow(Workers workers, RemoteCommandsMaker remoteCommands = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    void showPage(QWidget* page);
    void closeAllPages();
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;
    void updateClock();
    // How long until the clock labels show another minute; zero when they should now.
    ClockTimer::Duration untilNextMinute() const;
    void checkSlicerVersion();
    // Once, at the start after a power loss or crash cut a job short: which job, how far it got, and that the
    // platform must be cleared before the next print.
    void tellInterruptedJob();
    // What the operator is told of files found damaged and kept aside (DamagedFiles.h).
    static QString damagedFilesText(const QList<DamagedFile>& files);
    // Tells the reports waiting, in one message, as soon as the overlay is free; each report once.
    void tellDamagedFiles();
    // Tells, once and as soon as the overlay is free, that clients cannot reach the printer (where and why).
    void tellRemotePortFailure();

signals:
    void sigUDiskChange(std::uint8_t drive);

public slots:
    void closeEvent(QCloseEvent* event) override;
    void on_pushButton_home_clicked();
    void on_pushButton_fileList_clicked();
    void on_pushButton_tool_clicked();
    void on_pushButton_setup_clicked();
    void on_pushButton_material_clicked();
    void showKeyBoard(int x, int y);

private slots:
    void onDeviceChange(std::uint32_t message, std::uintptr_t wParam, const VolumeBroadcast& header);

private:
    void showOnly(QWidget* page);
    // Hands the overlay, the job's services and the logs to the machine's workers.
    void wireMachineWorkers();
    void stopThreads();
    // What the shutdown waits for, over the whole window, once a wait has not ended at once.
    void showShutdownNotice(const QString& text);

    Ui::MainWindow* ui;
    const Workers workers_;
    // The date and time labels, once a second on the shared clock (a manual clock in a test moves them).
    std::atomic<std::int64_t> shownMinute_{-1}; // the calendar minute the clock labels show
    std::optional<ClockTimer> clock_;
    // Reports taken and not yet shown (the overlay was busy).
    QList<DamagedFile> untoldDamage_;
    // Reports the message up now shows.
    QList<DamagedFile> damageOnScreen_;
    // The remote port's failure, not yet shown (the overlay was busy).
    QString untoldPortFailure_;
    // Made when the shutdown first has to wait (a child of the window).
    QLabel* shutdownNotice_ = nullptr;
};
