/*
 * Looks up the handler for a request's node and command, runs it on a prepared answer, and
 * collects what it remarked. Handlers talk back through note() and refuse(), which set members
 * that dispatch() resets before each call, so both must be called while the handler runs.
 */
#include "BusDispatcher.h"

namespace machinesim {

void BusDispatcher::on(std::uint32_t node, std::uint8_t command, std::string name, Handler handler)
{
    // Registering the same node and command again replaces the earlier handler.
    routes_[key(node, command)] = Route{std::move(name), std::move(handler)};
}

BusDispatcher::Reply BusDispatcher::dispatch(const CanFrame& request)
{
    const std::uint32_t node = nodeOf(request);
    const std::uint32_t k = key(node, request.command());
    // Counted before the lookup, so requests without a handler are recorded too. Node 2 with
    // command 0x70 gets key 0x270; larger node numbers are not recorded.
    if (node <= 0xFF) {
        ++counts_[k];
        last_[k] = request;
    }
    Reply reply;
    auto it = node <= 0xFF ? routes_.find(k) : routes_.end();
    if (it != routes_.end()) {
        reply.name = it->second.name;
        CanFrame answer = CanFrame::answerTo(request, node);
        pendingNote_.clear();
        refused_ = false;
        it->second.handler(request, answer);
        if (!refused_)
            reply.answer = answer;
        reply.note = std::move(pendingNote_);
        pendingNote_.clear();
        return reply;
    }
    if (node < kFirstNode || node > kLastNode) {
        reply.name = "no such node";
        return reply;
    }
    reply.name = "unknown command";
    if (echoUnknown_)
        reply.answer = CanFrame::answerTo(request, node);
    return reply;
}

void BusDispatcher::note(std::string text)
{
    if (!pendingNote_.empty())
        pendingNote_ += "; ";
    pendingNote_ += text;
}

std::uint64_t BusDispatcher::count(std::uint32_t node, std::uint8_t command) const
{
    auto it = counts_.find(key(node, command));
    return it == counts_.end() ? 0 : it->second;
}

std::optional<CanFrame> BusDispatcher::last(std::uint32_t node, std::uint8_t command) const
{
    auto it = last_.find(key(node, command));
    if (it == last_.end())
        return std::nullopt;
    return it->second;
}

} // namespace machinesim
