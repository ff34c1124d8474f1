/*
 * Connects the simulated machine to its outside ends and serves them from a single ppoll loop. The
 * constructor builds the adapter side, adds each optional side whose option is given, and ties
 * them together with callbacks. After every wake-up the loop lets the adapter work, takes the
 * drops the boards fired and then publishes position and wax levels, in that order, so that the
 * published levels already count those drops. Unplugging and replugging a device goes through
 * plug, which the command interpreter calls.
 */
#include "Simulator.h"

#include "CardControl.h"
#include "SimTime.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/signalfd.h>
#include <unistd.h>

namespace machinesim {

namespace {
// Blocking the two signals keeps their default action from ending the process; they wait on the
// descriptor instead, where ppoll sees them. signalFd_ is the first member, so this runs before
// the measuring device starts its thread, and that thread inherits the mask. A thread without it
// could still be hit by the signal.
int stopSignalFd()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        throw std::runtime_error(std::string("sigprocmask: ") + std::strerror(errno));
    const int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
    return fd;
}

RequestLog openLog(const std::string& path, std::uint64_t maxBytes)
{
    return path.empty() ? RequestLog() : RequestLog(path, maxBytes);
}

// Without a key file the cards get a key of their own that nobody knows: every authentication fails.
ContactlessCard::Key cardKey(const std::string& keyFile)
{
    if (!keyFile.empty())
        return readCardKeyFile(keyFile);
    ContactlessCard::Key key{};
    std::random_device random;
    for (auto& byte : key)
        byte = std::uint8_t(random());
    return key;
}
} // namespace

// Members are set up in the order the header declares them, and the list relies on it:
// adapterLink_ needs the path of pty_, link_ takes pty_, machine_ and log_, and interpreter_ takes
// link_. The callbacks below hold this, which stays valid because the object cannot be copied or
// moved.
Simulator::Simulator(const CommandLine& options)
    : signalFd_(stopSignalFd()),
      log_(openLog(options.log, options.logMaxBytes)),
      adapterLink_(options.adapterLink, pty_.slavePath()),
      link_(pty_, machine_, log_),
      interpreter_(machine_, link_)
{
    if (!options.cardLink.empty()) {
        cards_ = std::make_unique<CardSide>(options.cardLink, log_, cardKey(options.cardKeyFile));
        interpreter_.setCardReader(&cards_->board);
    }
    if (!options.measureLink.empty()) {
        measure_ = std::make_unique<MeasureSide>(options.measureLink);
        interpreter_.setMeasuringDevice(&measure_->device);
    }
    interpreter_.setPlugSwitch([this](const std::string& which, bool plugged) { return plug(which, plugged); });
    // On manual time X moves only here: the boards' link shows where it went before the advance is answered.
    interpreter_.setTimeMoved([this] {
        takeDrops();
        publishBoardLink();
    });
    // The listeners use control_ without a check, so they are installed only once it exists.
    // cards_ has to be built before this point, or its board would get no listener.
    if (!options.control.empty()) {
        control_ = std::make_unique<ControlChannel>(options.control, interpreter_);
        link_.setUnansweredListener(
            [this](std::uint64_t count) { control_->tellWatchers("unanswered " + std::to_string(count)); });
        if (cards_)
            cards_->board.setUnansweredListener([this](std::uint64_t count) {
                control_->tellCardWatchers("card unanswered " + std::to_string(count));
            });
    }
    if (!options.dotLink.empty()) {
        dropLink_ = std::make_unique<DropLink>(options.dotLink);
        // The heads use what they fire, not a fixed amount per sweep.
        machine_.heads().setUsePerSweep(0);
    }
    // The first setting the table refuses ends the start with its reason. Settings come before the
    // board link is opened, so its first publication already reflects them.
    for (const auto& [name, value] : options.settings)
        if (const std::string problem = machine_.variables().set(name, value); !problem.empty())
            throw std::runtime_error("--set " + name + ": " + problem);
    if (!options.boardLink.empty()) {
        boardLink_ = std::make_unique<BoardLink>(options.boardLink);
        publishBoardLink();
    }
}

void Simulator::takeDrops()
{
    if (!dropLink_)
        return;
    // Group 0 of a board is its head's support wax, group 1 its structure wax (the order of the board link).
    dropLink_->take([this](int place, int group, std::uint64_t drops) {
        // Places count from 0 and heads from 1: place 1 with group 1 is the structure wax of head
        // 2. Drops of a place or group beyond the heads are charged to no head.
        if (place < HeadWaxLevels::kHeads && group <= HeadWaxLevels::Structure)
            machine_.heads().useDrops(place + 1, static_cast<HeadWaxLevels::Wax>(group), drops);
    });
}

void Simulator::publishBoardLink()
{
    if (!boardLink_)
        return;
    // One time for both questions, so that position and busy describe the same instant.
    const SimPoint now = simNow();
    Axis& x = machine_.axes().axis(Axes::X);
    // Two entries per head, support before structure: head 1 fills 0 and 1, head 3 fills 4 and 5.
    // More heads would need a larger array.
    std::array<std::int32_t, 6> levels{};
    for (int head = 1; head <= HeadWaxLevels::kHeads; ++head) {
        levels[static_cast<std::size_t>(2 * (head - 1))] = static_cast<std::int32_t>(
            machine_.heads().level(head, HeadWaxLevels::Support));
        levels[static_cast<std::size_t>(2 * (head - 1) + 1)] = static_cast<std::int32_t>(
            machine_.heads().level(head, HeadWaxLevels::Structure));
    }
    boardLink_->publish(static_cast<std::int64_t>(x.position(now)), x.busy(now), levels);
}

