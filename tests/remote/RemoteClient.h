#pragma once
// A blocking test client of the remote-control protocol, and a capture of the application's log lines.

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <QTcpSocket>

#include <memory>

// Every wait of the client ends on its event (bytes, a close, a log line); this only keeps a broken run from hanging,
// far beyond what a reply takes on a loaded machine.
constexpr int kClientNetMs = 60000;

struct Reply {
    bool received = false;
    quint16 code = 0;
    quint16 typeSub = 0;
    QByteArray payload;
    QJsonObject json() const;
};

QByteArray frame(quint16 code, quint8 type, quint8 subType, const QByteArray& payload);
QByteArray jsonFrame(quint16 code, const QByteArray& text);
QByteArray chunk(quint32 chunkId, const QByteArray& data, quint32 crc);
// A model file around `payload` (held as its view picture) whose print parameters are `ini`: what an upload must
// carry to be kept.
QByteArray modelFileOf(const QByteArray& payload,
                       const QByteArray& ini = "layerHeight=0.05\nlayerCnt=2\npixelsX=1000\n"
                                               "pixelsY=1000\ndpiX=600\ndpiY=600\npassCnt=4\n");

class RemoteClient {
public:
    explicit RemoteClient(quint16 port);
    // A client whose kernel takes at most about `receiveBufferBytes` of the server's bytes while it reads none: a
    // large reply then stays mostly with the server.
    RemoteClient(quint16 port, int receiveBufferBytes);
    bool connected() const;
    void send(const QByteArray& bytes);
    // One reply frame of buildFrame's form; not received when none came within the wait.
    Reply readFrame(int waitMs = kClientNetMs);
    // Exactly count bytes, or what arrived within the wait.
    QByteArray readBytes(int count, int waitMs = kClientNetMs);
    // True once the server's end of the connection holds no unread bytes: it has taken what was sent in one read,
    // which it handles whole before it reads again. Bytes sent after this arrive in a read of their own.
    bool serverTookEverything(int waitMs = kClientNetMs);
    // True when the server closed the connection within the wait.
    bool waitClosed(int waitMs = kClientNetMs);
    // True when the server reset the connection within the wait; reads nothing of what it holds.
    bool waitReset(int waitMs = kClientNetMs);
    QTcpSocket& socket() { return *socket_; }

private:
    std::unique_ptr<QTcpSocket> socket_;
};

// Collects every log line while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    int count(const QString& text) const;
    // The count once it reached at least `atLeast` (or after kClientNetMs): a reply can leave the server before the
    // line it logs after it.
    int countWhenAtLeast(const QString& text, int atLeast) const;
};
