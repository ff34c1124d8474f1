/*
 * Drives a mail dialogue as a state machine: step picks the exchange, and PutSendLine sends its
 * command and compares the reply code with the one expected. On success step moves on and SendLine
 * is emitted, which a caller can use to ask for the next exchange; refuse clears success and
 * leaves step where it is. Commands go out through send, which writes with the text stream but
 * reads the reply straight from the socket.
 */
#include "remote/Smtp.h"

#include "core/LogLine.h"
#include "core/SmtpText.h"

#include <QSslSocket>
#include <QTextStream>

namespace {

// An address is put inside a command line: a line end in it would start a command of its own.
bool isSafeAddress(const QString& address)
{
    return !address.contains(QLatin1Char('\r')) && !address.contains(QLatin1Char('\n'));
}

} // namespace

Smtp::Smtp(QSslSocket* socket_, const QString& sender_, const QString& password_, const QStringList& recipients_,
           const QString& body_, quint32 readTimeoutMs_, QObject* parent)
    : QObject(parent),
      sender(sender_),
      password(password_),
      body(body_),
      socket(socket_),
      recipients(recipients_),
      readTimeoutMs(readTimeoutMs_)
{
    if (socket) {
        socket->setParent(this);
        stream = new QTextStream(socket);
        // The body is turned from UTF-8 bytes into text before it is streamed; this codec makes
        // the same bytes of it again, whatever the locale.
        stream->setCodec("UTF-8");
        connected = socket->state() == QAbstractSocket::ConnectedState;
    }
}

Smtp::~Smtp()
{
    // The stream goes before the QObject base deletes the socket, its device, as a child.
    delete stream;
}

QString Smtp::toBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

int Smtp::answerCode() const
{
    // An empty or non-numeric answer gives 0, which matches no expected code, so a command that
    // got no reply counts as refused.
    return answer.left(3).toInt();
}

void Smtp::accept(const QString& reply)
{
    responses << reply;
    // Advanced before the signal, so that a directly connected slot calling PutSendLine performs
    // the next step, not this one again.
    ++step;
    emit SendLine();
}

void Smtp::refuse(const QString& why)
{
    // Nothing sets this back to true: after one refusal each later PutSendLine answers false.
    success = false;
    MLOG(QStringLiteral("mail step %1 refused: %2").arg(step).arg(why));
}

QString Smtp::sendCommand(const QString& command)
{
    return send(command, command);
}

QString Smtp::sendHidden(const QString& command, const char* shownAs)
{
    return send(command, QString::fromLatin1(shownAs));
}

QString Smtp::send(const QString& command, const QString& shownAs)
{
    qDebug() << "smtp >" << shownAs;
    if (!connected || !socket || !stream) {
        if (socket)
            socket->close();
        qDebug() << "smtp: not connected";
        return {};
    }
    *stream << command << "\r\n";
    // The reply is read from the socket, not the stream: a command still in the stream's buffer
    // would leave the read waiting for an answer to nothing.
    stream->flush();
    // QUIT is the one command whose reply is not read. The wait lets its bytes leave; clearing the
    // pointers and connected makes a later send return an empty text.
    if (command == QLatin1String("QUIT")) {
        socket->flush();
        socket->waitForBytesWritten(int(readTimeoutMs));
        delete stream;
        stream = nullptr;
        socket->deleteLater();
        socket = nullptr;
        connected = false;
        return {};
    }
    SmtpReply reply;
    readSmtpReply(*socket, int(readTimeoutMs), reply);
    // The lines last line first, each with a line feed: the final line, which carries the code, leads.
    QString text;
    for (const QString& line : reply.lines)
        text.prepend(line + QLatin1Char('\n'));
    qDebug() << "smtp <" << text;
    return text;
}

bool Smtp::readGreeting()
{
    // The server greets once per connection, so a repeated first step must not wait for a second
    // greeting.
    if (greeted)
        return true;
    SmtpReply greeting;
    if (!connected || !readSmtpReply(*socket, int(readTimeoutMs), greeting) || greeting.code != 220) {
        refuse(QStringLiteral("no greeting from the server"));
        return false;
    }
    greeted = true;
    return true;
}

