/*
 * Acts as the client side of the remote-control connection in tests: it builds frames and chunks,
 * sends them over loopback, reads replies back under a time limit and tells how the connection
 * ended. Reading and waiting for the server to take bytes both keep the calling thread's events
 * running, since the server may depend on them. The log capture works through state shared by the
 * whole file, so one LogCapture may live at a time: a second would save collect as the previous
 * handler, and collect would then call itself.
 */
#include "RemoteClient.h"

#include "core/MrvHeader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QHostAddress>
#include <QJsonDocument>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Guards logLines, since messages can be logged from any thread while a test reads them.
std::mutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        std::lock_guard<std::mutex> lock(logMutex);
        logLines << message;
    }
    // Forwarded after the lock is released, so slow output doesn't hold up other threads that log
    // or a test that reads the lines.
    if (previousHandler)
        previousHandler(type, context, message);
}

// The bytes the kernel holds unread for the socket from local port `local` to remote port `remote` (IPv4), or -1
// when there is no such socket.
long unreadBytes(quint16 local, quint16 remote)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state, queues;
        if (!(fields >> slot >> localAddress >> remoteAddress >> state >> queues))
            continue;
        // Addresses read as hex address, colon, hex port: "0100007F:1F90" gives port 8080.
        const auto portOf = [](const std::string& address) {
            return std::stoul(address.substr(address.find(':') + 1), nullptr, 16);
        };
        // The queues field is unsent:unread, both in hex, so the part after the colon is wanted:
        // "00000000:0000000D" gives 13.
        if (portOf(localAddress) == local && portOf(remoteAddress) == remote)
            return long(std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16));
    }
    return -1;
}

} // namespace

QJsonObject Reply::json() const
{
    // A payload that isn't a JSON object gives an empty object, not an error.
    return QJsonDocument::fromJson(payload).object();
}

// The code goes high byte first, the length low byte first, and the length leaves out the 8 header
// bytes: a payload of 5 is announced as 05 00 00 00.
QByteArray frame(quint16 code, quint8 type, quint8 subType, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.append(char(code >> 8)).append(char(code));
    const quint32 length = quint32(payload.size());
    for (int i = 0; i < 4; ++i)
        bytes.append(char(length >> (8 * i)));
    bytes.append(char(type)).append(char(subType));
    return bytes + payload;
}

// The text isn't parsed, so a test can send malformed JSON as well.
QByteArray jsonFrame(quint16 code, const QByteArray& text)
{
    return frame(code, 0xFF, 0xFF, text);
}

// The checksum is the caller's and isn't computed here, which lets a test send a wrong one.
// Length, id and checksum follow the two marker bytes, low byte first, making a 14-byte header.
QByteArray chunk(quint32 chunkId, const QByteArray& data, quint32 crc)
{
    QByteArray bytes("\xA5\x5A", 2);
    for (quint32 value : {quint32(data.size()), chunkId, crc})
        for (int i = 0; i < 4; ++i)
            bytes.append(char(value >> (8 * i)));
    return bytes + data;
}

RemoteClient::RemoteClient(quint16 port) : socket_(std::make_unique<QTcpSocket>())
{
    socket_->connectToHost(QHostAddress::LocalHost, port);
    // A failed connection isn't reported here; connected() tells.
    socket_->waitForConnected(kClientNetMs);
}

RemoteClient::RemoteClient(quint16 port, int receiveBufferBytes) : socket_(std::make_unique<QTcpSocket>())
{
    // Set before the connection is made, the buffer also bounds the window the server may fill.
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Once setSocketDescriptor succeeds, the QTcpSocket owns the descriptor, so it is closed here
    // only on failure.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !socket_->setSocketDescriptor(descriptor))
        ::close(descriptor);
}

bool RemoteClient::connected() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void RemoteClient::send(const QByteArray& bytes)
{
    socket_->write(bytes);
    // The wait ends once some bytes have gone out; the rest of a large send may still be in the
    // socket's buffer and leaves while later calls wait or run events.
    socket_->waitForBytesWritten(kClientNetMs);
}

