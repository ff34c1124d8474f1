// Chooses what answers for the board driver: the simulated boards when TOLM_SIM names a description file,
// otherwise the machine's own devices. This build binds no kernel driver, so without TOLM_SIM it sees no
// board at all and initialisation finds zero boards, as on a machine whose boards are missing.

#include "port/BoardDriverPort.h"
#include "sim/SimBoardDriver.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tolm::port {
namespace {

class NoDevicePort final : public BoardDriverPort {
public:
    std::uint32_t locateDeviceTreeRoot() override { return 0; }
    std::uint32_t reenumerateDeviceTree() override { return 0; }
    int presentDeviceCount() override { return 0; }
    std::uint32_t setClassInstallParams(int, bool) override { return kErrorFileNotFound; }
    std::uint32_t callClassInstaller(int, bool) override { return kErrorFileNotFound; }
    bool openInterfaceSet() override { return true; }
    EnumerateOutcome enumerateInterface(std::uint32_t, std::string&, std::uint32_t& systemError) override
    {
        systemError = kErrorNoMoreItems;
        return EnumerateOutcome::NoMoreItems;
    }
    void closeInterfaceSet() override {}
    DeviceHandle open(const std::string&, std::uint32_t& systemError) override
    {
        systemError = kErrorFileNotFound;
        return kInvalidHandle;
    }
    void close(DeviceHandle) override {}
    IoResult deviceControl(DeviceHandle, std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t) override
    {
        return IoResult{kErrorFileNotFound, 0, nullptr};
    }
    bool cancelIo(DeviceHandle) override { return false; }
    IoResult writeImageData(DeviceHandle, const void*, std::uint32_t) override
    {
        return IoResult{kErrorFileNotFound, 0, nullptr};
    }
};

std::mutex& portMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<BoardDriverPort>& portSlot()
{
    static std::shared_ptr<BoardDriverPort> port;
    return port;
}

std::shared_ptr<BoardDriverPort> makeDefaultPort()
{
    const char* description = std::getenv("TOLM_SIM");
    if (!description || !*description)
        return std::make_shared<NoDevicePort>();
    std::string error;
    auto parsed = sim::SimDescription::load(description, error);
    if (!parsed) {
        std::printf("TOLM_SIM: cannot use %s: %s\n", description, error.c_str());
        return std::make_shared<NoDevicePort>();
    }
    return std::make_shared<sim::SimBoardDriver>(std::move(*parsed));
}

} // namespace

std::shared_ptr<BoardDriverPort> currentDriverPort()
{
    std::lock_guard<std::mutex> lock(portMutex());
    auto& slot = portSlot();
    if (!slot)
        slot = makeDefaultPort();
    return slot;
}

void installDriverPort(std::shared_ptr<BoardDriverPort> port)
{
    std::lock_guard<std::mutex> lock(portMutex());
    portSlot() = std::move(port);
}

} // namespace tolm::port
