/*
 * Drives the Smtp dialogue over real sockets against a scripted Python mail server and compares
 * what that server heard with what the dialogue should have sent. A test calls connect() to start
 * the server and get a socket, hands the socket to an Smtp, lets run() go through the steps, then
 * reads the server's record with transcript(). That last call waits for the server process to
 * exit, so a dialogue that stopped early must be ended with a hand-sent QUIT first. The
 * certificate is shared by the whole suite, while the folder and the server process belong to one
 * test.
 */
#include "RemoteClient.h"

#include "remote/Smtp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kScript = QStringLiteral(WAX_SOURCE_DIR "/tests/remote/smtp_script_server.py");
const QString kSender = QStringLiteral("printer@example.com");
const QString kPassword = QStringLiteral("s3cret-pass");
// Every wait below ends on its event (a line, a handshake, a reply, the server's exit). This limit and the mail
// class's read time-out only keep a broken run from hanging, far beyond what a TLS handshake takes on a loaded machine.
constexpr int kMailNetMs = 120000;
constexpr quint32 kReadTimeoutMs = kMailNetMs;

// What the server wrote to its JSON file. The body is kept apart from the commands and still has
// its doubled dots, so a test can check the stuffing itself.
struct Transcript {
    QStringList commands;
    QStringList encryptedCommands;
    QString data;
};

class SmtpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certFolder_ = new QTemporaryDir;
        // The certificate is self-signed, so the same file serves as the server's certificate and
        // as the client's only CA. Its subjectAltName must stay equal to the peer name that
        // connect() verifies, or the handshakes fail.
        const int made = QProcess::execute(QStringLiteral("openssl"),
                                           {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout",
                                            certFolder_->filePath("key.pem"), "-out",
                                            certFolder_->filePath("cert.pem")});
        ASSERT_EQ(0, made);
    }
    static void TearDownTestSuite()
    {
        delete certFolder_;
        certFolder_ = nullptr;
    }

    // Starts the scripted server and a socket connected to it (TLS at once in mode "tls"). The server names its
    // port on its first line once it listens; connecting and the handshake end on their own events.
    QSslSocket* connect(const QString& mode, const QStringList& refusals = {})
    {
        QStringList arguments{kScript,
                              "--mode",
                              mode,
                              "--transcript",
                              folder_.filePath("transcript.json"),
                              "--cert",
                              certFolder_->filePath("cert.pem"),
                              "--key",
                              certFolder_->filePath("key.pem")};
        // Each refusal is one argument of the form "STEP=reply". No shell is involved, so the
        // spaces in "EHLO=501 who are you" survive.
        for (const QString& refusal : refusals)
            arguments << "--refuse" << refusal;
        // A test may connect several times in the same folder. Removing the old record keeps
        // transcript() from reading the previous run's file if the new server writes none.
        QFile::remove(folder_.filePath("transcript.json"));
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("python3"), arguments);
        // A read may bring only part of the line, so this loops until a whole one is there. It
        // also ends when the wait fails, on time-out or server exit, and the check for "READY "
        // then reports it.
        while (!server_.canReadLine() && server_.waitForReadyRead(kMailNetMs)) {}
        const QByteArray ready = server_.readLine().trimmed();
        EXPECT_TRUE(ready.startsWith("READY ")) << "the mail server did not start: " << ready.toStdString();
        // Skips the six characters of "READY ", so "READY 40123" gives 40123. Text that is no
        // number gives port 0, and the connection below fails.
        const quint16 port = quint16(ready.mid(6).toUInt());
        auto* socket = new QSslSocket;
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setCaCertificates(QSslCertificate::fromPath(certFolder_->filePath("cert.pem")));
        socket->setSslConfiguration(configuration);
        socket->setPeerVerifyName(QStringLiteral("localhost"));
        if (mode == "tls") {
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
            EXPECT_TRUE(socket->waitForEncrypted(kMailNetMs)) << socket->errorString().toStdString();
        } else {
            socket->connectToHost(QStringLiteral("127.0.0.1"), port);
            EXPECT_TRUE(socket->waitForConnected(kMailNetMs)) << socket->errorString().toStdString();
        }
        return socket;
    }

    // Runs the dialogue from its first step as an owner does: each accepted step triggers the next.
    bool run(Smtp& smtp)
    {
        // Sender and receiver are the same object in the same thread, so the slot runs inside the
        // emit. The dialogue therefore needs no event loop, and the tests can check currentStep()
        // as soon as run() returns.
        QObject::connect(&smtp, &Smtp::SendLine, &smtp, &Smtp::PutSendLine);
        return smtp.PutSendLine();
    }

    Transcript transcript()
    {
        // The server writes what it heard and ends when the client has gone.
        EXPECT_TRUE(server_.waitForFinished(kMailNetMs));
        QFile file(folder_.filePath("transcript.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        Transcript t;
        for (const auto& value : object["commands"].toArray())
            t.commands << value.toString();
        for (const auto& value : object["encryptedCommands"].toArray())
            t.encryptedCommands << value.toString();
        t.data = object["data"].toString();
        return t;
    }

    // Does nothing once transcript() has seen the server exit. It matters when a test leaves early
    // on a failed assertion, and it may run twice, as the refusal test also calls it between its
    // cases.
    void TearDown() override
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(kMailNetMs);
        }
    }

    static QTemporaryDir* certFolder_;
    QTemporaryDir folder_;
    QProcess server_;
    LogCapture log_;
};

