#pragma once
// What a print job needs from the services above the print engine. The print engine cannot see them (they stand
// on it), so whoever owns them (the main window, a test) fills these in before the first job. A missing answer
// never lets a job go on: without the overlay's answer the job hears No, and a job without the answers on the
// heads' wax or the temperatures is refused before it moves or heats anything (missing() names them). A
// missing action does nothing (no profile applied, no bottles); mail goes through the mail program.

#include <QString>
#include <QStringList>

#include <functional>

struct BottleSerials {
    QString structure;
    QString support;
};

struct PrintJobHooks {
    // The overlay's answer to the job's last question (1 = Yes).
    std::function<int()> waitResult;
    // True while some head is below its full wax level.
    std::function<bool()> headsNeedWax;
    std::function<void(int profile)> applyTempProfile;
    std::function<bool()> temperaturesReady;
    std::function<BottleSerials()> bottleSerials;
    // Defaults to the mail program.
    std::function<void(const QString& subject, const QString& body)> sendMail;

    // The answers a job cannot run without that nobody installed, comma-separated; empty when the job may run.
    QString missing() const
    {
        QStringList names;
        if (!headsNeedWax)
            names << QStringLiteral("headsNeedWax");
        if (!temperaturesReady)
            names << QStringLiteral("temperaturesReady");
        return names.join(QStringLiteral(", "));
    }
};
