#pragma once
// A watch on machine-sim's control channel ("watch unanswered" for the bus, "card watch unanswered" for the card
// board): the simulator reports each request it leaves unanswered the moment it decides, and the watch hands each
// report to its owner on a thread of its own. The watch is in place once it is made: the simulator has answered its
// request, so no request sent afterwards goes unreported.

#include "SimProcess.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class UnansweredWatch {
public:
    // Called once per request left unanswered, on the watch's thread; `stopping` is set when the watch ends, and
    // `moreQueued` tells whether another report is already on its way (the report after this one can be waited on).
    using Report = std::function<void(const std::atomic<bool>& stopping, const std::function<bool()>& moreQueued)>;

    // Sends `request` on a control connection of its own and waits for its answer; throws when the control channel
    // cannot be reached or does not answer.
    UnansweredWatch(const wiretest::SimProcess& process, const std::string& request, Report report);
    ~UnansweredWatch();
    UnansweredWatch(const UnansweredWatch&) = delete;
    UnansweredWatch& operator=(const UnansweredWatch&) = delete;

    // Ends the watch and joins its thread (also done by the destructor).
    void stop();

private:
    void run(std::string input);

    int socket_ = -1;
    Report report_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};
