#pragma once
// The three axes on node 2: move requests, the motion status and the waits until an axis has stopped.
//
// A move that was not answered is a failure (true, or a nonzero code), never success. The waits end after
// about three (X) or five (Y, Z) minutes even on a silent bus, and a WaitCancel ends them at once; a
// cancelled wait reports that the axis did not stop. The print results of these codes: AxisTimeout.h.

#include <cstdint>

class WaitCancel;

constexpr int kXWaitGaveUp = 2;
constexpr int kYzWaitGaveUp = 0x20004;
constexpr int kAxisNotAnswered = 6;

int xIsStop();  // data[3] of the motion status (0 = X stopped); 6 without an answer
int yzIsStop(); // data[1] of the motion status (0 = Y and Z stopped); 6 without an answer
int waitXStop(const WaitCancel* cancel = nullptr);  // 0 stopped, 2 gave up
int waitYzStop(const WaitCancel* cancel = nullptr); // 0 stopped, 0x20004 gave up

bool xStartMove(); // true when answered
// Print sweeps the machine took (answered xStartMove) since the process started: every one uses the heads' wax,
// which is what the head feeding weighs its fillings against.
std::uint64_t printSweepsStarted();
// true when the move failed: not answered, or (with wait) X did not stop.
bool xMovePos(int pos, bool wait, const WaitCancel* cancel = nullptr);
// with wait the waitXStop result, without wait 1; 6 when not answered.
int xMoveZero(bool wait, const WaitCancel* cancel = nullptr);
// with wait the waitYzStop result, without wait 0; 6 when not answered.
int yMovePos(float pos, bool wait, const WaitCancel* cancel = nullptr);
// 0 when both requests were answered, 6 otherwise.
int yMoveZero(const WaitCancel* cancel = nullptr);
// true when refused (Y or Z moving), not answered or (with wait) not stopped; false for z = 0 (nothing sent).
bool zMovePos(float z, bool wait, const WaitCancel* cancel = nullptr);
// with wait the waitYzStop result, without wait 0; 6 when not answered.
int zMoveZero(bool wait, const WaitCancel* cancel = nullptr);

// The variants that report codes: with wait the wait's result, without wait 0; 3 (X) or 6 (Z) when not
// answered; zMovePos_Wait gives 1 when refused and 0 for z = 0.
int xMovePos_Wait(int pos, bool wait, const WaitCancel* cancel = nullptr);
int xMoveZero_Wait(bool wait, const WaitCancel* cancel = nullptr);
int zMovePos_Wait(float z, bool wait, const WaitCancel* cancel = nullptr);
