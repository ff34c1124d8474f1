#include "remote/NetWorkProtocol.h"

#include "core/LogLine.h"
#include "core/MrvHeader.h"
#include "core/PrintParamsCheck.h"
#include "core/WorkPaths.h"
#include "linux/MachineId.h"
#include "remote/ConnectionWorker.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace {

const quint8* bytesOf(const QByteArray& array)
{
    return reinterpret_cast<const quint8*>(array.constData());
}

// Upload start: the file size (8 bytes) and at least the NUL that ends the name.
constexpr int kUploadStartPayload = 9;
const QString kUploadTemporaryName = QStringLiteral(".remote-upload.part");
// How many bytes an upload stores between two looks at the free space.
constexpr quint64 kRoomRecheckBytes = 8u << 20;

quint64 readU64LittleEndian(const quint8* p)
{
    return quint64(remote::readU32LittleEndian(p)) | (quint64(remote::readU32LittleEndian(p + 4)) << 32);
}

} // namespace

NetWorkProtocol::NetWorkProtocol() : m_client(new ClientConnection)
{
    m_uuid = readMachineId();
}

NetWorkProtocol::~NetWorkProtocol()
{
    abandonFileReceive();
    delete m_client;
}

void NetWorkProtocol::makeCommands()
{
    if (m_commandsMaker)
        m_commands = m_commandsMaker(*this);
}

void NetWorkProtocol::dropCommands()
{
    m_commands.reset();
}

std::unique_ptr<RemoteCommands> NetWorkProtocol::newCommands()
{
    return m_commandsMaker ? m_commandsMaker(*this) : nullptr;
}

QString NetWorkProtocol::uploadTemporaryPath()
{
    return modelFilePath(kUploadTemporaryName);
}

