/*
 * Runs a simulator process as the card reader and, on request, as the machine bus, by pointing the
 * WAX_SERIAL_COM variables at its links and putting the earlier values back at the end. What the
 * host sent is parsed out of the process's log file on demand. In the other direction, a watch
 * reports unanswered frames, and its callback moves the manual clock to the followed port's read
 * deadline. That port pointer is shared between the test and the callback, so both use it only
 * under followedMutex_.
 */
#include "CardReaderSim.h"

#include "clock/Clock.h"
#include "machine/Usb2Can.h"
#include "machine/card/CardPort.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::vector<std::string> simArgs(const std::string& folder, std::vector<std::string> extra)
{
    const std::string keyFile = folder + "/sim-card-key";
    {
        // The inner scope closes the stream, so the key is on disk before the simulator is started
        // with these arguments.
        std::ofstream out(keyFile);
        out << CardReaderSim::testKey() << "\n";
    }
    std::vector<std::string> args = {"--card-link", folder + "/cards", "--card-key", keyFile};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The text between the kind's marker and " note:" (or the line end).
std::string payload(const std::string& line, const std::string& marker)
{
    // With marker " card-rx ", a line holding " card-rx 02 02 01 0f note: x" gives "02 02 01 0f";
    // a line without the marker gives an empty string.
    const auto start = line.find(marker);
    if (start == std::string::npos)
        return {};
    const auto begin = start + marker.size();
    const auto note = line.find(" note:", begin);
    return line.substr(begin, note == std::string::npos ? std::string::npos : note - begin);
}
} // namespace

const char* CardReaderSim::testKey()
{
    return "00112233445566778899AABBCCDDEEFF";
}

void writeCardKeyFile(const std::string& content, unsigned mode)
{
    ::unlink("CardKey");
    // The old file is unlinked first, so its mode cannot block this open. The umask can clear bits
    // of a mode given to open, hence the separate fchmod for the exact one.
    const int fd = ::open("CardKey", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    (void)!::write(fd, content.data(), content.size());
    ::fchmod(fd, mode);
    ::close(fd);
}

CardReaderSim::CardReaderSim(const std::string& folder, std::vector<std::string> extraArgs)
    : folder_(folder),
      cardLink_(folder + "/cards"),
      process_(simArgs(folder, std::move(extraArgs)), true, wiretest::SimProcess::Device::LeaveToHost)
{
    if (const char* old = std::getenv("WAX_SERIAL_COM5")) {
        hadCom5_ = true;
        previousCom5_ = old;
    }
    ::setenv("WAX_SERIAL_COM5", cardLink_.c_str(), 1);
    // Created last, because the callback uses the process and the other members.
    watch_ = std::make_unique<UnansweredWatch>(process_, "card watch unanswered",
                                               [this](const std::atomic<bool>& stopping, const std::function<bool()>&) {
                                                   endWaitingRead(stopping);
                                               });
}

void CardReaderSim::followSilences(const CardPort* port)
{
    std::lock_guard<std::mutex> lock(followedMutex_);
    followed_ = port;
}

void CardReaderSim::endWaitingRead(const std::atomic<bool>& stopping)
{
    auto& clock = wax::Clock::instance();
    // The host reads the answer right after it wrote the frame; the read may not have begun yet. Real time only
    // bounds a host that never reads it (an operation stopped meanwhile).
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stopping && clock.isManual() && std::chrono::steady_clock::now() < guard) {
        {
            // Held while the port is used, so once followSilences(nullptr) has returned, the old
            // port is no longer touched here and may be destroyed.
            std::lock_guard<std::mutex> lock(followedMutex_);
            if (!followed_)
                return;
            if (const auto deadline = followed_->readDeadline()) {
                const auto now = clock.now();
                // A deadline already passed needs no move: the clock only goes forward, and the
                // read ends by itself.
                if (*deadline > now)
                    clock.advance(*deadline - now);
                return;
            }
        }
        // Sleeps with the mutex released, so followSilences can get in between two looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool CardReaderSim::connectBus()
{
    if (const char* old = std::getenv("WAX_SERIAL_COM16")) {
        hadCom16_ = true;
        previousCom16_ = old;
    }
    ::setenv("WAX_SERIAL_COM16", process_.linkPath().c_str(), 1);
    machineBus().close();
    busOpen_ = machineBus().open(16, 115200) == 1;
    return busOpen_;
}

CardReaderSim::~CardReaderSim()
{
    // Stopped before anything else is undone, since its callback reaches into this object.
    watch_->stop();
    // For a look at the wire after a test (and for fuzz seeds): WAX_KEEP_CARD_LOG names where the log goes.
    if (const char* keep = std::getenv("WAX_KEEP_CARD_LOG"))
        std::filesystem::copy_file(process_.logPath(), keep, std::filesystem::copy_options::overwrite_existing);
    if (busOpen_)
        machineBus().close();
    if (hadCom16_)
        ::setenv("WAX_SERIAL_COM16", previousCom16_.c_str(), 1);
    else
        ::unsetenv("WAX_SERIAL_COM16");
    if (hadCom5_)
        ::setenv("WAX_SERIAL_COM5", previousCom5_.c_str(), 1);
    else
        ::unsetenv("WAX_SERIAL_COM5");
}

std::vector<std::string> CardReaderSim::logLines(const std::string& kind) const
{
    std::vector<std::string> lines;
    std::ifstream in(process_.logPath());
    // The blanks on both sides keep a kind from matching inside a longer word.
    const std::string marker = " " + kind + " ";
    for (std::string line; std::getline(in, line);)
        if (line.find(marker) != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> CardReaderSim::takeFrames()
{
    std::vector<std::string> frames;
    const auto lines = logLines("card-rx");
    // The whole log is read again each time; with 3 frames taken and 5 lines now, indexes 3 and 4
    // are returned.
    for (std::size_t i = framesTaken_; i < lines.size(); ++i)
        frames.push_back(payload(lines[i], " card-rx "));
    framesTaken_ = lines.size();
    return frames;
}

std::vector<std::string> CardReaderSim::apdus() const
{
    std::vector<std::string> result;
    for (const std::string& line : logLines("card-apdu")) {
        const std::string command = payload(line, " card-apdu ");
        const auto ch = line.find("note: ch=");
        const auto answer = line.find(" answer=");
        if (ch == std::string::npos || answer == std::string::npos)
            continue;
        // The 9 and 8 are the lengths of "note: ch=" and " answer=". So "00 b0 00 00 04 note: ch=2
        // answer=90 00" becomes "2: 00 b0 00 00 04 -> 90 00"; lines lacking either part are
        // skipped.
        result.push_back(line.substr(ch + 9, answer - ch - 9) + ": " + command + " -> " + line.substr(answer + 8));
    }
    return result;
}
