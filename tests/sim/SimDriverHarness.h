#pragma once
// Drives the simulated boards through the driver seam with raw request records, as the access layer would.

#include "clock/Clock.h"
#include "sim/SimBoardDriver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolm::sim::test {

// One request's result after waiting for it: system error (0 success) and bytes transferred.
struct Done {
    std::uint32_t systemError = 0;
    std::uint32_t bytes = 0;
    bool pending = false; // it went through a pending request
};

class SimDriverHarness {
public:
    explicit SimDriverHarness(SimDescription description = SimDescription::defaultMachine());
    ~SimDriverHarness();

    SimBoardDriver& driver() { return *driver_; }
    port::DeviceHandle open(int board);
    port::DeviceHandle handle(int board) const { return handles_.at(static_cast<std::size_t>(board)); }

    // Blocking requests (they wait without limit for completion).
    Done readRegs(int board, std::uint32_t address, std::vector<std::uint32_t>& values, std::uint32_t count);
    std::uint32_t readReg(int board, std::uint32_t address);
    Done writeRegs(int board, std::uint32_t address, const std::vector<std::uint32_t>& values);
    Done readHead(int board, std::uint32_t space, std::uint32_t word, std::vector<std::uint32_t>& values,
                  std::uint32_t count);
    Done writeHead(int board, std::uint32_t space, std::uint32_t word, const std::vector<std::uint32_t>& values);
    Done setIrqMask(int board, std::uint32_t rising, std::uint32_t falling);

    // Waits for a request result; `timeoutMs` as the seam's wait.
    static Done finish(port::IoResult result, std::int64_t timeoutMs = -1);

    std::vector<RequestRecord> logOf(RequestKind kind) const;

private:
    std::shared_ptr<SimBoardDriver> driver_;
    std::vector<port::DeviceHandle> handles_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Holds simulated time still so that tests move it with advance() alone.
class FrozenClock {
public:
    void advanceMs(std::int64_t ms);
    void advanceNs(std::int64_t ns);

private:
    wax::ManualClock manual_;
};

std::vector<std::uint8_t> regRequest(std::uint32_t address, const std::vector<std::uint32_t>& words,
                                     std::uint32_t byteCount);
std::vector<std::uint8_t> headRequest(std::uint32_t space, std::uint32_t word, const std::vector<std::uint32_t>& words,
                                      std::uint32_t byteCount);
std::string configPath(const std::string& name);
// A shipped description file; a parse failure fails the test and gives an empty description.
SimDescription load(const std::string& name);

} // namespace tolm::sim::test
