/*
 * Loads and saves the set point tables, sends a chosen profile to the head boards and controller
 * channels, and compares readings with the profile in force. The constructor loads the file; after
 * that, applying, storing, logging and head checks take the operation lock first and the tables
 * lock briefly inside it. Methods ending in Locked expect the operation lock to be held already,
 * because the mutex is not recursive. A logging pass reads the channels, then the heads, and the
 * events those checks update decide whether the start-up profile gives way to the holding one.
 */
#include "service/TempCtl.h"

#include "clock/Clock.h"
#include "core/AppLogs.h"
#include "core/DamagedFiles.h"
#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "linux/AtomicFileWriter.h"
#include "machine/MachineRequest.h"
#include "boards/BoardApi.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char* const kTempFile = "config/temp.bin";
constexpr int kHeads = 3;
constexpr int kHeatersPerHead = 3;
constexpr int kChannelTolerance = 15;
constexpr int kHeadTolerance = 5;
constexpr EventCode kHeadTempEvent = 0xFFFF01;
constexpr auto kCsvInterval = std::chrono::seconds(60);
constexpr auto kProfileZeroHold = std::chrono::seconds(60);
constexpr std::uint8_t kHoldingProfile = 2;

// One active code from this list is enough to make isTempReady() false. 0xFFFF01 to 0xFFFF03 are
// the codes checkHeadTempsLocked() uses for the three heads, so the two places must stay in step.
constexpr EventCode kReadyBlockers[] = {0x33101,  0x33102,  0x33103,  0x33104, 0x33106, 0x33201, 0x33202,
                                        0x33203,  0x33204,  0x33301,  0x33302, 0x33303, 0x33304, 0x33305,
                                        0xFFFF01, 0xFFFF02, 0xFFFF03, 0x64102, 0x64103, 0x64104};

// The node number is stored low byte first: bytes 5, 1, 0, 0 give 0x105. The eight data bytes
// start at kCommandOffset.
CanFrame frameOf(const TempTables::Frame& bytes)
{
    CanFrame frame;
    frame.nodeId = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                   std::uint32_t(bytes[3]) << 24;
    std::copy(bytes.begin() + TempTables::kCommandOffset, bytes.begin() + TempTables::kCommandOffset + 8,
              frame.data.begin());
    return frame;
}

// A head reading as a byte: truncated toward zero, held inside 0-255 (a broken sensor can read anything).
std::uint8_t headReadingByte(float degrees)
{
    // NaN compares false with 0 and so becomes 0, like minus infinity; plus infinity becomes 255.
    // This has to come before the clamp, which would let NaN through to the cast.
    if (!std::isfinite(degrees))
        return degrees > 0 ? 255 : 0;
    // Clamping precedes the cast because converting a float outside the byte's range is undefined:
    // 99.9 gives 99, -3.5 gives 0 and 300 gives 255.
    return static_cast<std::uint8_t>(std::clamp(std::trunc(degrees), 0.0f, 255.0f));
}

QString damagedText(const QString& damage)
{
    return QCoreApplication::translate("TempCtl", "已损坏：%1").arg(damage);
}

// What keeps a profile file from being read, in the log's and the operator's words.
QString tempFileProblem(const QByteArray& bytes)
{
    // Meant for bytes parseFile() has already refused: the size is tested first, so content of
    // exactly the right size falls through to the format mark.
    if (bytes.isEmpty())
        return QCoreApplication::translate("DamagedFiles", "文件为空");
    if (std::size_t(bytes.size()) > TempTables::kFileBytes)
        return QCoreApplication::translate("DamagedFiles", "超过温控文件的 %1 字节").arg(TempTables::kFileBytes);
    if (std::size_t(bytes.size()) < TempTables::kFileBytes)
        return QCoreApplication::translate("DamagedFiles", "%1 字节，温控文件应为 %2 字节")
            .arg(bytes.size())
            .arg(TempTables::kFileBytes);
    return QCoreApplication::translate("DamagedFiles", "格式标记不是 %1").arg(TempTables::kFormatMark);
}

} // namespace

