#pragma once
// The console's extension libraries: the printer library and the motion library, loaded once from the
// working folder when the console object is created and never unloaded.

#include "console/CorvaneExtension.h"

#include <cstdint>

namespace tolm::console {

inline constexpr const char* kKz4LibraryName = "corvaneKz4.dll";
inline constexpr const char* kMcLibraryName = "corvaneMc.dll";

// The motion library's entries, found by name; an entry the library lacks stays null and every caller tests it.
struct McCmds {
    CorvaneLoadCmdsFn mcLoadCmds = nullptr;
    CorvaneGetVersionFn mcGetVersion = nullptr;
    CorvaneRegisterCallbacksFn mcRegisterCallbacks = nullptr;
    void* mcXaHome = nullptr;
    void* mcXaMoveTo = nullptr;
    McXaMoveToPrintFn mcXaMoveToPrint = nullptr;
    void* mcXaMoveRel = nullptr;
    void* mcXaGetPos = nullptr;
    void* mcYaHome = nullptr;
    void* mcYaDisable = nullptr;
    void* mcYaEnable = nullptr;
    McYaMoveToFn mcYaMoveTo = nullptr;
    void* mcYaMoveRel = nullptr;
    void* mcYaMoveToIdle = nullptr;
    McYaGetPosFn mcYaGetPos = nullptr;
    void* mcGetByteCounters = nullptr;
    McMoveHeadToDropMassFn mcMoveHeadToDropMass = nullptr;
    McVoidFn mcMoveHeadToIwm = nullptr;
    void* mcMoveHeadToGap = nullptr;
    void* mcZaHome = nullptr;
    void* mcZaMoveTo = nullptr;
    void* mcZaMoveRel = nullptr;
    void* mcZaGetPos = nullptr;
    McVoidFn mcLoadPaper = nullptr;
    McUnLoadPaperFn mcUnLoadPaper = nullptr;
    void* mcEnableUnLoadPaper = nullptr;
    void* mcCapHead = nullptr;
    McVoidFn mcUnCapHead = nullptr;
    void* mcWipeHead = nullptr;
    void* mcReqPurge = nullptr;
    void* mcConnectToPrinter = nullptr;
    void* mcPlatenVac = nullptr;
    void* mcSetPlatenStatus = nullptr;
    void* mcCapTimer = nullptr;
    void* mcTolmPower = nullptr;
    void* mcUnLoadScanner = nullptr;
    void* mcOpenScannerLid = nullptr;
    void* mcShowSystemStatus = nullptr;
    McVoidFn mcGetDropMassTrayStatus = nullptr;
    McGetPlatformTypeFn mcGetPlatformType = nullptr;
    void* mcUvSpeed = nullptr;
    void* mcUvCycle = nullptr;
    void* mcUvLight = nullptr;
};

// The motion library's entries; all null until Corvane::loadMcDll found them.
McCmds& mcCmds();

} // namespace tolm::console
