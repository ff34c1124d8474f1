#pragma once
// The long-running workers that the main window connects to the message overlay and starts: the print engine and
// the background service. Their objects belong to the services above the screens, which fill the hooks when the
// library is loaded (service/WindowWorkers.cpp); a program linked without them keeps the hooks empty and the window
// starts only the remote-control server. Tests put stand-in workers here.

#include "machine/MaterialBottles.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <utility>

// One bottle gauge of the home page: the card's nominal and remaining weight in grams.
struct BottleGauge {
    std::uint32_t nominal = 0;
    std::uint32_t remaining = 0;
};

struct WorkerHooks {
    // The object that emits MessageFormShowSig for the print engine / the background service.
    std::function<QObject*()> printEngine;
    std::function<QObject*()> backgroundService;
    // Starts the background service's thread (inherited priority).
    std::function<void()> startBackgroundService;
    // Asks every worker thread to end and joins it (the window is closing).
    std::function<void()> stopWorkers;
    // The cards of the structure and the support bottle in use (the background service's card table); empty
    // gauges until it exists.
    std::function<std::pair<BottleGauge, BottleGauge>()> bottleGauges;
    // The temperature profiles' object, whose tempStatus(int) gives the home page its state text.
    std::function<QObject*()> temperatures;
    // The machine bus commands the home page sends; the machine command set when empty.
    std::function<std::uint8_t()> checkPlatform;
    std::function<void(std::uint8_t)> ctlFrontDoor;
    // The material page's view of the bottles: the background service's six card records with the structure and
    // the support bottle in use, and the operator's choice of bottles. Empty: no cards, nothing to switch.
    std::function<MaterialBottles::Cards(std::uint8_t& structureInUse, std::uint8_t& supportInUse)> cards;
    std::function<void(std::uint8_t structureInUse, std::uint8_t supportInUse)> setBottlesInUse;
    // The card fault of a table entry in the operator's words (empty: none, or no cards), and whether the
    // bottle's amount is known all the same.
    std::function<QString(int entry, bool* amountKnown)> bottleFault;
};

WorkerHooks& workerHooks();
