// The settings menu and the language: "lan.qm" replaced by the chosen translation (written whole), the restart
// offered, the error for a missing translation; and a compiled English translation making the pages speak English
// once it is loaded the way the start-up loads it.
#include "Screenshot.h"

#include "../core/WorkFolderFixture.h"

#include "ui/MaterialForm.h"
#include "ui/MsgForm.h"
#include "ui/SetupForm.h"
#include "ui/ToolForm.h"

#include "boards/PrintStatus.h"
#include "core/Singleton.h"
#include "linux/SystemCommands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

namespace {

// The tests compare the whole recorded list with this one command, so a second restart fails them
// as well as a missing one.
const SystemCommand kRestart{QStringLiteral("shutdown"),
                             {QStringLiteral("-f"), QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("0")}};

// A small English translation: one text of each page this file looks at.
const char kEnglishTs[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context><name>SetupForm</name>
<message><source>设置</source><translation>Settings</translation></message>
<message><source>网络</source><translation>Network</translation></message>
<message><source>电子邮箱</source><translation>Mail</translation></message>
<message><source>语言</source><translation>Language</translation></message>
</context>
<context><name>ToolForm</name>
<message><source>工具</source><translation>Tools</translation></message>
<message><source>保存日志</source><translation>Save logs</translation></message>
</context>
<context><name>MaterialForm</name>
<message><source>支撑材料</source><translation>Support wax</translation></message>
<message><source>缺失</source><translation>Missing</translation></message>
</context>
</TS>
)";

// Plays the operator for a SetupForm: choose() clicks a language button, and the handler from
// SetUp records each message and answers it as yes_ says. The tests look at the messages, "lan.qm"
// and the recorded commands straight after choose() and run no event loop of their own, so the
// answer has to be delivered while the click is still being handled.
class SetupFormTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        // The record is not part of the fixture, so commands from an earlier test could still be
        // in it.
        clearRecordedSystemCommands();
        // The lambda holds `this` and the connection has no receiver object that would end it,
        // while the message form is a singleton shared with other tests. TearDown therefore has to
        // disconnect it, or a later message would write into a destroyed fixture.
        connection_ = QObject::connect(Singleton<MsgForm>::instance(), &MsgForm::messageShown,
                                       [this](QString, QString text, int icon, int btn, QString) {
                                           shown_ << text;
                                           icons_ << icon;
                                           buttons_ << btn;
                                           // The answer waits for the event loop, so the call that
                                           // shows the message can finish before a button is
                                           // pressed. yes_ is read when the timer fires, not when
                                           // the message appears.
                                           QTimer::singleShot(0, [this] {
                                               MsgForm* form = Singleton<MsgForm>::instance();
                                               yes_ ? form->on_pushButton_Yes_clicked()
                                                    : form->on_pushButton_close_clicked();
                                           });
                                       });
    }
    void TearDown() override
    {
        QObject::disconnect(connection_);
        WorkFolderFixture::TearDown();
    }
    // `code` is the end of a button's object name: "en" clicks pushButton_en. It must name an
    // existing button, as findChild gives null otherwise. click() runs the directly connected
    // slots before it returns.
    void choose(const char* code)
    {
        page_.findChild<QPushButton*>(QStringLiteral("pushButton_") + QString::fromLatin1(code))->click();
    }
    // Compiles the English translation into translations/en.qm.
    static void compileEnglish()
    {
        QDir().mkpath(QStringLiteral("translations"));
        writeAll(QStringLiteral("en.ts"), kEnglishTs);
        // execute() waits for lrelease and returns its exit code, or a negative number when it
        // cannot be started or crashes, so a missing tool fails here too.
        ASSERT_EQ(QProcess::execute(QStringLiteral("lrelease"),
                                    {QStringLiteral("-silent"), QStringLiteral("en.ts"), QStringLiteral("-qm"),
                                     QStringLiteral("translations/en.qm")}),
                  0);
    }

    // Built with the fixture, before SetUp runs and before a test installs a translator.
    SetupForm page_;
    // False closes a message, which the tests use as the No; true presses Yes.
    bool yes_ = false;
    // The three lists grow together, so the same index, or last(), speaks of the same message in
    // each.
    QStringList shown_;
    QList<int> icons_;
    QList<int> buttons_;
    QMetaObject::Connection connection_;
};

