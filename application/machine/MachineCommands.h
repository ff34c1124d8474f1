#pragma once
// The machine's status queries, switches and set-points: one free function per action on the bus.
//
// Each blocks its caller for the exchange (a few milliseconds, up to two seconds without an answer) and may
// be called from any thread. The double reads can say whether they were answered, so a dead bus is not
// mistaken for position 0.

#include <QString>

#include <cstdint>

// Status queries.
int checkElectricStatus();    // data[2] of the answer (1 = on); 2 without an answer
bool checkInkBoxDoor();       // true when the ink-box door reports closed
std::uint8_t checkPlatform(); // nonzero when the build platform is in place
// The same query, telling a platform that is not in place from a machine that did not answer.
enum class PlatformState { InPlace, NotInPlace, NoAnswer };
PlatformState platformState();
int getLevelSpeed(bool* answered = nullptr);
int getXPos(bool* answered = nullptr);
int getYPos(bool log, bool* answered = nullptr);
float getZPos();

// Switches and set-points. A bool result is true when the request was answered, except setElectricStatus,
// whose false is the cleaning sequence's own success code.
void ctlFrontDoor(std::uint8_t state);
bool setElectricStatus(std::uint8_t state);
bool setLevelStatus(int speed);
bool setRGB(std::uint8_t colour);
void setStackTemp(std::uint8_t value);
bool setXSpeed(int speed);
bool pressInk();
bool pressOneHd(std::uint8_t command);

// The processor identifier: feature word then signature word of CPUID leaf 1, 16 upper-case hex digits.
QString getCpuId();

// The last target handed to yMovePos (read by getYPos for its record line).
float lastYTarget();
void rememberYTarget(float target);
