#pragma once
// The text of one mail as it goes over SMTP: headers, an empty line, the body with CR LF line ends and leading
// dots doubled. Header values are single lines, so nothing in a subject or address can add a header.

#include <QByteArray>
#include <QString>
#include <QStringList>

QByteArray composeMail(const QString& from, const QStringList& cc, const QString& subject, const QString& body);
// "=?UTF-8?B?...?=" for a subject that is not plain ASCII, else the subject; line breaks become blanks.
QByteArray encodeHeaderText(const QString& text);
