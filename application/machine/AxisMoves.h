#pragma once
// The three axes on node 2: move requests, the motion status and the waits until an axis has stopped.
//
// A move whose echo is lost is asked again (a move to a position or a homing acts once however often it is sent);
// one still not answered is a failure (true, or a nonzero code), never success. The waits end after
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

// true when the machine took the sweep: answered, or, its echo lost, seen under way or off where X stood (read
// before it is sent). Sent twice a sweep turns the carriage round, so it goes out again only when seen not taken.
bool xStartMove();
// Print sweeps the machine took (xStartMove true) since the process started: every one uses the heads' wax,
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
