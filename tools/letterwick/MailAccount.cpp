/*
 * Loads the sending account from a JSON file and checks the parts that sending depends on. The
 * fields are filled in as they are read, and the checks on port, host and sender follow, so a
 * false return can leave the account partly filled. The copy addresses are appended, so the caller
 * should pass a fresh account.
 */
#include "MailAccount.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// Judges the form only: at least one permitted character on each side of a single "@". An empty
// text fails, and so does one with a space inside.
bool isUsableAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9.-]+$)"));
    return pattern.match(address).hasMatch();
}

bool readMailAccount(const QString& fileName, MailAccount& account, QString& error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the account file %1: %2").arg(fileName, file.errorString());
        return false;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("the account file %1 is not a JSON object").arg(fileName);
        return false;
    }
    const QJsonObject json = document.object();
    account.from = json.value(QStringLiteral("From")).toString().trimmed();
    account.password = json.value(QStringLiteral("Password")).toString();
    account.sslOnConnect = json.value(QStringLiteral("SslOnConnect")).toBool();
    for (const QString& part : json.value(QStringLiteral("Cc"))
                                   .toString()
                                   .split(QRegularExpression(QStringLiteral("[;,\\r\\n]")), Qt::SkipEmptyParts)) {
        if (!part.trimmed().isEmpty())
            account.cc << part.trimmed();
    }

    QString host = json.value(QStringLiteral("Host")).toString().trimmed();
    // The default holds unless the host text names a port. A missing SslOnConnect reads as false
    // and so leads to 25.
    account.port = account.sslOnConnect ? 465 : 25;
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    // Only a single colon with text before it separates a port: "mail:587" becomes host "mail" and
    // port 587. IPv6 addresses, with several colons or a bracket, stay whole.
    if (colon > 0 && !host.contains(QLatin1Char(']')) && host.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const uint port = host.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            error = QStringLiteral("the mail server's port in \"%1\" is not a port number").arg(host);
            return false;
        }
        account.port = static_cast<quint16>(port);
        host = host.left(colon);
    }
    account.host = host;
    if (account.host.isEmpty()) {
        error = QStringLiteral("no mail server (Host) in %1").arg(fileName);
        return false;
    }
    if (!isUsableAddress(account.from)) {
        error = QStringLiteral("the sender address (From) \"%1\" is not a mail address").arg(account.from);
        return false;
    }
    return true;
}
