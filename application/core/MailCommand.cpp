#include "core/MailCommand.h"

#include "core/LogLine.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

namespace {
constexpr int kMailProgramTimeoutMs = 30000;
const QString kMailProgram = QStringLiteral("Letterwick/Letterwick.exe");
} // namespace

QString SendEmail(QString subject, QString body)
{
    if (body.isEmpty())
        return QString();

    // A name of its own per mail, made by the system and owner-only: two mails in one second never share a body,
    // and nobody can plant a link under the name beforehand.
    QTemporaryFile bodyFile(QDir::tempPath() + QLatin1Char('/')
                            + QString::number(QDateTime::currentSecsSinceEpoch()) + QStringLiteral("-XXXXXX"));
    if (!bodyFile.open())
        return QString();
    const QByteArray bytes = body.toUtf8();
    if (bodyFile.write(bytes) != bytes.size() || !bodyFile.flush())
        return QString();
    bodyFile.close();

    const QString accountFile = QDir(QStringLiteral("config")).absolutePath() + QStringLiteral("/email.json");
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(kMailProgram, {QStringLiteral("-a"), accountFile, QStringLiteral("-s"), subject,
                                 QStringLiteral("-b"), bodyFile.fileName()});
    if (program.waitForStarted())
        program.waitForFinished(kMailProgramTimeoutMs);

    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    MLOG(output);
    if (program.state() != QProcess::NotRunning) {
        // Still running after the time-out: it goes with the call, as its body file does.
        program.kill();
        program.waitForFinished();
    }
    return QStringLiteral("\n") + output;
}
