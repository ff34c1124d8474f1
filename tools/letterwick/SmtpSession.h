#pragma once
// One SMTP conversation with the account's server: TLS from the start when the account says so, otherwise plain
// with an upgrade (STARTTLS) whenever the server offers one; the server's certificate is always checked. The
// password is sent only inside the AUTH exchange and never appears in a report.

#include "MailAccount.h"

#include <QByteArray>
#include <QSslSocket>
#include <QString>
#include <QStringList>

class SmtpSession {
public:
    explicit SmtpSession(const MailAccount& account);

    // Sends the mail to the sender's own address and the copy addresses; false with the reason in error().
    bool send(const QStringList& recipients, const QByteArray& mail);
    QString error() const { return error_; }

private:
    struct Reply {
        int code = 0;
        QStringList lines;
    };

    bool connectToServer();
    bool greet();
    bool upgradeToTls();
    bool authenticate();
    bool command(const QByteArray& line, int expected, Reply* reply = nullptr, const char* shownAs = nullptr);
    bool readReply(Reply& reply);
    bool fail(const QString& what);

    const MailAccount& account_;
    QSslSocket socket_;
    QStringList extensions_;
    QString error_;
};
