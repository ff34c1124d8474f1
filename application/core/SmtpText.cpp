/*
 * Reads one server reply up to its last line, and readies a message body for sending; the two
 * share no state.
 */
#include "core/SmtpText.h"

#include <QAbstractSocket>

bool readSmtpReply(QAbstractSocket& socket, int waitMs, SmtpReply& reply)
{
    reply = SmtpReply{};
    for (;;) {
        // The wait starts afresh whenever data arrives, so a slow reply may take longer than
        // waitMs in all.
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(waitMs))
                return false;
        }
        QByteArray line = socket.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        bool isNumber = false;
        const int code = line.left(3).toInt(&isNumber);
        if (line.size() < 3 || !isNumber) {
            reply.unreadable = true;
            return false;
        }
        reply.lines << QString::fromUtf8(line);
        // "250-SIZE" announces another line; "250 OK" or a bare "250" ends the reply.
        if (line.size() == 3 || line.at(3) != '-') {
            reply.code = code;
            return true;
        }
    }
}

QByteArray dotStuffed(const QByteArray& body)
{
    QByteArray out;
    out.reserve(body.size() + body.size() / 32 + 2);
    bool lineStart = true;
    for (int i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (lineStart && c == '.')
            out += '.';
        // A bare \n gains its \r, an existing \r\n stays: "a\n.b" becomes "a\r\n..b".
        if (c == '\n' && (i == 0 || body.at(i - 1) != '\r'))
            out += '\r';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}
