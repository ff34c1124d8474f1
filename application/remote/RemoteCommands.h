#pragma once
// The commands behind the frames reach the pages, the print engine and the machine, all on floors above the
// server; the server reaches them through this interface. Whoever makes the server hands it a maker, and the
// server makes one command set in its own thread when it starts and one in each connection's worker (the query
// model and the database connection the commands use belong to the thread that made them).

#include "core/MrvHeader.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class NetWorkProtocol;
class QTcpSocket;

class RemoteCommands {
public:
    virtual ~RemoteCommands() = default;
    // A JSON request, by its "Title"; `text` is the request as received (up to its first NUL). False when no
    // command has that Title: the router then answers it as an unknown one.
    virtual bool json(QTcpSocket* socket, quint16 code, const QByteArray& text, const QJsonObject& request) = 0;
    // A frame of type 0xAA (machine bus and temperature profiles), whole.
    virtual void bus(QTcpSocket* socket, const QByteArray& frame) = 0;
    // Whether a print job holds the model of that name now (an upload may not replace it).
    virtual bool modelHeldByJob(const QString& name) = 0;
    // Hands a finished upload ("model/" and its name) to the print queue; returns once the queue has it.
    virtual bool queueModel(const QString& path) = 0;
    // How many more bytes an upload may still store now: the free space of the working folder's volume above the
    // reserve a print start keeps. Without a reading, no more than the largest model.
    virtual quint64 uploadRoom() { return quint64(kMaxModelFileBytes); }
};

using RemoteCommandsMaker = std::function<std::unique_ptr<RemoteCommands>(NetWorkProtocol& protocol)>;
