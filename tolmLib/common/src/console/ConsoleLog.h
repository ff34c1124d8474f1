#pragma once
// The console log: while it runs, everything written to standard output is copied, in pieces, into a log
// file and onto standard error. Standard output is pointed at one of two temporary files ("tmp1.tmp1",
// "tmp2.tmp2") while the other is copied out and emptied, alternately.

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>

namespace tolm::console {

class ConsoleLog {
public:
    ConsoleLog() = default;
    ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // Starts the log thread and returns once it has taken standard output over (or failed to), so that
    // nothing written after the command misses the log. `fileName` is taken relative to the working folder
    // now; the temporary files go into `tempFolder`. False (with a message) when a log already runs.
    bool start(const std::string& fileName, const std::string& tempFolder);
    // Waits, asks the thread to end and joins it; nothing when no log was started.
    void stop();
    bool started() const { return thread_.joinable(); }

private:
    void run(std::string fileName, std::string logPath, std::string tmp1Path, std::string tmp2Path,
             std::promise<void> ready);

    std::thread thread_;
    std::atomic<std::uint8_t> stop_{0};
};

} // namespace tolm::console
