#pragma once
// What a print job needs from the services above the print engine. The print engine cannot see them (they stand
// on it), so whoever owns them (the main window, a test) fills these in before the first job. A missing hook
// answers as a machine without that part would: no answer from the overlay (0, never Yes), heads full,
// temperatures ready, no bottles, mail sent through the mail program.

#include <QString>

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
};