// Each code in the CSV header is followed by an empty column, matching the reading and set point
// pair that logTemperatures() writes per value.
TempCtl::TempCtl()
{
    getTempFile();
    QString header;
    for (int c = 0; c < TempTables::kUsedChannels; ++c)
        for (int k = 1; k <= 7; ++k)
            header += QString::number(heaterEventCode(c, k), 16) + QStringLiteral(",,");
    tempCsvLog().write(header + QLatin1Char('\n'));
}

TempCtl::~TempCtl() = default;

// Builds the tables in a local copy and swaps them in at the end, so other threads never see a
// half-loaded state. Returns 1 only when the file could not be opened; refused content is reported
// through fileProblem().
int TempCtl::getTempFile()
{
    TempTables loaded;
    QFile file(QString::fromLatin1(kTempFile));
    int result = 0;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        MLOG(QStringLiteral("open temp file error %1").arg(file.errorString()));
        // A missing file is a new machine's; one that is there and cannot be read is kept before a profile write
        // puts a new one in its place.
        if (file.exists()) {
            const QString damage = openDamage(file.errorString());
            keepDamagedFile(file.fileName(), damage);
            problem = damagedText(damage);
        } else {
            problem = QCoreApplication::translate("TempCtl", "文件不存在");
        }
        result = 1;
    } else {
        // One byte more than a valid file is requested, so an oversized file shows up as too long
        // without being read whole.
        const QByteArray bytes = file.read(TempTables::kFileBytes + 1);
        file.close();
        if (!loaded.parseFile(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size()))) {
            MLOG(QStringLiteral("temp file ignored: %1 bytes, not a profile file").arg(bytes.size()));
            keepDamagedFile(file.fileName(), tempFileProblem(bytes));
            problem = damagedText(tempFileProblem(bytes));
            // Starts again from default tables, so nothing a refused parse may have stored is
            // taken over.
            loaded = TempTables();
        }
    }
    // Runs on every path, so the default tables of a missing or refused file get it too.
    loaded.forceChannelBytes();
    std::lock_guard<std::mutex> lock(tablesMutex_);
    tables_ = loaded;
    fileProblem_ = problem;
    return result;
}

QString TempCtl::fileProblem() const
{
    std::lock_guard<std::mutex> lock(tablesMutex_);
    return fileProblem_;
}

int TempCtl::saveTempFile()
{
    std::vector<std::uint8_t> bytes;
    {
        // The bytes are copied under the lock and written after it is released, so readers of the
        // tables don't wait for the disk.
        std::lock_guard<std::mutex> lock(tablesMutex_);
        bytes = tables_.fileBytes();
    }
    const merrow::AtomicWriteResult written = merrow::writeFileAtomically(kTempFile,
                                                                          reinterpret_cast<const char*>(bytes.data()),
                                                                          bytes.size());
    if (!written.ok()) {
        MLOG(QStringLiteral("open temp file error %1").arg(QString::fromLocal8Bit(std::strerror(written.error))));
        return 1;
    }
    // Set points stored on purpose (the remote client's profiles) are the machine's own from now on.
    std::lock_guard<std::mutex> lock(tablesMutex_);
    fileProblem_.clear();
    return 0;
}

void TempCtl::applyTempProfile(std::uint8_t p)
{
    std::lock_guard<std::mutex> operation(operationMutex_);
    applyLocked(p);
}

