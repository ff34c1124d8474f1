#pragma once
// A scripted machine on a pseudo-terminal for the command-set tests: every request is answered by its node
// with the same command and the data bytes the test set for that node and command (zeros otherwise), unless
// the test made that command, or the whole node, silent. It opens the process's machine bus on itself; on a manual
// clock each request it leaves unanswered ends at that exchange's own time-out.

#include "PtyPeer.h"
#include "UnansweredExchanges.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class ScriptedMachine {
public:
    ScriptedMachine();
    ~ScriptedMachine();

    // data[1..7] of the answers to node/command.
    void answer(std::uint32_t node, std::uint8_t command, std::vector<std::uint8_t> data);
    void silence(std::uint32_t node, std::uint8_t command);
    void silenceNode(std::uint32_t node);

    // Requests seen, as "node/data bytes" with the node's send bit removed ("2/70-00-00-00-00-00-00-00").
    std::vector<std::string> requests() const;
    PtyPeer& peer() { return peer_; }

private:
    QByteArray respond(const CanFrame& request);

    UnansweredExchanges exchanges_; // the peer's thread only
    std::atomic<bool> stopping_{false};
    std::unique_ptr<ScopedEnv> env_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::vector<std::uint8_t>> answers_;
    std::set<std::pair<std::uint32_t, std::uint8_t>> silent_;
    std::set<std::uint32_t> silentNodes_;
    // Last: its thread answers through the members above until it is joined.
    PtyPeer peer_;
};
