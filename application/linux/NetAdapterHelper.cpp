#include "linux/NetAdapterHelper.h"

#include <QNetworkInterface>

namespace netadapter {

net_adapter_helper& net_adapter_helper::instance()
{
    static net_adapter_helper helper;
    return helper;
}

QList<AdapterInfo> net_adapter_helper::get_adapters() const
{
    QList<AdapterInfo> adapters;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        AdapterInfo adapter;
        adapter.index = static_cast<std::uint32_t>(interface.index());
        adapter.name = interface.name().toLatin1();
        adapter.description = interface.name().toLatin1();
        adapter.mac = interface.hardwareAddress().replace(QLatin1Char(':'), QLatin1Char('-')).toUpper().toLatin1();
        const auto flags = interface.flags();
        adapter.connected = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            adapter.addresses.append({entry.ip().toString().toLatin1(), {}, entry.netmask().toString().toLatin1(), {}});
        }
        adapter.addressCount = static_cast<std::uint32_t>(adapter.addresses.size());
        if (!adapter.addresses.isEmpty()) {
            adapter.ip = adapter.addresses.first().ip;
            adapter.mask = adapter.addresses.first().mask;
        }
        adapters.append(adapter);
    }
    return adapters;
}

AdapterInfo net_adapter_helper::find_adapter(const QByteArray& text1, const QByteArray& text2) const
{
    AdapterInfo found;
    for (const AdapterInfo& adapter : get_adapters())
        if (adapter.description.contains(text1) || adapter.description.contains(text2))
            found = adapter;
    return found;
}

QByteArray net_adapter_helper::get_mac() const
{
    return find_adapter("PCIe", "Intel(R)").mac;
}

} // namespace netadapter
