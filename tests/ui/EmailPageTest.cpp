// The mail settings page: the fields from config/email.json, Apply writing exactly the nine keys owner-only and
// sending a test mail, Reset, a write that fails, and the password kept out of sight and out of every log.
#include "../core/LoopbackSmtpServer.h"
#include "../core/WorkFolderFixture.h"
#include "Screenshot.h"
#include "ScriptedOperator.h"

#include "ui/EmailForm.h"
#include "ui/MsgForm.h"

#include "core/ConfigAccessors.h"
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>

namespace {

// The mask drops the file-type bits, so a regular file readable and writable by its owner alone
// compares equal to 0600. A failed stat gives 0, so a missing file fails that comparison too.
unsigned fileMode(const char* path)
{
    struct stat status {};
    return ::stat(path, &status) == 0 ? unsigned(status.st_mode & 07777) : 0u;
}

// Every message the process writes through Qt while a test runs.
QMutex capturedLock;
// Nothing empties this list between tests: it keeps growing for as long as the process runs.
QStringList captured;
// Qt may call a message handler from whichever thread logs, hence the lock. The text is not passed
// on to the previous handler, so it does not reach the usual output while this one is installed.
void capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker locker(&capturedLock);
    captured << text;
}

// The page is a process-wide singleton, while host_ and the working folder belong to one test.
// TearDown therefore has to remove the page, or the next test would get the old one with its old
// fields.
class EmailFormTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("config")));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Letterwick")));
        ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("tmp")));
        // Kept for TearDown, because the environment outlives the test. Programs started from here
        // inherit the changed TMPDIR as well.
        previousTemp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(root_.path() + QStringLiteral("/tmp")));
        host_.resize(600, 770);
    }
    void TearDown() override
    {
        // existing() does not create a page just to delete it, and the back-button test has
        // already lost its page by now. Deleting while host_ is alive also takes the page off its
        // parent's child list, so host_ does not delete it again.
        if (EmailForm* page = Singleton<EmailForm>::existing())
            delete page;
        Singleton<MsgForm>::instance()->closeWithResult(0);
        qputenv("TMPDIR", previousTemp_);
        WorkFolderFixture::TearDown();
    }
    // Writes the file, loads it into the shared configuration and only then asks for the page, so
    // that the fields can show what was loaded. A null `file` skips the writing and loads whatever
    // is on the disk.
    EmailForm* openPage(const QByteArray& file)
    {
        if (!file.isNull())
            writeAll(QStringLiteral("config/email.json"), file);
        emailConfig()->Init(QStringLiteral("config/email.json"));
        EmailForm* page = Singleton<EmailForm>::instance();
        page->setParent(&host_);
        host_.show();
        // Setting a parent hides a widget, so the page needs its own show() even though the host
        // is already visible.
        page->show();
        return page;
    }
    // Links the built mail program under the name and relative path used in the working folder.
    // Tests that do not call this have an empty Letterwick folder.
    void installLetterwick()
    {
        ASSERT_TRUE(QFile::link(QStringLiteral(WAX_BINARY_DIR "/tools/letterwick/letterwick"),
                                QStringLiteral("Letterwick/Letterwick.exe")));
    }
    template <class T>
    T* child(EmailForm* page, const char* name)
    {
        T* widget = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Reads the disk on each call, so it shows what was really written and not what the
    // configuration holds in memory. Text that is not a JSON object gives an empty object.
    QJsonObject file() { return QJsonDocument::fromJson(readAll(QStringLiteral("config/email.json"))).object(); }

    QWidget host_;
    QByteArray previousTemp_;
};

