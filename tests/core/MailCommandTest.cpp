// The mail command: the mail program's command line, the private body file, and a real mail through letterwick to
// an SMTP server on loopback.
#include "LoopbackSmtpServer.h"
#include "WorkFolderFixture.h"

#include "core/MailCommand.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

namespace {

// Runs the mail functions against a throwaway work folder and checks the text they return, what
// reached the mail program and what stayed on disk. Most tests install a shell script as the mail
// program, which files its arguments and the body under `records`, where the tests read them once
// the call has returned. The last test links the real letterwick instead and reads the far end of
// the conversation from a LoopbackSmtpServer. TMPDIR points into the work folder meanwhile, so a
// body file left behind shows up in `tempFiles()`.
class MailCommandTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        // The base class goes first because `root_` and the relative paths used below depend on
        // it.
        WorkFolderFixture::SetUp();
        ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("tmp")));
        ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("records")));
        previousTemp_ = qgetenv("TMPDIR");
        // Set before a test makes its first call, so that body files land in a folder that starts
        // out empty and holds nothing from other processes.
        qputenv("TMPDIR", QFile::encodeName(root_.path() + QStringLiteral("/tmp")));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Letterwick")));
    }
    void TearDown() override
    {
        qputenv("TMPDIR", previousTemp_);
        WorkFolderFixture::TearDown();
    }
    // A stand-in mail program that keeps its arguments and a copy of the body, and prints one line.
    void installRecordingProgram()
    {
        const QString records = root_.path() + QStringLiteral("/records");
        // `$6` is the body file's path: the arguments are -a, account, -s, subject, -b, path. Both
        // records take that file's base name, so two runs with different body files don't
        // overwrite each other. The body is copied because the original is expected to be gone
        // when the test looks.
        writeAll(QStringLiteral("Letterwick/Letterwick.exe"),
                 QStringLiteral("#!/bin/sh\n"
                                "record=\"%1/$(basename \"$6\")\"\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$record.args\"\n"
                                "cat \"$6\" > \"$record.body\"\n"
                                "printf 'sent 邮件\\n'\n")
                     .arg(records)
                     .toUtf8());
        // The script is started as a program, which needs the execute bit.
        QFile::setPermissions(QStringLiteral("Letterwick/Letterwick.exe"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QStringList records(const QString& suffix) const
    {
        return QDir(root_.path() + QStringLiteral("/records")).entryList({QStringLiteral("*") + suffix}, QDir::Files);
    }
    QByteArray record(const QString& name) const { return readAll(root_.path() + QStringLiteral("/records/") + name); }
    QStringList tempFiles() const { return QDir(root_.path() + QStringLiteral("/tmp")).entryList(QDir::Files); }

    QByteArray previousTemp_;
};

TEST_F(MailCommandTest, TheProgramGetsItsSixArgumentsAndTheBodyFileIsGoneAfterwards)
{
    installRecordingProgram();
    // Quotes, a semicolon, `$HOME` and backticks would be altered or run if the subject passed
    // through a shell unquoted; the test expects it back character for character.
    const QString subject = QStringLiteral("Job \"part 1\" finished; $HOME `x`");
    const QString result = SendEmail(subject, QStringLiteral("打印完成\nsecond line"));
    EXPECT_EQ(result, QStringLiteral("\nsent 邮件\n"));

    const QStringList argumentRecords = records(QStringLiteral(".args"));
    ASSERT_EQ(argumentRecords.size(), 1);
    const QStringList arguments = QString::fromUtf8(record(argumentRecords[0])).split(QLatin1Char('\n'));
    // Six arguments give seven pieces, since the line feed after the last one leaves an empty
    // string at the end of the split.
    ASSERT_EQ(arguments.size(), 7);
    EXPECT_EQ(arguments[0], QStringLiteral("-a"));
    EXPECT_EQ(arguments[1], path(QStringLiteral("config/email.json")));
    EXPECT_EQ(arguments[2], QStringLiteral("-s"));
    EXPECT_EQ(arguments[3], subject);
    EXPECT_EQ(arguments[4], QStringLiteral("-b"));
    EXPECT_TRUE(arguments[5].startsWith(root_.path() + QStringLiteral("/tmp/")));
    EXPECT_EQ(record(records(QStringLiteral(".body"))[0]), QStringLiteral("打印完成\nsecond line").toUtf8());
    EXPECT_FALSE(QFile::exists(arguments[5]));
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(MailCommandTest, AnEmptyBodySendsNothing)
{
    installRecordingProgram();
    // The program is installed, so the missing record shows that it was not started. The result is
    // wholly empty, unlike the single line feed given when the program is absent.
    EXPECT_EQ(SendEmail(QStringLiteral("s"), QString()), QString());
    EXPECT_TRUE(records(QStringLiteral(".args")).isEmpty());
}

TEST_F(MailCommandTest, WithoutTheProgramTheCallGivesALineFeedAndLeavesNoBodyFile)
{
    // The line feed is the one that also precedes the program's output in a successful call; here
    // nothing follows it.
    EXPECT_EQ(SendEmail(QStringLiteral("s"), QStringLiteral("body")), QStringLiteral("\n"));
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(MailCommandTest, ANotificationIsAttemptedOnlyWithAMailAccount)
{
    installRecordingProgram();
    struct Case {
        const char* account; // nullptr: no account file
        bool attempted;
    };
    // A Host or a From that is more than blanks is enough for an attempt. The third row has a Cc
    // and PrintStop set, yet its empty Host and blank From make it count as no account.
    const Case cases[] = {
        {nullptr, false},
        {"{}", false}, // what the mail page's reset writes
        {R"({"Host": "", "From": "  ", "Password": "", "Cc": "chief@example.org", "PrintStop": true})", false},
        {R"({"Host": "mail.example.org"})", true},
        {R"({"From": "printer@example.org"})", true},
        // A damaged account is a fault the program's report names, not a printer without mail.
        {"{\"Host\": ", true},
        {"[]", true},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so the case without a file gets a
        // label of its own for the failure messages.
        const std::string account = c.account ? c.account : "(no account file)";
        QFile::remove(QStringLiteral("config/email.json"));
        // An empty suffix matches every record. Without this clearing, an earlier case's .args
        // file would be counted in this one.
        for (const QString& name : records(QString()))
            QFile::remove(root_.path() + QStringLiteral("/records/") + name);
        if (c.account)
            writeAll(QStringLiteral("config/email.json"), c.account);

        const QString result = SendNotificationEmail(QStringLiteral("PrintStop"), QStringLiteral("model.mrv"));
        EXPECT_EQ(records(QStringLiteral(".args")).size(), c.attempted ? 1 : 0) << account;
        EXPECT_EQ(result, c.attempted ? QStringLiteral("\nsent 邮件\n") : QString()) << account;
        EXPECT_TRUE(tempFiles().isEmpty()) << account;
    }
    // The mail page's test mail is always attempted: the program's report tells the operator what is missing.
    QFile::remove(QStringLiteral("config/email.json"));
    EXPECT_EQ(SendEmail(QStringLiteral("TestEmail"), QStringLiteral("Test  email")), QStringLiteral("\nsent 邮件\n"));
}

TEST_F(MailCommandTest, TwoMailsAtOnceKeepTheirOwnBodies)
{
    installRecordingProgram();
    std::thread first([] { SendEmail(QStringLiteral("one"), QStringLiteral("first body")); });
    std::thread second([] { SendEmail(QStringLiteral("two"), QStringLiteral("second body")); });
    // Both calls must have returned before the records are listed, or a body could be missing or
    // half copied.
    first.join();
    second.join();
    QStringList bodies;
    for (const QString& name : records(QStringLiteral(".body")))
        bodies << QString::fromUtf8(record(name));
    // Records are listed by file name, which says nothing about which thread sent which mail, so
    // the bodies are sorted before comparing.
    bodies.sort();
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("first body"), QStringLiteral("second body")}));
}

TEST_F(MailCommandTest, LetterwickDeliversTheMailToTheAccountsServer)
{
    ASSERT_TRUE(QFile::link(QStringLiteral(WAX_BINARY_DIR "/tools/letterwick/letterwick"),
                            QStringLiteral("Letterwick/Letterwick.exe")));
    LoopbackSmtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString password = QStringLiteral("s3cret-pässword");
    // The Cc mixes both separators, a semicolon and a line feed, around an entry that is no
    // address: the two good ones must still get the mail and the bad one must be named in the
    // result.
    QJsonObject account{{QStringLiteral("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port())},
                        {QStringLiteral("From"), QStringLiteral("printer@example.org")},
                        {QStringLiteral("Password"), password},
                        {QStringLiteral("Cc"), QStringLiteral("chief@example.org; not an address\nnight@example.org")},
                        {QStringLiteral("SslOnConnect"), false}};
    writeAll(QStringLiteral("config/email.json"), QJsonDocument(account).toJson());

    const QString body = QStringLiteral("Layer 120 of 120\n.starts with a dot\n打印完成\n");
    const QString result = SendEmail(QStringLiteral("Print finished: 零件"), body);
    const LoopbackSmtpServer::Transcript transcript = server.transcript();

    EXPECT_TRUE(result.startsWith(QStringLiteral("\nMail sent to printer@example.org, chief@example.org, "
                                                 "night@example.org")))
        << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("not an address")));
    EXPECT_FALSE(result.contains(password));
    EXPECT_TRUE(transcript.finished);
    // The length is given because the literal starts with a NUL, at which a plain conversion would
    // stop: 1 + 19 characters of address + 1 = 21. AUTH PLAIN separates its three fields by NULs,
    // and the first, the identity to act as, is empty here.
    EXPECT_EQ(transcript.authPlain, std::string("\0printer@example.org\0", 21) + password.toStdString());
    const std::vector<std::string> expectedRecipients = {"RCPT TO:<printer@example.org>", "RCPT TO:<chief@example.org>",
                                                         "RCPT TO:<night@example.org>"};
    std::vector<std::string> recipients;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const std::string& command : transcript.commands)
        if (command.rfind("RCPT", 0) == 0)
            recipients.push_back(command);
    EXPECT_EQ(recipients, expectedRecipients);

    const QString data = QString::fromStdString(transcript.data);
    const int split = data.indexOf(QStringLiteral("\r\n\r\n"));
    // Without a blank line the index would be -1, and the header and body cuts below would be
    // meaningless.
    ASSERT_GT(split, 0);
    const QStringList headers = data.left(split).split(QStringLiteral("\r\n"));
    // The subject is 22 bytes of UTF-8, hence 32 Base64 characters and 44 with the framing. That
    // is below the 75 an encoded word may have, so it is expected whole on one header line.
    EXPECT_TRUE(headers.contains(QStringLiteral("Subject: =?UTF-8?B?") +
                                 QString::fromLatin1(QStringLiteral("Print finished: 零件").toUtf8().toBase64()) +
                                 QStringLiteral("?=")));
    EXPECT_TRUE(headers.contains(QStringLiteral("Content-Type: text/plain; charset=UTF-8")));
    // The dot that starts a line travels doubled, as SMTP asks.
    EXPECT_EQ(data.mid(split + 4), QStringLiteral("Layer 120 of 120\r\n..starts with a dot\r\n打印完成\r\n"));
    EXPECT_TRUE(tempFiles().isEmpty());
}

} // namespace
