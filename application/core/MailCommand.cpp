#include "core/MailCommand.h"

#include "core/LogLine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <utility>

namespace {
constexpr int kMailProgramTimeoutMs = 30000;
const QString kMailProgram = QStringLiteral("Letterwick/Letterwick.exe");

QString accountFilePath()
{
    return QDir(QStringLiteral("config")).absolutePath() + QStringLiteral("/email.json");
}

// A printer nobody set up for mail has no account file, or one naming neither a server nor a sender (what the
// mail page's reset leaves). A file that is there but cannot be read or is no JSON object counts as set up: the
// mail program's report names that fault.
bool mailAccountIsSetUp()
{
    QFile file(accountFilePath());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return true;
    const QJsonObject account = document.object();
    const auto named = [&account](const char* key) {
        return !account.value(QLatin1String(key)).toString().trimmed().isEmpty();
    };
    return named("Host") || named("From");
}
} // namespace

QString SendEmail(QString subject, QString body)
{
    const MailOutcome outcome = sendEmailWithOutcome(subject, body);
    return outcome.attempted ? QStringLiteral("\n") + outcome.output : QString();
}

MailOutcome sendEmailWithOutcome(const QString& subject, const QString& body)
{
    MailOutcome outcome;
    if (body.isEmpty())
        return outcome;

    // A name of its own per mail, made by the system and owner-only: two mails in one second never share a body,
    // and nobody can plant a link under the name beforehand.
    QTemporaryFile bodyFile(QDir::tempPath() + QLatin1Char('/') + QString::number(QDateTime::currentSecsSinceEpoch()) +
                            QStringLiteral("-XXXXXX"));
    if (!bodyFile.open())
        return outcome;
    const QByteArray bytes = body.toUtf8();
    if (bodyFile.write(bytes) != bytes.size() || !bodyFile.flush())
        return outcome;
    bodyFile.close();

    const QString accountFile = accountFilePath();
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(kMailProgram, {QStringLiteral("-a"), accountFile, QStringLiteral("-s"), subject, QStringLiteral("-b"),
                                 bodyFile.fileName()});
    if (program.waitForStarted())
        program.waitForFinished(kMailProgramTimeoutMs);

    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    MLOG(output);
    if (program.state() != QProcess::NotRunning) {
        // Still running after the time-out: it goes with the call, as its body file does.
        program.kill();
        program.waitForFinished();
    }
    outcome.attempted = true;
    outcome.sent = program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0 &&
                   program.error() != QProcess::FailedToStart;
    outcome.output = output;
    return outcome;
}

QString SendNotificationEmail(QString subject, QString body)
{
    // Without an account the program could only refuse, and its refusal would be logged as a failed mail at every
    // job; nothing failed, nobody asked for mail.
    if (!mailAccountIsSetUp())
        return QString();
    return SendEmail(std::move(subject), std::move(body));
}