TEST_F(EmailFormTest, AFileWithOnlyAHostLoadsEmptyFieldsAndApplyWritesAllNineKeys)
{
    installLetterwick();
    // "Extra" is not one of the page's keys; the exact key list further down proves that Apply
    // drops it.
    EmailForm* page = openPage(R"({"Host": "mail.example.org", "Extra": 5})");
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_host")->text(), QStringLiteral("mail.example.org"));
    EXPECT_TRUE(child<QLineEdit>(page, "lineEdit_emailFrom")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>(page, "pushButton_1")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(page, "checkBox_ssl")->isChecked());

    child<QLineEdit>(page, "lineEdit_host")->clear();
    child<QTextEdit>(page, "textEdit_emailCc")->setPlainText(QStringLiteral("a@example.org;\nb@example.org"));
    // The only one of the switches turned on here: PrintStop must come out true while Ink stays
    // false.
    child<QPushButton>(page, "pushButton_3")->setChecked(true);
    ScriptedOperator operatorAtScreen;
    page->on_pushButton_apply_clicked();
    const QJsonObject written = file();
    // QJsonObject returns its keys sorted, so the expected list has to be alphabetical.
    EXPECT_EQ(written.keys(),
              (QStringList{"Cc", "Error", "From", "Host", "Ink", "Maintain", "Password", "PrintStop", "SslOnConnect"}));
    EXPECT_EQ(written.value("Cc").toString(), QStringLiteral("a@example.org;\nb@example.org"));
    EXPECT_EQ(written.value("Host").toString(), QString());
    EXPECT_TRUE(written.value("PrintStop").toBool());
    EXPECT_FALSE(written.value("Ink").toBool());
    EXPECT_EQ(fileMode("config/email.json"), 0600u);
    // The test mail was attempted: the mail program's own report follows the confirmation.
    ASSERT_EQ(operatorAtScreen.shown.size(), 1);
    // One message carries both results: the saving on its first line, the mail attempt after it.
    EXPECT_TRUE(operatorAtScreen.shown[0].text.startsWith(QStringLiteral("保存成功\n")));
    EXPECT_TRUE(operatorAtScreen.shown[0].text.contains(QStringLiteral("Host")))
        << operatorAtScreen.shown[0].text.toStdString();
    // Not sent: said in the operator's language with what to check, without the printer's folders.
    EXPECT_TRUE(operatorAtScreen.shown[0].text.contains(
        QStringLiteral("测试邮件未能发出：请检查邮件服务器、发件人、密码和SSL设置后再试")));
    EXPECT_FALSE(operatorAtScreen.shown[0].text.contains(QDir::currentPath()))
        << operatorAtScreen.shown[0].text.toStdString();
    // Icon 2 goes with settings that were saved but a mail that was not sent; a failed save shows
    // icon 3.
    EXPECT_EQ(operatorAtScreen.shown[0].icon, 2);
}

