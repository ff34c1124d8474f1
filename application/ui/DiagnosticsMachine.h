#pragma once
// What the diagnostics page's tests do to the machine: the axis moves and waits, the electric output and the
// ink-stack sensor, wax presses and the air parameters over the machine bus; the heads' autofire through the
// board-library lock layer; the head ink-level check of the background service and the print engine's homing and
// cleaning. Every call blocks its (worker) thread. Tests install a scripted machine of their own.

#include <cstdint>
#include <memory>

class DiagnosticsMachine {
public:
    virtual ~DiagnosticsMachine() = default;

    static DiagnosticsMachine& instance();
    // Makes `machine` the one the page uses from now on; nullptr goes back to the machine's own commands.
    static void install(std::unique_ptr<DiagnosticsMachine> machine);

    virtual float getZPos();
    virtual int zMoveZero();            // waiting; 0 when Z stopped
    virtual bool zMovePos(float z);     // waiting; true when the move failed
    virtual int zMovePos_Wait(float z); // waiting; nonzero when the move failed
    virtual int xMoveZero();            // waiting; 0 when X stopped
    virtual bool xMovePos(int pos);     // waiting; true when the move failed
    virtual int xMoveZero_Wait();       // waiting; nonzero when the move failed
    virtual int xMovePos_Wait(int pos); // waiting; nonzero when the move failed
    virtual bool setXSpeed(int speed);
    virtual int checkElectricStatus(); // 1 when the sensor sees the ink stack
    virtual bool setElectricStatus(std::uint8_t state);
    virtual bool pressInk();
    virtual void sendAirParameters(); // the object of config/Air.json, again
    // True when a head is more than 20000 below its full level (false while the background service is not made).
    virtual bool checkHeadInkLevels();
    // The print engine's, made on first use as the home page does.
    virtual int homeAxes();
    virtual int cleanNozzle(bool purge);
    virtual int setAutofireMask(int board, int jet, int pattern);
    virtual int autofireStop(int board);
    virtual int autofireStart(int board, float freqHz, int patternOffCount, int patternOnCount,
                              std::uint32_t fireCount);
};
