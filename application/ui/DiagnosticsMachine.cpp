/*
 * Hands the diagnostics tests' calls on to the real machine: global command functions for the
 * axes, electric output and wax, the lockTolm functions for autofire, and two shared objects for
 * ink levels and for homing and cleaning. Callers get the object from instance(), which makes a
 * plain one when the slot is empty. install() swaps the slot under the same mutex, so a subclass
 * can take the place of the real commands.
 */
#include "ui/DiagnosticsMachine.h"

#include "core/ConfigAccessors.h"
#include "machine/AxisMoves.h"
#include "machine/MachineCommands.h"
#include "machine/MachineParameters.h"
#include "boards/BoardApi.h"
#include "core/Singleton.h"
#include "print/DraloControl.h"
#include "service/BackgroundService.h"

#include <mutex>

namespace {

struct Installed {
    std::mutex lock;
    std::unique_ptr<DiagnosticsMachine> machine;
};

Installed& installed()
{
    static Installed state;
    return state;
}

} // namespace

DiagnosticsMachine& DiagnosticsMachine::instance()
{
    std::lock_guard<std::mutex> guard(installed().lock);
    std::unique_ptr<DiagnosticsMachine>& machine = installed().machine;
    // install(nullptr) just empties the slot; the plain machine is made here at the next request.
    if (!machine)
        machine = std::make_unique<DiagnosticsMachine>();
    // The mutex covers the slot, not the calls made through this reference. The next install()
    // destroys the object, so install() must not run while a test is still using it.
    return *machine;
}

void DiagnosticsMachine::install(std::unique_ptr<DiagnosticsMachine> machine)
{
    std::lock_guard<std::mutex> guard(installed().lock);
    installed().machine = std::move(machine);
}

float DiagnosticsMachine::getZPos()
{
    // Without the leading :: the name would find this method and call itself without end.
    return ::getZPos();
}
int DiagnosticsMachine::zMoveZero()
{
    return ::zMoveZero(true);
}
bool DiagnosticsMachine::zMovePos(float z)
{
    return ::zMovePos(z, true);
}
int DiagnosticsMachine::zMovePos_Wait(float z)
{
    return ::zMovePos_Wait(z, true);
}
int DiagnosticsMachine::xMoveZero()
{
    return ::xMoveZero(true);
}
bool DiagnosticsMachine::xMovePos(int pos)
{
    return ::xMovePos(pos, true);
}
int DiagnosticsMachine::xMoveZero_Wait()
{
    return ::xMoveZero_Wait(true);
}
int DiagnosticsMachine::xMovePos_Wait(int pos)
{
    return ::xMovePos_Wait(pos, true);
}
bool DiagnosticsMachine::setXSpeed(int speed)
{
    return ::setXSpeed(speed);
}
int DiagnosticsMachine::checkElectricStatus()
{
    return ::checkElectricStatus();
}
bool DiagnosticsMachine::setElectricStatus(std::uint8_t state)
{
    return ::setElectricStatus(state);
}
bool DiagnosticsMachine::pressInk()
{
    return ::pressInk();
}

void DiagnosticsMachine::sendAirParameters()
{
    setAirPressurePara(Singleton<AirConfig>::instance()->object());
}

bool DiagnosticsMachine::checkHeadInkLevels()
{
    // ifMade() can give null, so false means either that no head is low or that there was no
    // service to ask.
    BackgroundService* service = Singleton<BackgroundService>::ifMade();
    return service && service->checkHeadInkLevels();
}

int DiagnosticsMachine::homeAxes()
{
    return Singleton<DraloControl>::instance()->homeAxes();
}

int DiagnosticsMachine::cleanNozzle(bool purge)
{
    return Singleton<DraloControl>::instance()->cleanNozzle(purge);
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
