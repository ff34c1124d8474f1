/*
 * Hands bytes to a protocol object held by reference, which must outlive it.
 */
#include "remote/CTcpClient.h"

#include "remote/NetWorkProtocol.h"

CTcpClient::CTcpClient(NetWorkProtocol& protocol, QObject* parent) : QObject(parent), m_protocol(protocol)
{
}

void CTcpClient::NotifyTcpClient(QByteArray bytes)
{
    m_protocol.sendToConnectedClient(bytes);
}
