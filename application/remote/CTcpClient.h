#pragma once
// Pushes bytes to the connected remote client outside a request, through the server's send path. Nothing in the
// application sends unasked yet; the class is the way to do it. Move the object to the server thread: the client
// socket may only be written there.

#include <QByteArray>
#include <QObject>

class NetWorkProtocol;

class CTcpClient : public QObject {
    Q_OBJECT
public:
    explicit CTcpClient(NetWorkProtocol& protocol, QObject* parent = nullptr);

public slots:
    void NotifyTcpClient(QByteArray bytes);

private:
    NetWorkProtocol& m_protocol;
};
