#pragma once
// The protocol half of the remote-control server: cutting the client's byte stream into frames, routing each
// frame to its command, and the reply senders every command uses. All of it runs in the server thread.

#include "remote/FrameFormat.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <mutex>

class QTcpSocket;

// The one client slot of the server: the connected socket (or none) and the bytes received but not yet handled.
struct ClientConnection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
};

class NetWorkProtocol {
public:
    NetWorkProtocol();
    ~NetWorkProtocol();
    NetWorkProtocol(const NetWorkProtocol&) = delete;
    NetWorkProtocol& operator=(const NetWorkProtocol&) = delete;

    // Reads what the socket has, cuts at most one frame and handles it.
    void readData(ClientConnection& connection);
    // Handles one complete frame; every reply goes to the given socket.
    void RecvMerrowPro(QTcpSocket* socket, const QByteArray& frame);
    // The model-data chunk at the start of the buffer: 1 while incomplete, 0 when its CRC matched, -1 when not.
    int receiveFileChunk(QTcpSocket* socket, QByteArray& buffer);

    static QByteArray buildFrame(const char* data, quint32 length, quint16 code, quint16 typeSub);
    qint64 sendJsonReply(QTcpSocket* socket, const QJsonObject& reply, quint16 code, quint16 typeSub);
    qint64 sendRawReply(QTcpSocket* socket, const char* data, quint32 length, quint16 code, quint16 typeSub);

    // The bytes as they are to the client of the moment, through the send path; server thread only.
    qint64 sendToConnectedClient(const QByteArray& bytes);

    const remote::Crc32Table& crcTable() const { return m_crcTable; }
    QString machineId() const { return m_uuid; }

protected:
    // The send path: one writer at a time, only to a connected socket; the number of bytes written, or 0.
    qint64 sendToClient(QTcpSocket* socket, const QByteArray& bytes);

    ClientConnection* client() const { return m_client; }

private:
    void routeBinary(QTcpSocket* socket, quint8 type, quint8 subType);
    void routeJson(QTcpSocket* socket, quint16 code, const QByteArray& payload);

    remote::Crc32Table m_crcTable{};
    std::mutex m_sendMutex;
    ClientConnection* m_client;
    QString m_uuid;
};
