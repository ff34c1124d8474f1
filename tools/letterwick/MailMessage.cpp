/*
 * Builds the bytes that SmtpSession::send writes after DATA. The header lines come first, with the
 * subject encoded where needed, and an empty line ends them. The body is then brought to LF line
 * ends, turned into UTF-8 and passed through dotStuffed.
 */
#include "MailMessage.h"

#include "core/SmtpText.h"

#include <QDateTime>
#include <QUuid>

QByteArray encodeHeaderText(const QString& text)
{
    QString single = text;
    single.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    bool ascii = true;
    // A tab or other control character counts as not plain too, so it is encoded: "Tür" becomes
    // "=?UTF-8?B?VMO8cg==?=".
    for (QChar c : single)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (ascii)
        return single.toLatin1();
    return "=?UTF-8?B?" + single.toUtf8().toBase64() + "?=";
}

QByteArray composeMail(const QString& from, const QStringList& cc, const QString& subject, const QString& body)
{
    QByteArray mail;
    mail += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    mail += "From: <" + from.toLatin1() + ">\r\n";
    mail += "To: <" + from.toLatin1() + ">\r\n";
    if (!cc.isEmpty()) {
        QStringList bracketed;
        for (const QString& address : cc)
            bracketed << QLatin1Char('<') + address + QLatin1Char('>');
        mail += "Cc: " + bracketed.join(QStringLiteral(", ")).toLatin1() + "\r\n";
    }
    mail += "Subject: " + encodeHeaderText(subject) + "\r\n";
    mail += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@letterwick>\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: 8bit\r\n";
    mail += "\r\n";

    QString normalised = body;
    // The pair goes first; replacing a lone CR first would turn each CR LF into two line ends.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QByteArray text = normalised.toUtf8();
    // The closing "." of DATA must start its own line; an empty body already follows a line end.
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    mail += dotStuffed(text);
    return mail;
}
