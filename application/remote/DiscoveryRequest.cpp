/*
 * Tells requests from replies by parsing what follows the first six bytes as JSON, and falls back
 * to the bare two-byte form when that gives no document.
 */
#include "remote/DiscoveryRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

constexpr int kHeaderBytes = 6;

QByteArray upToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

} // namespace

bool isDiscoveryRequest(const QByteArray& datagram)
{
    const QByteArray json = datagram.size() > kHeaderBytes ? upToZero(datagram.mid(kHeaderBytes)) : QByteArray();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error == QJsonParseError::NoError && !document.isNull()) {
        // A reply is no request: answering it would start an endless exchange.
        return !(document.isObject() &&
                 document.object().value(QStringLiteral("Title")).toString() == QLatin1String("ScanMachine"));
    }
    // The bare form is too short to have anything after six bytes, so it fails the parse above and
    // is matched here.
    return upToZero(datagram) == "{}";
}
