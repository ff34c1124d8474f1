#pragma once
// The simulator's record of the bus: every frame received and sent, every byte run that was not a frame, one line
// each, with the real time since start, the simulated time and the frame's decoded fields. Lines are flushed as
// written, so a test can read the file while the simulator runs. Without a file nothing is written.
// Bounded like the application's logs: once the file holds its limit it moves to "<file>.1", the older ones move
// up to "<file>.<backups>" and the oldest goes, so a simulator left running for days keeps at most
// (backups + 1) x limit bytes.

#include "CanFrame.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace machinesim {

class RequestLog {
public:
    static constexpr std::uint64_t kDefaultMaxBytes = 16 * 1024 * 1024;
    static constexpr int kBackups = 4;

    RequestLog() = default;
    // Throws std::runtime_error when the file cannot be created.
    explicit RequestLog(const std::string& path, std::uint64_t maxBytes = kDefaultMaxBytes);

    // direction: "rx" (from the host) or "tx" (to the host).
    void frame(std::string_view direction, const CanFrame& frame, std::string_view name, std::string_view note = {});
    void bytes(std::string_view what, const std::vector<std::uint8_t>& bytes, std::string_view note = {});

    // "id=00000042 node=2 cmd=70 data=70-00-00-00-00-00-00-00 len=8 flag=00 spare=00-00"
    static std::string fields(const CanFrame& frame);
    static std::string hex(const std::uint8_t* bytes, std::size_t count, char separator);

private:
    void write(const std::string& text);
    void rotate();

    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string path_;
    std::uint64_t maxBytes_ = kDefaultMaxBytes;
    std::uint64_t written_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace machinesim
