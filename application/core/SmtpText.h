#pragma once
// The text rules of an SMTP dialogue that every mail sender of the application shares: reading one reply, multi-line
// replies to their last line, and the dot-stuffing of a body.

#include <QByteArray>
#include <QStringList>

class QAbstractSocket;

struct SmtpReply {
    int code = 0;            // the code of the last line; 0 when no complete reply came
    QStringList lines;       // every line as received, without its line end, in arrival order
    bool unreadable = false; // a line came that is no reply line
};

// Reads lines until the last line of one reply ("NNN text" or "NNN"), waiting at most waitMs for each. False when
// the socket went quiet or closed first, or a line is no reply line.
bool readSmtpReply(QAbstractSocket& socket, int waitMs, SmtpReply& reply);

// A body ready for DATA: every line that starts with a dot gets a second one, so no line of the text can end the
// data early; bare line feeds become CR LF.
QByteArray dotStuffed(const QByteArray& body);
