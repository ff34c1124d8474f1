#pragma once
// How clients on the local network find the printer: a small UDP datagram to port 45454 (directly or broadcast)
// or to the group 239.255.43.21 on port 45456 gets one "ScanMachine" datagram back, naming the printer, its
// address, the port of its remote-control server and the machine description of config/MachineName.json.
//
// A request is six bytes of anything followed by a JSON document (up to the first zero byte), or the two bytes
// "{}" alone. Two kinds of datagram are never answered, since answering them would never end: a datagram whose
// JSON object is itself a ScanMachine reply (a spoofed reply would make printers answer each other for ever), and
// a datagram from one of the machine's own addresses on either discovery port (the printer hearing itself).

#include "remote/DiscoveryRateLimit.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QThread>

#include <functional>

class QUdpSocket;

struct DiscoveryIdentity {
    bool connected = false; // the wired adapter is connected
    QByteArray ip;          // its address text
    QByteArray mac;         // its hardware address text
    quint16 port = 6666;    // the remote-control server's port
};

// The longest text of the machine description that a reply carries (and that a client may store): a name, not a
// document. A longer one, stored before there was a limit, goes out cut to this length.
constexpr int kMaxDescriptionChars = 128;
// The texts of config/MachineName.json that every reply carries.
constexpr const char* kDescriptionKeys[] = {"Material", "Name", "Precision", "Style", "Volume"};

// The most bytes a reply datagram has as sent: about twice the usual reply (under 200 bytes), so that a request of
// a few bytes never draws more than a small multiple of itself, whatever the description holds.
constexpr int kMaxReplyBytes = 384;

// A character a machine description may not hold: the C0 and C1 controls, format characters and line separators.
bool isControlCharacter(QChar c);

// The reply datagram for an identity and the machine description read now.
QByteArray discoveryReply(const DiscoveryIdentity& identity);

class DiscoveryResponder : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kDirectPort = 45454;
    static constexpr quint16 kGroupPort = 45456;

    // The ports are the discovery ports on a machine; tests may give others.
    explicit DiscoveryResponder(QObject* parent = nullptr, quint16 directPort = kDirectPort,
                                quint16 groupPort = kGroupPort);

    ~DiscoveryResponder() override;

    // Creates and binds both sockets and starts answering, on a thread of the responder's own: a flood of requests
    // is read and judged there, never on the screen's thread.
    void udpServer();
    // Where the identity comes from (the wired adapter and the server's port); replaceable in tests, before
    // udpServer(). It is asked on the responder's thread.
    void setIdentitySource(std::function<DiscoveryIdentity()> source) { identity_ = std::move(source); }

private:
    // Binds both sockets; runs on the responder's thread.
    void bindSockets();
    // Answers at most one datagram of `socket` per call; the next waits for the next readyRead.
    void processPendingDatagram(QUdpSocket* socket);
    bool fromOwnDiscoveryPort(const QHostAddress& sender, quint16 port) const;

    QThread thread_;
    // Lives on thread_ and owns the sockets there.
    QObject* worker_ = nullptr;

    quint16 directPort_;
    quint16 groupPort_;
    std::function<DiscoveryIdentity()> identity_;
    DiscoveryRateLimit rateLimit_;
};
