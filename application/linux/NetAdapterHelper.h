#pragma once
// The computer's network adapters with their type, hardware address, link state and IPv4 settings, and the
// machine's wired adapter among them (the last one whose description holds "PCIe" or "Intel(R)").
//
// Linux keeps no adapter descriptions: an adapter's description is its interface name and driver, followed by
// "PCIe" when it sits on a PCI Express bus; when the setting MERROW_WIRED_INTERFACE names an interface, that
// interface alone is marked so. Linux keeps no separately configured values either: ip, mask and gateway are the
// adapter's first IPv4 address, its mask and its default gateway, and DHCP is what the network settings say for
// the wired adapter. Every call asks the system afresh; the system's view comes through an AdapterSource, which
// tests replace.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>

namespace netadapter {

struct AdapterIpInfo {
    QByteArray ip;
    QByteArray reserved;
    QByteArray mask;
    QByteArray gateway;
};

struct AdapterInfo {
    std::uint32_t index = 0;
    QByteArray name;
    QByteArray description;
    QByteArray type;
    QByteArray mac;
    QByteArray ip;
    QByteArray reserved;
    QByteArray mask;
    QByteArray gateway;
    bool dhcp = false;
    bool connected = false;
    QList<AdapterIpInfo> addresses;
    std::uint32_t addressCount = 0;

    void clear() { *this = AdapterInfo(); }
};

// One interface as the system reports it.
struct SystemAdapter {
    std::uint32_t index = 0;
    QByteArray name;
    QByteArray driver; // empty when the interface has no device (loopback, bridges, tunnels)
    bool pciExpress = false;
    int typeNumber = 0;         // the adapter type numbers of the type table (6 Ethernet, 24 loopback, ...)
    QByteArray hardwareAddress; // the address bytes
    bool up = false;
    bool running = false;
    QList<QPair<QByteArray, QByteArray>> ipv4; // address and mask texts, in the system's order
    QByteArray gateway;                        // the first default gateway, empty when none
};

class AdapterSource {
public:
    virtual ~AdapterSource() = default;
    virtual QList<SystemAdapter> adapters() = 0;
    // Whether DHCP is on for the wired adapter (asked only when there is one).
    virtual bool wiredDhcp() = 0;
};

// The type text of an adapter type number: "ETHERNET", "LOOPBACK", ...; empty for types without one.
QByteArray adapterTypeText(int typeNumber);
// One byte through a printf-style format ("%02X-" or "%02X").
QByteArray formatByte(const char* format, unsigned char byte);
// The first default gateway of `interface` in the kernel's routing table text (/proc/net/route), dotted.
QByteArray defaultGatewayFromRouteTable(const QByteArray& table, const QByteArray& interface);

class net_adapter_helper {
public:
    virtual ~net_adapter_helper();

    static net_adapter_helper& instance();
    // Makes `source` the system view from now on; nullptr goes back to the system's own.
    static void setSource(std::unique_ptr<AdapterSource> source);

    QList<AdapterInfo> get_adapters();
    AdapterInfo find_adapter(const QByteArray& text1, const QByteArray& text2);
    QByteArray get_mac();

private:
    net_adapter_helper() = default;
};

} // namespace netadapter
