#pragma once
// Wax feeding on node 3: filling the heads from the valve islands and the valve islands from the bottles.
//
// A head (1..3) or bottle (1..2) number selects a data byte of the request; numbers outside 1..7 come from
// outside (the remote protocol passes a client's number) and are refused without sending anything.

#include <cstdint>

class WaitCancel;

void strNozzleFeedingWax(std::uint8_t head);
void supNozzleFeedingWax(std::uint8_t head);

// True when nothing was fed (a side that stayed busy without wait, no answer, a refused number, a cancel).
bool strValveFeedingWax(std::uint8_t bottle, bool wait, const WaitCancel* cancel = nullptr);
bool supValveFeedingWax(std::uint8_t bottle, bool wait, const WaitCancel* cancel = nullptr);

// True while the side is busy; with wait, polls every 200 ms until it is idle (or the token is cancelled).
bool waitStrFeedingIdle(bool wait, const WaitCancel* cancel = nullptr);
bool waitSupFeedingIdle(bool wait, const WaitCancel* cancel = nullptr);
