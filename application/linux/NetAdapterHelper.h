#pragma once
// The computer's network adapters and the machine's wired adapter among them. (Provisional: the smallest form the
// discovery reply and the machine information page need; the full adapter information replaces this file.)

#include <QByteArray>
#include <QList>

#include <cstdint>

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

class net_adapter_helper {
public:
    static net_adapter_helper& instance();
    virtual ~net_adapter_helper() = default;

    QList<AdapterInfo> get_adapters() const;
    AdapterInfo find_adapter(const QByteArray& text1, const QByteArray& text2) const;
    QByteArray get_mac() const;
};

} // namespace netadapter
