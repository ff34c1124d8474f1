/*
 * Sets up what the print tests run against: compressed layer files, model files, a link to the
 * slicer, simulated boards and a record of the log. Relative paths resolve against the current
 * directory, so the working folder must be current first. Log capture keeps its state in
 * file-level variables, so two captures must not overlap.
 */
#include "PrintTestSupport.h"

#include "core/MrvHeader.h"
#include "core/SqliteUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <tolmapi.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>

namespace {
// Guards g_lines, because Qt runs the handler on whichever thread logs.
QMutex g_logMutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// Messages are not passed on to the previous handler while a capture lives.
void capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg) {
        QMutexLocker lock(&g_logMutex);
        g_lines << message;
    }
}
} // namespace

QByteArray zlibOf(const QByteArray& data)
{
    // The worst-case size leaves room even for data that does not shrink; compress then sets size
    // to the length written.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    out.resize(int(size));
    return out;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

QByteArray layerFile(const QByteArray& stored, qint64 compLenDelta, qint64 midLenDelta)
{
    // The deltas change only the declared lengths: with compLenDelta 1 the file claims one byte
    // more than the body, which still starts whole at byte 20.
    const QByteArray middle = zlibOf(stored);
    const QByteArray body = zlibOf(middle);
    return QByteArray(12, 'h') + le32(quint32(body.size() + compLenDelta)) +
           le32(quint32(middle.size() + midLenDelta)) + body;
}

QByteArray bottomFirst(const QByteArray& image, int bytesPerLine)
{
    QByteArray out;
    // For 12 bytes at 4 a line, r runs 2, 1, 0. An incomplete last row is dropped; bytesPerLine
    // must not be 0.
    for (int r = image.size() / bytesPerLine - 1; r >= 0; --r)
        out += image.mid(r * bytesPerLine, bytesPerLine);
    return out;
}

void writeModelFile(const QString& name, const QByteArray& ini)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("model")));
    MrvHeader header;
    header.smallPictureOffset = kMrvHeaderSize;
    header.viewPictureOffset = kMrvHeaderSize;
    header.iniOffset = kMrvHeaderSize;
    header.iniSize = ini.size();
    std::uint8_t raw[kMrvHeaderSize];
    encodeMrvHeader(header, raw);
    writeAll(QStringLiteral("model/") + name, QByteArray(reinterpret_cast<const char*>(raw), kMrvHeaderSize) + ini);
}

void installSlicer()
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Plyweaver")));
    // Linking fails if the name already exists, so an earlier link is removed first.
    QFile::remove(QStringLiteral("Plyweaver/plyweaver.exe"));
    ASSERT_TRUE(QFile::link(QStringLiteral(WAX_BINARY_DIR "/tools/plyweaver/plyweaver"),
                            QStringLiteral("Plyweaver/plyweaver.exe")));
}

QStringList joinedRows(const QSqlQueryModel& model)
{
    QStringList out;
    // Counts only the rows the model has fetched so far.
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList columns;
        for (int c = 0; c < model.record(r).count(); ++c)
            columns << model.record(r).value(c).toString();
        out << columns.join(QLatin1Char('|'));
    }
    return out;
}

bool processEventsUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is tested before the time, so one that already holds succeeds even with a
        // limit of 0.
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

LogCapture::LogCapture()
{
    // Lines of an earlier capture stay until this clears them.
    QMutexLocker lock(&g_logMutex);
    g_lines.clear();
    g_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_lines;
}

bool LogCapture::contains(const QString& text) const
{
    for (const QString& line : lines())
        if (line.contains(text))
            return true;
    return false;
}

void closeThisThreadsDatabase()
{
    QString name;
    {
        // The object is gone before the lock is taken and the connection closed; only the name is
        // kept.
        SqliteUtil database;
        name = database.connectionName();
    }
    QMutexLocker lock(&databaseLock());
    QSqlDatabase::database(name, false).close();
}

void openCapturingBoards(const std::function<QString(const QString&)>& path, const QString& extraDescription)
{
    const QString configs = QStringLiteral(WAX_SOURCE_DIR "/tolmLib/sim/configs/");
    QString description = QStringLiteral("chain = board0 board1 board2\n") + extraDescription;
    for (int b = 0; b < 3; ++b)
        description += QStringLiteral("[board%1]\nheadType = 1\nheadImage = %2quarlin-%1.hcd\ncapture = %3\n")
                           .arg(b)
                           .arg(configs)
                           .arg(path(QStringLiteral("board%1.bin").arg(b)));
    writeAll(path(QStringLiteral("machine.sim")), description.toUtf8());
    // Must be set before tolmInitAllBoards, which opens the boards from this description.
    setenv("TOLM_SIM", path(QStringLiteral("machine.sim")).toUtf8().constData(), 1);
    u32 boards = 0;
    ASSERT_EQ(tolmInitAllBoards(&boards, true), tolmSuccess);
    ASSERT_EQ(boards, 3u);
    for (int head = 1; head <= 3; ++head)
        ASSERT_EQ(tolmAddHeadToPrintBar(1, head, head, 1, 1, 0), tolmSuccess);
    // Counting one head column per bar column, head 1 fills 1 to 442, and head 2, from its column
    // 5 to 442, fills 443 to 880, just before head 3.
    const int firstPbCol[3] = {1, 443, 881}, firstHdCol[3] = {1, 5, 5};
    for (int head = 1; head <= 3; ++head)
        ASSERT_EQ(tolmConfigPrintBarHead(1, head, firstPbCol[head - 1], firstHdCol[head - 1], 0), tolmSuccess);
    // The braces zero every field not set below.
    DotClockConfig clock{};
    clock.type = 3;
    clock.fAutofireFreqHz = 5000.0f;
    clock.bAutoFireFromMasterTolm = 1;
    clock.fEncoderResolution = 1200.0f;
    clock.uPrintResDpi = 600;
    clock.bEnablePageStart = 1;
    clock.bWaveAmpPresent = 1;
    ASSERT_EQ(tolmSetupAllDotclocks(&clock), tolmSuccess);
}
