#pragma once
// The protocol half of the remote-control server: cutting the client's byte stream into frames, routing each
// frame to its command, and the reply senders every command uses. It runs in the server thread, except the
// requests the commands answer, which the server may hand to the connection's own worker thread.

#include "remote/ClientWorkInterrupt.h"
#include "remote/FrameFormat.h"
#include "machine/MachineActionLock.h"
#include "remote/RemoteCommands.h"
#include "remote/ReplyOutbox.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QTcpSocket;

// The one client slot of the server: the connected socket (or none) and the bytes received but not yet handled.
struct ClientConnection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    // A request refused for its size is still arriving: this many of its bytes are dropped as they come, and it is
    // answered after its last one.
    quint64 refusedBytesToSkip = 0;
    bool refusedIsJson = false;
    void clear()
    {
        socket.clear();
        buffer.clear();
        refusedBytesToSkip = 0;
    }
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
    // A request the commands answer (JSON, machine bus and profiles), whole, handled with `commands` (none: every
    // Title is unknown); any thread.
    void handleRequest(RemoteCommands* commands, QTcpSocket* socket, const QByteArray& frame);
    // Where the requests the commands answer go instead of being handled at once (the server's connection
    // workers); none hands them to the server thread's own command set.
    using RequestRunner = std::function<void(QTcpSocket* socket, const QByteArray& frame)>;
    void setRequestRunner(RequestRunner runner) { m_requestRunner = std::move(runner); }
    // Model upload. The start opens a hidden temporary file in "model" for m_recvFileName (set with
    // m_recvFileSize by the router) and answers; 0 when it is open, -1 when the name or the file was refused.
    int beginFileReceive(QTcpSocket* socket);
    // The model-data chunk at the start of the buffer: 1 while incomplete, 0 when its CRC matched, -1 when not.
    int receiveFileChunk(QTcpSocket* socket, QByteArray& buffer);
    // Only a file of exactly the announced size takes the model's name and goes to the queue; any other is deleted.
    void endFileReceive(QTcpSocket* socket);
    // Deletes an upload in progress (a new client took over, the client left, the server stops).
    void abandonFileReceive();
    // What a failed write of the upload file met, a full disk called so.
    static QString writeFailureText(const QFile& file);
    bool fileReceiveInProgress() const { return m_recvFile.isOpen(); }
    // The temporary file of the upload in progress, inside "model" and hidden from its listing.
    static QString uploadTemporaryPath();

    static QByteArray buildFrame(const char* data, quint32 length, quint16 code, quint16 typeSub);
    qint64 sendJsonReply(QTcpSocket* socket, const QJsonObject& reply, quint16 code, quint16 typeSub);
    qint64 sendRawReply(QTcpSocket* socket, const char* data, quint32 length, quint16 code, quint16 typeSub);

    // The bytes as they are to the client of the moment, through the send path; server thread only.
    qint64 sendToConnectedClient(const QByteArray& bytes);

    QString machineId() const { return m_uuid; }

    // The maker of the command set (none: every Title is unknown); hand it in before the frames are handled.
    void setCommandsMaker(RemoteCommandsMaker maker) { m_commandsMaker = std::move(maker); }
    // Makes the command set; call in the thread that handles the frames, which also ends it with dropCommands().
    void makeCommands();
    // Another command set, for the thread that calls (none without a maker); that thread also ends it.
    std::unique_ptr<RemoteCommands> newCommands();
    void dropCommands();
    RemoteCommands* commands() const { return m_commands.get(); }
    // The client's work under way that the server's stop may cut short.
    ClientWorkInterrupt& clientWork() { return m_clientWork; }
    // Held by the machine action of one connection's request while it runs; any thread.
    // The process's lock of the machine's actions, which the print job takes as well.
    MachineActionLock& machineActions() { return ::machineActions(); }

protected:
    // The send path: one writer at a time, only to a connected socket, never waiting for the client to take the
    // bytes; the number of bytes accepted, or 0. Called in a connection's worker, it hands the bytes to the server
    // thread, which sends them the same way.
    qint64 sendToClient(QTcpSocket* socket, const QByteArray& bytes);
    // The outbox every reply goes through while the thread that owns the sockets runs (its backlog bound and send
    // time-out); made and ended in that thread. Without one, replies are written as they come, unbounded.
    void openOutbox(const ReplyOutbox::Limits& limits);
    void closeOutbox();
    ReplyOutbox* outbox() const { return m_outbox.get(); }

    ClientConnection* client() const { return m_client; }

private:
    void routeBinary(QTcpSocket* socket, const QByteArray& frame);
    // Whether the commands answer frames of this type and sub-type.
    // Answers a heartbeat request here and now; false when the frame is none.
    bool answeredHeartBeat(QTcpSocket* socket, const QByteArray& frame);
    static bool isCommandRequest(quint8 type, quint8 subType);
    void routeUploadStart(QTcpSocket* socket, const QByteArray& frame);
    void writeUploadBytes(const char* data, quint64 length);
    // Deletes an upload in progress whose bytes could not be stored (full disk, failed write); its later chunks are
    // refused until its end or the next start.
    void failFileReceive();
    // The most an upload may still store: the room the commands report, never more than the largest model.
    quint64 uploadRoom() const;
    // Whether `bytes` more fit; logs the refusal when not.
    bool roomForUpload(quint64 bytes) const;
    // Creates the hidden temporary file new, never through a link and never over a file that is there.
    bool openUploadTemporaryFile();
    void routeJson(RemoteCommands* commands, QTcpSocket* socket, quint16 code, const QByteArray& payload);
    // A frame over the request limit: its bytes are dropped, never collected, and once the last has come a JSON
    // request is answered as one that could not be read.
    void refuseTooLarge(ClientConnection& connection, std::uint64_t frameBytes);
    // Drops what is still to come of the refused request; true once all of it came (and it was answered).
    bool skipRefused(ClientConnection& connection);

    QString m_recvFileName;
    quint64 m_recvFileSize = 0;
    QFile m_recvFile;
    quint64 m_recvWritten = 0;
    // Where the upload stood when the free space was last looked at (its start).
    quint64 m_recvCheckedAt = 0;
    // Bytes were dropped (past the announced size, or a failed write): the upload cannot end whole.
    bool m_recvSpoiled = false;
    // The upload was given up for a full disk or a failed write: its later chunks are answered as refused.
    bool m_recvFailed = false;
    std::mutex m_sendMutex;
    std::unique_ptr<ReplyOutbox> m_outbox;
    ClientConnection* m_client;
    QString m_uuid;
    RemoteCommandsMaker m_commandsMaker;
    std::unique_ptr<RemoteCommands> m_commands;
    ClientWorkInterrupt m_clientWork;
    // What the machine still does for this server's clients after their replies ends with it, after the workers.
    struct HeldWorkEnd {
        ~HeldWorkEnd() { ::machineActions().endHeldWork(); }
    };
    HeldWorkEnd m_heldWorkEnd;
    RequestRunner m_requestRunner;
};
