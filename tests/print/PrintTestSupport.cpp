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

#include <zlib.h>

namespace {
QMutex g_logMutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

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
    const QByteArray middle = zlibOf(stored);
    const QByteArray body = zlibOf(middle);
    return QByteArray(12, 'h') + le32(quint32(body.size() + compLenDelta)) +
           le32(quint32(middle.size() + midLenDelta)) + body;
}

QByteArray bottomFirst(const QByteArray& image, int bytesPerLine)
{
    QByteArray out;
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
    QFile::remove(QStringLiteral("Plyweaver/plyweaver.exe"));
    ASSERT_TRUE(QFile::link(QStringLiteral(WAX_BINARY_DIR "/tools/plyweaver/plyweaver"),
                            QStringLiteral("Plyweaver/plyweaver.exe")));
}

QStringList joinedRows(const QSqlQueryModel& model)
{
    QStringList out;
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
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

LogCapture::LogCapture()
{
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
        SqliteUtil database;
        name = database.connectionName();
    }
    QMutexLocker lock(&databaseLock());
    QSqlDatabase::database(name, false).close();
}
