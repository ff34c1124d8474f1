#include "remote/NetWorkProtocol.h"

#include "core/LogLine.h"
#include "linux/MachineId.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>

#include <exception>

namespace {

constexpr int kSendWaitMs = 30000;

const quint8* bytesOf(const QByteArray& array) { return reinterpret_cast<const quint8*>(array.constData()); }

}  // namespace

NetWorkProtocol::NetWorkProtocol() : m_client(new ClientConnection)
{
    m_uuid = readMachineId();
    m_crcTable = remote::makeCrc32Table();
}

NetWorkProtocol::~NetWorkProtocol() { delete m_client; }

void NetWorkProtocol::readData(ClientConnection& connection)
{
    if (!connection.socket)
        return;
    try {
        connection.buffer.append(connection.socket->readAll());
        QByteArray& buffer = connection.buffer;
        const remote::CutResult cut = remote::cutFrame(bytesOf(buffer), std::size_t(buffer.size()));
        switch (cut.kind) {
        case remote::Cut::ShortBuffer:
            MLOG(QStringLiteral("read buffer error %1").arg(buffer.size()));
            return;
        case remote::Cut::ShortHeader:
            MLOG(QStringLiteral("socket  buffer error "));
            return;
        case remote::Cut::Incomplete:
            return;
        case remote::Cut::Oversized:
            // Collecting the announced bytes would let one header exhaust memory: this peer is done.
            MLOG(QStringLiteral("frame too long, connection dropped: %1 bytes announced")
                     .arg(remote::readU32LittleEndian(bytesOf(buffer) + 2)));
            buffer.clear();
            connection.socket->abort();
            return;
        case remote::Cut::Chunk:
            receiveFileChunk(connection.socket, buffer);
            return;
        case remote::Cut::Frame: {
            const QByteArray frame = buffer.left(int(cut.bytes));
            RecvMerrowPro(connection.socket, frame);
            // Request and reply: whatever came behind the frame was sent out of turn.
            buffer.clear();
            return;
        }
        }
    } catch (const std::exception&) {
        MLOG(QStringLiteral("read all error"));
    }
}

int NetWorkProtocol::receiveFileChunk(QTcpSocket* socket, QByteArray& buffer)
{
    const remote::CutResult cut = remote::cutFrame(bytesOf(buffer), std::size_t(buffer.size()));
    if (cut.kind != remote::Cut::Chunk)
        return 1;
    const quint8* chunk = bytesOf(buffer);
    const quint32 dataLength = remote::readU32LittleEndian(chunk + 2);
    const quint32 crc = remote::readU32LittleEndian(chunk + 10);
    const bool good = remote::crc32(m_crcTable, chunk + remote::kChunkHeaderSize, dataLength) == crc;
    // No upload is ever open in this build, so a good chunk has nowhere to go and writes nothing.
    char reply[12] = {char(0x5A), char(0xA5), 6, 0, 0, 0};
    std::copy(buffer.constData() + 6, buffer.constData() + 10, reply + 6);
    reply[10] = good ? 0 : 1;
    reply[11] = 0;
    buffer.clear();
    // The chunk reply skips the send lock and the wait: the server thread is the only writer.
    if (socket && socket->isOpen() && socket->isWritable())
        socket->write(reply, sizeof reply);
    return good ? 0 : -1;
}

void NetWorkProtocol::RecvMerrowPro(QTcpSocket* socket, const QByteArray& frame)
{
    const quint8* bytes = bytesOf(frame);
    const quint16 code = remote::readU16BigEndian(bytes);
    const quint8 type = bytes[6];
    const quint8 subType = bytes[7];
    if (type != remote::kTypeJson || subType != remote::kTypeJson) {
        routeBinary(socket, type, subType);
        return;
    }
    routeJson(socket, code, frame.mid(int(remote::kFrameHeaderSize)));
}

void NetWorkProtocol::routeBinary(QTcpSocket*, quint8 type, quint8)
{
    // Model upload (0x02) and the machine bus (0xAA) are not served by this build: their frames are ignored
    // without a reply, as another sub-type of those types is.
    if (type == remote::kTypeModel || type == remote::kTypeBus)
        return;
    MLOG(QStringLiteral("parse merrow pro error"));
}

void NetWorkProtocol::routeJson(QTcpSocket* socket, quint16 code, const QByteArray& payload)
{
    const int end = payload.indexOf('\0');
    const QByteArray text = end < 0 ? payload : payload.left(end);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        const QJsonObject reply{{QStringLiteral("Title"), QStringLiteral("PrintQueue")},
                                {QStringLiteral("Error"), QStringLiteral("parse error")}};
        sendJsonReply(socket, reply, remote::kFixedReplyCode, remote::kJsonTypeSub);
        return;
    }
    const QJsonObject request = document.object();
    // No command is served by this build yet, so every Title is answered the way an unknown one is: the request
    // goes back unchanged.
    sendJsonReply(socket, request, code, remote::kJsonTypeSub);
    MLOG(QStringLiteral("pasue  merrow pro error：%1")
             .arg(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented))));
}

QByteArray NetWorkProtocol::buildFrame(const char* data, quint32 length, quint16 code, quint16 typeSub)
{
    QByteArray frame(int(remote::kFrameHeaderSize + length), Qt::Uninitialized);
    remote::writeFrameHeader(reinterpret_cast<quint8*>(frame.data()), code, length, typeSub);
    if (length)
        std::copy(data, data + length, frame.data() + remote::kFrameHeaderSize);
    return frame;
}

qint64 NetWorkProtocol::sendJsonReply(QTcpSocket* socket, const QJsonObject& reply, quint16 code, quint16 typeSub)
{
    const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Indented);
    return sendToClient(socket, buildFrame(text.constData(), quint32(text.size()), code, typeSub));
}

qint64 NetWorkProtocol::sendRawReply(QTcpSocket* socket, const char* data, quint32 length, quint16 code,
                                     quint16 typeSub)
{
    return sendToClient(socket, buildFrame(data, length, code, typeSub));
}

qint64 NetWorkProtocol::sendToConnectedClient(const QByteArray& bytes) { return sendToClient(m_client->socket, bytes); }

qint64 NetWorkProtocol::sendToClient(QTcpSocket* socket, const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (!socket || !socket->isOpen() || !socket->isWritable() || socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    const qint64 written = socket->write(bytes);
    socket->flush();
    socket->waitForBytesWritten(kSendWaitMs);
    return written < 0 ? 0 : written;
}
