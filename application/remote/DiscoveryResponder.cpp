#include "remote/DiscoveryResponder.h"

#include "remote/DiscoveryRequest.h"

#include "core/ConfigAccessors.h"
#include "core/LogLine.h"
#include "linux/NetAdapterHelper.h"
#include "remote/CTcpServer.h"

#include <clock/Clock.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace {

const QHostAddress kGroup(QStringLiteral("239.255.43.21"));
constexpr int kHeaderBytes = 6; // 5A A5, the length, FF FF

DiscoveryIdentity wiredAdapterIdentity()
{
    const netadapter::AdapterInfo adapter = netadapter::net_adapter_helper::instance().find_adapter("PCIe", "Intel(R)");
    DiscoveryIdentity identity;
    identity.connected = adapter.connected;
    identity.ip = adapter.ip;
    identity.mac = adapter.mac;
    return identity;
}

} // namespace

QByteArray discoveryReply(const DiscoveryIdentity& identity)
{
    MachineNameConfig* description = Singleton<MachineNameConfig>::instance();
    QJsonObject reply;
    reply.insert(QStringLiteral("Ip"),
                 identity.connected ? QString::fromLatin1(identity.ip) : QStringLiteral("127.0.0.7"));
    if (identity.connected)
        reply.insert(QStringLiteral("Mac"), QString::fromLatin1(identity.mac));
    for (const char* key : kDescriptionKeys)
        reply.insert(QString::fromLatin1(key),
                     description->getString(QString::fromLatin1(key)).left(kMaxDescriptionChars));
    reply.insert(QStringLiteral("Port"), identity.port);
    reply.insert(QStringLiteral("Title"), QStringLiteral("ScanMachine"));
    reply.insert(QStringLiteral("Type"), QStringLiteral("Merrow400"));
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Indented);
    const int length = kHeaderBytes + json.size();
    QByteArray datagram;
    datagram.reserve(length);
    datagram.append(char(0x5A)).append(char(0xA5));
    datagram.append(char(length & 0xFF)).append(char((length >> 8) & 0xFF));
    datagram.append(char(0xFF)).append(char(0xFF));
    return datagram + json;
}

DiscoveryResponder::DiscoveryResponder(QObject* parent, quint16 directPort, quint16 groupPort)
    : QObject(parent), directPort_(directPort), groupPort_(groupPort), identity_([] {
          DiscoveryIdentity identity = wiredAdapterIdentity();
          // The port the remote-control server listens on, once it does; its usual port before.
          CTcpServer* server = Singleton<CTcpServer>::ifMade();
          const quint16 listening = server ? server->waitForListening(0) : 0;
          identity.port = listening ? listening : 6666;
          return identity;
      })
{
}

void DiscoveryResponder::udpServer()
{
    auto* direct = new QUdpSocket(this);
    const bool bound = direct->bind(QHostAddress::AnyIPv4, directPort_, QUdpSocket::ShareAddress);
    qWarning() << (bound ? "true" : "false");
    direct->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    connect(direct, &QUdpSocket::readyRead, this, &DiscoveryResponder::processPendingDatagram);

    auto* group = new QUdpSocket(this);
    group->bind(QHostAddress::AnyIPv4, groupPort_, QUdpSocket::ShareAddress);
    group->joinMulticastGroup(kGroup);
    connect(group, &QUdpSocket::readyRead, this, &DiscoveryResponder::processPendingDatagram);
}

bool DiscoveryResponder::fromOwnDiscoveryPort(const QHostAddress& sender, quint16 port) const
{
    if (port != directPort_ && port != groupPort_)
        return false;
    if (sender.isLoopback())
        return true;
    const QHostAddress plain(sender.toIPv4Address());
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        if (own == sender || (own.protocol() == QAbstractSocket::IPv4Protocol && own == plain))
            return true;
    return false;
}

void DiscoveryResponder::processPendingDatagram()
{
    auto* socket = qobject_cast<QUdpSocket*>(sender());
    if (!socket) {
        MLOG(QStringLiteral("udp is null"));
        return;
    }
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram request = socket->receiveDatagram(socket->pendingDatagramSize());
        const quint16 senderPort = static_cast<quint16>(request.senderPort());
        if (!isDiscoveryRequest(request.data()) || fromOwnDiscoveryPort(request.senderAddress(), senderPort))
            continue;
        if (!rateLimit_.allow(request.senderAddress(), wax::Clock::instance().now()))
            continue;
        socket->writeDatagram(discoveryReply(identity_()), request.senderAddress(), senderPort);
        return;
    }
}
