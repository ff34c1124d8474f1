/*
 * Listens on a server made inside run(), so it belongs to this thread; a failed listen still
 * enters the loop.
 */
#include "ui/CTcpServer.h"

#include <QDebug>
#include <QTcpServer>

void CTcpServer::run()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::Any, kPort))
        qDebug() << "m_pTcpServer->listen() error";
    else
        listening_ = true;
    exec();
}
