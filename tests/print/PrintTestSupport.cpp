#include "PrintTestSupport.h"

#include "core/MrvHeader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>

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
