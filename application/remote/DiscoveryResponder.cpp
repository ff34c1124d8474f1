/*
 * Answers discovery datagrams from a thread of its own. udpServer starts the thread and has
 * bindSockets create two sockets there, both feeding processPendingDatagram. A datagram passes the
 * request check, the own-address check and the rate limit before the identity source is asked, and
 * discoveryReply then builds the answer from that identity and the stored description. Both
 * sockets share one rate limit without a lock, since their handlers run on that one thread. A
 * replacement identity source must be set before udpServer, and the destructor takes the sockets
 * down before it ends the thread.
 */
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

#include <algorithm>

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

// A description text as a reply carries it: without control characters (stored before they were refused, each
// would go out as a six-byte escape) and at most kMaxDescriptionChars long.
QString replyText(const QString& stored)
{
    QString text;
    for (const QChar c : stored)
        if (!isControlCharacter(c))
            text += c;
    return text.left(kMaxDescriptionChars);
}

} // namespace

bool isControlCharacter(QChar c)
{
    // Tab and newline fall under the first range, DEL and U+0080 to U+009F under the second; the
    // no-break space U+00A0 is kept.
    return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || c.category() == QChar::Other_Format ||
           c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

QByteArray discoveryReply(const DiscoveryIdentity& identity)
{
    MachineNameConfig* description = Singleton<MachineNameConfig>::instance();
    QJsonObject reply;
    reply.insert(QStringLiteral("Ip"),
                 identity.connected ? QString::fromLatin1(identity.ip) : QStringLiteral("127.0.0.7"));
    if (identity.connected)
        reply.insert(QStringLiteral("Mac"), QString::fromLatin1(identity.mac));
    QStringList texts;
    for (const char* key : kDescriptionKeys)
        texts << replyText(description->getString(QString::fromLatin1(key)));
    reply.insert(QStringLiteral("Port"), identity.port);
    reply.insert(QStringLiteral("Title"), QStringLiteral("ScanMachine"));
    reply.insert(QStringLiteral("Type"), QStringLiteral("Merrow400"));
    // The reply goes to whoever asks, asked by a datagram of a few bytes: it is kept within kMaxReplyBytes as sent,
    // the longest text shortened first.
    QByteArray json;
    for (;;) {
        // Inserting under an existing key replaces its value, so each pass renders the shortened
        // texts in place of the former ones.
        for (int i = 0; i < texts.size(); ++i)
            reply.insert(QString::fromLatin1(kDescriptionKeys[i]), texts[i]);
        json = QJsonDocument(reply).toJson(QJsonDocument::Indented);
        // Measured on the rendered JSON, since escapes and UTF-8 can make a text longer in bytes
        // than in characters; the six header bytes leave 378 for it.
        if (kHeaderBytes + json.size() <= kMaxReplyBytes)
            break;
        auto longest = std::max_element(texts.begin(), texts.end(),
                                        [](const QString& a, const QString& b) { return a.size() < b.size(); });
        // If the longest is empty, all are: nothing is left to shorten and the loop must end here.
        if (longest->isEmpty())
            break;
        // An eighth at a time, but at least one character so that short texts still shrink: 128
        // goes to 112, then 98; 7 goes to 6.
        longest->chop(std::max<int>(1, int(longest->size()) / 8));
        // A surrogate pair is not cut in half.
        if (!longest->isEmpty() && QChar(longest->back()).isHighSurrogate())
            longest->chop(1);
    }
    const int length = kHeaderBytes + json.size();
    QByteArray datagram;
    datagram.reserve(length);
    datagram.append(char(0x5A)).append(char(0xA5));
    // Low byte first, and the length counts the header too: 300 bytes of JSON give 306, sent as 32
    // 01.
    datagram.append(char(length & 0xFF)).append(char((length >> 8) & 0xFF));
    datagram.append(char(0xFF)).append(char(0xFF));
    return datagram + json;
}

DiscoveryResponder::DiscoveryResponder(QObject* parent, quint16 directPort, quint16 groupPort)
    : QObject(parent), directPort_(directPort), groupPort_(groupPort), identity_([] {
          DiscoveryIdentity identity = wiredAdapterIdentity();
          // The port the remote-control server listens on; none (no reply) while it does not.
          CTcpServer* server = Singleton<CTcpServer>::ifMade();
          identity.port = server ? server->waitForListening(0) : 0;
          return identity;
      })
{
}

DiscoveryResponder::~DiscoveryResponder()
{
    // Without a worker the thread was never started. The blocking call below would deadlock if the
    // destructor ran on thread_ itself.
    if (!worker_)
        return;
    // The sockets go on their own thread, then the thread ends.
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void DiscoveryResponder::udpServer()
{
    if (worker_)
        return;
    thread_.setObjectName(QStringLiteral("discovery"));
    thread_.start();
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        worker_, [this] { bindSockets(); }, Qt::BlockingQueuedConnection);
}

void DiscoveryResponder::bindSockets()
{
    // Created here and not in the constructor, because a socket must live on the same thread as
    // its parent worker_.
    auto* direct = new QUdpSocket(worker_);
    const bool bound = direct->bind(QHostAddress::AnyIPv4, directPort_, QUdpSocket::ShareAddress);
    qWarning() << (bound ? "true" : "false");
    direct->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    connect(direct, &QUdpSocket::readyRead, worker_, [this, direct] { processPendingDatagram(direct); });

    auto* group = new QUdpSocket(worker_);
    group->bind(QHostAddress::AnyIPv4, groupPort_, QUdpSocket::ShareAddress);
    group->joinMulticastGroup(kGroup);
    connect(group, &QUdpSocket::readyRead, worker_, [this, group] { processPendingDatagram(group); });
}

bool DiscoveryResponder::fromOwnDiscoveryPort(const QHostAddress& sender, quint16 port) const
{
    if (port != directPort_ && port != groupPort_)
        return false;
    if (sender.isLoopback())
        return true;
    // An IPv4 sender may arrive as an IPv4-mapped IPv6 address, which is turned into the plain
    // form the interfaces list.
    const QHostAddress plain(sender.toIPv4Address());
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        if (own == sender || (own.protocol() == QAbstractSocket::IPv4Protocol && own == plain))
            return true;
    return false;
}

void DiscoveryResponder::processPendingDatagram(QUdpSocket* socket)
{
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram request = socket->receiveDatagram(socket->pendingDatagramSize());
        const quint16 senderPort = static_cast<quint16>(request.senderPort());
        if (!isDiscoveryRequest(request.data()) || fromOwnDiscoveryPort(request.senderAddress(), senderPort))
            continue;
        // Comes after the two checks above, so that a datagram refused for its content or origin
        // uses up no allowance, and before the identity lookup, so that a flood does not repeat
        // it.
        if (!rateLimit_.allow(request.senderAddress(), wax::Clock::instance().now()))
            continue;
        const DiscoveryIdentity identity = identity_();
        // A client told of a port nobody listens on would try it in vain.
        if (identity.port == 0)
            continue;
        socket->writeDatagram(discoveryReply(identity), request.senderAddress(), senderPort);
        return;
    }
}
