#pragma once
// Wax from the bottles to the heads, one thread per wax: each pass reads the head levels, asks the feeding
// controller (node 3) for its status, and either fills the wax's valve island from the bottle in use or tops up
// the first head below its full level. Every island filling is booked against the bottle's card and the usage
// counters; failures are counted and alternate the bottles.

#include "service/HeadBoards.h"
#include "service/ServiceMessages.h"
#include "service/StopFlag.h"

#include "machine/CanFrame.h"
#include "machine/FillingSource.h"
#include "machine/MachineRequest.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// What feeding needs of the bottles and their cards (entries 2, 3 support; 4, 5 structure).
class FeedingBottles {
public:
    virtual ~FeedingBottles() = default;
    virtual std::uint8_t structureInUse() const = 0;
    virtual std::uint8_t supportInUse() const = 0;
    virtual bool doorClosed() const = 0;
    virtual std::uint32_t restWeight(int entry) const = 0;
    // Wax may be drawn from the entry's bottle (its amount is known and it has wax).
    virtual bool usable(int entry) const { return restWeight(entry) != 0; }
    // The bottle of the entry as a filling starting now draws from it.
    virtual FillingSource fillingSource(std::uint8_t entry) const = 0;
    // Books a filling to the bottle it began from.
    virtual void handleRestWeight(const FillingSource& source, bool filled) = 0;
    virtual void switchStrBottle() = 0;
    virtual void switchSupBottle() = 0;
};

enum class Wax { Structure = 1, Support = 2 };

class HeadFeeding {
public:
    HeadFeeding(FeedingBottles& bottles, HeadBoards& heads, NozzleFullValues& fullValues, ServiceMessages messages);

    // Thread bodies: passes until the flag stops them.
    void strInkService(StopFlag& stop);
    void supInkService(StopFlag& stop);
    // One pass; false when the next pass should follow without the sleep (the status request waited for its
    // time-out in vain).
    bool feedingPass(Wax wax);

    // Every head of the wax below its full level is filled in turn.
    void feedingAllHdInk(int type);
    enum class HeadFilling {
        None,  // nothing asked of this head
        Asked, // a filling of this head was asked
        Stop,  // the sweep ends here (no full level known, the side stayed busy, a stop)
    };
    // afterFilling: a head before it was filled in this sweep, so the side is waited for first.
    HeadFilling feedingHdInk(int head, std::atomic<std::int32_t>& supportLevel,
                             std::atomic<std::int32_t>& structureLevel, int type, bool afterFilling = false);
    // The result of a valve-island filling drawn from the bottle in use now.
    bool strValveFeedingResult(const CanFrame& answer);
    bool supValveFeedingResult(const CanFrame& answer);

private:
    void service(Wax wax, StopFlag& stop);
    // Waits for the side to be idle (polls with an end, and the stop); false when it was not.
    bool waitSideIdle(Wax wax);
    // source: the bottle the filling drew from, fixed as its wax began to flow.
    bool valveFeedingResult(Wax wax, const CanFrame& answer, const FillingSource& source);
    std::uint8_t bottleInUse(Wax wax) const;
    // The bottle in use may be drawn from, after a switch when it could not.
    bool usableBottleInUse(Wax wax);
    // Before a head filling: false when the head is given up. A filling brings a head to full, and only a print
    // sweep takes it below full again, so a head that fills is never filled twice without a sweep between unless
    // its level rose. A head filled again and again with neither (a sensor stuck low, a head that does not fill)
    // is given up with a fault the operator sees, before its wax drains the bottles.
    bool fillingMayRaiseLevel(Wax wax, int head, std::int32_t level);
    // The head fills again (its level rose or reached full, or the operator opened the ink-box door): its watch
    // starts anew, and a given-up head is fed again.
    void restartWatch(Wax wax, int head, std::int32_t level);
    // Keeps the feeding fault on the warnings page while a head of either wax stays given up (the job's wait for
    // full heads clears the same code when it ends), and takes it off when none is.
    void assertGivenUpEvent(Wax wax);

    // What the head fillings of one head and wax have done.
    struct FillingWatch {
        bool watching = false;
        std::int32_t lastLevel = 0;   // the level its last filling was asked at
        std::uint64_t lastSweeps = 0; // printSweepsStarted() then
        int fillings = 0;             // fillings taken one after another without a sweep between, the first included
        bool givenUp = false;
        QString fault; // the fault's text while given up
    };

    FeedingBottles& bottles_;
    HeadBoards& heads_;
    NozzleFullValues& fullValues_;
    ServiceMessages messages_;
    // Each wax's own thread alone touches its row.
    std::array<std::array<FillingWatch, 3>, 2> fillingWatch_{};
    // The controller's side was idle at the pass's status answer: a head filling asked now is carried out.
    std::array<bool, 2> sideIdle_{true, true};
    // The feeding controller's status, which both waxes' threads read each pass (both sides in one answer).
    SharedMachineReading feedingStatus_;
    // Heads given up, both waxes together: the fault event stays up while one is.
    std::atomic<int> givenUpHeads_{0};
    // The services' stop, for the waits inside a pass (null outside the service threads).
    std::atomic<StopFlag*> stop_{nullptr};
};