QTemporaryDir* SmtpTest::certFolder_ = nullptr;

} // namespace

TEST_F(SmtpTest, TlsDialogueSendsThePartsCommandsAndADotStuffedBody)
{
    // Two lines of the body begin with a dot. A lone "." would end the mail on the wire, so it
    // must arrive as "..", and ".hidden" as "..hidden".
    const QString body = QStringLiteral("Subject: job done\r\n\r\nline one\r\n.\r\n.hidden\r\nlast");
    Smtp smtp(connect("tls"), kSender, kPassword, {"a@example.com", "b@example.com"}, body, kReadTimeoutMs);
    EXPECT_TRUE(run(smtp));
    // This is a step number, not a count of commands: both recipients and DATA fall under step 6,
    // as the refusal cases below show.
    EXPECT_EQ(9u, smtp.currentStep());
    const Transcript t = transcript();
    const QStringList expected{"ehlo localhost",
                               "AUTH LOGIN",
                               Smtp::toBase64(kSender),
                               Smtp::toBase64(kPassword),
                               "MAIL FROM: <printer@example.com>",
                               "RCPT TO: <a@example.com>",
                               "RCPT TO: <b@example.com>",
                               "DATA",
                               "QUIT"};
    EXPECT_EQ(expected, t.commands);
    EXPECT_EQ(QStringLiteral("Subject: job done\r\n\r\nline one\r\n..\r\n..hidden\r\nlast"), t.data);
    // AUTH LOGIN sends the password in Base64, which anyone can decode, so the log may hold
    // neither form.
    for (const QString& line : log_.lines()) {
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(Smtp::toBase64(kPassword))) << line.toStdString();
    }
    // After QUIT nothing more is sent.
    EXPECT_TRUE(smtp.sendCommand(QStringLiteral("NOOP")).isEmpty());
}

TEST_F(SmtpTest, StartTlsUpgradesBeforeTheLogin)
{
    Smtp smtp(connect("starttls"), kSender, kPassword, {"a@example.com"}, QStringLiteral("hello"), kReadTimeoutMs);
    EXPECT_TRUE(run(smtp));
    const Transcript t = transcript();
    EXPECT_EQ(QStringList({"ehlo localhost", "STARTTLS"}), t.commands.mid(0, 2));
    EXPECT_TRUE(t.encryptedCommands.contains("AUTH LOGIN"));
    EXPECT_FALSE(t.commands.mid(0, 2).contains("AUTH LOGIN"));
}

