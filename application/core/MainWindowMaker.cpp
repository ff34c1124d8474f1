/*
 * Holds one process-wide function pointer in an atomic built on first use, so registering during
 * static initialisation works.
 */
#include "core/MainWindowMaker.h"

#include <atomic>

namespace {

std::atomic<MainWindowMaker>& registeredMaker()
{
    static std::atomic<MainWindowMaker> maker{nullptr};
    return maker;
}

} // namespace

void setMainWindowMaker(MainWindowMaker maker)
{
    registeredMaker() = maker;
}

MainWindowMaker mainWindowMaker()
{
    return registeredMaker();
}
