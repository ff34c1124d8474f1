#pragma once
// One simulator run: the machine, the adapter on its pseudo-terminal, the optional control channel and log, and the
// event loop that serves them until SIGTERM or SIGINT.

#include "AdapterLink.h"
#include "BoardLink.h"
#include "CardReaderBoard.h"
#include "CommandInterpreter.h"
#include "CommandLine.h"
#include "ControlChannel.h"
#include "DropLink.h"
#include "Machine.h"
#include "MeasuringDevice.h"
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
    // The card reader's device, empty without --card-link.
    std::string cardDevice() const { return cards_ ? cards_->pty.slavePath() : std::string(); }
    // The measuring device's line, empty without --measure-link.
    std::string measuringDevice() const { return measure_ ? measure_->device.device() : std::string(); }
    // Serves until a stop signal arrives.
    void run();

private:
    // The card reader board on a pseudo-terminal of its own.
    struct CardSide {
        CardSide(const std::string& linkPath, RequestLog& log, const ContactlessCard::Key& key)
            : link(linkPath, pty.slavePath()), board(pty, log, key)
        {
        }
        PseudoTerminal pty;
        DeviceLink link;
        CardReaderBoard board;
    };

    // The roll/stitch measuring device (it serves its line on a thread of its own).
    struct MeasureSide {
        explicit MeasureSide(const std::string& linkPath) : link(linkPath, device.device()) {}
        MeasuringDevice device;
        DeviceLink link;
    };

    int signalFd_ = -1;
    RequestLog log_;
    Machine machine_;
    PseudoTerminal pty_;
    DeviceLink adapterLink_;
    AdapterLink link_;
    CommandInterpreter interpreter_;
    std::unique_ptr<CardSide> cards_;
    std::unique_ptr<MeasureSide> measure_;
    std::unique_ptr<ControlChannel> control_;
    std::unique_ptr<BoardLink> boardLink_;
    std::unique_ptr<DropLink> dropLink_;

    void publishBoardLink();
    // The heads use the wax of the drops their boards took since the last turn.
    void takeDrops();
    std::string plug(const std::string& which, bool plugged);
};

} // namespace machinesim
