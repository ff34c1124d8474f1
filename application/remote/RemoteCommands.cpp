/*
 * Keeps one process-wide maker of command sets: setting one replaces the last, and before the
 * first it is empty.
 */
#include "remote/RemoteCommands.h"

#include <atomic>

namespace {

std::atomic<RemoteCommandsMaker>& registeredMaker()
{
    static std::atomic<RemoteCommandsMaker> maker{nullptr};
    return maker;
}

}  // namespace

void setRemoteCommandsMaker(RemoteCommandsMaker maker) { registeredMaker().store(maker); }

RemoteCommandsMaker remoteCommandsMaker() { return registeredMaker().load(); }
