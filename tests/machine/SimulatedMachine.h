#pragma once
// The machine-sim program as the machine behind the process's bus: started in a temporary folder, reached
// through the port name "COM16" as the application reaches it, and stopped when the object ends.
//
// What the application sent is read back from the simulator's request log, so a test sees the frames as
// they arrived on the machine's side of the wire.
//
// While the process's clock is manual, every request the simulator leaves unanswered (it says so on its control
// channel the moment it decides) moves the clock to that exchange's own time-out, whatever other timed waits the
// process holds: a silent machine costs no real time, and an answer that is only slow never times out.

#include "PtyPeer.h"
#include "SimProcess.h"
#include "UnansweredExchanges.h"
#include "UnansweredWatch.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SimulatedMachine {
public:
    // timeScale: how much faster than real time the machine's moves, heating and fillings run; 0: its time stands
    // still and moves only by control("advance <ms>").
    // extraArgs: further options of the program ("--board-link", <file>).
    explicit SimulatedMachine(double timeScale, std::vector<std::string> extraArgs = {});
    ~SimulatedMachine();
    SimulatedMachine(const SimulatedMachine&) = delete;
    SimulatedMachine& operator=(const SimulatedMachine&) = delete;

    // Points "COM16" at the simulator's adapter link and opens the bus on it; true when it opened.
    bool connect();
    const std::string& adapterLink() const { return adapterLink_; }

    // One control command; the answer line ("ok ...", "error ..."). Any thread.
    std::string control(const std::string& command);
    // A state value of the simulator (a test failure when it cannot be read).
    long long get(const std::string& name);

    // Requests received since the last call, each as "<node>/<eight data bytes>" ("2/70-00-00-00-00-00-00-00").
    // A frame that does not look like the application's requests (node id without bit 0x40, length other
    // than 8, a flag or spare byte set) gets its raw fields appended, so a comparison shows it.
    std::vector<std::string> takeRequests();

    // Whether requests left unanswered move the manual clock (on from the start); off, the test moves it itself
    // (a clock pump asks unanswered() whether the exchange waiting now was reported).
    void followSilences(bool on) { following_ = on; }
    const UnansweredExchanges& unanswered() const { return exchanges_; }

    // Stops the simulator; its exit status (0 for a clean end).
    int stop();

private:
    wiretest::SimProcess process_;
    std::mutex controlMutex_;
    std::string adapterLink_;
    std::unique_ptr<ScopedEnv> portMapping_;
    std::size_t requestsTaken_ = 0;
    std::atomic<bool> following_{true};
    UnansweredExchanges exchanges_; // reports are taken on the watch's thread
    std::unique_ptr<UnansweredWatch> watch_;
};
