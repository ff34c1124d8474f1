#pragma once
// The remote-control server: a thread of its own that listens for one client at a time (a newcomer takes over)
// and handles that client's frames in its own event loop. The protocol has no login: whoever reaches the port
// controls the printer, so the address and port it listens on are settings (MERROW_REMOTE_ADDRESS,
// MERROW_REMOTE_PORT; any address, port 6666 by default).

#include "remote/NetWorkProtocol.h"

#include <QHostAddress>
#include <QThread>

#include <condition_variable>
#include <mutex>

class QTcpServer;

class CTcpServer : public QThread, public NetWorkProtocol {
public:
    CTcpServer();
    // Ends the event loop and joins the thread.
    ~CTcpServer() override;

    // Where run() listens; read from the environment by the constructor, changeable before start().
    void setListenEndpoint(const QHostAddress& address, quint16 port);
    // Waits until run() has tried to listen: the port it listens on, or 0 when listening failed or the wait ran
    // out.
    quint16 waitForListening(int timeoutMs);

protected:
    void run() override;

private:
    void onNewConnection();
    void onReadyRead();
    void onClientDisconnected(const QString& peer);

    QTcpServer* m_pTcpServer = nullptr;
    QHostAddress m_address;
    quint16 m_port;
    std::mutex m_listenMutex;
    std::condition_variable m_listenDecided;
    bool m_listenTried = false;
    quint16 m_listeningPort = 0;
};
