/*
 * Delivers one mail over SMTP in blocking steps that send() runs in a fixed order: connect, EHLO,
 * TLS upgrade, login, envelope, mail. Nearly all of the talk goes through command(), which writes
 * a line and checks the answer that readReply() takes from the socket. The extensions listed by
 * the latest EHLO decide whether TLS and login are attempted. The first failing step stores its
 * reason in error_, drops the connection and ends the run.
 */
#include "SmtpSession.h"

#include "core/SmtpText.h"

#include <QHostInfo>

namespace {
// Limit for a single wait, not for the whole conversation, which may take several times as long.
constexpr int kWaitMs = 10000;
}

// Only a reference to the account is kept, so the account must outlive the session.
SmtpSession::SmtpSession(const MailAccount& account) : account_(account)
{
}

// Returns false so that a step can end with "return fail(...)". Callers put socket_.errorString()
// into the text before the call, ahead of the abort.
bool SmtpSession::fail(const QString& what)
{
    error_ = what;
    socket_.abort();
    return false;
}

bool SmtpSession::readReply(Reply& reply)
{
    reply = Reply{};
    SmtpReply raw;
    if (!readSmtpReply(socket_, kWaitMs, raw)) {
        if (raw.unreadable)
            return fail(QStringLiteral("unreadable answer from %1").arg(account_.host));
        return fail(QStringLiteral("no answer from %1: %2").arg(account_.host, socket_.errorString()));
    }
    reply.code = raw.code;
    for (const QString& line : raw.lines)
        reply.lines << line.mid(4);
    return true;
}

// Sends one line and waits for its answer. Only the first digit has to match, so 251 passes where
// 250 is expected. shownAs replaces the line in the error text and must be given whenever the line
// carries credentials.
bool SmtpSession::command(const QByteArray& line, int expected, Reply* reply, const char* shownAs)
{
    socket_.write(line + "\r\n");
    Reply local;
    Reply& answer = reply ? *reply : local;
    if (!readReply(answer))
        return false;
    if (answer.code / 100 != expected / 100) {
        const QString shown = shownAs ? QString::fromLatin1(shownAs) : QString::fromUtf8(line);
        return fail(QStringLiteral("%1 refused: %2 %3").arg(shown).arg(answer.code).arg(answer.lines.join(' ')));
    }
    return true;
}

bool SmtpSession::connectToServer()
{
    if (account_.sslOnConnect) {
        socket_.connectToHostEncrypted(account_.host, account_.port);
        if (!socket_.waitForEncrypted(kWaitMs))
            return fail(QStringLiteral("no TLS connection to %1:%2: %3")
                            .arg(account_.host)
                            .arg(account_.port)
                            .arg(socket_.errorString()));
    } else {
        socket_.connectToHost(account_.host, account_.port);
        if (!socket_.waitForConnected(kWaitMs))
            return fail(QStringLiteral("no connection to %1:%2: %3")
                            .arg(account_.host)
                            .arg(account_.port)
                            .arg(socket_.errorString()));
    }
    Reply greeting;
    if (!readReply(greeting))
        return false;
    // Unlike in command(), the code must match exactly here.
    if (greeting.code != 220)
        return fail(QStringLiteral("the server %1 greeted with %2").arg(account_.host).arg(greeting.code));
    return true;
}

bool SmtpSession::greet()
{
    QByteArray name = QHostInfo::localHostName().toLatin1();
    if (name.isEmpty())
        name = "localhost";
    Reply reply;
    if (!command("EHLO " + name, 250, &reply))
        return false;
    extensions_.clear();
    for (int i = 1; i < reply.lines.size(); ++i)
        extensions_ << reply.lines[i].toUpper();
    return true;
}

bool SmtpSession::upgradeToTls()
{
    if (socket_.isEncrypted() || !extensions_.contains(QStringLiteral("STARTTLS")))
        return true;
    if (!command("STARTTLS", 220))
        return false;
    socket_.startClientEncryption();
    if (!socket_.waitForEncrypted(kWaitMs))
        return fail(QStringLiteral("TLS upgrade with %1 failed: %2").arg(account_.host, socket_.errorString()));
    // What the server listed before encryption no longer counts, and it may offer other login
    // methods now, so EHLO is repeated to refill extensions_.
    return greet();
}

bool SmtpSession::authenticate()
{
    if (account_.password.isEmpty())
        return true;
    QString methods;
    // Gathers the methods of both spellings into one blank-separated list: "AUTH PLAIN LOGIN" adds
    // "PLAIN LOGIN ".
    for (const QString& extension : extensions_)
        if (extension.startsWith(QStringLiteral("AUTH ")) || extension.startsWith(QStringLiteral("AUTH=")))
            methods += extension.mid(5) + QLatin1Char(' ');
    if (methods.isEmpty())
        return true; // the server takes mail without logging in
    if (methods.split(QLatin1Char(' ')).contains(QStringLiteral("PLAIN"))) {
        // PLAIN takes an empty identity, the user and the password, parted by zero bytes. They are
        // built with a length because a "\0" literal would append nothing.
        const QByteArray credentials = QByteArray(1, '\0') + account_.from.toUtf8() + QByteArray(1, '\0') +
                                       account_.password.toUtf8();
        return command("AUTH PLAIN " + credentials.toBase64(), 235, nullptr, "AUTH PLAIN");
    }
    if (methods.split(QLatin1Char(' ')).contains(QStringLiteral("LOGIN"))) {
        // User and password each answer a 334 prompt; the chain stops at the first refusal, so the
        // password is not sent after a rejected user.
        return command("AUTH LOGIN", 334) && command(account_.from.toUtf8().toBase64(), 334, nullptr, "AUTH LOGIN") &&
               command(account_.password.toUtf8().toBase64(), 235, nullptr, "AUTH LOGIN");
    }
    return fail(QStringLiteral("the server %1 offers no login method this program knows (%2)")
                    .arg(account_.host, methods.trimmed()));
}

bool SmtpSession::send(const QStringList& recipients, const QByteArray& mail)
{
    if (!connectToServer() || !greet() || !upgradeToTls() || !authenticate())
        return false;
    if (!command("MAIL FROM:<" + account_.from.toLatin1() + ">", 250))
        return false;
    for (const QString& recipient : recipients)
        if (!command("RCPT TO:<" + recipient.toLatin1() + ">", 250))
            return false;
    if (!command("DATA", 354))
        return false;
    socket_.write(mail);
    // The mail must end with a line end, so that this dot stands alone on its line and closes the
    // data.
    if (!command(".", 250, nullptr, "the mail"))
        return false;
    // The 250 above has settled the delivery, so the outcome of QUIT does not change the result.
    command("QUIT", 221);
    socket_.disconnectFromHost();
    return true;
}
