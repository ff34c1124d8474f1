// letterwick: sends one notification mail for the printer application.
//   letterwick -a <account file> -s <subject> -b <body file>
// The account file is the printer's mail settings (Host, From, Password, Cc, SslOnConnect). The mail goes to the
// sender's own address with copies to the Cc addresses. What it prints is a short report for the operator.
#include "MailAccount.h"
#include "MailMessage.h"
#include "SmtpSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

struct Arguments {
    QString accountFile;
    QString subject;
    QString bodyFile;
};

// Reads the arguments as pairs of option and value. The value is taken as it stands, even with a
// leading dash: "-s -b" makes "-b" the subject. A repeated option overwrites the earlier value. On
// false, error holds the reason and parsed may be partly filled.
bool parseArguments(const QStringList& arguments, Arguments& parsed, QString& error)
{
    // Index 0 is the program name. The loop steps over the option and the body of the loop over
    // its value.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("option %1 needs a value").arg(option);
            return false;
        }
        const QString& value = arguments[++i];
        if (option == QLatin1String("-a"))
            parsed.accountFile = value;
        else if (option == QLatin1String("-s"))
            parsed.subject = value;
        else if (option == QLatin1String("-b"))
            parsed.bodyFile = value;
        else {
            error = QStringLiteral("unknown option %1").arg(option);
            return false;
        }
    }
    // The subject may be missing; the mail then goes out with an empty one.
    if (parsed.accountFile.isEmpty() || parsed.bodyFile.isEmpty()) {
        error = QStringLiteral("usage: letterwick -a <account file> -s <subject> -b <body file>");
        return false;
    }
    return true;
}

// Prints the one line of the run, for failures as well on standard output, and hands the exit code
// back so that main can return it directly. The codes are 0 for sent, 1 for a failed run and 2 for
// wrong arguments. The stream flushes when it is destroyed on return.
int report(const QString& text, int exitCode)
{
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    out << text << '\n';
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before arguments() is called and before the session uses its socket.
    QCoreApplication application(argc, argv);
    Arguments arguments;
    QString error;
    if (!parseArguments(QCoreApplication::arguments(), arguments, error))
        return report(QStringLiteral("Mail not sent: ") + error, 2);

    MailAccount account;
    if (!readMailAccount(arguments.accountFile, account, error))
        return report(QStringLiteral("Mail not sent: ") + error, 1);

    QFile bodyFile(arguments.bodyFile);
    if (!bodyFile.open(QIODevice::ReadOnly))
        return report(QStringLiteral("Mail not sent: cannot read the body file %1: %2")
                          .arg(arguments.bodyFile, bodyFile.errorString()),
                      1);
    const QString body = QString::fromUtf8(bodyFile.readAll());

    // recipients is the SMTP envelope and starts with the sender; copies holds only the addresses
    // for the Cc header, as the sender already stands in To.
    QStringList recipients{account.from};
    QStringList skipped;
    QStringList copies;
    for (const QString& address : account.cc) {
        // An unusable address is reported but does not stop the mail. Duplicates are dropped
        // silently, whatever their case: with sender S and Cc entries s, T, t, the recipients are
        // S and T and the only copy is T.
        if (!isUsableAddress(address))
            skipped << address;
        else if (!recipients.contains(address, Qt::CaseInsensitive)) {
            recipients << address;
            copies << address;
        }
    }

    // The session refers to account, which is declared earlier and therefore lives longer.
    SmtpSession session(account);
    if (!session.send(recipients, composeMail(account.from, copies, arguments.subject, body)))
        return report(QStringLiteral("Mail not sent: ") + session.error(), 1);
    QString text =
        QStringLiteral("Mail sent to %1 through %2").arg(recipients.join(QStringLiteral(", ")), account.host);
    if (!skipped.isEmpty())
        text += QStringLiteral("; not a mail address, left out: %1").arg(skipped.join(QStringLiteral(", ")));
    return report(text, 0);
}
