/*
 * Updates the bus controllers from image files. updateStm32 walks the board numbers downwards,
 * lets acceptedImage turn a board's file into bytes or refuse it, and hands an accepted image to
 * updateBoard, which takes the board through a fixed sequence of loader commands with sendFirmware
 * streaming the data in the middle. A step counts as done when the board answers with the command
 * byte it was sent. A failed step is told to the operator and waited for, so the calling thread
 * stands still meanwhile.
 */
#include "service/FirmwareUpdate.h"

#include "clock/Clock.h"
#include "core/LogLine.h"
#include "machine/MachineRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr std::uint8_t kEnterUpdateMode = 0x02;
constexpr std::uint8_t kStartUpdate = 0x03;
constexpr std::uint8_t kDataBlock = 0x04;
constexpr std::uint8_t kFinish = 0x05;
constexpr int kEnterTimeoutMs = 4000;
constexpr int kStepTimeoutMs = 2000;
// An image of 14 bytes goes out as three requests, carrying 6, 6 and 2 bytes.
constexpr int kBytesPerBlock = 6;

// A loader request: the command byte, then file bytes (or nothing), the rest 0xFF.
CanFrame loaderRequest(std::uint8_t board, std::uint8_t command, const char* bytes = nullptr, int count = 0)
{
    CanFrame request = machineRequest(board, command);
    // Filling starts at byte 1 to leave the command byte alone. With a count of 2 the file bytes
    // land in bytes 1 and 2 and the filler after them stays.
    std::fill(request.data.begin() + 1, request.data.end(), std::uint8_t(0xFF));
    for (int i = 0; i < count; ++i)
        request.data[static_cast<std::size_t>(1 + i)] = static_cast<std::uint8_t>(bytes[i]);
    return request;
}

// Accepted only when answered with the request's own command byte.
bool exchangeAccepted(const CanFrame& request, int timeoutMs, std::uint8_t* answeredCommand)
{
    const MachineExchange exchange = exchangeWithMachine(request, timeoutMs);
    *answeredCommand = exchange.answer.command();
    // The answered command is handed back on failure too, because the callers print it beside the
    // expected one.
    return exchange.answered() && exchange.answer.command() == request.command();
}

// One try and one retry.
bool acceptedWithRetry(const CanFrame& request, int timeoutMs, std::uint8_t* answeredCommand)
{
    // The second exchange runs only when the first was not accepted, and it overwrites
    // answeredCommand. Entering update mode can therefore take two time-outs, 2 x 4000 ms, before
    // it is given up.
    return exchangeAccepted(request, timeoutMs, answeredCommand) ||
           exchangeAccepted(request, timeoutMs, answeredCommand);
}

} // namespace

FirmwareUpdate::FirmwareUpdate(ServiceMessages messages, QString folder)
    : messages_(std::move(messages)), folder_(std::move(folder))
{
}

bool FirmwareUpdate::updateStm32()
{
    // Set as soon as an image is accepted, whatever becomes of its transfer: the caller learns
    // that an update was tried, not that it succeeded.
    bool found = false;
    for (int board = 8; board >= 2; --board) {
        const QString path = QDir(folder_).filePath(QStringLiteral("%1.bin").arg(board));
        // A null array covers both no file and a refused one. An accepted image is never null,
        // since an empty file is refused.
        const QByteArray image = acceptedImage(static_cast<std::uint8_t>(board), path);
        if (image.isNull())
            continue;
        found = true;
        updateBoard(static_cast<std::uint8_t>(board), path, image);
    }
    if (!found)
        return false;
    messages_.showMessage(0, serviceText(QT_TRANSLATE_NOOP("BackgroundService", "所有电路升级完成,请断电重启")),
                          PromptIcon::kInformation, PromptButton::kNone);
    messages_.wait();
    return true;
}

