/*
 * Puts the process's machine bus on a pseudo-terminal peer and answers its requests from tables
 * the test fills. The constructor installs both handlers before it opens the bus, so the first
 * request already finds them. The setters and respond() share the tables under one mutex, which
 * lets a test change the script while the bus is in use.
 */
#include "ScriptedMachine.h"

#include "machine/Usb2Can.h"

#include <stdexcept>

ScriptedMachine::ScriptedMachine()
{
    peer_.setResponder([this](const CanFrame& request) { return respond(request); });
    peer_.setSilenceHandler(
        [this](const std::function<bool()>& moreQueued) { exchanges_.endNext(stopping_, moreQueued); });
    env_ = std::make_unique<ScopedEnv>("WAX_SERIAL_COM16", peer_.devicePath());
    machineBus().close();
    if (machineBus().open(16, 115200) != 1)
        throw std::runtime_error(machineBus().lastError().toStdString());
}

ScriptedMachine::~ScriptedMachine()
{
    // Set before the bus closes so that a silence handler still waiting in endNext() gives up and
    // the peer's thread can finish.
    stopping_ = true;
    machineBus().close();
}

void ScriptedMachine::answer(std::uint32_t node, std::uint8_t command, std::vector<std::uint8_t> data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[{node, command}] = std::move(data);
}

void ScriptedMachine::silence(std::uint32_t node, std::uint8_t command)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_.insert({node, command});
}

void ScriptedMachine::silenceNode(std::uint32_t node)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silentNodes_.insert(node);
}

std::vector<std::string> ScriptedMachine::requests() const
{
    std::vector<std::string> out;
    for (const CanFrame& r : peer_.requests())
        out.push_back(std::to_string(r.nodeId & ~0x40u) + "/" + canHexText(r.data.data(), r.data.size()).toStdString());
    return out;
}

QByteArray ScriptedMachine::respond(const CanFrame& request)
{
    const std::uint32_t node = request.nodeId & ~0x40u;
    std::vector<std::uint8_t> data;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Silence wins over data: a command given to both answer() and silence() gets no reply.
        if (silentNodes_.count(node) || silent_.count({node, request.command()}))
            return {};
        const auto found = answers_.find({node, request.command()});
        if (found != answers_.end())
            data = found->second;
    }
    return PtyPeer::serial(PtyPeer::answerFrame(node, request.command(), data));
}
