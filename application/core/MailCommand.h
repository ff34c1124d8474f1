#pragma once
// Notification mail through the external mail program "Letterwick/Letterwick.exe" in the working folder: the body
// goes to a private temporary file, the program gets the account file config/email.json, the subject and the body
// file, and what it prints is logged and handed back.

#include <QString>

// A line feed followed by the mail program's standard output; empty when no mail was attempted (empty body, or
// the body file could not be written). Blocks for at most 30 seconds.
QString SendEmail(QString subject, QString body);

// The same mail, with what the operator needs to judge it: whether the program ran to its end and said it sent
// the mail (exit status 0), and its output.
struct MailOutcome {
    bool attempted = false;
    bool sent = false;
    QString output;
};
MailOutcome sendEmailWithOutcome(const QString& subject, const QString& body);

// A notification the printer sends on its own (a job's start and end, the daily report): the same mail, attempted
// only when a mail account is set up (config/email.json names a server or a sender); otherwise nothing is started
// or logged and the result is empty. The mail page's test mail goes through SendEmail, so that the operator sees
// the program's report on the settings just applied.
QString SendNotificationEmail(QString subject, QString body);
