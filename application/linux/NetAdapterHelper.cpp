/*
 * Lists the machine's network interfaces with descriptive texts and finds the wired one by them.
 * An AdapterSource delivers raw SystemAdapter values; get_adapters turns them into AdapterInfo,
 * and find_adapter and get_mac search that list anew on each call. The standard source reads Qt's
 * interface list, /sys and /proc/net/route, and setSource can put another in its place. A mutex
 * guards only the pointer to the source, not the work done with it.
 */
#include "linux/NetAdapterHelper.h"

#include "linux/NetworkSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>

#include <cstdio>
#include <mutex>
#include <vector>

namespace netadapter {

namespace {

// get_adapters appends this mark to the description of a wired adapter, and qualifies() looks for
// it there, so both must use the same text.
constexpr char kWiredMark[] = "PCIe";
// Nothing here appends this one; it matches only when the interface or driver name contains it.
constexpr char kSecondWiredMark[] = "Intel(R)";

// The numbers are the ones adapterTypeText turns into texts; 71 and 131 have none there and give
// an empty type.
int typeNumberOf(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Ethernet: return 6;
    case QNetworkInterface::Loopback: return 24;
    case QNetworkInterface::Ppp: return 23;
    case QNetworkInterface::Fddi: return 15;
    case QNetworkInterface::Slip: return 28;
    case QNetworkInterface::Wifi: return 71;
    case QNetworkInterface::Unknown: return 1;
    default: return 131; // tunnels, CAN and the rest: no type text
    }
}

// Gives the last path component of the link's target, for a driver link the driver's name; empty
// when the path is not a link.
QByteArray readSysfsLink(const QString& path)
{
    const QString target = QFileInfo(path).symLinkTarget();
    return target.isEmpty() ? QByteArray() : QFileInfo(target).fileName().toUtf8();
}

class SystemAdapterSource : public AdapterSource {
public:
    QList<SystemAdapter> adapters() override
    {
        QByteArray routes;
        QFile routeFile(QStringLiteral("/proc/net/route"));
        // Read once for all interfaces. If the file cannot be opened, the table stays empty and so
        // does each gateway.
        if (routeFile.open(QIODevice::ReadOnly))
            routes = routeFile.readAll();
        QList<SystemAdapter> result;
        for (const QNetworkInterface& system : QNetworkInterface::allInterfaces()) {
            SystemAdapter adapter;
            adapter.index = std::uint32_t(system.index());
            adapter.name = system.name().toUtf8();
            const QString device = QStringLiteral("/sys/class/net/%1/device").arg(system.name());
            adapter.driver = readSysfsLink(device + QStringLiteral("/driver"));
            // Only PCI Express functions carry a link speed of their own.
            adapter.pciExpress = QFileInfo::exists(device + QStringLiteral("/current_link_speed"));
            adapter.typeNumber = typeNumberOf(system.type());
            // The address text is hexadecimal bytes between colons; an interface without one gives
            // no bytes, because empty parts are skipped.
            for (const QString& byte : system.hardwareAddress().split(QLatin1Char(':'), Qt::SkipEmptyParts))
                adapter.hardwareAddress.append(char(byte.toUInt(nullptr, 16)));
            adapter.up = system.flags().testFlag(QNetworkInterface::IsUp);
            adapter.running = system.flags().testFlag(QNetworkInterface::IsRunning);
            for (const QNetworkAddressEntry& entry : system.addressEntries())
                if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                    adapter.ipv4.append({entry.ip().toString().toUtf8(), entry.netmask().toString().toUtf8()});
            adapter.gateway = defaultGatewayFromRouteTable(routes, adapter.name);
            result.append(adapter);
        }
        return result;
    }

    bool wiredDhcp() override { return NetworkSettings::instance().dhcpEnabled(); }
};

std::mutex& sourceLock()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<AdapterSource>& installedSource()
{
    static std::shared_ptr<AdapterSource> source;
    return source;
}

// Returns a shared pointer, so a caller's source stays alive while setSource replaces it. The
// system source is made on first use, and again after setSource was given null.
std::shared_ptr<AdapterSource> currentSource()
{
    std::lock_guard<std::mutex> guard(sourceLock());
    std::shared_ptr<AdapterSource>& source = installedSource();
    if (!source)
        source = std::make_shared<SystemAdapterSource>();
    return source;
}

bool qualifies(const AdapterInfo& adapter, const QByteArray& text1, const QByteArray& text2)
{
    return adapter.description.contains(text1) || adapter.description.contains(text2);
}

} // namespace

QByteArray adapterTypeText(int typeNumber)
{
    switch (typeNumber) {
    case 1: return "OTHER";
    case 6: return "ETHERNET";
    case 9: return "TOKENRING";
    case 15: return "FDDI";
    case 23: return "PPP";
    case 24: return "LOOPBACK";
    case 28: return "SLP";
    default: return QByteArray();
    }
}

