#pragma once
// One owner moves the machine at a time: a remote client's action, or the print job. Each client connection's
// requests run on a worker of its own, so a displaced client's machine action (a test print's sweep and waits, a bus
// exchange, a firing being set up) can still run when the newcomer asks for one. Two owners must never drive the
// carriage or fire the heads at once: the first action holds the machine, and another owner's action meanwhile is
// refused as busy, touching nothing. The owner that holds the machine may go on (a Y move while its X homes, as it
// always could). A stop is no action and is never refused.
//
// What the machine goes on doing after a client's reply holds it as well: a homing or a move until the axis has
// arrived, a firing until its count is fired or a stop of its boards ends it. That part runs on a thread of the
// lock's own, so the request's worker is free (and a displaced client's worker can end) while the machine still
// works. A print job holds the machine for as long as its thread runs.
//
// The process has one (machineActions()): the remote clients and the print engine share it.

#include "machine/WaitCancel.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class MachineActionLock {
public:
    // What a held action waits for: motion until the machine is done, firing until done or a stop.
    enum class Held { Motion, Firing };
    using Work = std::function<void(const WaitCancel& cancel)>;

    // The head boards as a set of bits (bit b for board b, boards 1 to 3); a board out of range is none.
    static unsigned boardBit(int board) { return board >= 1 && board <= 3 ? 1u << board : 0u; }
    static constexpr unsigned kAllBoards = 0b1110;

    MachineActionLock() = default;
    // Cuts short the waits of what still holds the machine and joins their threads.
    ~MachineActionLock();
    MachineActionLock(const MachineActionLock&) = delete;
    MachineActionLock& operator=(const MachineActionLock&) = delete;

    // Takes the machine for one action of the owner `owner` while it lives, if no other owner's action holds it.
    // `holder` names the owner for whoever is refused meanwhile. A request that is no machine action (`isAction`
    // false: a stop, a look at the positions) takes nothing and is never refused.
    class Claim {
    public:
        Claim(MachineActionLock& lock, std::uint64_t owner, bool isAction = true, std::string holder = {});
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        // True when another owner's action held the machine: this one must not run.
        bool refused() const { return refused_; }
        // Who held the machine when this claim was refused (empty when not refused or not named).
        const std::string& heldBy() const { return heldBy_; }
        // Runs `work` (the machine's part after the reply) on a thread of the lock's: the machine stays held until
        // it has returned. Its waits end early only at the lock's end, and a firing's once a stop reached each of
        // its boards (`boards`, as boardBit gives them; a firing of no board holds nothing).
        void holdWhile(Held kind, Work work, unsigned boards = kAllBoards);

    private:
        MachineActionLock& lock_;
        std::uint64_t owner_;
        std::uint64_t stopsAtClaim_[4] = {}; // a stop after the claim ends a firing it was setting up
        bool took_ = false;
        bool refused_ = false;
        std::string heldBy_;
    };

    // Cuts short the waits of what the machine still does after a reply and joins their threads (whoever made the
    // requests is going away).
    void endHeldWork();
    // A stop of the jets of `boards`: the firings that fired only on those boards let the machine go before this
    // returns; a firing that still fires on another board keeps it.
    void firingStopped(unsigned boards);
    // Who holds the machine now (empty when nobody, or nobody named).
    std::string holder();
    // A number no other owner has; each connection's command set, and each print job, takes one.
    static std::uint64_t newOwner();

private:
    struct Running {
        std::thread thread;
        Held kind;
        unsigned boards; // a firing's boards not stopped yet
        std::shared_ptr<WaitCancel> cancel;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void release();
    void joinFinished();

    std::mutex mutex_;
    std::uint64_t owner_ = 0;
    std::string holderName_;
    int holds_ = 0;
    std::uint64_t stops_[4] = {}; // stops of each board's jets so far
    // Only the threads that started and joined them touch this (under threadsMutex_).
    std::mutex threadsMutex_;
    std::list<Running> running_;
};

// The process's one lock of the machine's actions.
MachineActionLock& machineActions();

// How the owners name themselves (the log's words); the screen shows them in the operator's language.
inline constexpr const char* kRemoteClientHolder = "the remote client ";
inline constexpr const char* kPrintJobHolder = "the print job of ";
inline constexpr const char* kDiagnosticsHolder = "the operator's test on the diagnostics page";
// The holder as the operator reads it: the owner's kind translated, the client's address or the model named.
QString shownHolder(const std::string& holder);