QByteArray RemoteClient::readBytes(int count, int waitMs)
{
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    while (bytes.size() < count) {
        // The time limit is looked at only when nothing is buffered, so bytes that are already
        // here are returned even with a wait of 0.
        if (socket_->bytesAvailable() == 0) {
            // The server hands queue changes to this (the GUI) thread and waits for them: keep its events going.
            QCoreApplication::processEvents();
            const qint64 left = waitMs - timer.elapsed();
            if (left <= 0)
                break;
            // Slices of at most 10 ms let the events run often. The wait is for new bytes, so it
            // can fail although the events above have just filled the buffer; the next round then
            // reads them.
            if (!socket_->waitForReadyRead(int(std::min<qint64>(left, 10)))) {
                // The events may have taken in the last bytes together with the server's close.
                if (socket_->bytesAvailable() == 0 && socket_->state() != QAbstractSocket::ConnectedState)
                    break;
                continue;
            }
        }
        // Takes no more than is missing, which leaves the start of the next frame in the socket
        // for the next call.
        bytes += socket_->read(count - bytes.size());
    }
    return bytes;
}

// Header and payload each get the full waitMs, so a call can last about twice that. With a short
// header the reply keeps its defaults; with a short payload, code and typeSub are set but received
// stays false.
Reply RemoteClient::readFrame(int waitMs)
{
    Reply reply;
    const QByteArray header = readBytes(8, waitMs);
    if (header.size() < 8)
        return reply;
    const auto* h = reinterpret_cast<const quint8*>(header.constData());
    reply.code = quint16(h[0] << 8 | h[1]);
    const quint32 length = quint32(h[2]) | quint32(h[3]) << 8 | quint32(h[4]) << 16 | quint32(h[5]) << 24;
    reply.typeSub = quint16(h[6] << 8 | h[7]);
    reply.payload = readBytes(int(length), waitMs);
    reply.received = reply.payload.size() == int(length);
    return reply;
}

bool RemoteClient::serverTookEverything(int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    // The ports are swapped to look up the server's end: its local port is this socket's peer
    // port. A missing entry gives -1, which counts as not taken yet and waits on until the limit.
    while (unreadBytes(socket_->peerPort(), socket_->localPort()) != 0) {
        if (timer.elapsed() >= waitMs)
            return false;
        // The server may be handing a call to this (the GUI) thread: keep its events going.
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

bool RemoteClient::waitClosed(int waitMs)
{
    // Checked first because waitForDisconnected can't be used on a socket that is already
    // unconnected.
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        return true;
    socket_->waitForDisconnected(waitMs);
    return socket_->state() == QAbstractSocket::UnconnectedState;
}

bool RemoteClient::waitReset(int waitMs)
{
    // The socket's own handling may have met the reset first (a read the events made) and let the descriptor go.
    if (socket_->state() == QAbstractSocket::UnconnectedState)
        return socket_->error() == QAbstractSocket::RemoteHostClosedError;
    // No event asked for: poll reports only an error or a hang-up, and the bytes held stay unread.
    pollfd watched{int(socket_->socketDescriptor()), 0, 0};
    // poll gives 0 on a time-out. A hang-up alone also ends the wait but yields false, as only
    // POLLERR counts as a reset.
    return ::poll(&watched, 1, waitMs) == 1 && (watched.revents & POLLERR) != 0;
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(logMutex);
    // Lines of an earlier capture outlive it, so they are dropped here and counts start from zero.
    logLines.clear();
    previousHandler = qInstallMessageHandler(collect);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previousHandler);
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(logMutex);
    // Returns a copy, so callers go through the lines without holding the lock.
    return logLines;
}

// Counts lines that contain the text; one holding it twice counts once.
int LogCapture::count(const QString& text) const
{
    int found = 0;
    for (const QString& line : lines())
        found += line.contains(text) ? 1 : 0;
    return found;
}

int LogCapture::countWhenAtLeast(const QString& text, int atLeast) const
{
    QElapsedTimer timer;
    timer.start();
    int found = count(text);
    while (found < atLeast && timer.elapsed() < kClientNetMs) {
        // Sleeps without running events, so it sees what other threads log; a line that depends on
        // this thread's events doesn't come during the wait.
        QThread::msleep(5);
        found = count(text);
    }
    return found;
}

// The offsets must match the order of the parts joined at the end: header, picture, ini. With a
// payload of 100 bytes the ini starts at kMrvHeaderSize + 100.
QByteArray modelFileOf(const QByteArray& payload, const QByteArray& ini)
{
    MrvHeader header;
    header.viewPictureOffset = kMrvHeaderSize;
    header.viewPictureSize = payload.size();
    header.iniOffset = kMrvHeaderSize + payload.size();
    header.iniSize = ini.size();
    std::uint8_t raw[kMrvHeaderSize];
    encodeMrvHeader(header, raw);
    return QByteArray(reinterpret_cast<const char*>(raw), kMrvHeaderSize) + payload + ini;
}
