#pragma once
// Whole prints on a machine whose axes, paper handling and service stations belong to the motion library:
// the Kz4 print (paper load, one Y sweep per pass, paper unload), the IWM post print, the drop-mass and IWM
// autofire prints and the head uncap. They run on the console thread, block until the motion library and the
// boards are done, print their failures on standard output and return 0 or -1 (the two autofire prints
// return the status named below). A motion call counts as done only when its entry exists, it answered 1 and
// the stop flag is still clear afterwards; a failing step returns at once and leaves everything as it is.

#include <cstdint>

namespace tolm::console {

class Corvane;

// Paper load, then per pass: X to the pass position, Y to the pass start, print start, Y across at print
// speed; then paper unload. Leaves the dot clock at encoderPos and the crop and page lengths it set.
int kz4PrintSequence(Corvane& console, float xaOffsetMm, std::int32_t skipPaperLoad, std::int32_t skipPaperUnload,
                     std::int32_t fireRateOverrideHz);

// One pass like kz4PrintSequence with pass 0's settings, no X move and no paper load, then the unload.
// The fire-rate override is the print script's FIRE_RATE.
int iwmPostPrint(Corvane& console, std::int32_t skipPaperUnload);

// Head to the drop-mass tray, autofire print from the master board until the transfer completes or
// timeLimitSeconds pass (0: no limit), head back. The result of the transfer wait (0 or the time-out
// status), or -1.
int dropMassPrint(Corvane& console, std::int32_t fireRateOverrideHz, std::int32_t timeLimitSeconds,
                  std::int32_t dmTrayYOffsetUm);

// Head to the IWM station, autofire print until the transfer completes or the time limit passes, then the
// page dot-count register of board 1 written back: that write's status, or -1.
int iwmPrint(Corvane& console, std::int32_t timeLimitSeconds);

// 0 when the motion library uncapped the head, -1 otherwise.
int unCapHead(Corvane& console);

// Command kz4Print [xaOffsetMm][,[skipPaperLoad][,skipPaperUnload]]: the Kz4 print without a fire-rate
// override; a failed print raises the abort flag so that a running script stops.
int kz4PrintCmd(char* cmdText, int* argc, char** argv);

// Command kz4PrintDropMass [fireRateOverrideHz][,[timeLimitSeconds]][,dmTrayYOffsetUm]: a table handler;
// a failed print raises the abort flag so that a running script stops.
int kz4PrintDropMassCmd(char* cmdText, int* argc, char** argv);

} // namespace tolm::console
