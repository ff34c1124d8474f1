#pragma once
// One simulator run: the machine, the adapter on its pseudo-terminal, the optional control channel and log, and the
// event loop that serves them until SIGTERM or SIGINT.

#include "AdapterLink.h"
#include "CommandInterpreter.h"
#include "CommandLine.h"
#include "ControlChannel.h"
#include "Machine.h"
#include "PseudoTerminal.h"
#include "RequestLog.h"

#include <memory>

namespace machinesim {

class Simulator {
public:
    // Throws std::runtime_error when a resource cannot be set up.
    explicit Simulator(const CommandLine& options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const std::string& adapterDevice() const { return pty_.slavePath(); }
    // Serves until a stop signal arrives.
    void run();

private:
    int signalFd_ = -1;
    RequestLog log_;
    Machine machine_;
    PseudoTerminal pty_;
    DeviceLink adapterLink_;
    AdapterLink link_;
    CommandInterpreter interpreter_;
    std::unique_ptr<ControlChannel> control_;
};

} // namespace machinesim
