#pragma once
// USB disks as the operator pages see them: drive letters. A volume source lists the disks present now (each a
// root folder); the watcher compares the list whenever the source says it may have changed (the mount table, or the
// folder's entries; once a second where the source cannot say), gives each new disk the lowest free letter from 'D'
// and reports arrivals and removals as device-change messages of the shape the pages decode (volume broadcast with
// a unit mask). Letters map back to root folders for the pages that read the disks.
//
// Two sources: the mounted volumes under a mount root (default "/media", environment MERROW_USB_MOUNT_ROOT), and a
// folder whose subfolders each stand for a disk (MERROW_USB_FOLDER; tests and scripts/run).

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

// The device-change message: what the operating system would send for a volume.
struct VolumeBroadcast {
    std::uint32_t size = sizeof(VolumeBroadcast);
    std::uint32_t devicetype = 2; // a volume
    std::uint32_t reserved = 0;
    std::uint32_t unitmask = 0; // bit i: drive 'A' + i
    std::uint16_t flags = 0;    // 1 media, 2 network
};
constexpr std::uint32_t kDeviceChange = 0x219;
constexpr std::uintptr_t kDevNodesChanged = 7;
constexpr std::uintptr_t kDeviceArrival = 0x8000;
constexpr std::uintptr_t kDeviceRemoveComplete = 0x8004;

class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // Root folders of the disks present now.
    virtual QStringList roots() const = 0;
    // How a change shows: a file whose readiness for an exception (a priority event) says the mounts changed, or a
    // folder whose entries change with the disks; both empty when only looking again tells.
    virtual QString changeFile() const { return {}; }
    virtual QString changeFolder() const { return {}; }
};

// Mounted volumes (QStorageInfo) whose root lies under the mount root.
class MountedVolumeSource : public VolumeSource {
public:
    explicit MountedVolumeSource(QString mountRoot);
    QStringList roots() const override;
    QString changeFile() const override { return QStringLiteral("/proc/self/mounts"); }

private:
    QString mountRoot_;
};

// Each subfolder of a folder is a disk.
class FolderVolumeSource : public VolumeSource {
public:
    explicit FolderVolumeSource(QString folder);
    QStringList roots() const override;
    QString changeFolder() const override { return folder_; }

private:
    QString folder_;
};

// The source the environment chooses.
std::unique_ptr<VolumeSource> makeVolumeSource();

class QFile;
class QFileSystemWatcher;
class QSocketNotifier;

class UsbVolumes : public QObject {
    Q_OBJECT

public:
    explicit UsbVolumes(std::unique_ptr<VolumeSource> source, QObject* parent = nullptr);
    ~UsbVolumes() override;

    // Reports every disk present now as arrived, then watches: on the source's change events, or every periodMs
    // where it has none.
    void start(int periodMs = 1000);
    // Compares the disks with the last look; emits one message per change.
    void poll();
    // Root folder of the disk with this letter ('A' to 'Z'); empty when none.
    QString rootOf(char letter) const;

    static UsbVolumes& instance();
    // Letters of the disks present now, in letter order.
    QList<char> letters() const { return letters_.keys(); }

signals:
    void deviceChange(std::uint32_t message, std::uintptr_t wParam, const VolumeBroadcast& header);

private:
    std::unique_ptr<VolumeSource> source_;
    QMap<char, QString> letters_;
    QTimer timer_;
    std::unique_ptr<QFileSystemWatcher> folderWatch_;
    std::unique_ptr<QFile> changeFile_;
    std::unique_ptr<QSocketNotifier> changeNotifier_;
};

// The disks a page offers, from the device-change reports it is given: a reported letter is a disk that came; a
// removal (reported without its letter, as 255) drops every letter the watcher no longer knows, so the other disks
// stay offered until they leave too; any report also forgets the letters the watcher no longer knows.
class PresentDrives {
public:
    void report(std::uint8_t drive);
    bool any() const { return !drives_.isEmpty(); }
    // The disk that came last of those still present; 255 when none.
    std::uint8_t last() const { return drives_.isEmpty() ? std::uint8_t(255) : drives_.last(); }
    // Every disk still present, the one that came last first.
    QList<std::uint8_t> newestFirst() const;
    // Root folders of the disks, the one that came last first; a letter the watcher does not know has none.
    QStringList roots() const;

private:
    QList<std::uint8_t> drives_; // in order of arrival
};
