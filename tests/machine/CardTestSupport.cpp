#include "CardTestSupport.h"

#include "machine/card/CardTrace.h"
#include "machine/card/CpuCard.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex traceMutex;
std::string traceText;
} // namespace

void CardFixture::SetUp()
{
    WorkFolderFixture::SetUp();
    clearTrace();
    setCardTraceSink([](const std::string& text) {
        std::lock_guard<std::mutex> lock(traceMutex);
        traceText += text;
    });
    writeCardKeyFile(std::string(CardReaderSim::testKey()) + "\n");
    sim_ = std::make_unique<CardReaderSim>(path(QStringLiteral(".")).toStdString());
    manual_.emplace(wax::Clock::ManualSleeps::Jump);
}

bool CardFixture::openReader(CpuCard& reader)
{
    auto port = openComPort("COM5", 9600);
    if (!port)
        return false;
    sim_->followSilences(port.get());
    readerPort_ = port.get();
    reader.attachPort(std::move(port));
    return true;
}

void CardFixture::TearDown()
{
    sim_.reset();
    manual_.reset();
    setCardTraceSink(nullptr);
    WorkFolderFixture::TearDown();
}

std::string CardFixture::trace() const
{
    std::lock_guard<std::mutex> lock(traceMutex);
    return traceText;
}

void CardFixture::clearTrace()
{
    std::lock_guard<std::mutex> lock(traceMutex);
    traceText.clear();
}

std::string CardFixture::control(const std::string& command)
{
    return sim_->control(command);
}

std::string recordHex(const void* record)
{
    const auto* bytes = static_cast<const unsigned char*>(record);
    std::string text;
    char hex[4];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

// Qt's queued calls cross threads through Qt's own event queue and semaphore, which the thread sanitizer cannot
// see into (Qt is not built with it): the hand-over of a message to the overlay looks like a race there.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QCoreApplication::postEvent\n"
           "race:QObject::event\n"
           "race:MessageFormShowSig\n";
}
