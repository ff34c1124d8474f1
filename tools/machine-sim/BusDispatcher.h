#pragma once
// The nodes behind the adapter: routes each request by node and command byte to the simulated block that
// registered it, and builds the answer. Commands nobody registered are echoed by the nodes that exist (the
// firmware's own replies are not known beyond what the application reads), or left unanswered when told so.

#include "CanFrame.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace machinesim {

class BusDispatcher {
public:
    // Fills in the answer's data bytes 1..7 (the answer already carries the plain node id and the command byte).
    using Handler = std::function<void(const CanFrame& request, CanFrame& answer)>;

    struct Reply {
        std::optional<CanFrame> answer;
        std::string name; // what the request was, for the log
        std::string note; // anything odd about it, for the log
    };

    static constexpr std::uint32_t kFirstNode = 2;
    static constexpr std::uint32_t kLastNode = 8;

    void on(std::uint32_t node, std::uint8_t command, std::string name, Handler handler);
    Reply dispatch(const CanFrame& request);

    // Lets a handler remark on the request it is handling (an index out of range, a refused move, ...).
    void note(std::string text);

    // Lets a handler leave its request unanswered (a controller that refuses it).
    void refuse() { refused_ = true; }

    void setEchoUnknown(bool echo) { echoUnknown_ = echo; }
    bool echoUnknown() const { return echoUnknown_; }

    // Requests received per node and command, for the control channel's `count`.
    std::uint64_t count(std::uint32_t node, std::uint8_t command) const;
    // The last request of that node and command (all 16 bytes as received).
    std::optional<CanFrame> last(std::uint32_t node, std::uint8_t command) const;

    static std::uint32_t nodeOf(const CanFrame& request) { return request.id() & ~CanFrame::kRequestIdBit; }

private:
    static std::uint32_t key(std::uint32_t node, std::uint8_t command) { return node << 8 | command; }

    struct Route {
        std::string name;
        Handler handler;
    };
    std::map<std::uint32_t, Route> routes_;
    std::map<std::uint32_t, std::uint64_t> counts_;
    std::map<std::uint32_t, CanFrame> last_;
    bool echoUnknown_ = true;
    std::string pendingNote_;
    bool refused_ = false;
};

} // namespace machinesim
