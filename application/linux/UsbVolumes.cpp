/*
 * Turns lists of disk roots into drive letters and change messages. UsbVolumes::start forgets
 * earlier letters and watches, polls once, and then lets a folder watcher, the mount table or a
 * timer trigger further polls. Each poll compares the source's list with the letter map and
 * updates the map before it emits, so a receiver that asks rootOf already sees the new state.
 * PresentDrives keeps the order of arrival and looks letters up in the shared instance, whichever
 * watcher the report came from.
 */
#include "linux/UsbVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QStorageInfo>

#include <algorithm>

MountedVolumeSource::MountedVolumeSource(QString mountRoot) : mountRoot_(QDir::cleanPath(std::move(mountRoot)))
{
}

QStringList MountedVolumeSource::roots() const
{
    QStringList result;
    // The slash keeps a neighbour such as "/media2/disk" from matching "/media", and leaves out a
    // volume mounted on the mount root itself.
    const QString prefix = mountRoot_ + QLatin1Char('/');
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && volume.rootPath().startsWith(prefix))
            result.append(volume.rootPath());
    return result;
}

FolderVolumeSource::FolderVolumeSource(QString folder) : folder_(std::move(folder))
{
}

QStringList FolderVolumeSource::roots() const
{
    QStringList result;
    const QDir dir(folder_);
    // Sorted by name, so disks found in the same poll get their letters in name order.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        result.append(dir.filePath(name));
    return result;
}

std::unique_ptr<VolumeSource> makeVolumeSource()
{
    // The folder wins when both variables are set.
    const QString folder = qEnvironmentVariable("MERROW_USB_FOLDER");
    if (!folder.isEmpty())
        return std::make_unique<FolderVolumeSource>(folder);
    const QString mountRoot = qEnvironmentVariable("MERROW_USB_MOUNT_ROOT", QStringLiteral("/media"));
    return std::make_unique<MountedVolumeSource>(mountRoot);
}

UsbVolumes::UsbVolumes(std::unique_ptr<VolumeSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source))
{
    connect(&timer_, &QTimer::timeout, this, &UsbVolumes::poll);
}

UsbVolumes::~UsbVolumes() = default;

UsbVolumes& UsbVolumes::instance()
{
    // The environment is read once, at the first call; later changes to it have no effect here.
    static UsbVolumes volumes(makeVolumeSource());
    return volumes;
}

void UsbVolumes::start(int periodMs)
{
    // A disk that is already in when the watch starts (it often stays in a printer) is offered like one that has
    // just arrived: the pages hear of every disk present, each under a fresh letter.
    letters_.clear();
    timer_.stop();
    folderWatch_.reset();
    // The notifier goes before the file, because it watches that file's descriptor.
    changeNotifier_.reset();
    changeFile_.reset();
    poll();
    // A watch that cannot be set up falls back to looking again every period.
    if (const QString folder = source_->changeFolder(); !folder.isEmpty()) {
        folderWatch_ = std::make_unique<QFileSystemWatcher>();
        // Fails for a folder that does not exist; the timer then does the polling until start is
        // called again.
        if (folderWatch_->addPath(folder)) {
            connect(folderWatch_.get(), &QFileSystemWatcher::directoryChanged, this, &UsbVolumes::poll);
            return;
        }
        folderWatch_.reset();
    } else if (const QString file = source_->changeFile(); !file.isEmpty()) {
        changeFile_ = std::make_unique<QFile>(file);
        if (changeFile_->open(QIODevice::ReadOnly)) {
            // The kernel signals a changed mount table as a priority event, which Qt delivers as
            // Exception; a Read notifier would not tell a change.
            changeNotifier_ = std::make_unique<QSocketNotifier>(changeFile_->handle(), QSocketNotifier::Exception);
            connect(changeNotifier_.get(), &QSocketNotifier::activated, this, &UsbVolumes::poll);
            return;
        }
        changeFile_.reset();
    }
    timer_.start(periodMs);
}

QString UsbVolumes::rootOf(char letter) const
{
    return letters_.value(letter);
}

void UsbVolumes::poll()
{
    const QStringList now = source_->roots();

    // Removals come first, so a letter given up in this poll can go to a new disk in the same
    // poll: when the disk on D is swapped, the receiver hears D removed, then D arrived.
    for (auto it = letters_.begin(); it != letters_.end();) {
        if (now.contains(it.value())) {
            ++it;
            continue;
        }
        VolumeBroadcast header;
        // For letter E the shift is 4 and the mask 16.
        header.unitmask = 1u << (it.key() - 'A');
        it = letters_.erase(it);
        emit deviceChange(kDeviceChange, kDeviceRemoveComplete, header);
    }
    for (const QString& root : now) {
        // A disk that already has a letter keeps it; 0 is no letter, so it can stand for "not
        // found".
        if (letters_.key(root, 0) != 0)
            continue;
        char letter = 'D'; // A to C are never removable disks
        while (letter <= 'Z' && letters_.contains(letter))
            ++letter;
        // With all 23 letters from D to Z taken, the remaining disks go unreported until a later
        // poll finds a letter free.
        if (letter > 'Z')
            break;
        letters_.insert(letter, root);
        VolumeBroadcast header;
        header.unitmask = 1u << (letter - 'A');
        emit deviceChange(kDeviceChange, kDeviceArrival, header);
    }
}

void PresentDrives::report(std::uint8_t drive)
{
    // Any report is a moment to forget the letters the watcher no longer knows (a watch started again hands
    // them out afresh without reporting their removal).
    const UsbVolumes& volumes = UsbVolumes::instance();
    drives_.erase(std::remove_if(drives_.begin(), drives_.end(),
                                 [&](std::uint8_t letter) { return volumes.rootOf(char(letter)).isEmpty(); }),
                  drives_.end());
    // The 255 of a removal falls outside this range, so such a report only does the forgetting
    // above.
    if (drive >= 'A' && drive <= 'Z') {
        // A letter reported again moves to the end instead of appearing twice, which makes it the
        // newest.
        drives_.removeAll(drive);
        drives_.append(drive);
    }
}

QList<std::uint8_t> PresentDrives::newestFirst() const
{
    QList<std::uint8_t> result;
    for (auto it = drives_.crbegin(); it != drives_.crend(); ++it)
        result.append(*it);
    return result;
}

QStringList PresentDrives::roots() const
{
    QStringList result;
    for (std::uint8_t letter : newestFirst()) {
        // A disk may have left since the last report, so its letter can still be listed here
        // without a root.
        const QString root = UsbVolumes::instance().rootOf(char(letter));
        if (!root.isEmpty())
            result.append(root);
    }
    return result;
}