// The caller holds operationMutex_. The profile becomes the one in force before anything is sent
// and stays so even if nodes do not answer.
void TempCtl::applyLocked(std::uint8_t p)
{
    if (!writableProfile(p)) {
        MLOG(QStringLiteral("temperature profile %1 refused").arg(p));
        return;
    }
    // Emitted with the operation lock held and before profileIndex_ changes: a directly connected
    // slot still sees the old index and would deadlock by calling a method that takes that lock.
    emit tempStatus(p);
    TempTables snapshot;
    {
        std::lock_guard<std::mutex> lock(tablesMutex_);
        profileIndex_ = p;
        snapshot = tables_;
    }
    // Every apply, profile 0 included, restarts the minute that logTemperatures() waits before
    // leaving profile 0.
    inProfileZeroSince_.reset();
    for (int head = 1; head <= kHeads; ++head)
        for (int heater = 1; heater <= kHeatersPerHead; ++heater)
            lockTolmSetThermalSetpoint(head, 1, heater,
                                       static_cast<float>(snapshot.headSetpoints[p][(head - 1) * 3 + heater - 1]));
    // A node that fails to answer once is skipped for its remaining channels, so it costs one
    // failed exchange instead of one per channel. Other nodes still get their frames.
    std::vector<std::uint32_t> silentNodes;
    for (int c = 0; c < TempTables::kUsedChannels; ++c) {
        const CanFrame request = frameOf(snapshot.frames[static_cast<std::size_t>(c)][p]);
        if (std::find(silentNodes.begin(), silentNodes.end(), request.nodeId) != silentNodes.end())
            continue;
        if (!commandMachine(request).answered())
            silentNodes.push_back(request.nodeId);
    }
}

int TempCtl::getTempProfileIndex() const
{
    std::lock_guard<std::mutex> lock(tablesMutex_);
    return profileIndex_;
}

bool TempCtl::getTempProfile(TempProfileBuffer& buffer)
{
    if (!readableProfile(buffer.profile()))
        return false;
    std::lock_guard<std::mutex> operation(operationMutex_);
    // Refreshes the head readings first, so a request for the readings returns current head
    // values; the channel readings are those of the last logging pass.
    checkHeadTempsLocked();
    std::lock_guard<std::mutex> lock(tablesMutex_);
    return fillProfileBuffer(tables_, buffer);
}

bool TempCtl::setTempProfile(const TempProfileBuffer& buffer)
{
    std::lock_guard<std::mutex> operation(operationMutex_);
    // Decided under the same lock as the store. Only the profile in force is sent at once; another
    // one just waits in the tables until it is applied.
    bool inForce = false;
    {
        std::lock_guard<std::mutex> lock(tablesMutex_);
        if (!storeProfileBuffer(tables_, buffer))
            return false;
        inForce = buffer.profile() == profileIndex_;
    }
    saveTempFile();
    if (inForce)
        applyLocked(buffer.profile());
    return true;
}

void TempCtl::checkHeadTemps()
{
    std::lock_guard<std::mutex> operation(operationMutex_);
    checkHeadTempsLocked();
}

void TempCtl::checkHeadTempsLocked()
{
    std::array<std::uint8_t, TempTables::kHeadValues> readings{};
    for (int head = 1; head <= kHeads; ++head)
        for (int heater = 1; heater <= kHeatersPerHead; ++heater) {
            // Starts at 0, so a call that leaves it unwritten is recorded as 0 rather than as a
            // leftover value.
            float degrees = 0;
            lockTolmGetHeaterTemp(head, heater, &degrees);
            readings[static_cast<std::size_t>((head - 1) * 3 + heater - 1)] = headReadingByte(degrees);
        }
    std::array<std::uint8_t, TempTables::kHeadValues> setpoints{};
    {
        std::lock_guard<std::mutex> lock(tablesMutex_);
        tables_.headSetpoints[TempTables::kReadingsRow] = readings;
        setpoints = tables_.headSetpoints[static_cast<std::size_t>(profileIndex_)];
    }
    // Only the first heater of each head is compared, at indexes 0, 3 and 6, under the codes
    // 0xFFFF01, 0xFFFF02 and 0xFFFF03.
    for (int head = 0; head < kHeads; ++head)
        EventHandler::checkRange(readings[static_cast<std::size_t>(head * 3)],
                                 setpoints[static_cast<std::size_t>(head * 3)], kHeadTempEvent + head, kHeadTolerance);
}