// Checks run from cheap to costly: the kind of file, then its size, then its content. The size
// limit comes before readAll, so at most kMaxImageBytes are expected in memory; a file of exactly
// that size still passes.
QByteArray FirmwareUpdate::acceptedImage(std::uint8_t board, const QString& path)
{
    QFile file(QString::fromLatin1(path.toLatin1()));
    // No file for the board is the usual case (no update waiting), not an error.
    if (!file.exists())
        return {};
    // A file that cannot be opened is logged and keeps its name, so the next start finds it again.
    if (!file.open(QIODevice::ReadOnly)) {
        MLOG(QStringLiteral("open file error: ") + file.errorString());
        return {};
    }
    const QFileInfo info(path);
    QString reason;
    QByteArray image;
    // isFile follows a link to its target, so links need their own test.
    if (!info.isFile() || info.isSymLink())
        reason = serviceText(QT_TRANSLATE_NOOP("BackgroundService", "不是普通文件"));
    else if (file.size() == 0)
        reason = serviceText(QT_TRANSLATE_NOOP("BackgroundService", "文件为空"));
    else if (file.size() > kMaxImageBytes)
        reason = serviceText(QT_TRANSLATE_NOOP("BackgroundService", "文件大于4 MiB"));
    else {
        // readAll returns whatever it got before an error, so the length is compared as well: a
        // truncated image must not reach a board.
        image = file.readAll();
        if (image.size() != file.size() || file.error() != QFileDevice::NoError)
            reason = serviceText(QT_TRANSLATE_NOOP("BackgroundService", "文件读取错误"));
    }
    // Closed before the rename below, which some platforms refuse for an open file.
    file.close();
    if (reason.isEmpty())
        return image;

    const QString rejected = path + QStringLiteral(".rejected");
    // QFile::rename does not overwrite, so an earlier rejected file of the same name has to go
    // first. Afterwards 5.bin is 5.bin.rejected, a name updateStm32 does not look for.
    QFile::remove(rejected);
    QFile::rename(path, rejected);
    MLOG(QStringLiteral("firmware %1 refused: %2").arg(path, reason));
    messages_.showMessage(0,
                          serviceText(
                              QT_TRANSLATE_NOOP("BackgroundService", "%1#电路板固件文件%2被拒绝(%3)，已改名为%4"))
                              .arg(board)
                              .arg(path, reason, rejected),
                          PromptIcon::kError, PromptButton::kClose);
    messages_.wait();
    return {};
}

// The order is fixed: enter update mode, pause, start, data blocks, finish. Failing to enter or to
// start returns before any data is sent, and the file stays for the next start.
void FirmwareUpdate::updateBoard(std::uint8_t board, const QString& path, const QByteArray& image)
{
    messages_.showMessage(0, serviceText(QT_TRANSLATE_NOOP("BackgroundService", "准备升级，请稍后")),
                          PromptIcon::kInformation, PromptButton::kNone);
    std::uint8_t answered = 0;
    if (!acceptedWithRetry(loaderRequest(board, kEnterUpdateMode), kEnterTimeoutMs, &answered)) {
        messages_.showMessage(0,
                              serviceText(QT_TRANSLATE_NOOP("BackgroundService", "模式切换错误，升级失败(%1!=%2)"))
                                  .arg(kEnterUpdateMode)
                                  .arg(answered),
                              PromptIcon::kError, PromptButton::kNone);
        messages_.wait();
        return;
    }
    wax::Clock::instance().sleepMs(2000);
    if (!acceptedWithRetry(loaderRequest(board, kStartUpdate), kStepTimeoutMs, &answered)) {
        messages_.showMessage(0,
                              serviceText(QT_TRANSLATE_NOOP("BackgroundService",
                                                            "升级模式切换错误，升级失败,请断电重启(%1 != %2)"))
                                  .arg(kStartUpdate)
                                  .arg(answered),
                              PromptIcon::kInformation, PromptButton::kNone);
        messages_.wait();
        return;
    }
    // The file is deleted only after every block was acknowledged. After a broken transfer it
    // stays, and the finish command below is sent all the same.
    if (sendFirmware(board, image))
        QFile::remove(path);
    if (!exchangeAccepted(loaderRequest(board, kFinish), kStepTimeoutMs, &answered)) {
        messages_.showMessage(0,
                              serviceText(QT_TRANSLATE_NOOP("BackgroundService", "模式切换错误，升级失败(%1!=%2)"))
                                  .arg(kFinish)
                                  .arg(answered),
                              PromptIcon::kError, PromptButton::kClose);
        messages_.wait();
    }
}

// A data block is sent once, without the retry the mode commands get; the first one not accepted
// ends the transfer.
bool FirmwareUpdate::sendFirmware(std::uint8_t board, const QByteArray& image)
{
    const qint64 length = image.size();
    qint64 sent = 0;
    for (qint64 offset = 0; offset < length; offset += kBytesPerBlock) {
        // The last block takes what is left: for 14 bytes at offset 12, min(6, 2) gives 2, which
        // keeps the read inside the image.
        const int count = static_cast<int>(std::min<qint64>(kBytesPerBlock, length - offset));
        sent += kBytesPerBlock;
        std::uint8_t answered = 0;
        if (!exchangeAccepted(loaderRequest(board, kDataBlock, image.constData() + offset, count), kStepTimeoutMs,
                              &answered)) {
            messages_.showMessage(static_cast<unsigned>(-1),
                                  serviceText(
                                      QT_TRANSLATE_NOOP("BackgroundService", "数据发送错误，升级失败重启后将重新升级")),
                                  PromptIcon::kError, PromptButton::kNone);
            messages_.wait();
            return false;
        }
        // Progress is shown without waiting for an answer, so the next block follows at once.
        messages_.showMessage(0,
                              serviceText(QT_TRANSLATE_NOOP("BackgroundService", "%1#电路板升级中")).arg(board) +
                                  QStringLiteral("%1/%2").arg(sent).arg(length),
                              PromptIcon::kWarning, PromptButton::kNone);
    }
    return true;
}