TEST_F(SetupFormTest, TheLanguageFrameIsHiddenAtEveryVisit)
{
    auto* frame = page_.findChild<QFrame*>(QStringLiteral("frame_Lanage"));
    page_.show();
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(compareWithReference(page_, QStringLiteral("setup_page")), QString());
    page_.findChild<QPushButton*>(QStringLiteral("pushButton_Language"))->click();
    EXPECT_FALSE(frame->isHidden());
    EXPECT_EQ(compareWithReference(page_, QStringLiteral("setup_language_frame")), QString());
    page_.hide();
    // isHidden() asks for the frame's own flag. isVisible() would be false here merely because the
    // page is hidden, even if the frame had been left open.
    EXPECT_TRUE(frame->isHidden());
    page_.show();
    // The frame is opened again and the page left with it open, so the next show would reveal a
    // frame that was not closed.
    page_.findChild<QPushButton*>(QStringLiteral("pushButton_Language"))->click();
    page_.hide();
    page_.show();
    EXPECT_TRUE(frame->isHidden());
}

TEST_F(SetupFormTest, ChoosingALanguageReplacesLanQmAndOffersARestart)
{
    compileEnglish();
    // Content that no compiled translation has, so an untouched file can be told from a replaced
    // one.
    writeAll(QStringLiteral("lan.qm"), "old");

    // yes_ is still false, so the question is closed. The old content found below shows that the
    // file is not replaced before the Yes.
    choose("en");
    EXPECT_EQ(shown_.last(), QStringLiteral("即将重启?"));
    EXPECT_EQ(icons_.last(), 1);
    EXPECT_EQ(buttons_.last(), PromptButton::kYesNo);
    EXPECT_TRUE(recordedSystemCommands().isEmpty()) << "No restarts nothing";
    EXPECT_EQ(readAll(QStringLiteral("lan.qm")), QByteArray("old")) << "No leaves the next start's language as it was";

    yes_ = true;
    choose("en"); // the language in use, copied again all the same
    EXPECT_EQ(readAll(QStringLiteral("lan.qm")), readAll(QStringLiteral("translations/en.qm")));
    EXPECT_EQ(recordedSystemCommands(), QList<SystemCommand>{kRestart});

    // The record adds up; without this the next restart would be the second in the list and the
    // comparison would fail.
    clearRecordedSystemCommands();
    // Chinese is built into the program, so choosing it removes "lan.qm" instead of copying a
    // file.
    choose("ch");
    EXPECT_FALSE(QFile::exists(QStringLiteral("lan.qm")));
    EXPECT_EQ(shown_.last(), QStringLiteral("即将重启?"));
    EXPECT_EQ(recordedSystemCommands(), QList<SystemCommand>{kRestart});

    clearRecordedSystemCommands();
    // The choice of "ch" has just removed the file. It is put back so that its absence after "fr"
    // proves something.
    writeAll(QStringLiteral("lan.qm"), "old");
    choose("fr"); // no translation file: found out after the Yes
    EXPECT_FALSE(QFile::exists(QStringLiteral("lan.qm")));
    EXPECT_EQ(shown_.last(), QStringLiteral("资源文件拷贝失败"));
    EXPECT_EQ(icons_.last(), 3);
    EXPECT_EQ(buttons_.last(), PromptButton::kClose);
    EXPECT_TRUE(recordedSystemCommands().isEmpty());
    // The pattern needs a leading dot, so "lan.qm" itself would not match. Names with a leading
    // dot are hidden on Linux and are listed only with QDir::Hidden.
    EXPECT_TRUE(QDir().entryList({QStringLiteral(".*lan*")}, QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file left behind";
}

// A job holds the printer while it prints, while it is paused, and while its thread still parks the machine after a
// stop: the restart would cut it, so the language waits, and nothing changes, whatever the operator answers.
TEST_F(SetupFormTest, NoLanguageChangeWhileAJobHoldsThePrinter)
{
    compileEnglish();
    writeAll(QStringLiteral("lan.qm"), "old");
    // The operator would say Yes, so a restart question asked by mistake would lead to a changed
    // file and a recorded restart.
    yes_ = true;
    const struct {
        PrintState state;
        bool threadRuns;
    } jobs[] = {{PrintState::Printing, true}, {PrintState::Paused, true}, {PrintState::Idle, true}};
    for (const auto& job : jobs) {
        PrintStatus::setState(job.state);
        PrintStatus::setJobThreadRunning(job.threadRuns);
        // Cleared for each job so that the comparison below covers the whole list: the refusal
        // alone, with no restart question beside it.
        shown_.clear();
        choose("en");
        // PrintStatus is shared by the whole program, so both values are put back before the
        // checks, whatever their outcome.
        PrintStatus::setJobThreadRunning(false);
        PrintStatus::setState(PrintState::Idle);
        EXPECT_EQ(shown_, QStringList{QStringLiteral("打印中不能切换语言,请在打印结束后再试")}) << int(job.state);
        EXPECT_EQ(readAll(QStringLiteral("lan.qm")), QByteArray("old")) << int(job.state);
        EXPECT_TRUE(recordedSystemCommands().isEmpty()) << int(job.state);
    }
}

TEST_F(SetupFormTest, TheEnglishTranslationShowsAfterTheNextStart)
{
    compileEnglish();
    yes_ = true;
    choose("en");
    // The next start loads "lan.qm" and installs it before the pages are built.
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral("lan.qm")));
    // Has to come before the forms below are made: their texts are looked up while the widgets are
    // built.
    QCoreApplication::installTranslator(&translator);
    SetupForm setup;
    ToolForm tools;
    MaterialForm material;
    // Their widgets are built at their first show, while the start's translator is installed.
    tools.buildWidgets();
    material.buildWidgets();
    // The labels already hold their finished English strings, so the checks can follow the
    // removal, and later tests get Chinese texts again.
    QCoreApplication::removeTranslator(&translator);
    const auto text = [](QWidget& page, const char* name) {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(text(setup, "label_12"), QStringLiteral("Settings"));
    EXPECT_EQ(text(setup, "label_8"), QStringLiteral("Network"));
    EXPECT_EQ(text(tools, "label_8"), QStringLiteral("Tools"));
    EXPECT_EQ(text(tools, "label_5"), QStringLiteral("Save logs"));
    EXPECT_EQ(text(material, "label_8"), QStringLiteral("Support wax"));
    EXPECT_EQ(text(material, "label_status_3"), QStringLiteral("Missing"));
    setup.show();
    EXPECT_EQ(compareWithReference(setup, QStringLiteral("setup_page_english")), QString());
}

TEST_F(SetupFormTest, EveryLanguageOfferedHasItsShippedTranslation)
{
    // The files the build compiles from application/translations, installed as scripts/run installs them.
    QDir().mkpath(QStringLiteral("translations"));
    const struct {
        const char* code;
        const char* settings;
        const char* copying;
    } languages[] = {{"en", "Settings", "Copying files"},
                     {"fr", "Paramètres", "Copie des fichiers"},
                     {"tr", "Ayarlar", "Dosyalar kopyalanıyor"},
                     {"kr", "설정", "파일 복사 중"}};
    yes_ = true;
    for (const auto& language : languages) {
        const QString name = QStringLiteral("translations/%1.qm").arg(QString::fromLatin1(language.code));
        // `name` serves as both source and target: translations/en.qm below the build folder goes
        // to the same relative path here. QFile::copy does not overwrite, so a file already there
        // would fail this.
        ASSERT_TRUE(QFile::copy(QStringLiteral(WAX_BINARY_DIR "/") + name, name)) << name.toStdString();
        choose(language.code);
        // The question is in Chinese in every round, because the translator of the round before
        // was removed before this click.
        EXPECT_EQ(shown_.last(), QStringLiteral("即将重启?")) << language.code;
        QTranslator translator;
        // Loads the copy that the choice made, not the shipped file. A "lan.qm" left from the
        // round before would show in the wrong texts below.
        ASSERT_TRUE(translator.load(QStringLiteral("lan.qm"))) << language.code;
        QCoreApplication::installTranslator(&translator);
        SetupForm setup;
        QCoreApplication::removeTranslator(&translator);
        EXPECT_EQ(setup.findChild<QLabel*>(QStringLiteral("label_12"))->text(), QString::fromUtf8(language.settings))
            << language.code;
        // The messages are in the language too, not only the pages.
        EXPECT_EQ(translator.translate("FileForm", "文件拷贝中"), QString::fromUtf8(language.copying)) << language.code;
    }
}

} // namespace
