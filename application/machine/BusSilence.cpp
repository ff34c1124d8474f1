#include "machine/BusSilence.h"

#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "machine/Usb2Can.h"

BusSilence& BusSilence::instance()
{
    static BusSilence silence;
    return silence;
}

void BusSilence::answered(std::uint32_t node)
{
    std::lock_guard<std::mutex> lock(mutex_);
    oneLost_.erase(node);
    if (silent_.erase(node) == 0)
        return;
    MLOG(QStringLiteral("node %1 answers again").arg(node));
    // The background probe's fence names the nodes it found lost itself; its event is left to it.
    if (silent_.empty() && raised_ && !machineBus().anyFiltered()) {
        EventHandler::clearEvent(kBusLostEvent);
        raised_ = false;
    }
}

void BusSilence::unanswered(std::uint32_t node)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (oneLost_.insert(node).second)
        return; // the first reading lost: the next one tells a quiet node from a lost answer
    if (!silent_.insert(node).second)
        return;
    MLOG(QStringLiteral("no answer from node %1").arg(node));
    if (!raiseEvents_ || EventHandler::isEventActive(kBusLostEvent))
        return; // already named: an episode is counted once
    EventHandler::raiseEvent(kBusLostEvent, QString(), {QString::number(node)});
    raised_ = true;
}

void BusSilence::raiseEvents(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    raiseEvents_ = on;
}

bool BusSilence::silent(std::uint32_t node) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return silent_.count(node) != 0;
}