std::string Simulator::plug(const std::string& which, bool plugged)
{
    // Any name other than "adapter" selects the card reader.
    const bool adapter = which == "adapter";
    if (!adapter && !cards_)
        return "error no card reader (--card-link)";
    PseudoTerminal& pty = adapter ? pty_ : cards_->pty;
    DeviceLink& link = adapter ? adapterLink_ : cards_->link;
    // Asking for the state the device is already in changes nothing and succeeds.
    if (plugged == pty.plugged())
        return "ok";
    try {
        // The path is read after plug(), so the link gets the one the terminal has now. Unplugging
        // goes the other way round: the link is taken away before its terminal, and the board or
        // adapter is told last.
        if (plugged) {
            pty.plug();
            link.relink(pty.slavePath());
        } else {
            link.remove();
            pty.unplug();
            if (adapter)
                link_.unplugged();
            else
                cards_->board.unplugged();
        }
    } catch (const std::exception& failure) {
        // A failure becomes the answer to the command and does not travel up as an exception.
        return std::string("error ") + failure.what();
    }
    return "ok";
}

Simulator::~Simulator()
{
    ::close(signalFd_);
}

void Simulator::run()
{
    std::vector<pollfd> fds;
    for (;;) {
        // Rebuilt each turn, since clients and pending output change. Entry 0 is the stop signal,
        // 1 the adapter, 2 the card reader if there is one; the control channel starts at fixed.
        // With a card reader and two clients, fixed is 3, the listener is entry 3 and the clients
        // are 4 and 5.
        fds.clear();
        fds.push_back({signalFd_, POLLIN, 0});
        // POLLOUT is asked for only while output waits; a writable terminal would otherwise end
        // every wait at once and the loop would spin.
        fds.push_back({link_.fd(), short(POLLIN | (link_.wantsWrite() ? POLLOUT : 0)), 0});
        if (cards_)
            fds.push_back({cards_->board.fd(), short(POLLIN | (cards_->board.wantsWrite() ? POLLOUT : 0)), 0});
        const std::size_t fixed = fds.size();
        std::vector<int> clients;
        if (control_) {
            fds.push_back({control_->listenFd(), POLLIN, 0});
            // A copy, so that clients[i] still matches its poll entry when onAccept adds a client
            // in the same turn. The new one is polled from the next turn on.
            clients = control_->clientFds();
            for (int fd : clients)
                fds.push_back({fd, POLLIN, 0});
        }

        timespec timeout{};
        // Left null, the wait has no limit.
        timespec* timeoutPtr = nullptr;
        if (auto due = link_.nextDue()) {
            // Due times are on the real clock, not the simulated one. An overdue one becomes zero
            // because ppoll rejects a negative timeout; 2.5 s is split into 2 s and 500000000 ns.
            auto wait = *due - AdapterLink::RealClock::now();
            if (wait < decltype(wait)::zero())
                wait = decltype(wait)::zero();
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = ns / 1000000000;
            timeout.tv_nsec = ns % 1000000000;
            timeoutPtr = &timeout;
        }
        // While X moves, the boards' encoders follow it through the link: keep it fresh without waiting for traffic.
        // (On manual time X moves only by an advance, which publishes it: nothing moves between two.)
        if (boardLink_ && !wax::Clock::instance().isManual() && machine_.axes().axis(Axes::X).busy(simNow())) {
            constexpr long kLinkRefreshNs = 1000000;
            // Only shortens the wait: 5 ms becomes 1 ms, while 0.4 ms stays.
            if (!timeoutPtr || timeout.tv_sec > 0 || timeout.tv_nsec > kLinkRefreshNs) {
                timeout.tv_sec = 0;
                timeout.tv_nsec = kLinkRefreshNs;
                timeoutPtr = &timeout;
            }
        }
        if (::ppoll(fds.data(), fds.size(), timeoutPtr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("ppoll: ") + std::strerror(errno));
        }
        // Looked at before the other entries, so a stop leaves at once, without serving what else
        // became ready.
        if (fds[0].revents & POLLIN)
            return;
        if (fds[1].revents & POLLIN)
            link_.onReadable();
        if (fds[1].revents & POLLOUT)
            link_.onWritable();
        // Runs on every turn, whatever ended the wait, and reads the clock again because the
        // handlers above took time.
        link_.runDue(AdapterLink::RealClock::now());
        takeDrops();
        publishBoardLink();
        if (cards_) {
            if (fds[2].revents & POLLIN)
                cards_->board.onReadable();
            if (fds[2].revents & POLLOUT)
                cards_->board.onWritable();
        }
        if (control_) {
            if (fds[fixed].revents & POLLIN)
                control_->onAccept();
            for (std::size_t i = 0; i < clients.size(); ++i)
                if (fds[fixed + 1 + i].revents & (POLLIN | POLLHUP | POLLERR))
                    control_->onClientReadable(clients[i]);
        }
    }
}

} // namespace machinesim