bool Smtp::PutSendLine()
{
    switch (step) {
    case 1: {
        if (!readGreeting())
            break;
        answer = sendCommand(QStringLiteral("ehlo localhost"));
        if (answerCode() != 250) {
            refuse(answer);
            break;
        }
        if (!socket->isEncrypted() && answer.contains(QLatin1String("STARTTLS"), Qt::CaseInsensitive)) {
            answer = sendCommand(QStringLiteral("STARTTLS"));
            if (answerCode() != 220) {
                refuse(answer);
                break;
            }
            socket->startClientEncryption();
            if (!socket->waitForEncrypted(int(readTimeoutMs))) {
                refuse(QStringLiteral("TLS failed: %1").arg(socket->errorString()));
                break;
            }
            // What the server announced before TLS no longer counts, so it is asked again; this
            // second answer is the one recorded.
            answer = sendCommand(QStringLiteral("ehlo localhost"));
            if (answerCode() != 250) {
                refuse(answer);
                break;
            }
        }
        accept(answer);
        break;
    }
    case 2:
        if (!socket || !socket->isEncrypted()) {
            // The login would cross the network readable by anyone on the way.
            refuse(QStringLiteral("the connection is not encrypted, no login sent"));
            break;
        }
        answer = sendCommand(QStringLiteral("AUTH LOGIN"));
        // 334 asks for the next part of the login, first the user name, then the password; 235
        // confirms it.
        if (answerCode() == 334)
            accept(answer);
        else
            refuse(answer);
        break;
    case 3:
        answer = sendHidden(toBase64(sender), "(user name)");
        if (answerCode() == 334)
            accept(answer);
        else
            refuse(answer);
        break;
    case 4:
        answer = sendHidden(toBase64(password), "(password)");
        if (answerCode() == 235)
            accept(answer);
        else
            refuse(answer);
        break;
    case 5:
        if (!isSafeAddress(sender)) {
            refuse(QStringLiteral("line end in the sender address"));
            break;
        }
        answer = sendCommand(QStringLiteral("MAIL FROM: <%1>").arg(sender));
        if (answerCode() == 250) {
            // Moves on without accept, so this reply is not added to responses.
            ++step;
            emit SendLine();
        } else {
            refuse(answer);
        }
        break;
    case 6: {
        // The whole list is checked before the first RCPT TO: a bad third address stops the step
        // before the server hears of the first two.
        for (const QString& recipient : recipients) {
            if (!isSafeAddress(recipient)) {
                refuse(QStringLiteral("line end in a recipient address"));
                return success;
            }
        }
        QString joined;
        for (const QString& recipient : recipients) {
            const QString reply = sendCommand(QStringLiteral("RCPT TO: <%1>").arg(recipient));
            joined += reply;
            const int code = reply.left(3).toInt();
            // 251 also accepts the recipient: the server will forward the mail.
            if (code != 250 && code != 251) {
                refuse(reply);
                return success;
            }
        }
        if (!joined.isEmpty())
            responses << joined;
        answer = sendCommand(QStringLiteral("DATA"));
        if (answerCode() == 354)
            accept(answer);
        else
            refuse(answer);
        answer.clear();
        break;
    }
    case 7: {
        // A body line starting with a dot needs a second one, or a lone dot would end the mail
        // early. The closing dot gets its line end from send.
        const QByteArray data = dotStuffed(body.toUtf8());
        // The body goes out as its own bytes; only the closing dot line is a command.
        answer = send(QString::fromUtf8(data) + QStringLiteral("\r\n."),
                      QStringLiteral("(mail body, %1 bytes)").arg(data.size()));
        if (answerCode() == 250)
            accept(answer);
        else
            refuse(answer);
        answer.clear();
        break;
    }
    case 8:
        sendCommand(QStringLiteral("QUIT"));
        ++step;
        break;
    default: break;
    }
    return success;
}