TEST_F(EmailFormTest, ApplySendsATestMailAndThePasswordStaysOutOfSightAndLogs)
{
    installLetterwick();
    LoopbackSmtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString password = QStringLiteral("Wax-s3cret");
    // The host field takes "address:port", which leads the mail to the loopback server on the port
    // it was given.
    EmailForm* page = openPage(QJsonDocument(QJsonObject{{"Host", QStringLiteral("127.0.0.1:%1").arg(server.port())},
                                                         {"From", "printer@example.org"},
                                                         {"Password", password},
                                                         {"Cc", "chief@example.org;night@example.org"},
                                                         {"Ink", true},
                                                         {"Error", true},
                                                         {"SslOnConnect", false}})
                                   .toJson());
    QLineEdit* passwordField = child<QLineEdit>(page, "lineEdit_passwd");
    EXPECT_EQ(passwordField->text(), password);
    EXPECT_EQ(passwordField->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(child<QPushButton>(page, "pushButton_1")->isChecked());
    EXPECT_FALSE(child<QPushButton>(page, "pushButton_2")->isChecked());
    // The visible button only turns its flag: the password is never shown in the clear.
    page->on_pushButton_visible_clicked();
    EXPECT_TRUE(page->passwordVisibleFlag());
    EXPECT_EQ(passwordField->echoMode(), QLineEdit::Password);

    // Installed around Apply alone and put back before the list is read below.
    QtMessageHandler previous = qInstallMessageHandler(capture);
    ScriptedOperator operatorAtScreen;
    page->on_pushButton_apply_clicked();
    qInstallMessageHandler(previous);
    const LoopbackSmtpServer::Transcript transcript = server.transcript();
    EXPECT_TRUE(transcript.finished);
    // The two spaces between the words are part of the match.
    EXPECT_NE(transcript.data.find("Test  email"), std::string::npos);
    EXPECT_EQ(fileMode("config/email.json"), 0600u);
    ASSERT_EQ(operatorAtScreen.shown.size(), 1);
    EXPECT_TRUE(operatorAtScreen.shown[0].text.startsWith(
        QStringLiteral("保存成功\n测试邮件已发出，请在收件邮箱中查收\nMail sent to printer@example.org")))
        << operatorAtScreen.shown[0].text.toStdString();

    // The password as typed, in base64, and as the SASL PLAIN token, which is the base64 of NUL,
    // user, NUL, password. The length 21 is given because the literal starts with a NUL: 19
    // characters of address and two NULs.
    QStringList secrets{password, QString::fromLatin1(password.toUtf8().toBase64()),
                        QString::fromLatin1(
                            QByteArray("\0printer@example.org\0", 21).append(password.toUtf8()).toBase64())};
    QStringList everything = captured;
    everything << operatorAtScreen.texts();
    for (const QFileInfo& log : QDir(QStringLiteral("../.MerrowTemp/log")).entryInfoList(QDir::Files))
        everything << QString::fromUtf8(readAll(log.filePath()));
    for (const QString& text : everything)
        for (const QString& secret : secrets)
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
}

TEST_F(EmailFormTest, ResetEmptiesTheFileAndTheFields)
{
    EmailForm* page = openPage(R"({"Host": "smtp.example.org:465", "From": "printer@example.org", "Password": "p4ss",
                                   "Cc": "chief@example.org;night@example.org", "Maintain": true, "Error": true,
                                   "SslOnConnect": true})");
    // Compared before Reset, while the fields are still filled; an empty result means the picture
    // matches.
    EXPECT_EQ(compareWithReference(*page, QStringLiteral("mail_page")), QString());
    ScriptedOperator operatorAtScreen;
    page->on_pushButton_reset_clicked();
    // Unlike Apply, which writes all nine keys even when empty, Reset leaves an object with no
    // keys.
    EXPECT_EQ(readAll(QStringLiteral("config/email.json")), QByteArray("{}"));
    EXPECT_EQ(fileMode("config/email.json"), 0600u);
    EXPECT_TRUE(child<QLineEdit>(page, "lineEdit_host")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(page, "lineEdit_passwd")->text().isEmpty());
    EXPECT_FALSE(child<QPushButton>(page, "pushButton_2")->isChecked());
    ASSERT_EQ(operatorAtScreen.shown.size(), 1);
    // The whole text is compared: no mail report follows the confirmation here.
    EXPECT_EQ(operatorAtScreen.shown[0].text, QStringLiteral("保存成功"));
}

TEST_F(EmailFormTest, AFileThatCannotBeWrittenIsReportedAndNoMailGoesOut)
{
    EmailForm* page = openPage(R"({"Host": "h"})");
    // A folder in the file's place: the new file cannot be put there.
    ASSERT_TRUE(QFile::remove(QStringLiteral("config/email.json")));
    // Renaming a file onto a folder fails even for root, whom permission bits would not stop, and
    // a folder with content cannot simply be removed either.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("config/email.json/inside")));
    ScriptedOperator operatorAtScreen;
    page->on_pushButton_apply_clicked();
    ASSERT_EQ(operatorAtScreen.shown.size(), 1);
    // Equality, not a prefix, is what shows that no mail report was added after the failure.
    EXPECT_EQ(operatorAtScreen.shown[0].text, QStringLiteral("保存失败"));
    EXPECT_EQ(operatorAtScreen.shown[0].icon, 3);
    page->on_pushButton_reset_clicked();
    ASSERT_EQ(operatorAtScreen.shown.size(), 2);
    EXPECT_EQ(operatorAtScreen.shown[1].text, QStringLiteral("保存失败"));
}

TEST_F(EmailFormTest, APressOnAFieldAsksForTheKeyboardAndGoesNoFurther)
{
    EmailForm* page = openPage(R"({})");
    QSignalSpy keyboard(page, &EmailForm::showKeyBoard);
    QTest::mouseClick(child<QLineEdit>(page, "lineEdit_host"), Qt::LeftButton);
    // A text edit is a scroll area and receives its mouse events on the viewport, so the click has
    // to go there.
    QTest::mouseClick(child<QTextEdit>(page, "textEdit_emailCc")->viewport(), Qt::LeftButton);
    ASSERT_EQ(keyboard.count(), 2);
    EXPECT_EQ(keyboard.at(0), (QList<QVariant>{0, 0}));
    page->on_pushButton_back_clicked();
    // Deferred deletions wait for an event loop, and none runs in this test, so they are delivered
    // by hand before checking that the page is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Singleton<EmailForm>::existing(), nullptr);
}

} // namespace