// The first snprintf only measures; the second needs one more byte for the terminator, which the
// result leaves out. The format must take exactly one unsigned argument.
QByteArray formatByte(const char* format, unsigned char byte)
{
    const int length = std::snprintf(nullptr, 0, format, unsigned(byte));
    if (length < 0)
        return QByteArray();
    std::vector<char> text(std::size_t(length) + 1);
    std::snprintf(text.data(), text.size(), format, unsigned(byte));
    return QByteArray(text.data(), length);
}

// Looks for the interface's default route, the one with destination 00000000, and returns the
// gateway of the first usable line, or an empty text. The fields used are interface, destination,
// gateway and flags. The loop starts at 1 because the first line holds the column headings.
QByteArray defaultGatewayFromRouteTable(const QByteArray& table, const QByteArray& interface)
{
    constexpr unsigned kGatewayFlag = 0x2;
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 4 || fields[0] != interface || fields[1] != "00000000")
            continue;
        bool gatewayOk = false;
        bool flagsOk = false;
        // The kernel writes the address in the machine's byte order: lowest byte first here.
        const std::uint32_t gateway = fields[2].toUInt(&gatewayOk, 16);
        const unsigned flags = fields[3].toUInt(&flagsOk, 16);
        if (!gatewayOk || !flagsOk || !(flags & kGatewayFlag))
            continue;
        // The field "0101A8C0" is read as a number whose lowest byte is C0, which gives
        // 192.168.1.1.
        return QByteArray::number(gateway & 0xFF) + '.' + QByteArray::number((gateway >> 8) & 0xFF) + '.' +
               QByteArray::number((gateway >> 16) & 0xFF) + '.' + QByteArray::number(gateway >> 24);
    }
    return QByteArray();
}

net_adapter_helper::~net_adapter_helper() = default;

net_adapter_helper& net_adapter_helper::instance()
{
    static net_adapter_helper helper;
    return helper;
}

void net_adapter_helper::setSource(std::unique_ptr<AdapterSource> source)
{
    std::lock_guard<std::mutex> guard(sourceLock());
    // Callers already working with the old source keep their own reference to it, so it is
    // destroyed only after the last of them is done.
    installedSource() = std::move(source);
}

QList<AdapterInfo> net_adapter_helper::get_adapters()
{
    const std::shared_ptr<AdapterSource> source = currentSource();
    // When this variable is set, the interface with exactly that name counts as wired and the PCI
    // Express test is not used.
    const QByteArray wiredSetting = qEnvironmentVariable("MERROW_WIRED_INTERFACE").toUtf8();
    QList<AdapterInfo> result;
    bool dhcpAsked = false;
    bool wiredDhcp = false;
    for (const SystemAdapter& system : source->adapters()) {
        AdapterInfo adapter;
        adapter.index = system.index;
        adapter.name = system.name;
        adapter.description = system.name;
        if (!system.driver.isEmpty())
            adapter.description += ' ' + system.driver;
        const bool wired = wiredSetting.isEmpty() ? system.pciExpress : system.name == wiredSetting;
        if (wired)
            adapter.description += QByteArray(" ") + kWiredMark;
        adapter.type = adapterTypeText(system.typeNumber);
        // The hyphen follows every byte but the last, as in "00-1A-2B-3C-4D-5E".
        for (int i = 0; i < system.hardwareAddress.size(); ++i)
            adapter.mac += formatByte(i + 1 < system.hardwareAddress.size() ? "%02X-" : "%02X",
                                      static_cast<unsigned char>(system.hardwareAddress[i]));
        adapter.connected = system.up && system.running;
        for (const auto& [ip, mask] : system.ipv4)
            adapter.addresses.append(AdapterIpInfo{ip, QByteArray(), mask, system.gateway});
        adapter.addressCount = std::uint32_t(adapter.addresses.size());
        // The first IPv4 address stands for the adapter. Without an address the gateway is not
        // filled in either, even if the route table has one.
        if (!adapter.addresses.isEmpty()) {
            adapter.ip = adapter.addresses.first().ip;
            adapter.mask = adapter.addresses.first().mask;
            adapter.gateway = system.gateway;
        }
        // The description must be complete by now, since the match reads it. The source is asked
        // for the DHCP setting at most once per call, and not at all when no adapter matches; all
        // matching adapters share the answer.
        if (qualifies(adapter, kWiredMark, kSecondWiredMark)) {
            if (!dhcpAsked) {
                wiredDhcp = source->wiredDhcp();
                dhcpAsked = true;
            }
            adapter.dhcp = wiredDhcp;
        }
        result.append(adapter);
    }
    return result;
}

// The last match in list order wins, because the loop does not stop at the first. Without a match
// the caller gets a default-constructed AdapterInfo.
AdapterInfo net_adapter_helper::find_adapter(const QByteArray& text1, const QByteArray& text2)
{
    AdapterInfo found;
    for (const AdapterInfo& adapter : get_adapters())
        if (qualifies(adapter, text1, text2))
            found = adapter;
    return found;
}

// Uses the same two marks as the DHCP test in get_adapters, so the address comes from an adapter
// that also received the DHCP setting.
QByteArray net_adapter_helper::get_mac()
{
    return find_adapter(kWiredMark, kSecondWiredMark).mac;
}

} // namespace netadapter
