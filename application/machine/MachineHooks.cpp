#include "machine/MachineHooks.h"

#include "core/ConfigAccessors.h"

#include <mutex>

namespace {
std::mutex hooksMutex;
std::function<void(const QString&)> yRecordWriter;
std::function<void()> supportWaxFedHandler;
} // namespace

double fanCurveNumber(const QString& key)
{
    // Through the one configuration object of the file, under its lock: what is written through it is what the
    // fans follow, and a fan adjustment does not read the file each time.
    return static_cast<double>(Singleton<FanConfig>::instance()->getNumber(key));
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
