#pragma once
// The whole printer's room, shared by the whole-machine test and the fault explorer: the run folder with the
// commissioning configuration, the slicer stand-in and the card key; machine-sim's arguments; the three simulated
// head boards' description; the clock pump that moves the machine and the application together; the main window
// with its services; and the remote protocol's frames. Each user keeps what is its own (captures, its operator).
#include "ClockPump.h"
#include "PrintTestSupport.h"

#include "core/DatabaseSchema.h"
#include "core/EventHandler.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkFolders.h"
#include "machine/Usb2Can.h"
#include "machine/card/CardPort.h"
#include "remote/RemoteCommandSet.h"
#include "ui/MainWindow.h"
#include "ui/MsgForm.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wholeprinter {

inline constexpr const char* kCardKey = "00112233445566778899AABBCCDDEEFF";
inline constexpr int kPumpStepMs = 20;

// The run folder under `root` (made current) with the commissioning configuration, the slicer stand-in and the card
// key, beside the folders in `folders`; the settings that put the USB disks, the disk's room and the system's
// commands in the test's hands.
inline void layRunFolder(const QDir& root, const std::vector<const char*>& folders)
{
    for (const char* folder : {"run/config", "run/model", "run/Plyweaver"})
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
    for (const char* folder : folders)
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(folder)));
    ASSERT_TRUE(QDir::setCurrent(root.filePath(QStringLiteral("run"))));
    const QDir commissioning(QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/config"));
    for (const QString& name : commissioning.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(commissioning.filePath(name), QStringLiteral("config/") + name)) << name.toStdString();
    ASSERT_TRUE(QFile::link(QStringLiteral(WAX_BINARY_DIR "/tools/plyweaver/plyweaver"),
                            QStringLiteral("Plyweaver/plyweaver.exe")));
    writeAll(QStringLiteral("CardKey"), QByteArray(kCardKey) + "\n");
    QFile::setPermissions(QStringLiteral("CardKey"), QFile::ReadOwner | QFile::WriteOwner);
    writeAll(root.filePath(QStringLiteral("sim-card-key")), QByteArray(kCardKey) + "\n");
    setenv("MERROW_USB_FOLDER", root.filePath(QStringLiteral("usb")).toUtf8().constData(), 1);
    setenv("MERROW_DISK_SPACE_GIB", "1000,500", 1);
    setenv("MERROW_REFUSE_ROOT_VOLUME", "0", 1);
    setenv("MERROW_SYSTEM_COMMAND_LOG", root.filePath(QStringLiteral("system-commands.log")).toUtf8().constData(), 1);
}

// machine-sim on the manual clock with the card reader and the board link in `root`; the application finds the
// adapter behind "adapter" and the reader behind "cards" there.
inline std::vector<std::string> machineArguments(const QDir& root)
{
    const auto at = [&](const char* name) { return root.filePath(QString::fromLatin1(name)).toStdString(); };
    setenv("WAX_SERIAL_COM16", at("adapter").c_str(), 1);
    setenv("WAX_SERIAL_COM5", at("cards").c_str(), 1);
    return {"--manual-time",    "--card-link",  at("cards"),     "--card-key",
            at("sim-card-key"), "--board-link", at("board.link")};
}

// Three head boards on the machine's link; `extra(board)` adds lines of a board's own (1 to 3).
inline void describeBoards(const QDir& root, const std::function<QString(int)>& extra = {})
{
    const QString configs = QStringLiteral(WAX_SOURCE_DIR "/tolmLib/sim/configs/");
    QString description = QStringLiteral("chain = board0 board1 board2\nmachineLink = %1\nencoderBoard = board0\n")
                              .arg(root.filePath(QStringLiteral("board.link")));
    for (int b = 0; b < 3; ++b)
        description += QStringLiteral("[board%1]\nheadType = 1\nheadImage = %2quarlin-%1.hcd\n%3imageWrites = dma\n")
                           .arg(b)
                           .arg(configs)
                           .arg(extra ? extra(b + 1) : QString());
    const QString file = root.filePath(QStringLiteral("machine.sim"));
    writeAll(file, description.toUtf8());
    setenv("TOLM_SIM", file.toUtf8().constData(), 1);
}

// The machine first, then the application's clock, by `step`. A step is taken only while some thread waits for
// time and every other thread sleeps (see ClockPump); time stands still while a bus request or a card read waits
// for its answer (a grace of real time ends the wait for one that never comes). The whole application has threads
// that wait for time of their own accord; no one of them is the one under test, so any thread's wait counts.
// `silenceReported`, when given, says the bus's waiting exchange is one the machine reported it will not answer:
// time then goes on at once.
inline std::unique_ptr<ClockPump> clockPump(std::function<bool()> step, std::function<bool()> silenceReported = {})
{
    return std::make_unique<ClockPump>(ClockPump::Gate{[silenceReported = std::move(silenceReported)] {
                                                           const bool bus = machineBus().awaitingAnswer() &&
                                                                            !(silenceReported && silenceReported());
                                                           return bus || cardReadsAwaitingAnswer() > 0;
                                                       },
                                                       std::chrono::seconds(2), [] { return std::thread::id(); }},
                                       std::move(step));
}

// The application's work folders and database, then its main window with the machine's workers and the remote
// server, shown.
inline void openMainWindow(MainWindow*& window)
{
    removeLeftOverWorkFolders();
    createWorkFolders();
    updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
    Singleton<EventHandler>::instance();
    window = new MainWindow(MainWindow::Workers::Machine, &RemoteCommandSet::make);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

// The operator answers every question of the overlay with the real Yes button (or closes the message), clicked again
// until it is gone: while a stop ends the job the window is disabled, and a click then does nothing, for a person as
// for this operator. `shown` hears of every message first; while `holdBack(text)` the operator is away.
inline void answerEveryQuestion(QWidget* window, std::function<void(const QString& title, const QString& text)> shown,
                                std::function<bool(const QString& text)> holdBack = {})
{
    QObject::connect(Singleton<MsgForm>::instance(), &MsgForm::messageShown, window,
                     [window, shown = std::move(shown), holdBack = std::move(holdBack)](QString title, QString text,
                                                                                        int, int btn, QString) {
                         shown(title, text);
                         if (btn == 0)
                             return;
                         auto* timer = new QTimer(window);
                         QObject::connect(timer, &QTimer::timeout, window, [timer, text, holdBack] {
                             MsgForm* form = Singleton<MsgForm>::instance();
                             if (holdBack && holdBack(text))
                                 return;
                             if (!form->isUp() || form->shownText() != text) {
                                 timer->deleteLater();
                                 timer->stop();
                                 return;
                             }
                             const bool yes = form->shownButtons() & PromptButton::kYes;
                             auto* button = form->findChild<QPushButton*>(yes ? QStringLiteral("pushButton_Yes")
                                                                              : QStringLiteral("pushButton_close"));
                             if (button && button->isEnabled() && button->window()->isEnabled())
                                 QTest::mouseClick(button, Qt::LeftButton);
                         });
                         timer->start(20);
                     });
}

// ---- the remote client, from the protocol: frames of code (big-endian), length (little-endian), type, subtype ----

inline QByteArray le(quint64 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

inline QByteArray remoteFrame(quint16 code, quint8 type, quint8 subType, const QByteArray& payload)
{
    QByteArray out;
    out.append(char(code >> 8)).append(char(code & 0xFF));
    out.append(le(quint64(payload.size()), 4));
    out.append(char(type)).append(char(subType)).append(payload);
    return out;
}

} // namespace wholeprinter