void NetWorkProtocol::readData(ClientConnection& connection)
{
    if (!connection.socket)
        return;
    try {
        if (connection.refusedBytesToSkip > 0) {
            skipRefused(connection);
            return;
        }
        QByteArray& buffer = connection.buffer;
        // Read straight behind what the buffer holds: no temporary array per read and no second copy.
        const qint64 available = connection.socket->bytesAvailable();
        if (available > 0) {
            const int had = buffer.size();
            buffer.resize(had + int(std::min<qint64>(available, std::numeric_limits<int>::max() - had)));
            const qint64 got = connection.socket->read(buffer.data() + had, buffer.size() - had);
            buffer.resize(had + int(std::max<qint64>(got, 0)));
        }
        const remote::CutResult cut = remote::cutFrame(bytesOf(buffer), std::size_t(buffer.size()));
        switch (cut.kind) {
        case remote::Cut::ShortBuffer: MLOG(QStringLiteral("read buffer error %1").arg(buffer.size())); return;
        case remote::Cut::ShortHeader: MLOG(QStringLiteral("socket  buffer error ")); return;
        case remote::Cut::Incomplete:
            // Once the size is known the whole frame gets its room at once, and the room stays reserved (an
            // emptied reserved array keeps it), so large model chunks neither regrow step by step nor release
            // and allocate again per chunk. The size is bounded by kMaxPayloadBytes.
            if (cut.bytes > std::uint64_t(buffer.capacity()))
                buffer.reserve(int(cut.bytes));
            return;
        case remote::Cut::Oversized:
            // Collecting the announced bytes would let one header exhaust memory: this peer is done.
            MLOG(QStringLiteral("frame too long, connection dropped: %1 bytes announced")
                     .arg(remote::readU32LittleEndian(bytesOf(buffer) + 2)));
            buffer.clear();
            connection.socket->abort();
            return;
        case remote::Cut::TooLarge:
            // Its type decides the answer: the whole header first.
            if (buffer.size() >= int(remote::kFrameHeaderSize))
                refuseTooLarge(connection, cut.bytes);
            return;
        case remote::Cut::Chunk: receiveFileChunk(connection.socket, buffer); return;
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

void NetWorkProtocol::refuseTooLarge(ClientConnection& connection, std::uint64_t frameBytes)
{
    QByteArray& buffer = connection.buffer;
    const quint8* header = bytesOf(buffer);
    connection.refusedIsJson = header[6] == remote::kTypeJson && header[7] == remote::kTypeJson;
    MLOG(QStringLiteral("request refused: %1 bytes announced, a request may have %2")
             .arg(remote::readU32LittleEndian(header + 2))
             .arg(remote::kMaxRequestPayloadBytes));
    connection.refusedBytesToSkip = frameBytes - std::min<std::uint64_t>(frameBytes, std::uint64_t(buffer.size()));
    // Its room goes as well: a reserved buffer would keep it.
    buffer = QByteArray();
    // The socket takes from the kernel only a little at a time meanwhile: a client that sends fast would otherwise
    // have the whole frame held in the socket's buffer before it is dropped.
    if (connection.refusedBytesToSkip > 0)
        connection.socket->setReadBufferSize(qint64(remote::kMaxRequestPayloadBytes));
    skipRefused(connection);
}

bool NetWorkProtocol::skipRefused(ClientConnection& connection)
{
    QTcpSocket* socket = connection.socket;
    if (connection.refusedBytesToSkip > 0) {
        const qint64 skipped = socket->skip(qint64(
            std::min<quint64>(connection.refusedBytesToSkip, quint64(std::max<qint64>(socket->bytesAvailable(), 0)))));
        connection.refusedBytesToSkip -= quint64(std::max<qint64>(skipped, 0));
        if (connection.refusedBytesToSkip > 0)
            return false;
    }
    socket->setReadBufferSize(0);
    // Request and reply: whatever came behind it was sent out of turn.
    socket->skip(socket->bytesAvailable());
    if (connection.refusedIsJson) {
        const QJsonObject reply{{QStringLiteral("Title"), QStringLiteral("PrintQueue")},
                                {QStringLiteral("Error"), QStringLiteral("too large")}};
        sendJsonReply(socket, reply, remote::kFixedReplyCode, remote::kJsonTypeSub);
    }
    return true;
}

int NetWorkProtocol::receiveFileChunk(QTcpSocket* socket, QByteArray& buffer)
{
    const remote::CutResult cut = remote::cutFrame(bytesOf(buffer), std::size_t(buffer.size()));
    if (cut.kind != remote::Cut::Chunk)
        return 1;
    const quint8* chunk = bytesOf(buffer);
    const quint32 dataLength = remote::readU32LittleEndian(chunk + 2);
    const quint32 crc = remote::readU32LittleEndian(chunk + 10);
    const bool good = remote::crc32(chunk + remote::kChunkHeaderSize, dataLength) == crc;
    if (good && m_recvFile.isOpen())
        writeUploadBytes(buffer.constData() + remote::kChunkHeaderSize, dataLength);
    // A chunk of an upload given up for a full disk or a failed write was not stored: the client hears the
    // protocol's one refusal, from that chunk to the upload's end.
    const bool taken = good && !m_recvFailed;
    char reply[12] = {char(0x5A), char(0xA5), 6, 0, 0, 0};
    std::copy(buffer.constData() + 6, buffer.constData() + 10, reply + 6);
    reply[10] = taken ? 0 : 1;
    reply[11] = 0;
    // Emptied but kept: the next chunk of an upload needs the same room.
    buffer.reserve(buffer.capacity());
    buffer.resize(0);
    // The chunk reply skips the send lock and the wait: the server thread is the only writer.
    if (socket && socket->isOpen() && socket->isWritable())
        socket->write(reply, sizeof reply);
    return good ? 0 : -1;
}

void NetWorkProtocol::writeUploadBytes(const char* data, quint64 length)
{
    // Bytes past the announced size are never written, and a short write can never end as a whole model.
    const quint64 room = m_recvFileSize - std::min(m_recvWritten, m_recvFileSize);
    if (length > room) {
        m_recvSpoiled = true;
        length = room;
    }
    if (length == 0)
        return;
    // The disk fills from other sides too (layer files, other models): every few MiB, what is still to come must
    // fit.
    if (m_recvWritten - m_recvCheckedAt >= kRoomRecheckBytes) {
        m_recvCheckedAt = m_recvWritten;
        if (!roomForUpload(m_recvFileSize - m_recvWritten)) {
            failFileReceive();
            return;
        }
    }
    if (m_recvFile.write(data, qint64(length)) == qint64(length)) {
        m_recvWritten += length;
        return;
    }
    MLOG(QStringLiteral("upload of %1 not written after %2 bytes: %3")
             .arg(m_recvFileName)
             .arg(m_recvWritten)
             .arg(writeFailureText(m_recvFile)));
    // Given up at once: the bytes stored so far give their room back.
    failFileReceive();
}

void NetWorkProtocol::failFileReceive()
{
    abandonFileReceive();
    m_recvFailed = true;
}

QString NetWorkProtocol::writeFailureText(const QFile& file)
{
    // Qt reports a write that found no space left as a resource error.
    return file.error() == QFileDevice::ResourceError ? QStringLiteral("disk full, ") + file.errorString()
                                                      : file.errorString();
}

void NetWorkProtocol::RecvMerrowPro(QTcpSocket* socket, const QByteArray& frame)
{
    const quint8* bytes = bytesOf(frame);
    const quint8 type = bytes[6];
    const quint8 subType = bytes[7];
    if (isCommandRequest(type, subType)) {
        // A heartbeat only asks whether the printer is there: answered at once on this thread, never behind a
        // worker, a displaced client's worker or the database that other clients' statements hold.
        if (type == remote::kTypeJson && answeredHeartBeat(socket, frame))
            return;
        if (m_requestRunner)
            m_requestRunner(socket, frame);
        else
            handleRequest(m_commands.get(), socket, frame);
        return;
    }
    routeBinary(socket, frame);
}

bool NetWorkProtocol::answeredHeartBeat(QTcpSocket* socket, const QByteArray& frame)
{
    const QByteArray payload = frame.mid(int(remote::kFrameHeaderSize));
    // Cheap look first: most requests are no heartbeat, and only a heartbeat is parsed here.
    if (!payload.contains("HeartBeat"))
        return false;
    const int end = payload.indexOf('\0');
    const QJsonObject request = QJsonDocument::fromJson(end < 0 ? payload : payload.left(end)).object();
    if (request.value(QStringLiteral("Title")).toString() != QLatin1String("HeartBeat"))
        return false;
    // An "Action" that is no text goes the ordinary way, which answers its error.
    const QJsonValue action = request.value(QStringLiteral("Action"));
    if (!action.isUndefined() && !action.isString())
        return false;
    // A heartbeat that asks for no reply gets none.
    if (request.value(QStringLiteral("Action")).toString() == QLatin1String("Reply"))
        sendJsonReply(socket,
                      QJsonObject{{QStringLiteral("Title"), QStringLiteral("HeartBeat")},
                                  {QStringLiteral("ProVer"), QStringLiteral("1.0.0")}},
                      remote::readU16BigEndian(bytesOf(frame)), remote::kJsonTypeSub);
    return true;
}

bool NetWorkProtocol::isCommandRequest(quint8 type, quint8 subType)
{
    return (type == remote::kTypeJson && subType == remote::kTypeJson) || type == remote::kTypeBus;
}

void NetWorkProtocol::handleRequest(RemoteCommands* commands, QTcpSocket* socket, const QByteArray& frame)
{
    const quint8* bytes = bytesOf(frame);
    if (bytes[6] == remote::kTypeBus) {
        if (commands)
            commands->bus(socket, frame);
        return;
    }
    routeJson(commands, socket, remote::readU16BigEndian(bytes), frame.mid(int(remote::kFrameHeaderSize)));
}

void NetWorkProtocol::routeBinary(QTcpSocket* socket, const QByteArray& frame)
{
    const quint8 type = bytesOf(frame)[6];
    const quint8 subType = bytesOf(frame)[7];
    if (type == remote::kTypeModel) {
        if (subType == 0x00)
            routeUploadStart(socket, frame);
        else if (subType == 0x01)
            endFileReceive(socket);
        return;
    }
    MLOG(QStringLiteral("parse merrow pro error"));
}

void NetWorkProtocol::routeUploadStart(QTcpSocket* socket, const QByteArray& frame)
{
    const QByteArray payload = frame.mid(int(remote::kFrameHeaderSize));
    const int nul = payload.indexOf('\0', 8);
    if (payload.size() < kUploadStartPayload || nul < 0) {
        MLOG(QStringLiteral("upload start refused: %1 payload bytes without a size and a NUL-ended name")
                 .arg(payload.size()));
        return;
    }
    abandonFileReceive();
    m_recvFileSize = readU64LittleEndian(bytesOf(payload));
    m_recvFileName = QString::fromUtf8(payload.constData() + 8, nul - 8);
    beginFileReceive(socket);
}

int NetWorkProtocol::beginFileReceive(QTcpSocket* socket)
{
    abandonFileReceive();
    const QString& name = m_recvFileName;
    bool opened = false;
    if (!isModelName(name) || name == kUploadTemporaryName) {
        MLOG(QStringLiteral("upload name refused: %1").arg(logExcerpt(name)));
    } else if (name.startsWith(QLatin1Char('.'))) {
        MLOG(QStringLiteral("upload name refused: %1 is hidden, as only the printer's own files are")
                 .arg(logExcerpt(name)));
    } else if (isModelSideFileName(name)) {
        MLOG(QStringLiteral("upload name refused: %1 is the name of a model's side file, which only the printer "
                            "writes")
                 .arg(logExcerpt(name)));
    } else if (!isNewModelName(name)) {
        MLOG(QStringLiteral("upload name refused: %1 bytes, a model name may have %2: %3")
                 .arg(name.toUtf8().size())
                 .arg(kNewModelNameMaxBytes)
                 .arg(logExcerpt(name)));
    } else if (!roomForUpload(m_recvFileSize)) {
        // Refused before a byte is stored: an announced size is the client's word, the disk is the printer's.
    } else if (m_commands && m_commands->modelHeldByJob(name)) {
        MLOG(QStringLiteral("model held by the running job: %1").arg(name));
    } else {
        // The bytes gather under a hidden name: the model's own file changes only when the upload is whole.
        opened = openUploadTemporaryFile();
        m_recvWritten = 0;
        m_recvCheckedAt = 0;
        m_recvSpoiled = false;
    }
    qDebug() << (opened ? "open file success" : "open file fail");
    const char reply[10] = {char(0x5A), char(0xA5), 4, 0, 0, 0, 2, 0, 0, char(opened ? 0 : 1)};
    sendToClient(socket, QByteArray(reply, sizeof reply));
    return opened ? 0 : -1;
}

quint64 NetWorkProtocol::uploadRoom() const
{
    const quint64 disk = m_commands ? m_commands->uploadRoom() : quint64(kMaxModelFileBytes);
    return std::min(disk, quint64(kMaxModelFileBytes));
}

bool NetWorkProtocol::roomForUpload(quint64 bytes) const
{
    const quint64 room = uploadRoom();
    if (bytes <= room)
        return true;
    MLOG(QStringLiteral("upload of %1 refused: %2 bytes to store, room for %3 (the largest model is %4 bytes)")
             .arg(logExcerpt(m_recvFileName))
             .arg(bytes)
             .arg(room)
             .arg(kMaxModelFileBytes));
    return false;
}

bool NetWorkProtocol::openUploadTemporaryFile()
{
    const QByteArray path = QFile::encodeName(uploadTemporaryPath());
    // Only a file made here and now takes the bytes: whatever stands under the name (a link planted in the
    // folder, a file another process holds open) is taken away as the entry it is and never opened.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::open(path.constData(), kFlags, 0644);
    if (descriptor < 0 && errno == EEXIST && ::unlink(path.constData()) == 0)
        descriptor = ::open(path.constData(), kFlags, 0644);
    if (descriptor < 0) {
        MLOG(QStringLiteral("upload file not made: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    if (!m_recvFile.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

void NetWorkProtocol::endFileReceive(QTcpSocket* socket)
{
    if (m_recvFile.isOpen()) {
        const QString name = m_recvFileName;
        const QString path = modelFilePath(name);
        const bool whole = !m_recvSpoiled && m_recvWritten == m_recvFileSize &&
                           quint64(m_recvFile.size()) == m_recvFileSize;
        const bool flushed = m_recvFile.flush() && ::fsync(m_recvFile.handle()) == 0;
        const QString flushFailure = flushed ? QString() : writeFailureText(m_recvFile);
        m_recvFile.close();
        if (!whole) {
            qDebug() << "File Is Not Aviable";
            QFile::remove(uploadTemporaryPath());
        } else if (!flushed) {
            MLOG(QStringLiteral("upload not kept: %1 (%2)").arg(name, flushFailure));
            QFile::remove(uploadTemporaryPath());
        } else if (m_commands && m_commands->modelHeldByJob(name)) {
            MLOG(QStringLiteral("upload not kept: %1").arg(name));
            QFile::remove(uploadTemporaryPath());
        } else if (const QString misfit = modelPrintParamsMisfit(uploadTemporaryPath()); !misfit.isEmpty()) {
            MLOG(QStringLiteral("upload not kept: %1 (%2)").arg(name, misfit));
            QFile::remove(uploadTemporaryPath());
        } else if (std::rename(QFile::encodeName(uploadTemporaryPath()).constData(),
                               QFile::encodeName(path).constData()) != 0) {
            MLOG(QStringLiteral("upload not kept: %1 (%2)").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
            QFile::remove(uploadTemporaryPath());
        } else if (m_commands && !m_commands->queueModel(path)) {
            // The end reply is the same whatever the outcome; the client sees the model missing from the queue.
            MLOG(QStringLiteral("upload of %1 kept in model/ but not queued").arg(name));
        }
    }
    m_recvFailed = false;
    const char reply[8] = {char(0x5A), char(0xA5), 2, 0, 0, 0, 2, 1};
    sendToClient(socket, QByteArray(reply, sizeof reply));
}

void NetWorkProtocol::abandonFileReceive()
{
    m_recvFailed = false;
    if (!m_recvFile.isOpen())
        return;
    m_recvFile.close();
    QFile::remove(uploadTemporaryPath());
    MLOG(QStringLiteral("upload of %1 abandoned").arg(logExcerpt(m_recvFileName)));
}

void NetWorkProtocol::routeJson(RemoteCommands* commands, QTcpSocket* socket, quint16 code, const QByteArray& payload)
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
    if (commands && commands->json(socket, code, text, request))
        return;
    sendJsonReply(socket, request, code, remote::kJsonTypeSub);
    // The request is the client's to size: its head tells what it was, the rest would only flood the log.
    MLOG(QStringLiteral("pasue  merrow pro error：%1")
             .arg(logExcerpt(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented)))));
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

qint64 NetWorkProtocol::sendToConnectedClient(const QByteArray& bytes)
{
    return sendToClient(m_client->socket, bytes);
}

qint64 NetWorkProtocol::sendToClient(QTcpSocket* socket, const QByteArray& bytes)
{
    // The socket belongs to the server thread; the worker's request has none of its own to write to.
    if (ConnectionWorker* worker = ConnectionWorker::current()) {
        worker->sendReply(bytes);
        return bytes.size();
    }
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (!socket || !socket->isOpen() || !socket->isWritable() || socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    // No wait for the bytes to leave: a client that does not read would hold the server thread, and with it every
    // other client, for as long as the wait lasted. The outbox bounds what such a client can leave unsent.
    if (m_outbox)
        return m_outbox->send(socket, bytes);
    return ReplyOutbox::writeNow(socket, bytes);
}

void NetWorkProtocol::openOutbox(const ReplyOutbox::Limits& limits)
{
    m_outbox = std::make_unique<ReplyOutbox>(limits);
}

void NetWorkProtocol::closeOutbox()
{
    m_outbox.reset();
}
