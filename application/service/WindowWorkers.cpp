// The background service is one of the workers the main window starts and connects to the message overlay. The
// screens lie below this library, so it hands its objects to the window's hooks when the library is loaded; a
// program linked without the service (the screens' tests) keeps the hooks empty.
#include "service/BackgroundService.h"
#include "service/TempCtl.h"
#include "ui/WorkerHooks.h"

#include "machine/Usb2Can.h"

#include "core/Singleton.h"

#include <utility>

namespace {

BottleGauge gaugeOf(const CardRecord& card)
{
    return {card.nominalWeight > 0 ? std::uint32_t(card.nominalWeight) : 0u, card.rest_weight};
}

bool installBackgroundService()
{
    WorkerHooks& hooks = workerHooks();
    hooks.backgroundService = [] { return Singleton<BackgroundService>::instance(); };
    hooks.startBackgroundService = [] { Singleton<BackgroundService>::instance()->start(); };
    hooks.stopWorkers = [] {
        if (BackgroundService* service = Singleton<BackgroundService>::ifMade())
            service->stopService();
        // The bus the service opened has a port thread of its own: it must end while Qt still runs, not in the
        // bus's destructor at process exit (a job posted to that thread then is never run).
        machineBus().close();
    };
    hooks.bottleGauges = [] {
        std::pair<BottleGauge, BottleGauge> gauges;
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        if (!service)
            return gauges;
        std::uint8_t structure = 0, support = 0;
        const MaterialBottles::Cards cards = service->materialBottles().getCards(structure, support);
        if (structure < cards.size())
            gauges.first = gaugeOf(cards[structure]);
        if (support < cards.size())
            gauges.second = gaugeOf(cards[support]);
        return gauges;
    };
    hooks.temperatures = [] { return Singleton<TempCtl>::instance(); };
    return true;
}

const bool kInstalled = installBackgroundService();

} // namespace
