// The background service and the print engine are the workers the main window starts (the engine: the home page)
// and connects to the message overlay. The screens lie below this library, so it hands its objects to the window's
// hooks when the library is loaded, gives the print engine what its jobs need of the services and sends the
// machine's Y records to their log; a program linked without the service (the screens' tests) keeps the hooks
// empty.
#include "service/WindowWorkers.h"

#include "service/BackgroundService.h"
#include "service/TempCtl.h"
#include "ui/DiagnosticsMachine.h"
#include "ui/MsgForm.h"
#include "ui/WorkerHooks.h"

#include "machine/MachineHooks.h"
#include "machine/Usb2Can.h"
#include "print/DraloControl.h"

#include "core/AppLogs.h"
#include "core/Singleton.h"

#include <utility>

namespace {

BottleGauge gaugeOf(const CardRecord& card)
{
    return {card.nominalWeight > 0 ? std::uint32_t(card.nominalWeight) : 0u, card.rest_weight};
}

QString serialOf(const CardRecord& card)
{
    return QString::fromLatin1(card.serial, int(qstrnlen(card.serial, sizeof card.serial)));
}

// True when a head is more than 20000 below its full level (no service yet: nothing to wait for).
bool headsNeedWax()
{
    BackgroundService* service = Singleton<BackgroundService>::ifMade();
    return service && service->checkHeadInkLevels();
}

// What a print job needs of the services above the print engine: the overlay's answer to the job's own question,
// the heads' wax levels, the temperature profiles and the serial numbers of the bottles in use.
PrintJobHooks printJobHooks()
{
    PrintJobHooks hooks;
    hooks.waitResult = [] {
        MsgForm* overlay = Singleton<MsgForm>::ifMade();
        return overlay ? overlay->waitResult() : 0;
    };
    hooks.headsNeedWax = headsNeedWax;
    hooks.applyTempProfile = [](int profile) { Singleton<TempCtl>::instance()->applyTempProfile(std::uint8_t(profile)); };
    hooks.temperaturesReady = [] { return Singleton<TempCtl>::instance()->isTempReady(); };
    hooks.bottleSerials = [] {
        BottleSerials serials;
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        if (!service)
            return serials;
        std::uint8_t structure = 0, support = 0;
        const MaterialBottles::Cards cards = service->materialBottles().getCards(structure, support);
        if (structure < cards.size())
            serials.structure = serialOf(cards[structure]);
        if (support < cards.size())
            serials.support = serialOf(cards[support]);
        return serials;
    };
    return hooks;
}

// The diagnostics page's tests use the service's head ink-level check and the print engine's homing and cleaning;
// the page lies below both, so they are handed in here. The engine is made on first use, as the home page does.
void installDiagnosticsHooks()
{
    DiagnosticsMachine::setHeadInkLevelCheck(headsNeedWax);
    DiagnosticsMachine::setHoming([] { return Singleton<DraloControl>::instance()->homeAxes(); });
    DiagnosticsMachine::setNozzleCleaning(
        [](bool purge) { return Singleton<DraloControl>::instance()->cleanNozzle(purge); });
}

} // namespace

bool installBackgroundService()
{
    WorkerHooks& hooks = workerHooks();
    hooks.backgroundService = [] { return Singleton<BackgroundService>::instance(); };
    hooks.startBackgroundService = [] { Singleton<BackgroundService>::instance()->start(); };
    hooks.stopWorkers = [] {
        // A job still running ends as stopped (the overlay answers its questions No by now).
        if (DraloControl* engine = Singleton<DraloControl>::ifMade(); engine && engine->isRunning()) {
            PrintService::setPrintStatus(2);
            engine->wait();
        }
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
    hooks.cards = [](std::uint8_t& structureInUse, std::uint8_t& supportInUse) {
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        if (!service)
            return MaterialBottles::Cards{};
        return service->materialBottles().getCards(structureInUse, supportInUse);
    };
    hooks.setBottlesInUse = [](std::uint8_t structureInUse, std::uint8_t supportInUse) {
        if (BackgroundService* service = Singleton<BackgroundService>::ifMade())
            service->materialBottles().setBottlesInUse(structureInUse, supportInUse);
    };
    hooks.printEngine = [] {
        DraloControl* engine = Singleton<DraloControl>::instance();
        engine->setHooks(printJobHooks());
        return engine;
    };
    installDiagnosticsHooks();
    // Every pass's Y position that missed its target, for the tool page's log export.
    setYRecordWriter([](const QString& line) { yDataCsvLog().write(line); });
    return true;
}

namespace {
const bool kInstalled = installBackgroundService();
} // namespace