TEST_F(SmtpTest, PlainConnectionNeverSendsTheLogin)
{
    Smtp smtp(connect("plain"), kSender, kPassword, {"a@example.com"}, QStringLiteral("hello"), kReadTimeoutMs);
    EXPECT_FALSE(run(smtp));
    // Stops at the step that would send AUTH LOGIN, before anything of the login has left.
    EXPECT_EQ(2u, smtp.currentStep());
    smtp.sendCommand(QStringLiteral("QUIT"));
    const Transcript t = transcript();
    EXPECT_EQ(QStringList({"ehlo localhost", "QUIT"}), t.commands);
}

TEST_F(SmtpTest, FirstRefusedStepEndsTheDialogue)
{
    // One refused step: the reply the server is told to give, the step number the dialogue must
    // stay at, and the last command sent before the closing QUIT.
    struct Case {
        QString refusal;
        quint32 stopsAt;
        QString lastCommand;
    };
    // A refused RCPT and a refused DATA both stop at step 6, so only the last command tells them
    // apart. A refused body also shows DATA last, since the body is recorded as data and not as a
    // command.
    const QList<Case> cases{
        {"EHLO=501 who are you", 1, "ehlo localhost"},
        {"AUTH=504 not this method", 2, "AUTH LOGIN"},
        {"LOGIN1=535 no such user", 3, Smtp::toBase64(kSender)},
        {"LOGIN2=535 5.7.8 token invalid", 4, Smtp::toBase64(kPassword)},
        {"MAIL=550 sender refused", 5, "MAIL FROM: <printer@example.com>"},
        {"RCPT=550 no such user", 6, "RCPT TO: <a@example.com>"},
        {"DATA=554 no valid recipients", 6, "DATA"},
        {"BODY=554 broken token", 7, "DATA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        Smtp smtp(connect("tls", {c.refusal}), kSender, kPassword, {"a@example.com", "b@example.com"},
                  QStringLiteral("hello"), kReadTimeoutMs);
        EXPECT_FALSE(run(smtp));
        EXPECT_EQ(c.stopsAt, smtp.currentStep());
        smtp.sendCommand(QStringLiteral("QUIT"));
        const Transcript t = transcript();
        // The command before QUIT is at size - 2. For the refused EHLO the list is just the
        // greeting and QUIT, so the index is 0; a shorter list would put it out of range.
        ASSERT_GE(t.commands.size(), 2);
        EXPECT_EQ(c.lastCommand, t.commands.at(t.commands.size() - 2));
        TearDown();
    }
}

TEST_F(SmtpTest, NoRecipientsSendsOnlyDataAndLineEndsInAddressesAreRefused)
{
    {
        Smtp smtp(connect("tls"), kSender, kPassword, {}, QStringLiteral("hello"), kReadTimeoutMs);
        EXPECT_TRUE(run(smtp));
        const Transcript t = transcript();
        // The first four commands are the greeting, AUTH LOGIN and the two Base64 lines. With no
        // recipients, DATA follows MAIL FROM directly.
        EXPECT_EQ(QStringList({"MAIL FROM: <printer@example.com>", "DATA", "QUIT"}), t.commands.mid(4));
    }
    // Sent as it stands, the line break in this address would make the server see a second RCPT
    // command. The dialogue must stop at step 6 with no RCPT line sent at all.
    Smtp smtp(connect("tls"), kSender, kPassword, {"a@example.com\r\nRCPT TO: <evil@example.com>"},
              QStringLiteral("hello"), kReadTimeoutMs);
    EXPECT_FALSE(run(smtp));
    EXPECT_EQ(6u, smtp.currentStep());
    smtp.sendCommand(QStringLiteral("QUIT"));
    const Transcript t = transcript();
    EXPECT_EQ(QStringList({"MAIL FROM: <printer@example.com>", "QUIT"}), t.commands.mid(4));
}
