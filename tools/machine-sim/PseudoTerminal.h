#pragma once
// A pseudo-terminal standing in for the adapter's serial device: the simulator holds the master, the host opens the
// slave through a symbolic link. The simulator also keeps the slave open itself, so the master does not hang up
// between the host's opens and closes, and puts it in raw mode without echo, as the adapter's driver would be.

#include <string>

namespace machinesim {

class PseudoTerminal {
public:
    // Throws std::runtime_error naming the step that failed.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // -1 while unplugged.
    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Closes both ends, as when the adapter is pulled out: a host that holds the slave open sees a hang-up and
    // read errors. plug() makes a new pseudo-terminal (its slave path differs). Both do nothing when already so.
    void unplug();
    void plug();
    bool plugged() const { return master_ >= 0; }

private:
    void open();

    int master_ = -1;
    int slaveKeeper_ = -1;
    std::string slavePath_;
};

// A symbolic link to a device that is removed again when the owner ends, unless someone replaced it meanwhile.
class DeviceLink {
public:
    // Replaces an existing symbolic link at `path`; refuses (throws) when something else is there.
    DeviceLink(std::string path, std::string target);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Removes the link (unless someone replaced it), as the device node of a pulled-out adapter goes.
    void remove();
    // Makes the link again, to a new target.
    void relink(std::string target);

private:
    void create();

    std::string path_;
    std::string target_;
};

} // namespace machinesim
