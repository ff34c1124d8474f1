#pragma once
// Notification mail through the external mail program "Letterwick/Letterwick.exe" in the working folder: the body
// goes to a private temporary file, the program gets the account file config/email.json, the subject and the body
// file, and what it prints is logged and handed back.

#include <QString>

// A line feed followed by the mail program's standard output; empty when no mail was attempted (empty body, or
// the body file could not be written). Blocks for at most 30 seconds.
QString SendEmail(QString subject, QString body);
