#pragma once
// The long-running workers that the main window connects to the message overlay and starts: the print engine and
// the background service. Their objects belong to the print and machine services; until those are built, the hooks
// stay empty and the window starts only the remote-control server. Tests put stand-in workers here.

#include <QObject>

#include <functional>

struct WorkerHooks {
    // The object that emits MessageFormShowSig for the print engine / the background service.
    std::function<QObject*()> printEngine;
    std::function<QObject*()> backgroundService;
    // Starts the background service's thread (inherited priority).
    std::function<void()> startBackgroundService;
    // Asks every worker thread to end and joins it (the window is closing).
    std::function<void()> stopWorkers;
};

WorkerHooks& workerHooks();
