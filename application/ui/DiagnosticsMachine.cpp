#include "ui/DiagnosticsMachine.h"

#include "core/ConfigAccessors.h"
#include "machine/AxisMoves.h"
#include "machine/MachineCommands.h"
#include "machine/MachineParameters.h"
#include "print/BoardApi.h"

#include <mutex>

namespace {

constexpr int kConfigurationMissing = 25;

struct Installed {
    std::mutex lock;
    std::unique_ptr<DiagnosticsMachine> machine;
    std::function<bool()> headInkLevelCheck;
    std::function<int()> homing;
    std::function<int(bool)> cleaning;
};

Installed& installed()
{
    static Installed state;
    return state;
}

template <class Function>
Function hook(Function Installed::*member)
{
    std::lock_guard<std::mutex> guard(installed().lock);
    return installed().*member;
}

} // namespace

DiagnosticsMachine& DiagnosticsMachine::instance()
{
    std::lock_guard<std::mutex> guard(installed().lock);
    std::unique_ptr<DiagnosticsMachine>& machine = installed().machine;
    if (!machine)
        machine = std::make_unique<DiagnosticsMachine>();
    return *machine;
}

void DiagnosticsMachine::install(std::unique_ptr<DiagnosticsMachine> machine)
{
    std::lock_guard<std::mutex> guard(installed().lock);
    installed().machine = std::move(machine);
}

void DiagnosticsMachine::setHeadInkLevelCheck(std::function<bool()> check)
{
    std::lock_guard<std::mutex> guard(installed().lock);
    installed().headInkLevelCheck = std::move(check);
}

void DiagnosticsMachine::setHoming(std::function<int()> homeAxes)
{
    std::lock_guard<std::mutex> guard(installed().lock);
    installed().homing = std::move(homeAxes);
}

void DiagnosticsMachine::setNozzleCleaning(std::function<int(bool purge)> cleanNozzle)
{
    std::lock_guard<std::mutex> guard(installed().lock);
    installed().cleaning = std::move(cleanNozzle);
}

float DiagnosticsMachine::getZPos() { return ::getZPos(); }
int DiagnosticsMachine::zMoveZero() { return ::zMoveZero(true); }
bool DiagnosticsMachine::zMovePos(float z) { return ::zMovePos(z, true); }
int DiagnosticsMachine::zMovePos_Wait(float z) { return ::zMovePos_Wait(z, true); }
int DiagnosticsMachine::xMoveZero() { return ::xMoveZero(true); }
bool DiagnosticsMachine::xMovePos(int pos) { return ::xMovePos(pos, true); }
int DiagnosticsMachine::xMoveZero_Wait() { return ::xMoveZero_Wait(true); }
int DiagnosticsMachine::xMovePos_Wait(int pos) { return ::xMovePos_Wait(pos, true); }
bool DiagnosticsMachine::setXSpeed(int speed) { return ::setXSpeed(speed); }
int DiagnosticsMachine::checkElectricStatus() { return ::checkElectricStatus(); }
bool DiagnosticsMachine::setElectricStatus(std::uint8_t state) { return ::setElectricStatus(state); }
bool DiagnosticsMachine::pressInk() { return ::pressInk(); }

void DiagnosticsMachine::sendAirParameters()
{
    setAirPressurePara(Singleton<AirConfig>::instance()->object());
}

bool DiagnosticsMachine::checkHeadInkLevels()
{
    const std::function<bool()> check = hook(&Installed::headInkLevelCheck);
    return check ? check() : false;
}

int DiagnosticsMachine::homeAxes()
{
    const std::function<int()> home = hook(&Installed::homing);
    return home ? home() : kConfigurationMissing;
}

int DiagnosticsMachine::cleanNozzle(bool purge)
{
    const std::function<int(bool)> clean = hook(&Installed::cleaning);
    return clean ? clean(purge) : kConfigurationMissing;
}

int DiagnosticsMachine::setAutofireMask(int board, int jet, int pattern)
{
    return lockTolmSetAutofireMask(board, jet, pattern);
}

int DiagnosticsMachine::autofireStop(int board)
{
    return lockTolmAutofireStop(board);
}

int DiagnosticsMachine::autofireStart(int board, float freqHz, int patternOffCount, int patternOnCount,
                                      std::uint32_t fireCount)
{
    return lockTolmAutofireStart(board, freqHz, patternOffCount, patternOnCount, fireCount);
}
