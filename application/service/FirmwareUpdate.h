#pragma once
// New firmware for the bus controllers (nodes 2 to 8), sent over the bus itself at start-up: "firmware/<node>.bin"
// goes to its board six bytes a request, and is deleted once it went through whole, so the next start does not
// send it again. A file that cannot be a firmware image (not a plain file, empty, too large, unreadable) is renamed
// aside with ".rejected" and never sent.

#include "service/ServiceMessages.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class FirmwareUpdate {
public:
    static constexpr qint64 kMaxImageBytes = 4 * 1024 * 1024;

    explicit FirmwareUpdate(ServiceMessages messages, QString folder = QStringLiteral("firmware"));

    // Walks boards 8 down to 2. True when at least one image was accepted and tried (the service then ends its
    // thread and the operator restarts the machine); false when there was none.
    bool updateStm32();
    // Streams one image in data blocks; true when every block was acknowledged.
    bool sendFirmware(std::uint8_t board, const QByteArray& image);

private:
    // The image of a firmware file, or a null array when the file was refused (and renamed aside).
    QByteArray acceptedImage(std::uint8_t board, const QString& path);
    void updateBoard(std::uint8_t board, const QString& path, const QByteArray& image);

    ServiceMessages messages_;
    QString folder_;
};