// Reads no sensor: the answer is as fresh as the last checks that raised or cleared these events.
bool TempCtl::isTempReady() const
{
    return std::none_of(std::begin(kReadyBlockers), std::end(kReadyBlockers), EventHandler::isEventActive);
}

void TempCtl::logTemperatures()
{
    std::lock_guard<std::mutex> operation(operationMutex_);
    const auto now = wax::Clock::instance().now();
    // The first pass only starts the interval, so the first line of values comes more than a
    // minute later.
    if (!lastCsvWrite_)
        lastCsvWrite_ = now;
    // The eight channels are read at once: their requests do not depend on one another, and one wait for all
    // keeps the service's pass from waking for each answer.
    std::vector<CanFrame> requests(TempTables::kUsedChannels);
    {
        std::lock_guard<std::mutex> lock(tablesMutex_);
        for (int c = 0; c < TempTables::kUsedChannels; ++c) {
            CanFrame& request = requests[static_cast<std::size_t>(c)];
            request = frameOf(tables_.frames[static_cast<std::size_t>(c)][TempTables::kReadFrame]);
            // Only the first data byte is kept. The other seven hold the readings stored by the
            // previous pass, which must not go out with the request.
            std::fill(request.data.begin() + 1, request.data.end(), std::uint8_t(0));
        }
    }
    const std::vector<MachineExchange> exchanges = readAllFromMachine(requests);
    // The record takes a line once every kCsvInterval: the passes between only check the ranges.
    const bool writeLine = now - *lastCsvWrite_ > kCsvInterval;
    QString line;
    for (int c = 0; c < TempTables::kUsedChannels; ++c) {
        const MachineExchange& exchange = exchanges[static_cast<std::size_t>(c)];
        // A silent channel keeps its earlier readings, and its range events are not checked in
        // this pass.
        if (!exchange.answered())
            continue;
        // Pairs of reading and set point are gathered under the lock, so that checkRange() can run
        // after its release.
        std::array<std::pair<int, int>, 7> values{};
        {
            std::lock_guard<std::mutex> lock(tablesMutex_);
            for (int k = 1; k <= 7; ++k) {
                tables_.setDataByte(c, TempTables::kReadFrame, k, exchange.answer.data[static_cast<std::size_t>(k)]);
                values[static_cast<std::size_t>(k - 1)] = {exchange.answer.data[static_cast<std::size_t>(k)],
                                                           tables_.dataByte(c, profileIndex_, k)};
            }
        }
        for (int k = 1; k <= 7; ++k) {
            const auto [reading, setPoint] = values[static_cast<std::size_t>(k - 1)];
            if (writeLine)
                line += QString::number(reading) + QLatin1Char(',') + QString::number(setPoint) + QLatin1Char(',');
            EventHandler::checkRange(reading, setPoint, heaterEventCode(c, k), kChannelTolerance);
        }
    }
    if (writeLine) {
        // The interval restarts even when no channel answered; the next attempt at a line then
        // comes a full interval later.
        lastCsvWrite_ = now;
        if (!line.isEmpty())
            tempCsvLog().write(line + QLatin1Char('\n'));
    }
    // Must precede the readiness test below, which depends on the head events updated here.
    checkHeadTempsLocked();

    // Leaving the start-up profile: the holding profile follows once the machine is warm and has been in
    // profile 0 for a minute.
    if (getTempProfileIndex() != 0)
        return;
    if (!inProfileZeroSince_) {
        inProfileZeroSince_ = now;
        return;
    }
    // If profile 0 was first seen at second 10, the switch can come from second 70 on. While the
    // machine is not ready the start time stays, so each later pass tries again.
    if (now - *inProfileZeroSince_ >= kProfileZeroHold && isTempReady())
        applyLocked(kHoldingProfile);
}

TempTables TempCtl::tables() const
{
    std::lock_guard<std::mutex> lock(tablesMutex_);
    return tables_;
}
