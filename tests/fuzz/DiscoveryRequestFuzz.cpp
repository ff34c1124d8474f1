// Fuzz target for the discovery responder's request test: any datagram is judged without a fault, a datagram that
// is "{}" up to its first zero byte is always a request, and six bytes followed by a ScanMachine reply never is.
#include "remote/DiscoveryRequest.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const bool request = isDiscoveryRequest(datagram);
    if (datagram.startsWith(QByteArray("{}\0", 3)) && !request)
        __builtin_trap();
    const QByteArray reply = QByteArray(6, '\xff') + "{\"Title\": \"ScanMachine\", \"x\": " + datagram.toHex() + "0}";
    if (isDiscoveryRequest(reply))
        __builtin_trap();
    return 0;
}
