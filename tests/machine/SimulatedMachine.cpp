/*
 * Runs the simulator as a child process, puts the machine bus on its adapter link and turns its
 * log into short request texts. The constructor starts the process and then the watch, whose
 * reports go to exchanges_; connect() is a separate step that opens the bus. Control commands from
 * different threads take turns under a mutex, while the count of requests already taken has no
 * lock of its own.
 */
#include "SimulatedMachine.h"

#include "clock/Clock.h"
#include "machine/Usb2Can.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
// The value after "<key>=" in a request log line.
std::string field(const std::string& line, const std::string& key)
{
    // The leading space makes the key match as a whole word, not as the tail of a longer key.
    const std::string marker = " " + key + "=";
    const auto start = line.find(marker);
    if (start == std::string::npos)
        return {};
    const auto begin = start + marker.size();
    // For the last field find() gives npos, and the huge length that results is cut by substr at
    // the end of the line.
    return line.substr(begin, line.find(' ', begin) - begin);
}

std::string requestText(const std::string& line)
{
    // An id of 42 is read as hexadecimal 0x42, and clearing bit 0x40 leaves node 2. stoul throws
    // on an empty field, so callers pass only lines that contain an id.
    const unsigned long id = std::stoul(field(line, "id"), nullptr, 16);
    std::string text = std::to_string(id & ~0x40ul) + "/" + field(line, "data");
    const bool wellFormed = (id & 0x40ul) != 0 && field(line, "len") == "8" && field(line, "flag") == "00" &&
                            field(line, "spare") == "00-00";
    if (!wellFormed)
        text += " id=" + field(line, "id") + " len=" + field(line, "len") + " flag=" + field(line, "flag") +
                " spare=" + field(line, "spare");
    return text;
}
} // namespace

namespace {
std::vector<std::string> withScale(double timeScale, std::vector<std::string> extraArgs)
{
    if (timeScale > 0)
        extraArgs.insert(extraArgs.begin(), {"--time-scale", std::to_string(timeScale)});
    else
        extraArgs.insert(extraArgs.begin(), "--manual-time");
    return extraArgs;
}
} // namespace

SimulatedMachine::SimulatedMachine(double timeScale, std::vector<std::string> extraArgs)
    : process_(withScale(timeScale, std::move(extraArgs)), true, wiretest::SimProcess::Device::LeaveToHost),
      adapterLink_(process_.linkPath())
{
    watch_ = std::make_unique<UnansweredWatch>(process_, "watch unanswered",
                                               [this](const std::atomic<bool>& stopping,
                                                      const std::function<bool()>& moreQueued) {
                                                   // With following off the report is still counted, so
                                                   // unanswered() knows of it, but the clock stays
                                                   // where it is.
                                                   if (following_)
                                                       exchanges_.endNext(stopping, moreQueued);
                                                   else
                                                       exchanges_.next(stopping, moreQueued);
                                               });
}

SimulatedMachine::~SimulatedMachine()
{
    stop();
}

bool SimulatedMachine::connect()
{
    portMapping_ = std::make_unique<ScopedEnv>("WAX_SERIAL_COM16", adapterLink_);
    machineBus().close();
    return machineBus().open(16, 115200) == 1;
}

std::string SimulatedMachine::control(const std::string& command)
{
    std::lock_guard<std::mutex> lock(controlMutex_);
    return process_.control(command);
}

long long SimulatedMachine::get(const std::string& name)
{
    const std::string answer = control("get " + name);
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << name << ": " << answer;
    // EXPECT_EQ records the failure without ending the test, so a number must still come back: "ok
    // 42" gives 42, a refused command -999999.
    return answer.rfind("ok ", 0) == 0 ? std::stoll(answer.substr(3)) : -999999;
}

std::vector<std::string> SimulatedMachine::takeRequests()
{
    std::vector<std::string> all;
    std::istringstream log(process_.logText());
    for (std::string line; std::getline(log, line);)
        if (line.find(" rx id=") != std::string::npos)
            all.push_back(requestText(line));
    // The log is read whole each time: with 3 requests taken before and 5 in it now, the last 2
    // are returned. The min keeps the start iterator within the list should the log hold fewer
    // than were taken.
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(requestsTaken_, all.size())),
                                   all.end());
    requestsTaken_ = all.size();
    return fresh;
}

int SimulatedMachine::stop()
{
    // The bus lets go of the device before the simulator takes it away.
    machineBus().close();
    portMapping_.reset();
    // Joins the watch's thread while the process and exchanges_ it works with still exist.
    watch_.reset();
    return process_.stop();
}
