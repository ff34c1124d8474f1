#pragma once
// The sending account, as the printer's mail settings file ("email.json") holds it.

#include <QString>
#include <QStringList>

struct MailAccount {
    QString host;     // "name" or "name:port"
    quint16 port = 0; // from the host text, else 465 with SSL from the start, 25 without
    QString from;
    QString password;
    QStringList cc; // the copy addresses, split at ";", commas and line breaks
    bool sslOnConnect = false;
};

// Reads the account; on failure returns false and says why in `error` (never quoting the file's content).
bool readMailAccount(const QString& fileName, MailAccount& account, QString& error);

// True for an address that can go into a mail command and a header as it stands.
bool isUsableAddress(const QString& address);
