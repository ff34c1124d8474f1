#include "machine/MachineHooks.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <mutex>

namespace {
std::mutex hooksMutex;
std::function<void(const QString&)> yRecordWriter;
std::function<void()> supportWaxFedHandler;
} // namespace

double fanCurveNumber(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char(','));
    if (parts.size() != 2)
        return 0.0;
    QFile file(QStringLiteral("config/Fan.json"));
    if (!file.open(QIODevice::ReadOnly))
        return 0.0;
    const QJsonObject fans = QJsonDocument::fromJson(file.readAll()).object();
    return fans.value(parts[0]).toObject().value(parts[1]).toDouble(0.0);
}

void setYRecordWriter(std::function<void(const QString&)> writer)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    yRecordWriter = std::move(writer);
}

void writeYRecord(const QString& text)
{
    std::function<void(const QString&)> writer;
    {
        std::lock_guard<std::mutex> lock(hooksMutex);
        writer = yRecordWriter;
    }
    if (writer)
        writer(text);
}

void setSupportWaxFedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    supportWaxFedHandler = std::move(handler);
}

void notifySupportWaxFed()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(hooksMutex);
        handler = supportWaxFedHandler;
    }
    if (handler)
        handler();
}
