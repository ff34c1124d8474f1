// One run of the fault explorer: the whole printer in one process (the real main window with its services, print
// engine and remote server, machine-sim behind the bus and the card reader, three simulated head boards and the
// slicer stand-in), on the manual clock moved by a pump, driven by a schedule of actors' events read from the file
// named by EXPLORER_SCHEDULE. Each event waits for the moment it is keyed to (the machine's state, not a time), is
// done, and the invariants are checked after every step of the clock and at the end. The verdict is the last
// line: "explorer: held" or "explorer: broken <invariant>: <what was seen>" (exit status 1). The schedules are
// made, run, saved and shrunk by tools/explorer/explore.
//
// Schedule file: one event a line, "<moment> <event>", '#' starts a comment. Moments:
//   now        at once
//   idle       no job under way
//   run-in     a job turns the levelling roller before its first pass
//   pass       a pass is under way (the boards have taken its image)
//   in-pause   the job waits in the pause before its next pass: the pass shown has not changed for 10 simulated
//              seconds (a pass of these small models prints in less; only a paced model waits that long)
//   paused     the job is paused
//   filled     an island filling started since the event before
//   card-write a card write reached the reader since the event before (a refused one is retried)
//   reading    the cards are being read with the door shut, the support bottle in use already read, and the next
//              card's own read under way (a second after its progress message: past the look at the door before it)
//   sup-filling a support island filling started since the event before is under way
//   later      two simulated seconds on
//   long       fifteen simulated seconds on (a door held open across a card write's retries)
//   longer     ninety simulated seconds on (an adapter pulled for a while: past the bus's check, about once a minute)
// Events: start, start-paced (a model that asks a long pause before each pass), pause, resume, stop, door-open,
//   door-shut, unplug-adapter, plug-adapter, unplug-cards, plug-cards, refuse-card-writes, low-structure,
//   low-support, swap-structure (the door opened and the structure bottle changed for another with less wax),
//   door-burst (the door open for 0.3 s while the support bottle in use changes for another with less wax),
//   structure-burst (the door open for 0.3 s while the structure bottle changes for another with less wax: between
//   two looks of the door watch, at any moment),
//   choose-bottle (the operator activates the other support bottle on the material page),
//   usb-in, usb-out (a disk with a model), disk-full, disk-freed, power-cut (see below), and the remote clients'
//   (two of them):
//   fire (client 1 fires board 1), fire-other (client 2 fires board 2), stop-firing (client 1 stops board 1),
//   stop-other (client 2 stops board 2), move (client 2 moves X), upload, upload-refused (a model whose ini lacks
//   its layer count), queue-delete, file-delete and queue-top (the newest model), config-write, statement,
//   material-box (client 2 asks what the bottles hold); language, power-off (the operator chooses Chinese on the
//   settings page, or switches off on the tools page, and answers Yes); and
//   slow-slicer (from then on the slicer's program of each start runs 6 real seconds after it was started, as on a
//   busy computer); lose-answers (the machine leaves every third answer of its controllers unsent), keep-answers
//   (it answers all again); away, back (the operator steps away from the screen: the messages that come up stay
//   there unanswered until he is back, which an act of his own, a start, pause, stop..., also makes him).
//
// A power cut ends the process at once (no close, nothing flushed beyond what the system already holds; machine-sim
// goes with it), after a note of what the run folder held ("cut.json": the models, the queue and history rows, the
// running job's mark, the usage counters) and the line "explorer: power cut at step N, machine-sim's folder F". The
// explorer then starts the program again on the same folder (EXPLORER_ROOT) from the step after it (EXPLORER_FROM): it
// starts as the application does (the database checked, the interrupted job filed) and checks that nothing the note
// held was lost and that the interrupted job was filed with at least the layers its mark knew.
#include "ClockPump.h"
#include "PrintTestSupport.h"
#include "WholePrinter.h"

#include "SimProcess.h"
#include "UnansweredExchanges.h"
#include "UnansweredWatch.h"

#include "clock/Clock.h"
#include "core/DatabaseSchema.h"
#include "core/DatabaseCheck.h"
#include "core/EventHandler.h"
#include "core/JobMark.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkFolders.h"
#include "core/WorkPaths.h"
#include "jobs/DiskSpace.h"
#include "linux/SystemCommands.h"
#include "machine/MaterialBottles.h"
#include "machine/Usb2Can.h"
#include "machine/card/CardPort.h"
#include "boards/BoardApi.h"
#include "print/DraloControl.h"
#include "service/BackgroundService.h"
#include "remote/CTcpServer.h"
#include "remote/RemoteCommandSet.h"
#include "ui/FileForm.h"
#include "ui/HomeForm.h"
#include "ui/MainWindow.h"
#include "ui/MsgForm.h"
#include "ui/PrintInfoForm.h"
#include "ui/SetupForm.h"
#include "ui/ToolForm.h"

#include "ModelFiles.h"

#include <tolmapi.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using wholeprinter::kPumpStepMs;
// The longest step of the explorer's clock pump (see pumpStep).
constexpr long kLongestStepMs = 250;
using wholeprinter::le;
using wholeprinter::remoteFrame;
constexpr int kLayers = 4;
// Simulated time a moment is waited for before its event is given up as missed.
constexpr auto kMomentWait = 8min;
// Simulated time a job's moment (run-in, pass, in-pause, paused) is waited for while no job is under way: a start
// takes the job's thread up within seconds, so longer means none is coming.
constexpr auto kNoJobWait = 30s;
// Simulated time the application is given to close.
constexpr auto kEndBound = 10min;
// Simulated time a job is given to end after the last event: a paced model waits a minute before each of its 16
// passes.
constexpr auto kJobEndBound = 30min;
// Simulated time a job is given to end after a stop was accepted: every wait of a job ends on a stop, and what is
// left (Z lifted clear, the heads parked) takes seconds; less than the longest pause before a pass (a minute).
constexpr auto kStopBound = 45s;
// The same while the bus loses every third answer: each lost answer holds its exchange for its time-out (a second),
// and what is left of a stopped job is a few dozen exchanges.
constexpr auto kStopBoundLosing = 3min;
// The most wax one island filling may book against its card (grams): more lost from a card is wax booked against
// it that no filling took.
constexpr long kGramsPerFillingBound = 500;
// What one island filling books against a card that holds at least this much: the exact bound of a support card,
// whose fillings are counted by bottle.
constexpr long kGramsPerFilling = 65;
// Real time nets: only against a hung run, never what decides one.
constexpr int kRealNetMs = 900000;
// How often the main thread looks at the real-time net while nothing else wakes it.
constexpr int kPollNetMs = 50;
// The card channels of the two waxes' bottles in use.
constexpr int kStructureCard = 4;
// The status text of a pass under way: "<layer>-<pass> <layers>".
const QRegularExpression kPassTips(QStringLiteral("^\\d+-\\d "));
// The event that names a roller below its speed.
constexpr EventCode kRollerFault = 21;
constexpr int kSupportCard = 2;
// The progress message of a card read.
constexpr EventCode kUpdatingBottle = 3;
// The other support bottle's card, which the operator may activate.
constexpr int kOtherSupportCard = 1;
// How long a door burst holds the door open (simulated), and how often the support bottles' fillings are counted
// (less than an island filling keeps its side busy, so that none is missed).
constexpr auto kDoorBurst = 300ms;
// How long after a card's progress message its own read is under way: the bottles look at the door for half a second
// first, then read the card for seconds without looking.
constexpr auto kIntoACardsRead = 1s;
// The most a read of the four cards takes, read again after a changed card included.
constexpr auto kCardReadBound = 5min;
constexpr auto kFillLook = 100ms;
// The wax of the bottle a swap puts in (grams): less than a fresh one's, so that a card given the old bottle's
// amount shows.
constexpr long kSwappedGrams = 2500;
// Simulated time the message that tells why a job ended may take to be shown.
constexpr auto kToldBound = 2min;
// Real time a slow slicer's program waits before it runs: past the start's 5 s, however the clock runs.
constexpr int kSlowSlicerStartMs = 6000;
const QString kSlicingFailed = QStringLiteral("切片失败");
// What the moment "longer" waits: past the bus's own check (about once a minute), so that a fault that lasts meets
// it at least once after the fault was first seen.
constexpr auto kLongerWait = 90s;
// Simulated time a client waits for a reply.
constexpr auto kReplyWait = 1min;
// The motion node and its commands that move or home an axis or start a print sweep: what only the machine's holder
// may send.
constexpr int kMotionNode = 2;
constexpr int kMotionCommands[] = {0x60, 0x62, 0x63, 0x65, 0x83, 0x85, 0x86};

struct Step {
    std::string moment;
    std::string event;
};

std::vector<Step> readSchedule(const char* file)
{
    std::vector<Step> steps;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        Step step;
        if (words >> step.moment >> step.event)
            steps.push_back(step);
    }
    return steps;
}

void writeLayer(const QString& path, int width, int height, int layer, bool structure)
{
    QByteArray bits(width / 8 * height, '\0');
    for (int y = layer % 7; y < height; y += 37) {
        const int x = 10 + (y * 7 + layer + (structure ? 13 : 0)) % (width - 20);
        bits[y * (width / 8) + x / 8] = char(quint8(bits[y * (width / 8) + x / 8]) | (0x80 >> (x % 8)));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bits);
}

class Explorer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // A run after a power cut goes on in the folder of the run before it.
        if (const char* from = std::getenv("EXPLORER_FROM"))
            from_ = std::size_t(std::atol(from));
        if (const char* kept = std::getenv("EXPLORER_ROOT"))
            rootPath_ = QString::fromLocal8Bit(kept);
        const QDir root(rootPath_.isEmpty() ? root_.path() : rootPath_);
        rootPath_ = root.path();
        if (from_ > 0) {
            ASSERT_TRUE(QDir::setCurrent(root.filePath(QStringLiteral("run"))));
            setenv("MERROW_USB_FOLDER", path("usb").toUtf8().constData(), 1);
            setenv("MERROW_DISK_SPACE_GIB", "1000,500", 1);
            setenv("MERROW_REFUSE_ROOT_VOLUME", "0", 1);
            setenv("MERROW_SYSTEM_COMMAND_LOG", path("system-commands.log").toUtf8().constData(), 1);
            QFile::remove(path("adapter"));
        } else {
            wholeprinter::layRunFolder(root, {"usb", "layers"});
        }
        clock_ = std::make_unique<wax::ManualClock>(wax::Clock::ManualSleeps::Wait);
        machine_ = std::make_unique<wiretest::SimProcess>(wholeprinter::machineArguments(root), true,
                                                          wiretest::SimProcess::Device::LeaveToHost);
        ASSERT_TRUE(QFile::link(QString::fromStdString(machine_->linkPath()), path("adapter")));
        // Each board writes the passes it took image data of to a file of its own.
        wholeprinter::describeBoards(root, [root](int board) {
            return QStringLiteral("passCount = %1\n").arg(root.filePath(QStringLiteral("passes-%1").arg(board)));
        });
        // The machine says at once which requests it leaves unanswered (a lost answer): the pump then steps the
        // clock to that exchange's time-out instead of holding it for a real-time grace.
        unansweredWatch_ = std::make_unique<UnansweredWatch>(*machine_, "watch unanswered",
                                                             [this](const std::atomic<bool>& stopping,
                                                                    const std::function<bool()>& moreQueued) {
                                                                 unanswered_.next(stopping, moreQueued);
                                                             });
        pump_ = wholeprinter::clockPump(
            [this] {
                const long step = pumpStep();
                if (control("advance " + std::to_string(step)) != "ok")
                    return false;
                clock_->advanceMs(step);
                ++pumpSteps_;
                // The run's condition is looked at once a step: the main thread sleeps until then.
                if (QAbstractEventDispatcher* dispatcher = mainDispatcher_.load())
                    dispatcher->wakeUp();
                return true;
            },
            [this] { return unanswered_.silenceReported(); });
        diskSpaceProvider() = [this] { return DiskSpaceReading{true, 1000, diskFull_ ? 0.0 : 500.0, false}; };
        if (from_ > 0)
            startAfterTheCut();
        wholeprinter::openMainWindow(window_);
        ASSERT_NE(window_, nullptr);
        answerEveryQuestion();
        watchNotices();
        // A notice the window showed as it was made (after a cut, the interrupted job's) came before the operator
        // was there: it is read and closed as the operator would.
        MsgForm* form = Singleton<MsgForm>::instance();
        if (form->isUp())
            std::printf("explorer: shown at the start %s\n", form->shownText().toUtf8().constData());
        ASSERT_TRUE(processEventsUntil(
            [&] {
                if (!form->isUp())
                    return true;
                const bool yes = form->shownButtons() & PromptButton::kYes;
                auto* button = form->findChild<QPushButton*>(yes ? QStringLiteral("pushButton_Yes")
                                                                 : QStringLiteral("pushButton_close"));
                if (button && button->isEnabled() && button->window()->isEnabled())
                    QTest::mouseClick(button, Qt::LeftButton);
                return !form->isUp();
            },
            kRealNetMs));
    }

    void TearDown() override
    {
        for (Client& c : clients_)
            c.socket.reset();
        if (window_) {
            window_->close();
            delete window_;
        }
        tolmCloseAllBoards();
        pump_.reset();
        unansweredWatch_.reset();
        machine_.reset();
        clock_.reset();
    }

    QString path(const char* relative) const { return QDir(rootPath_).filePath(QString::fromLatin1(relative)); }

    // The pump moves the clock straight to the next deadline any thread waits for (every thread is asleep when it
    // steps, so nothing can happen in between), by at least the whole-machine tests' fixed step and at most
    // kLongestStepMs: minutes in which nothing is due cost a few steps instead of thousands, and what a step wakes
    // is what would wake at that moment anyway. The cap keeps machine-sim's moves and fillings, which nobody waits
    // for, seen often enough.
    long pumpStep() const
    {
        const wax::Clock& clock = wax::Clock::instance();
        const std::optional<wax::Clock::SteadyPoint> next = clock.nextDeadline();
        if (!next || fixedSteps_)
            return kPumpStepMs;
        const auto ahead = std::chrono::ceil<std::chrono::milliseconds>(*next - clock.now()).count();
        return std::clamp<long>(long(ahead), kPumpStepMs, kLongestStepMs);
    }

    // ---- the power cut ----

    static QJsonArray rows(const QString& query, int columns)
    {
        QSqlQueryModel model;
        Singleton<SqliteUtil>::instance()->ExecuteQueryModel(&model, query);
        while (model.canFetchMore())
            model.fetchMore();
        QJsonArray all;
        for (int r = 0; r < model.rowCount(); ++r) {
            QJsonArray row;
            for (int c = 0; c < columns; ++c)
                row.append(model.index(r, c).data().toString());
            all.append(row);
        }
        return all;
    }
    static QJsonObject readJson(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }

    // What the run folder holds at the cut, and the explorer's own counts (so that the next run names its models
    // anew); then the process ends as a cut ends it.
    [[noreturn]] void powerCut(std::size_t step)
    {
        QJsonObject note;
        note[QStringLiteral("models")] = QJsonArray::fromStringList(
            QDir(QStringLiteral("model")).entryList({QStringLiteral("*.mrv")}, QDir::Files));
        note[QStringLiteral("queue")] = rows(QStringLiteral("SELECT ModelName, status FROM PrintQueue"), 2);
        note[QStringLiteral("history")] = rows(QStringLiteral("SELECT id, ModelName, PrintLayer FROM PrintHistory"), 3);
        if (const std::optional<JobRecord> mark = readJobMark(); mark && !mark->markStale)
            note[QStringLiteral("mark")] = QJsonArray{mark->modelName, mark->printLayer};
        note[QStringLiteral("usage")] = readJson(QStringLiteral("config/UseInfo.json"));
        note[QStringLiteral("bookings")] = readJson(QStringLiteral("config/CardBookings.json"));
        note[QStringLiteral("counts")] = QJsonArray{models_, uploads_, disks_, swaps_};
        note[QStringLiteral("newest")] = newestModel_;
        QFile file(path("cut.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(note).toJson());
        file.close();
        // The explorer removes machine-sim's folder once the process is gone (its name is the line's last word).
        std::printf("explorer: power cut at step %zu, machine-sim's folder %s\n", step, machine_->folder().c_str());
        std::fflush(stdout);
        std::_Exit(3);
    }

    // The start after a cut, as the application starts: the database checked, the interrupted job filed. Then
    // nothing the folder held at the cut may be gone: a model, a queue row (the interrupted job's is filed), a
    // history row, a usage count; the interrupted job is filed with no fewer layers than its mark knew.
    void startAfterTheCut()
    {
        const QJsonObject note = readJson(path("cut.json"));
        const QJsonArray counts = note.value(QStringLiteral("counts")).toArray();
        models_ = counts.at(0).toInt();
        uploads_ = counts.at(1).toInt();
        disks_ = counts.at(2).toInt();
        swaps_ = counts.at(3).toInt();
        newestModel_ = note.value(QStringLiteral("newest")).toString();
        // Wax booked before the cut and not yet on its card is written once the card is back: machine-sim starts
        // again with its cards as they were made, so each such booking may take up to one filling's wax from a card
        // without a filling of this run's machine-sim. None of them may be gone.
        const QJsonObject bookings = note.value(QStringLiteral("bookings")).toObject();
        bookingsAtTheCut_ = bookings.size();
        const QJsonObject kept = readJson(QStringLiteral("config/CardBookings.json"));
        for (auto it = bookings.begin(); it != bookings.end(); ++it)
            if (!kept.contains(it.key()))
                broken("nothing-is-lost-in-a-cut", "the booking of card " + it.key().toStdString() + " is gone");
        checkDatabaseAtStart();
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
        fileInterruptedJob();
        const QStringList models = QDir(QStringLiteral("model")).entryList({QStringLiteral("*.mrv")}, QDir::Files);
        for (const QJsonValue& model : note.value(QStringLiteral("models")).toArray())
            if (!models.contains(model.toString()))
                broken("nothing-is-lost-in-a-cut", "the model " + model.toString().toStdString() + " is gone");
        QMap<QString, int> queue;
        for (const QJsonValue& row : rows(QStringLiteral("SELECT ModelName, status FROM PrintQueue"), 2))
            queue[row.toArray().at(0).toString()] = row.toArray().at(1).toString().toInt();
        for (const QJsonValue& row : note.value(QStringLiteral("queue")).toArray())
            if (!queue.contains(row.toArray().at(0).toString()))
                broken("nothing-is-lost-in-a-cut",
                       "the queue row of " + row.toArray().at(0).toString().toStdString() + " is gone");
        const QJsonArray history = rows(QStringLiteral("SELECT id, ModelName, PrintLayer FROM PrintHistory"), 3);
        QMap<QString, QJsonArray> historyById;
        for (const QJsonValue& row : history)
            historyById[row.toArray().at(0).toString()] = row.toArray();
        for (const QJsonValue& row : note.value(QStringLiteral("history")).toArray())
            if (historyById.value(row.toArray().at(0).toString()) != row.toArray())
                broken("nothing-is-lost-in-a-cut",
                       "the history row " + row.toArray().at(0).toString().toStdString() + " is gone or changed");
        const QJsonObject usageBefore = note.value(QStringLiteral("usage")).toObject();
        const QJsonObject usage = readJson(QStringLiteral("config/UseInfo.json"));
        for (auto it = usageBefore.begin(); it != usageBefore.end(); ++it)
            if (it.value().isDouble() && usage.value(it.key()).toDouble(-1) < it.value().toDouble())
                broken("nothing-is-lost-in-a-cut", "the usage count " + it.key().toStdString() + " went from " +
                                                       std::to_string(it.value().toDouble()) + " to " +
                                                       std::to_string(usage.value(it.key()).toDouble(-1)));
        // The interrupted job: its mark is filed (no mark left), its queue row no longer waits, and a new history
        // row of it holds at least the layers the mark knew.
        const QJsonArray mark = note.value(QStringLiteral("mark")).toArray();
        if (mark.isEmpty())
            return;
        const QString model = mark.at(0).toString();
        if (QFile::exists(jobMarkPath()))
            broken("an-interrupted-job-is-filed", "the mark of " + model.toStdString() + " is still there");
        if (queue.contains(model) && queue.value(model) == 0)
            broken("an-interrupted-job-is-filed", "the queue row of " + model.toStdString() + " still waits");
        // (A cut while the job was being filed may have left its history row written already.)
        int layers = -1;
        for (const QJsonValue& row : history)
            if (row.toArray().at(1).toString() == model)
                layers = std::max(layers, row.toArray().at(2).toString().toInt());
        if (layers < mark.at(1).toInt())
            broken("an-interrupted-job-is-filed",
                   model.toStdString() + (layers < 0
                                              ? std::string(" has no history row after the cut")
                                              : " was filed with " + std::to_string(layers) +
                                                    " layers, its mark knew " + std::to_string(mark.at(1).toInt())));
    }

    std::string control(const std::string& command)
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        noteDoor(command);
        return machine_->control(command);
    }
    // When the door was last opened at the machine and is open since (under controlMutex_, which also orders it
    // before the pump's next step of the clock: nothing reads the door at a later moment before it is open).
    void noteDoor(const std::string& command)
    {
        if (command == "set door 0" && !doorOpenSince_)
            doorOpenSince_ = wax::Clock::instance().now();
        else if (command == "set door 1")
            doorOpenSince_.reset();
    }
    std::optional<wax::Clock::SteadyPoint> doorOpenSince()
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        return doorOpenSince_;
    }

    // Invariant: an open door is never taken for shut. A read of the cards looks at the door right before it takes
    // a card's amount as known and right before it ends (nothing it does in between waits on the clock), so an amount
    // learnt, or a read ended, at a step after the door was opened, the door open since, was learnt behind the open
    // door: the cards then count as read while a bottle can still be changed, and a change after it goes unread. Not
    // while answers are lost (a silent door is as it last answered) or the bus is away.
    void checkNothingLearntBehindAnOpenDoor(wax::Clock::SteadyPoint now)
    {
        const bool reading = cardsBeingRead();
        const std::set<int> unknown = unknownBottles();
        const std::optional<wax::Clock::SteadyPoint> openSince = doorOpenSince();
        const bool clean = !losing_ && !adapterOut_;
        // (A step of the clock may be on its way as the door opens: a look at the door at a moment past that step's
        // is made after the door opened.)
        if (openSince && *openSince + std::chrono::milliseconds(kLongestStepMs) < readLookedAt_ && clean &&
            readLookClean_) {
            const std::string since =
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - *openSince).count()) +
                " ms after the door was opened, the door open since";
            for (int slot : unknownAtTheLastLook_)
                if (!unknown.count(slot))
                    broken("an-open-door-is-never-taken-for-shut",
                           "the amount of bottle " + std::to_string(slot - 1) + " was taken as read " + since);
            if (readUnderWay_ && !reading)
                broken("an-open-door-is-never-taken-for-shut", "a read of the cards ended as done " + since);
        }
        readUnderWay_ = reading;
        unknownAtTheLastLook_ = unknown;
        readLookedAt_ = now;
        readLookClean_ = clean;
    }
    long number(const std::string& name) { return numberIn(control("get " + name)); }
    // The number of an "ok <n>" answer, -1 for any other.
    static long numberIn(const std::string& answer)
    {
        return answer.rfind("ok ", 0) == 0 ? std::atol(answer.c_str() + 3) : -1;
    }
    // A card's wax in grams (its file 0102, little-endian), -1 when it cannot be read.
    long cardGrams(int channel) { return gramsIn(control("card file " + std::to_string(channel) + " 0102")); }
    static long gramsIn(const std::string& answer)
    {
        std::istringstream words(answer);
        std::string ok;
        words >> ok;
        if (ok != "ok")
            return -1;
        long grams = 0;
        std::string byte;
        for (int i = 0; i < 4 && words >> byte; ++i)
            grams |= std::stol(byte, nullptr, 16) << (8 * i);
        return grams;
    }
    // The serial number of a card (bytes 12-26 of its file 0101), empty when it cannot be read.
    static std::string serialIn(const std::string& answer)
    {
        std::istringstream words(answer);
        std::string ok;
        words >> ok;
        if (ok != "ok")
            return {};
        std::string serial;
        std::string byte;
        for (int i = 0; i < 27 && words >> byte; ++i)
            if (i >= 12 && byte != "00")
                serial += char(std::stoi(byte, nullptr, 16));
        return serial;
    }

    // What the cards and the fillings show at one moment, asked of the machine in one exchange (a look a step costs
    // one round trip, not one a value), in the order the checks need: the cards' wax first, then the fillings
    // started (a booking a card shows was preceded by its filling, which the count then holds), then the least
    // amount each card was given and its serial number.
    struct CardsLook {
        std::map<int, long> grams;  // -1: not readable (the reader away)
        std::map<int, long> lowest; // -1: not known
        std::map<int, std::string> serial;
        long supportFills = -1;
        long supportBottle = -1;
        long structureFills = -1;
    };
    CardsLook lookAtCards(std::initializer_list<int> channels)
    {
        std::string batch = "batch";
        const auto add = [&](const std::string& command) { batch += (batch.size() > 5 ? " ; " : " ") + command; };
        for (int channel : channels)
            add("card file " + std::to_string(channel) + " 0102");
        add("get sup.island-fills");
        add("get sup.bottle");
        add("get str.island-fills");
        for (int channel : channels) {
            add("card lowest " + std::to_string(channel));
            add("card file " + std::to_string(channel) + " 0101");
        }
        std::vector<std::string> answers;
        const std::string all = control(batch);
        for (std::size_t from = 0;;) {
            const std::size_t end = all.find(" ; ", from);
            answers.push_back(all.substr(from, end == std::string::npos ? std::string::npos : end - from));
            if (end == std::string::npos)
                break;
            from = end + 3;
        }
        answers.resize(4 * channels.size() + 3);
        CardsLook look;
        std::size_t i = 0;
        for (int channel : channels)
            look.grams[channel] = gramsIn(answers[i++]);
        look.supportFills = numberIn(answers[i++]);
        look.supportBottle = numberIn(answers[i++]);
        look.structureFills = numberIn(answers[i++]);
        for (int channel : channels) {
            look.lowest[channel] = numberIn(answers[i++]);
            look.serial[channel] = serialIn(answers[i++]);
        }
        return look;
    }

    // The operator answers every question Yes (or closes the message), clicking the real buttons.
    void answerEveryQuestion()
    {
        wholeprinter::answerEveryQuestion(
            window_, [this](const QString& title, const QString& text) { shownMessage(title, text); },
            [this](const QString&) { return operatorAway_; });
    }

    // The overlay as the operator meets it: what is on it, what the operator closed there (the press of its
    // button, before the release it makes), and each change of it.
    void watchNotices()
    {
        MsgForm* form = Singleton<MsgForm>::instance();
        for (const char* name : {"pushButton_close", "pushButton_Yes", "pushButton_No"})
            if (auto* button = form->findChild<QPushButton*>(QString::fromLatin1(name)))
                QObject::connect(button, &QPushButton::pressed, window_, [this, form] {
                    closedNotices_[form->ownerKey()] = {form->shownText(), changes_, tips(), tipsSince_,
                                                        PrintStatus::state()};
                });
        QObject::connect(form, &MsgForm::released, window_, [this](int) { onScreen_.reset(); });
        QObject::connect(form, &MsgForm::messageShown, window_,
                         [this, form](const QString&, const QString& text, int, int btn, const QString& key) {
                             noticeShown(*form, text, btn, key);
                         });
    }

    // Invariants of the workers' notices (the job's and the background service's, each its thread's own word):
    // - a notice is there until the operator closes it: one that another worker's notice of the same fault takes the
    //   place of (the job ended by the lost bus, which the service reports too) waits to come back, whatever that
    //   worker shows or withdraws next;
    // - the notice of a wait of the job that the operator closed stays closed while nothing changed: the job shows it
    //   again only after an act of someone, a change of its state or of what it tells it waits for (a notice back
    //   every few seconds takes the overlay from the operator, who can then reach neither Stop nor anything else).
    void noticeShown(const MsgForm& form, const QString& text, int buttons, const QString& key)
    {
        static const QStringList kWorkers{QStringLiteral("PrintService"), QStringLiteral("BackgroundService")};
        // The verdict is one line: a message's own lines are joined.
        const auto line = [](QString shown) {
            return shown.replace(QLatin1Char('\n'), QLatin1String(" / ")).toStdString();
        };
        if (onScreen_ && onScreen_->key != key && kWorkers.contains(onScreen_->key) &&
            (onScreen_->buttons & PromptButton::kClose) && !form.holdsMessageOf(onScreen_->key))
            broken("a-notice-stays-until-closed", onScreen_->key.toStdString() + "'s \"" + line(onScreen_->text) +
                                                      "\" went when " + key.toStdString() + "'s \"" + line(text) +
                                                      "\" took its place, and waits no turn");
        onScreen_ = ShownNotice{key, text, buttons};
        const auto closed = closedNotices_.find(key);
        // A wait's notice: the home page shows the same text as what the job waits for.
        if (key == kWorkers.first() && closed != closedNotices_.end() && closed->second.text == text &&
            closed->second.tips == text && closed->second.changes == changes_ && closed->second.tips == tips() &&
            closed->second.tipsSince == tipsSince_ && tips() == lastTips_ &&
            closed->second.state == PrintStatus::state())
            broken("a-closed-notice-stays-closed", "the operator closed the job's \"" + line(text) +
                                                       "\" and it came back while nothing changed (" +
                                                       tips().toStdString() + ")");
    }

    // Invariant: a fault rule never fires on healthy work. The roller's fault is told only of a roller the machine
    // turns below its minimum.
    void shownMessage(const QString& title, const QString& text)
    {
        std::printf("explorer: shown %s %s\n", title.toUtf8().constData(), text.toUtf8().constData());
        lastShown_ = text;
        lastShownAt_ = wax::Clock::instance().now();
        // The start's own questions and the bottles' re-reads say nothing of how a job ends.
        if (!text.startsWith(QStringLiteral("更新第")) && text != QStringLiteral("平台是否为空?") &&
            text != QStringLiteral("清空废料箱")) {
            ++toldSinceJobStart_;
            untoldEnd_.reset();
        }
        // Invariant: silence is no value. While the machine only loses an answer now and then, nothing is read as
        // a door opened (the cards read again, the door's notice), an axis that does not stop or a silent node (the
        // bus's message).
        static const QStringList kSilenceMisread{QStringLiteral("00000002"), QStringLiteral("00000010"),
                                                 QStringLiteral("00020002"), QStringLiteral("00020003"),
                                                 QStringLiteral("00020004")};
        // A message's title carries its event's code in brackets ("错误 (00020002)").
        static const QRegularExpression kTitleCode(QStringLiteral("\\((\\d{8})\\)"));
        const QString code = kTitleCode.match(title).captured(1);
        // The start-up's read of the four cards is no read again, nor the next cards of a read under way when the
        // answers began to be lost (a read that starts again shows a card it already showed).
        const bool cardNotice = text.startsWith(QStringLiteral("更新第"));
        const bool startUpRead = cardNotice && startUpReadsShown_ < 4;
        if (startUpRead)
            ++startUpReadsShown_;
        bool readGoesOn = false;
        if (cardNotice) {
            static const QRegularExpression kCardNumber(QStringLiteral("^更新第(\\d+)个"));
            const int card = kCardNumber.match(text).captured(1).toInt();
            readGoesOn = readAtTheLoss_ > 0 && card > readAtTheLoss_;
            readAtTheLoss_ = readGoesOn ? card : 0;
            lastCardShown_ = card;
        }
        if (loseClean_ && !startUpRead && !readGoesOn && (cardNotice || kSilenceMisread.contains(code)))
            broken("silence-is-no-value",
                   "with single answers lost, the printer told " + title.toStdString() + " " + text.toStdString());
        if (text.startsWith(EventHandler::eventText(kRollerFault))) {
            const long speed = number("roller.speed");
            if (speed >= 100)
                broken("roller-fault-on-a-turning-roller",
                       "the roller fault was told while the machine's roller turned at " + std::to_string(speed));
        }
    }

    void broken(const std::string& invariant, const std::string& what)
    {
        if (brokenInvariant_.empty()) {
            brokenInvariant_ = invariant;
            brokenWhat_ = what;
        }
    }

    bool jobUnderWay()
    {
        DraloControl* engine = Singleton<DraloControl>::ifMade();
        return (engine && engine->isRunning()) || PrintStatus::state() != PrintState::Idle;
    }
    QString tips() { return PrintStatus::object().value(QStringLiteral("Tips")).toString(); }

    bool momentCame(const std::string& moment, long fillsBefore, long writesBefore, wax::Clock::SteadyPoint since)
    {
        if (moment == "now")
            return true;
        // Idle as the operator sees it: no job, no message, and the bottles' cards read (a Start before that is
        // refused for want of known amounts, which is the reading's moment, not the idle printer's).
        if (moment == "idle")
            return !jobUnderWay() && !Singleton<MsgForm>::instance()->isUp() && bottlesKnown();
        if (moment == "run-in")
            return jobUnderWay() && tips().trimmed().isEmpty() && number("roller.speed") != 0;
        if (moment == "pass")
            return PrintStatus::state() == PrintState::Printing && kPassTips.match(tips()).hasMatch();
        if (moment == "in-pause")
            return PrintStatus::state() == PrintState::Printing && kPassTips.match(tips()).hasMatch() &&
                   wax::Clock::instance().now() - tipsSince_ >= 10s;
        if (moment == "paused")
            return PrintStatus::state() == PrintState::Paused;
        if (moment == "filled")
            return fills() > fillsBefore;
        if (moment == "card-write")
            return cardWrites() > writesBefore;
        if (moment == "later")
            return wax::Clock::instance().now() - since >= 2s;
        if (moment == "long")
            return wax::Clock::instance().now() - since >= 15s;
        if (moment == "longer")
            return wax::Clock::instance().now() - since >= kLongerWait;
        if (moment == "sup-filling")
            return number("sup.island-fills") > supportFillsBefore_ && number("sup.busy") == 1;
        if (moment == "reading") {
            BackgroundService* service = Singleton<BackgroundService>::ifMade();
            if (!service)
                return false;
            // The progress message of a channel after the support bottle in use: that bottle's card was read.
            const MaterialBottles& bottles = service->materialBottles();
            const QString after = EventHandler::eventText(kUpdatingBottle).arg(bottles.supportInUse());
            return bottles.readingCards() && lastShown_ == after &&
                   wax::Clock::instance().now() - lastShownAt_ >= kIntoACardsRead && number("door") == 1;
        }
        return false;
    }
    static bool isJobMoment(const std::string& moment)
    {
        return moment == "run-in" || moment == "pass" || moment == "in-pause" || moment == "paused";
    }
    long fills() { return number("str.island-fills") + number("sup.island-fills"); }
    // Writes (UPDATE BINARY) the reader passed to both cards, refused ones included.
    long cardWrites()
    {
        long writes = 0;
        for (int channel : {kStructureCard, kSupportCard}) {
            const std::string answer = control("card count " + std::to_string(channel) + " 214");
            writes += answer.rfind("ok ", 0) == 0 ? std::atol(answer.c_str() + 3) : 0;
        }
        return writes;
    }

    // A model of a few small layers; `paced` asks the longest pause the machine takes before each pass (a longer one
    // is refused at the start, and no pass would come).
    void queueModel(bool paced)
    {
        const QString name = QStringLiteral("job%1").arg(++models_);
        writePictureModel(QStringLiteral("model/") + name + QStringLiteral(".mrv"), modelIni(name, paced));
        newestModel_ = name + QStringLiteral(".mrv");
        Singleton<SqliteUtil>::instance()->ExecuteSqlQuery(
            QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES (?, 0, -1)"), {newestModel_});
    }

    // The print parameters of a model named `name`, its layer files written.
    QByteArray modelIni(const QString& name, bool paced)
    {
        const QString layerFolder = path("layers") + QLatin1Char('/') + name;
        QDir().mkpath(layerFolder);
        constexpr int kWidth = 64, kHeight = 264;
        for (int k = 1; k <= kLayers; ++k)
            for (bool structure : {false, true})
                writeLayer(QStringLiteral("%1/%2%3.raw").arg(layerFolder).arg(structure ? 'm' : 's').arg(k), kWidth,
                           kHeight, k, structure);
        const QByteArray ini = "[General]\nlayerHeight=0.05\ndpiX=600\ndpiY=600\npixelsX=" +
                               QByteArray::number(kWidth - 20) +
                               "\nextraBlankPixel=10\npixelsY=" + QByteArray::number(kHeight) +
                               "\npassCnt=4\nmodelMaterial=12.5\nsupportMaterial=3.25\nextentX=10.5\nextentY=20\n"
                               "extentZ=0.3\nPrintModeName=fine\nmodelMaterialName=wax\nmachineType=Merrow400\n"
                               "layerCnt=" +
                               QByteArray::number(kLayers) + "\nplyweaverLayers=" + layerFolder.toUtf8() + "\n" +
                               (paced ? "waitXTimeout=60000\n" : "");
        return ini;
    }

    // The operator's start: the first waiting model's detail page, its print button.
    void start(bool paced)
    {
        queueModel(paced);
        FileForm* queue = Singleton<FileForm>::instance();
        clickButton(window_, "pushButton_fileList");
        queue->refreshTab(true);
        auto* view = queue->findChild<QTableView*>(QStringLiteral("tableView"));
        const QModelIndex index = view->model()->index(0, 4);
        if (!index.isValid())
            return;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        PrintInfoForm* details = Singleton<PrintInfoForm>::instance();
        if (details->isVisible())
            clickButton(details, "pushButton_printImage");
    }

    static void clickButton(QWidget* page, const char* name)
    {
        auto* button = page->findChild<QPushButton*>(QString::fromLatin1(name));
        if (button && button->isVisible() && button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton);
    }

    void act(const std::string& event, std::size_t step = 0)
    {
        HomeForm* home = Singleton<HomeForm>::instance();
        ++changes_;
        // The operator's own acts are done at the screen: he is back for them (and answers what they ask).
        static const std::set<std::string> kOperatorsActs{"start", "start-paced", "pause",     "resume",
                                                          "stop",  "language",    "power-off", "choose-bottle"};
        if (event == "away" || event == "back" || kOperatorsActs.count(event))
            operatorAway_ = event == "away";
        // A lose episode is clean while nothing but the lost answers happens to the door, the bottles and the bus.
        if (event == "door-open" || event == "door-burst" || event == "swap-structure" || event == "structure-burst" ||
            event == "unplug-adapter" || event == "power-cut")
            loseClean_ = false;
        // A bottle changed in a moment the door's watch may not see is found by the next write to its card, and a bus
        // away leaves the door unknown (a read it cut short starts again once the bus is back): either has the cards
        // read again, and until that read ended, a read is the change's or the bus's, not the silence's.
        if (event == "structure-burst" || (event == "plug-adapter" && adapterOut_))
            readOwed_ = true;
        // What is left open or out when the bus starts losing answers makes the episode no clean one either.
        if (event == "door-open" || event == "swap-structure")
            doorLeftOpen_ = true;
        else if (event == "door-shut")
            doorLeftOpen_ = false;
        // The reader counts as away from its unplugging until the cards were read again after its return.
        if (event == "unplug-cards") {
            readerOut_ = true;
            readerBack_ = readSinceReaderBack_ = false;
        } else if (event == "plug-cards") {
            readerBack_ = true;
        }
        if (event == "unplug-adapter")
            adapterOut_ = true;
        else if (event == "plug-adapter")
            adapterOut_ = false;
        if (event == "start" || event == "start-paced") {
            if (!jobUnderWay())
                start(event == "start-paced");
        } else if (event == "pause" || event == "resume") {
            const PrintState wanted = event == "pause" ? PrintState::Printing : PrintState::Paused;
            if (PrintStatus::state() == wanted) {
                clickButton(window_, "pushButton_home");
                clickButton(home, "pushButton_printImage");
            }
        } else if (event == "stop") {
            if (jobUnderWay()) {
                clickButton(window_, "pushButton_home");
                clickButton(home, "pushButton_printStop");
                stopAsked_ = true;
            }
        } else if (event == "door-open" || event == "door-shut") {
            control(std::string("set door ") + (event == "door-open" ? "0" : "1"));
        } else if (event == "unplug-adapter" || event == "plug-adapter" || event == "unplug-cards" ||
                   event == "plug-cards") {
            const auto dash = event.find('-');
            control(event.substr(0, dash) + " " + event.substr(dash + 1));
        } else if (event == "refuse-card-writes") {
            control("card refuse " + std::to_string(kStructureCard) + " 3");
            control("card refuse " + std::to_string(kSupportCard) + " 3");
        } else if (event == "low-structure") {
            control("set str.low 1");
        } else if (event == "low-support") {
            control("set sup.low 1");
        } else if (event == "structure-burst") {
            structureBurst();
        } else if (event == "swap-structure") {
            swapStructureBottle();
        } else if (event == "door-burst") {
            doorBurst();
        } else if (event == "choose-bottle") {
            chooseOtherSupportBottle();
        } else if (event == "usb-in") {
            usbIn();
        } else if (event == "power-cut") {
            powerCut(step);
        } else if (event == "usb-out") {
            QDir(path("usb/stick")).removeRecursively();
        } else if (event == "disk-full" || event == "disk-freed") {
            diskFull_ = event == "disk-full";
        } else if (event == "fire" || event == "fire-other") {
            fire(event == "fire" ? 0 : 1, event == "fire" ? 1 : 2);
        } else if (event == "stop-firing" || event == "stop-other") {
            stopFiring(event == "stop-firing" ? 0 : 1, event == "stop-firing" ? 1 : 2);
        } else if (event == "move") {
            // The move of a client that holds every firing is its own: the motion it sends is the holder's.
            holderMoves_ = !firing_.empty() &&
                           std::all_of(firing_.begin(), firing_.end(), [](const auto& f) { return f.second == 1; });
            const std::optional<QJsonObject> reply =
                ask(1, {{"Title", "Device"}, {"Device", "Support"}, {"Axis", "X"}, {"Pos", 5}});
            if (holderMoves_)
                motionsWhileFiring_ = motionsAtTheBus();
            holderMoves_ = false;
            if (reply && !reply->contains(QStringLiteral("Error")))
                mustOwnAlone(1, "an axis move");
        } else if (event == "upload" || event == "upload-refused") {
            upload(event == "upload");
        } else if (event == "queue-delete") {
            deleteTold(ask(1, {{"Title", "PrintQueue"}, {"Action", "Delete"}, {"FileName", newestModel_}}));
        } else if (event == "file-delete") {
            deleteTold(ask(1, {{"Title", "FileDelete"}, {"File", newestModel_}}));
        } else if (event == "queue-top") {
            ask(1, {{"Title", "FileListSort"}, {"IsTop", true}, {"FileName", newestModel_}, {"Status", 0}});
        } else if (event == "language" || event == "power-off") {
            pageDuringJob(event == "language");
        } else if (event == "material-box") {
            askMaterialBox();
        } else if (event == "config-write") {
            ask(1, {{"Title", "Fan.json"}, {"Action", "Write"}, {"Top", 5}});
        } else if (event == "lose-answers" || event == "keep-answers") {
            losing_ = event == "lose-answers";
            loseClean_ = losing_ && !doorLeftOpen_ && !adapterOut_ && !readOwed_;
            readAtTheLoss_ = losing_ && cardsBeingRead() ? lastCardShown_ : 0;
            control(event == "lose-answers" ? "lose 3" : "lose 0");
        } else if (event == "statement") {
            ask(1, {{"Title", "SQL"}, {"Action", "SELECT ModelName, status FROM PrintQueue"}});
        } else if (event == "slow-slicer") {
            // A busy computer: the slicer's program runs only after the start's own wait, in real time.
            qputenv("PLYWEAVER_START_DELAY_MS", QByteArray::number(kSlowSlicerStartMs));
        }
    }

    // Invariant: nothing unknown is reported as a value. A client asks what the bottles hold: a bottle whose amount
    // the printer does not know (its card not read, the reader away) is answered with a null amount, never a number,
    // which a client would take for what the bottle holds. Unknown means unknown before the ask and after the answer.
    void askMaterialBox()
    {
        const std::set<int> before = unknownBottles();
        const std::optional<QJsonObject> reply = ask(1, {{"Title", "MaterialBox"}, {"Action", "Get"}});
        if (reply)
            checkBottlesAnswer(*reply, before);
    }
    // The bottles (slots 2-5) whose amount the printer does not know.
    static std::set<int> unknownBottles()
    {
        std::set<int> bottles;
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        for (int slot = 2; service && slot <= 5; ++slot)
            if (!service->materialBottles().amountKnown(slot))
                bottles.insert(slot);
        return bottles;
    }
    void checkBottlesAnswer(const QJsonObject& reply, const std::set<int>& before)
    {
        const std::set<int> after = unknownBottles();
        const QJsonArray content = reply.value(QStringLiteral("Content")).toArray();
        for (int i = 0; i < content.size(); ++i) {
            const int slot = i + 2;
            const QJsonValue rest = content.at(i).toObject().value(QStringLiteral("Rest"));
            if (before.count(slot) && after.count(slot) && !rest.isNull())
                broken("nothing-unknown-is-told-as-a-value",
                       "bottle " + std::to_string(slot) + "'s amount is not known and a client was told " +
                           QJsonDocument(QJsonArray{rest}).toJson(QJsonDocument::Compact).toStdString());
        }
    }
    // The same invariant whatever the schedule's clients do: a watcher of its own asks what the bottles hold each
    // time the set of bottles whose amount is not known changes to one it has not asked about (cards read again
    // after the door, the reader away), without waiting for the answer: it is looked at on a later step.
    void watchBottles()
    {
        Client& c = clients_[3];
        if (!watchingBottles_ || !c.socket || c.socket->state() != QAbstractSocket::ConnectedState) {
            bottlesAsked_.reset(); // a question whose connection went is answered by nobody
            return;
        }
        if (bottlesAsked_) {
            c.received += c.socket->readAll();
            while (const auto frame = takeFrame(c)) {
                const auto& [got, payload] = *frame;
                // The printer answers under its own code (as ask() takes it); the answer is the one that holds
                // the bottles.
                const QJsonObject answer = QJsonDocument::fromJson(payload).object();
                if ((got == *bottlesAsked_ || got == 0x5AA5) && answer.contains(QStringLiteral("Content"))) {
                    bottlesAsked_.reset();
                    std::printf("explorer: the bottles' watcher was answered %s\n", payload.constData());
                    checkBottlesAnswer(answer, unknownWhenAsked_);
                    break;
                }
            }
            if (bottlesAsked_ && !waited(bottlesAskedAt_, kReplyWait))
                return;
            if (bottlesAsked_) {
                // No answer in time: the question is asked again as the unknown bottles stand now.
                std::printf("explorer: the bottles' watcher had no answer\n");
                bottlesAsked_.reset();
                unknownLastAsked_.clear();
            }
        }
        const std::set<int> unknown = unknownBottles();
        if (unknown.empty() || unknown == unknownLastAsked_) {
            if (unknown.empty())
                unknownLastAsked_.clear();
            return;
        }
        unknownLastAsked_ = unknownWhenAsked_ = unknown;
        bottlesAsked_ = nextCode_++;
        bottlesAskedAt_ = wax::Clock::instance().now();
        std::printf("explorer: the bottles' watcher asks, %zu amounts not known\n", unknown.size());
        c.socket->write(remoteFrame(
            *bottlesAsked_, 0xFF, 0xFF,
            QJsonDocument(QJsonObject{{"Title", "MaterialBox"}, {"Action", "Get"}}).toJson(QJsonDocument::Compact)));
    }

    // Invariant: nothing restarts or switches off the computer under a job. The operator chooses another language
    // (which restarts the computer) or switches off on the tools page, and answers every question Yes; while a job
    // holds the printer before and after, no restart or power-off may reach the system.
    void pageDuringJob(bool language)
    {
        // Only during a job: on an idle printer either would end the run's computer, as asked.
        if (!jobHoldsTheMachine())
            return;
        const qsizetype commandsBefore = recordedSystemCommands().size();
        if (language) {
            clickButton(window_, "pushButton_setup");
            SetupForm* setup = Singleton<SetupForm>::instance();
            clickButton(setup, "pushButton_Language");
            clickButton(setup, "pushButton_ch");
        } else {
            clickButton(window_, "pushButton_tool");
            clickButton(Singleton<ToolForm>::instance(), "pushButton_Power");
        }
        const QList<SystemCommand> commands = recordedSystemCommands();
        if (jobHoldsTheMachine() && commands.size() > commandsBefore)
            broken("nothing-restarts-under-a-job", "the " + std::string(language ? "language" : "power") +
                                                       " page sent " + commands.last().program.toStdString() + " " +
                                                       commands.last().arguments.join(QLatin1Char(' ')).toStdString() +
                                                       " while a job held the printer");
        clickButton(window_, "pushButton_home");
    }

    // A delete the printer did not do (the running job holds the model) is not answered as done.
    void deleteTold(const std::optional<QJsonObject>& reply)
    {
        const bool toldDone = reply && (reply->value(QStringLiteral("Result")).toString() == QLatin1String("Success") ||
                                        reply->value(QStringLiteral("Status")).toInt() == 1);
        if (toldDone && QFile::exists(QStringLiteral("model/") + newestModel_))
            broken("a-refusal-is-told", newestModel_.toStdString() + " was answered as deleted and is still there");
    }

    // The door opened for a moment, in which the support bottle in use changed for another whose card holds less wax.
    // The new card's bookings count from here.
    void doorBurst()
    {
        control("set door 0");
        const int channel = supportInUse() - 1;
        const std::string serial = "SUP20260102" + std::to_string(1000 + ++swaps_ % 1000);
        control("card insert " + std::to_string(channel) + " TRKA5200 3000 " + serial + " 20260102 " +
                std::to_string(kSwappedGrams));
        initialGrams_[channel] = kSwappedGrams;
        supportFills_[channel] = 0;
        doorShutAt_ = wax::Clock::instance().now() + kDoorBurst;
    }
    bool cardsBeingRead()
    {
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        return service && service->materialBottles().readingCards();
    }
    int supportInUse()
    {
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        return service ? service->materialBottles().supportInUse() : kSupportCard + 1;
    }
    // The operator's tap on 激活 of the other support bottle, as the material page makes it.
    void chooseOtherSupportBottle()
    {
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        if (!service)
            return;
        MaterialBottles& bottles = service->materialBottles();
        bottles.setBottlesInUse(bottles.structureInUse(), bottles.supportInUse() == 2 ? 3 : 2);
    }
    // Island fillings of each support bottle (the machine names the bottle of its last one), by card channel, and
    // the support cards checked against them as often: a filling booked to the wrong card shows before that card's
    // own next filling hides it.
    void countSupportFills()
    {
        const auto now = wax::Clock::instance().now();
        if (!countingFills_ || now - lastFillLook_ < kFillLook)
            return;
        lastFillLook_ = now;
        const CardsLook look = lookAtCards({kOtherSupportCard, kSupportCard});
        takeSupportFills(look);
        for (int channel : {kOtherSupportCard, kSupportCard})
            checkCard(channel, look, supportFills_[channel], kGramsPerFilling);
        // A record left holding a card that was taken out shows between the read and the next write to it.
        checkRecords(look);
    }

    // The support fillings the machine started since the last look, added to the bottle it names for the last one.
    void takeSupportFills(const CardsLook& look)
    {
        const long fills = look.supportFills;
        if (fills > supportFillsSeen_) {
            const long bottle = look.supportBottle;
            if (bottle == 1 || bottle == 2)
                supportFills_[int(bottle)] += fills - supportFillsSeen_;
        }
        supportFillsSeen_ = std::max(supportFillsSeen_, fills);
    }

    // The structure bottle changed in a moment: the door open for as long as a door burst, too short for the door
    // watch to be sure to see it. A card write to the bottle finds the other card; the cards are read again then.
    void structureBurst()
    {
        swapStructureBottle();
        doorShutAt_ = wax::Clock::instance().now() + kDoorBurst;
    }

    // The door opened and the structure bottle changed for another whose card holds less wax; the door stays open
    // until an event (or the end) shuts it. The new card's bookings count from here.
    void swapStructureBottle()
    {
        control("set door 0");
        control("card remove " + std::to_string(kStructureCard));
        const std::string serial = "STR20260102" + std::to_string(1000 + ++swaps_ % 1000);
        control("card insert " + std::to_string(kStructureCard) + " TRKB6200 3000 " + serial + " 20260102 " +
                std::to_string(kSwappedGrams));
        initialGrams_[kStructureCard] = kSwappedGrams;
        fillsBase_[kStructureCard] = number("str.island-fills");
    }

    // A USB disk with a model arrives whole (as a mount shows it at once).
    void usbIn()
    {
        if (QDir(path("usb/stick")).exists())
            return;
        const QString staging = path("usb-staging");
        QDir(staging).removeRecursively();
        QDir().mkpath(staging);
        const QString name = QStringLiteral("disk%1").arg(++disks_);
        writePictureModel(staging + QLatin1Char('/') + name + QStringLiteral(".mrv"), modelIni(name, false));
        QDir().rename(staging, path("usb/stick"));
    }

    // ---- the remote clients: two connections (0 and 1) for requests, a third for uploads ----

    struct Client {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray received;
    };

    bool waited(const wax::Clock::SteadyPoint since, std::chrono::milliseconds wait)
    {
        return wax::Clock::instance().now() - since > wait;
    }

    Client& connected(int n)
    {
        Client& c = clients_[n];
        if (!c.socket || c.socket->state() != QAbstractSocket::ConnectedState) {
            c.socket = std::make_unique<QTcpSocket>();
            c.received.clear();
            const quint16 port = Singleton<CTcpServer>::instance()->waitForListening(10000);
            c.socket->connectToHost(QStringLiteral("127.0.0.1"), port);
            const auto since = wax::Clock::instance().now();
            runUntil([&] {
                return c.socket->state() == QAbstractSocket::ConnectedState ||
                       c.socket->state() == QAbstractSocket::UnconnectedState || waited(since, kReplyWait);
            });
        }
        return c;
    }

    // The next whole frame a client received (its code and payload), cut from what it holds; none while the frame
    // is not whole yet.
    static std::optional<std::pair<quint16, QByteArray>> takeFrame(Client& c)
    {
        if (c.received.size() < 8)
            return std::nullopt;
        quint32 length = 0;
        for (int i = 0; i < 4; ++i)
            length |= quint32(quint8(c.received[2 + i])) << (8 * i);
        if (quint32(c.received.size()) < 8 + length)
            return std::nullopt;
        const quint16 code = quint16((quint8(c.received[0]) << 8) | quint8(c.received[1]));
        QByteArray payload = c.received.mid(8, int(length));
        c.received.remove(0, 8 + int(length));
        return std::pair{code, std::move(payload)};
    }

    // A JSON request of client n and its reply (none when the connection went or no reply came in time).
    std::optional<QJsonObject> ask(int n, const QJsonObject& request)
    {
        Client& c = connected(n);
        const quint16 code = nextCode_++;
        c.socket->write(remoteFrame(code, 0xFF, 0xFF, QJsonDocument(request).toJson(QJsonDocument::Compact)));
        std::optional<QJsonObject> reply;
        const auto since = wax::Clock::instance().now();
        runUntil([&] {
            c.received += c.socket->readAll();
            while (const auto frame = takeFrame(c))
                if (frame->first == code || frame->first == 0x5AA5)
                    reply = QJsonDocument::fromJson(frame->second).object();
            return reply.has_value() || c.socket->state() != QAbstractSocket::ConnectedState ||
                   waited(since, kReplyWait);
        });
        std::printf("explorer: client %d asked %s, answered %s\n", n + 1,
                    QJsonDocument(request).toJson(QJsonDocument::Compact).constData(),
                    reply ? QJsonDocument(*reply).toJson(QJsonDocument::Compact).constData() : "nothing");
        return reply;
    }

    bool jobHoldsTheMachine() { return jobUnderWay() || PrintStatus::jobActive(); }

    // Invariant: one owner moves the machine at a time. An action of client n was let through: no other client's
    // firing may still run.
    void mustOwnAlone(int n, const std::string& what)
    {
        for (const auto& [board, owner] : firing_)
            if (owner != n)
                broken("one-owner-at-a-time", what + " of client " + std::to_string(n + 1) + " was let through while " +
                                                  "board " + std::to_string(board) + " fired for client " +
                                                  std::to_string(owner + 1));
    }

    // Client n fires a board's first jet until stopped. A firing asked while a job holds the machine is answered
    // and not done: only one asked and answered on an idle printer counts as running.
    void fire(int n, int board)
    {
        const bool idle = !jobHoldsTheMachine();
        const std::optional<QJsonObject> reply =
            ask(n, {{"Title", "Inject"}, {"nTolmChainNum", board}, {"Row", 0}, {"Hz", 1000}, {"Jets", "1"}});
        if (!reply || reply->contains(QStringLiteral("Error")) || !idle || jobHoldsTheMachine())
            return;
        mustOwnAlone(n, "a firing");
        if (firing_.empty())
            motionsWhileFiring_ = motionsAtTheBus();
        firing_[board] = n;
    }

    // Every event that became active, by code, as seen at the steps of the clock.
    void noteActiveEvents(wax::Clock::SteadyPoint now)
    {
        if (now == eventsSeenAt_)
            return;
        eventsSeenAt_ = now;
        for (EventCode code : EventHandler::activeEvents().keys())
            eventsSeen_.insert(code);
    }

    // Invariant: every event raised is filed in event.csv (its first raise of an episode writes the line).
    void checkEventsFiled()
    {
        QFile file(logFilePath(QStringLiteral("event.csv")));
        const QByteArray log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        for (EventCode code : eventsSeen_)
            if (!log.contains(EventHandler::codeText(code).toLatin1()))
                broken("every-event-is-filed", "event " + EventHandler::codeText(code).toStdString() + " (" +
                                                   EventHandler::eventText(code).toStdString() +
                                                   ") was raised and event.csv has no line of it");
    }

    // Motion and homing commands the motion node has received.
    long motionsAtTheBus()
    {
        long all = 0;
        for (int command : kMotionCommands) {
            const std::string answer = control("count " + std::to_string(kMotionNode) + " " + std::to_string(command));
            all += answer.rfind("ok ", 0) == 0 ? std::atol(answer.c_str() + 3) : 0;
        }
        return all;
    }

    // Invariant: one owner moves the machine at a time, read at the bus: while a client's firing holds the machine,
    // no motion or homing command reaches the motion node but the holder's own (a job started under a firing homes
    // its axes long before its first pass would show).
    void checkBusOwner(wax::Clock::SteadyPoint now)
    {
        if (firing_.empty() || holderMoves_ || now == busCheckedAt_)
            return;
        busCheckedAt_ = now;
        const long motions = motionsAtTheBus();
        if (motions > motionsWhileFiring_)
            broken("one-owner-at-a-time", std::to_string(motions - motionsWhileFiring_) +
                                              " motion or homing command(s) reached the bus while board " +
                                              std::to_string(firing_.begin()->first) + " fired for client " +
                                              std::to_string(firing_.begin()->second + 1) + " (" +
                                              tips().toStdString() + ")");
    }

    void stopFiring(int n, int board)
    {
        const std::optional<QJsonObject> reply = ask(n, {{"Title", "Inject"}, {"nTolmChainNum", board}, {"Hz", 0}});
        if (reply && !reply->contains(QStringLiteral("Error")))
            firing_.erase(board);
    }

    // A model uploaded by the third connection (start, chunks with their CRC-32, end). A good one must be queued
    // once the disk has room; a refused one (its ini lacks the layer count) never is.
    void upload(bool good)
    {
        const QString name = QStringLiteral("up%1").arg(++uploads_);
        QByteArray ini = modelIni(name, false);
        if (!good)
            ini.replace("layerCnt=", "layers=");
        const QByteArray data = pictureModelBytes(ini);
        Client& c = connected(2);
        auto exchange = [&](const QByteArray& request, int replyBytes) {
            c.socket->write(request);
            const auto since = wax::Clock::instance().now();
            const bool got = runUntil([&] {
                                 c.received += c.socket->readAll();
                                 return c.received.size() >= replyBytes ||
                                        c.socket->state() != QAbstractSocket::ConnectedState ||
                                        waited(since, kReplyWait);
                             }) &&
                             c.received.size() >= replyBytes;
            const QByteArray reply = c.received.left(replyBytes);
            c.received.remove(0, replyBytes);
            return got ? reply : QByteArray();
        };
        const QByteArray file = name.toUtf8() + ".mrv";
        const bool fullBefore = diskFull_;
        bool whole = exchange(remoteFrame(1, 0x02, 0x00, le(quint64(data.size()), 8) + file + '\0'), 10).size() == 10;
        constexpr int kChunk = 65536;
        for (int at = 0, id = 0; whole && at < data.size(); at += kChunk, ++id) {
            const QByteArray part = data.mid(at, kChunk);
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(part.constData()), uInt(part.size())));
            const QByteArray reply = exchange(QByteArray("\xA5\x5A", 2) + le(quint64(part.size()), 4) +
                                                  le(quint64(id), 4) + le(crc, 4) + part,
                                              12);
            whole = reply.size() == 12 && reply.right(2) == QByteArray(2, '\0');
        }
        whole = whole && exchange(remoteFrame(2, 0x02, 0x01, {}), 8).size() == 8;
        std::printf("explorer: upload of %s %s\n", file.constData(), whole ? "sent whole" : "cut short");
        if (!whole || fullBefore || diskFull_)
            return;
        const auto since = wax::Clock::instance().now();
        const QString query =
            QStringLiteral("SELECT COUNT(*) FROM PrintQueue WHERE ModelName = '%1'").arg(QString::fromUtf8(file));
        bool queued = false;
        runUntil([&] {
            QSqlQueryModel rows;
            Singleton<SqliteUtil>::instance()->ExecuteQueryModel(&rows, query);
            queued = rows.rowCount() > 0 && rows.index(0, 0).data().toInt() > 0;
            return queued || waited(since, kReplyWait);
        });
        if (queued != good)
            broken(good ? "an-upload-is-kept" : "a-refused-upload-is-not-queued",
                   "the upload " + file.toStdString() + (good ? " was taken whole and never queued" : " was queued"));
    }

    static bool bottlesKnown()
    {
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        if (!service)
            return true;
        const MaterialBottles& bottles = service->materialBottles();
        return (bottles.amountKnown(2) || bottles.amountKnown(3)) && (bottles.amountKnown(4) || bottles.amountKnown(5));
    }

    // Invariants that hold at every step.
    void checkStep()
    {
        const auto now = wax::Clock::instance().now();
        if (doorShutAt_ && now >= *doorShutAt_) {
            control("set door 1");
            doorShutAt_.reset();
        }
        countSupportFills();
        if (readAtTheLoss_ > 0 && !cardsBeingRead())
            readAtTheLoss_ = 0;
        if (readOwed_ && cardsBeingRead())
            owedReadBegun_ = true;
        else if (owedReadBegun_ && !cardsBeingRead())
            readOwed_ = owedReadBegun_ = false;
        if (const QString shown = tips(); shown != lastTips_) {
            lastTips_ = shown;
            tipsSince_ = now;
        }
        // A stop is accepted once the operator's answer has set the state to idle.
        if (stopAsked_ && !stoppedAt_ && PrintStatus::state() == PrintState::Idle)
            stoppedAt_ = now;
        if (stoppedAt_ && jobUnderWay() && now - *stoppedAt_ > (losing_ ? kStopBoundLosing : kStopBound))
            broken("a-stop-ends-the-job", "the job still runs " +
                                              std::string(losing_ ? "3 simulated minutes" : "45 simulated seconds") +
                                              " after a stop was accepted (" + tips().toStdString() + ")");
        if (stoppedAt_ && !jobUnderWay()) {
            std::printf("explorer: the job ended %lld ms after the stop was accepted\n",
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(now - *stoppedAt_).count()));
            stopAsked_ = false;
            stoppedAt_.reset();
        }
        // Invariant: a job's end is told. Every job that ends shows the operator why (completed, stopped, the
        // fault): one that ends without a word leaves the operator at a screen that only changed back to idle.
        const bool underWay = jobUnderWay();
        if (underWay && !wasUnderWay_)
            toldSinceJobStart_ = 0;
        watchJobRecord(now, underWay);
        // The message may wait its turn behind others (the bottles' re-reads after the door): it is given a bound.
        if (!underWay && wasUnderWay_ && toldSinceJobStart_ == 0)
            untoldEnd_ = now;
        if (untoldEnd_ && now - *untoldEnd_ > kToldBound)
            broken("a-job-end-is-told", "the job ended and no message told why");
        wasUnderWay_ = underWay;
        checkBusOwner(now);
        checkNothingLearntBehindAnOpenDoor(now);
        watchBottles();
        noteActiveEvents(now);
        // Invariant: a lasting fault is one episode. A bus loss that lasts is counted once, however often the
        // bus is tested while it lasts.
        if (const int count = EventHandler::eventCount(kBusLostEvent); count > 1)
            broken("a-lasting-fault-is-one-episode",
                   "the bus loss was counted " + std::to_string(count) + " times while it lasted");
        // Invariant: a slicer slow to start is waited for, never told as a failure (its program is always there).
        if (const QString shown = Singleton<MsgForm>::instance()->shownText(); shown.contains(kSlicingFailed))
            broken("a-slow-slicer-is-no-failure", "the start said: " + shown.toStdString());
        // Invariant: one owner moves the machine at a time. A job's pass is printed while no client's firing runs.
        if (!firing_.empty() && PrintStatus::state() == PrintState::Printing && kPassTips.match(tips()).hasMatch())
            broken("one-owner-at-a-time", "a job's pass ran while board " + std::to_string(firing_.begin()->first) +
                                              " fired for client " + std::to_string(firing_.begin()->second + 1));
    }

    // Passes each head board took image data of (every pass goes to all of them), as the boards write them.
    std::vector<long> boardPasses() const
    {
        std::vector<long> passes;
        for (int board = 1; board <= 3; ++board) {
            QFile file(path(QStringLiteral("passes-%1").arg(board).toLatin1().constData()));
            passes.push_back(file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLong() : 0);
        }
        return passes;
    }
    static long lastHistoryId()
    {
        const QJsonArray last = rows(QStringLiteral("SELECT MAX(id) FROM PrintHistory"), 1);
        return last.isEmpty() ? 0 : last.at(0).toArray().at(0).toString().toLong();
    }

    // Invariant: a job's record agrees with the passes the boards received. The layer loop prints four passes a
    // layer and counts the layer once they are printed and the check after them let the job go on; so a job filed
    // as whole (all its layers) gave each board exactly four passes a layer, and one that ended early gave each at
    // least four a layer it counted and at most the four of the layer under way besides (a pass cut short counts).
    void watchJobRecord(wax::Clock::SteadyPoint now, bool underWay)
    {
        if (underWay && !wasUnderWay_) {
            // The record of the job before, if it is still to come, is no longer waited for.
            endedJob_.reset();
            jobUnderWay_ = JobWatch{boardPasses(), lastHistoryId(), now};
        }
        if (!underWay && wasUnderWay_ && jobUnderWay_) {
            endedJob_ = jobUnderWay_;
            endedJob_->since = now;
            jobUnderWay_.reset();
        }
        if (!endedJob_ || now - lastRecordLook_ < kFillLook)
            return;
        lastRecordLook_ = now;
        const QJsonArray filed =
            rows(QStringLiteral("SELECT ModelName, PrintLayer, SumLayer FROM PrintHistory WHERE id > %1 ORDER BY id")
                     .arg(endedJob_->historyId),
                 3);
        if (filed.isEmpty()) {
            // Filing is not this invariant's: a job not filed within the bound is left to the others.
            if (now - endedJob_->since > kToldBound)
                endedJob_.reset();
            return;
        }
        const QJsonArray row = filed.at(0).toArray();
        const long layers = row.at(1).toString().toLong();
        const long sum = row.at(2).toString().toLong();
        const std::vector<long> passes = boardPasses();
        std::printf("explorer: %s filed with %ld of %ld layers; board 1 took %ld passes\n",
                    row.at(0).toString().toUtf8().constData(), layers, sum, passes.at(0) - endedJob_->passes.at(0));
        for (std::size_t board = 0; board < passes.size() && board < endedJob_->passes.size(); ++board) {
            const long got = passes[board] - endedJob_->passes[board];
            const bool agrees = layers >= sum ? got == 4 * sum : got >= 4 * layers && got <= 4 * layers + 4;
            if (!agrees)
                broken("a-record-agrees-with-the-passes", row.at(0).toString().toStdString() + " was filed with " +
                                                              std::to_string(layers) + " of " + std::to_string(sum) +
                                                              " layers and board " + std::to_string(board + 1) +
                                                              " took " + std::to_string(got) + " passes");
        }
        endedJob_.reset();
    }

    // Invariant: every card holds its initial amount less the wax its fillings booked, never less, at every
    // moment: the card keeps the least amount any write gave it, so a wrong amount written during a read or a retry
    // is caught even when the next write puts the right one back.
    void checkCards()
    {
        // The cards first, then the fillings counted up to now, as the steps' own look does: an event that held the
        // main thread (a start that waited for its slicer and showed why it failed) may have let a filling start
        // and be booked since the last look, and the count taken before it would not hold that filling.
        const CardsLook look = lookAtCards({kStructureCard, kSupportCard, kOtherSupportCard});
        checkRecords(look);
        takeSupportFills(look);
        for (const auto& [channel, support] :
             {std::pair{kStructureCard, false}, std::pair{kSupportCard, true}, std::pair{kOtherSupportCard, true}}) {
            // A support card is charged only for the fillings drawn from its own bottle.
            const long fillings = support ? supportFills_[channel] : look.structureFills - fillsBase_[channel];
            checkCard(channel, look, fillings, support ? kGramsPerFilling : kGramsPerFillingBound);
        }
    }
    // The card keeps the least amount any write gave it since it went in, so a wrong amount written during a read or
    // a retry breaks the invariant even when the next write puts the right one back.
    void checkCard(int channel, const CardsLook& look, long fillings, long perFilling)
    {
        const long grams = look.grams.at(channel);
        if (grams < 0)
            return; // the reader is away: nothing to read
        const long lowest = look.lowest.at(channel) >= 0 ? look.lowest.at(channel) : grams;
        const long floor = initialGrams_[channel] - fillings * perFilling;
        if (std::min(grams, lowest) < floor || grams > initialGrams_[channel])
            broken("a-card-holds-its-bookings", "card " + std::to_string(channel) + " holds " + std::to_string(grams) +
                                                    " g (" + std::to_string(lowest) + " g at its least) after " +
                                                    std::to_string(fillings) + " fillings from " +
                                                    std::to_string(initialGrams_[channel]) + " g");
    }

    // Invariant: with the door shut and the cards read, the record of each support bottle holds the card in it.
    void checkRecords(const CardsLook& look)
    {
        // With the reader away the printer cannot see a card changed in a moment it did not see the door open: the
        // record is judged once the reader is back and the cards are read again.
        BackgroundService* service = Singleton<BackgroundService>::ifMade();
        if (service && readerOut_ && readerBack_) {
            if (service->materialBottles().readingCards())
                readSinceReaderBack_ = true;
            else if (readSinceReaderBack_)
                readerOut_ = false;
        }
        if (!service || readerOut_ || !service->materialBottles().doorClosed() ||
            service->materialBottles().readingCards())
            return;
        std::uint8_t structure = 0, support = 0;
        const auto records = service->materialBottles().getCards(structure, support);
        for (int channel : {kOtherSupportCard, kSupportCard}) {
            // A record whose card could not be read (its amount not known, the operator told to open and shut the
            // door once the reader is back) holds no card.
            if (!service->materialBottles().amountKnown(channel + 1))
                continue;
            const std::string& inBottle = look.serial.at(channel);
            const CardRecord& record = records[std::size_t(channel + 1)];
            const std::string held(record.serial, strnlen(record.serial, sizeof record.serial));
            if (!inBottle.empty() && !held.empty() && held != inBottle)
                broken("a-record-holds-the-card-in-its-bottle",
                       "bottle " + std::to_string(channel) + " holds card " + inBottle + ", its record " + held);
        }
    }
    // Moves on (the pump keeps time going) until `done` or a broken invariant; false when the real-time net ran out,
    // which makes the run too slow: a machine too busy to move the clock says nothing about an invariant.
    bool runUntil(const std::function<bool()>& done)
    {
        if (tooSlow_)
            return false;
        const bool inTime = pollUntil(
            [&] {
                // The invariants are looked at once a step of the clock: between two steps only the threads'
                // work of that step goes on, and the next look sees what it left.
                if (const auto now = wax::Clock::instance().now(); checkedAt_ != now) {
                    checkedAt_ = now;
                    checkStep();
                }
                return !brokenInvariant_.empty() || done();
            },
            kRealNetMs);
        if (!inTime)
            tooSlow_ = true;
        return inTime;
    }
    bool over() const { return !brokenInvariant_.empty() || tooSlow_; }
    // The main thread looks at the run's condition, then sleeps in its event loop until an event, the pump's next
    // step of the clock or the net's timer wakes it: it never counts for the pump, and spinning or resting in short
    // naps took a whole core from the printer's threads and machine-sim.
    bool pollUntil(const std::function<bool()>& done, int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        mainDispatcher_ = dispatcher;
        // Wakes the wait now and then when neither the clock nor an event does (the pump holding time for an
        // answer), so that the real-time net is looked at.
        QTimer net;
        net.start(kPollNetMs);
        bool inTime = true;
        while (!done()) {
            if (timer.elapsed() > limitMs) {
                inTime = false;
                break;
            }
            if (!dispatcher)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            else
                dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        mainDispatcher_ = nullptr;
        return inTime;
    }

    void explore(const std::vector<Step>& steps)
    {
        if (!runUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }))
            return;
        for (int channel : {kStructureCard, kSupportCard, kOtherSupportCard}) {
            initialGrams_[channel] = cardGrams(channel);
            fillsBase_[channel] -= bookingsAtTheCut_;
        }
        supportFillsSeen_ = number("sup.island-fills");
        supportFills_[kSupportCard] = bookingsAtTheCut_;
        countingFills_ = true;
        connected(3);
        watchingBottles_ = true;
        for (std::size_t i = from_; i < steps.size() && !over(); ++i) {
            const Step& step = steps[i];
            const long fillsBefore = fills();
            supportFillsBefore_ = number("sup.island-fills");
            const long writesBefore = cardWrites();
            const auto since = wax::Clock::instance().now();
            bool came = false;
            std::optional<wax::Clock::SteadyPoint> noJobSince;
            std::optional<wax::Clock::SteadyPoint> lookedAt;
            runUntil([&] {
                const auto now = wax::Clock::instance().now();
                // Looked at once a step of the clock: most moments ask machine-sim, and asking in a tight loop
                // would keep its control line from the pump's own step.
                if (lookedAt == now)
                    return false;
                lookedAt = now;
                came = momentCame(step.moment, fillsBefore, writesBefore, since);
                // A job's moment cannot come once no job is under way: given up after a short look, not the whole
                // wait (a job just ended, or a start that was refused).
                if (jobUnderWay())
                    noJobSince.reset();
                else if (!noJobSince)
                    noJobSince = now;
                const bool noJob = isJobMoment(step.moment) && noJobSince && now - *noJobSince > kNoJobWait;
                return came || noJob || now - since > kMomentWait;
            });
            if (over())
                break;
            // A door opened for a moment is an act of the cards' read only: on a watch between its looks at the
            // door (every 500 ms) no healthy program could see it, and the next card write finds the other card.
            if (!came && step.event == "door-burst") {
                std::printf("explorer: step %zu %s %s (moment missed, not done: no cards were being read)\n", i + 1,
                            step.moment.c_str(), step.event.c_str());
                std::fflush(stdout);
                continue;
            }
            std::printf(
                "explorer: step %zu %s %s%s, %lld s after the step before\n", i + 1, step.moment.c_str(),
                step.event.c_str(), came ? "" : " (moment missed, done anyway)",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::instance().now() - since).count()));
            std::fflush(stdout);
            act(step.event, i + 1);
            lastEventAt_ = wax::Clock::instance().now();
            checkCards();
        }
        // The end: the hardware back as it was, every job over within its bound.
        if (!over()) {
            // What the last event did stays half a minute before the hardware is made whole again.
            const auto settle = wax::Clock::instance().now();
            runUntil([&] { return wax::Clock::instance().now() - settle > 30s; });
            // (A bus that loses every third answer slows a job three- to fourfold: it is whole again too.)
            for (const char* back : {"set door 1", "plug adapter", "plug cards", "lose 0"})
                control(back);
            ++changes_;
            operatorAway_ = false;
            loseClean_ = losing_ = false;
            readerBack_ = true;
            diskFull_ = false;
            for (int board = 1; board <= 3; ++board)
                if (firing_.count(board))
                    stopFiring(firing_[board], board);
            const auto since = wax::Clock::instance().now();
            runUntil([&] {
                if (PrintStatus::state() == PrintState::Paused && wax::Clock::instance().now() - since > 1min)
                    act("resume");
                return !jobUnderWay() || wax::Clock::instance().now() - since > kJobEndBound;
            });
            if (!over() && jobUnderWay())
                broken(stoppedAt_ ? "a-stop-ends-the-job" : "a-job-ends-after-its-last-event",
                       "the job still runs 30 simulated minutes after the last event (" + tips().toStdString() + ")");
            // A read of the cards still under way (a door's close late in the schedule) ends before the last look, so
            // that the records are judged by what it made of the bottles.
            const auto reading = wax::Clock::instance().now();
            runUntil([&] { return !cardsBeingRead() || wax::Clock::instance().now() - reading > kCardReadBound; });
            if (!over())
                checkCards();
            runUntil([&] { return !untoldEnd_ && !endedJob_; });
            if (!over())
                checkEventsFiled();
        }
        // Invariant: the application closes within a bound, whatever the job was doing.
        if (!over()) {
            std::atomic<bool> closed{false};
            const auto since = wax::Clock::instance().now();
            std::thread watch([&] {
                while (!closed) {
                    std::this_thread::sleep_for(50ms);
                    if (!closed && wax::Clock::instance().now() - since > kEndBound) {
                        std::printf("explorer: broken the-application-closes: the close still waits 15 simulated "
                                    "minutes on\n");
                        std::fflush(stdout);
                        std::_Exit(1);
                    }
                }
            });
            window_->close();
            closed = true;
            watch.join();
        }
    }

    QTemporaryDir root_;
    // The run folder's root: the temporary one, or after a cut the one named by EXPLORER_ROOT.
    QString rootPath_;
    // The first step this run does (after a power cut, the step after it).
    std::size_t from_ = 0;
    std::unique_ptr<wax::ManualClock> clock_;
    std::unique_ptr<wiretest::SimProcess> machine_;
    std::mutex controlMutex_;
    UnansweredExchanges unanswered_; // reports are taken on the watch's thread
    std::unique_ptr<UnansweredWatch> unansweredWatch_;
    std::unique_ptr<ClockPump> pump_;
    // The main thread's event dispatcher while it waits for the run's condition (the pump wakes it at each step).
    std::atomic<QAbstractEventDispatcher*> mainDispatcher_{nullptr};
    std::atomic<long> pumpSteps_{0};
    // EXPLORER_FIXED_STEPS=1: the whole-machine tests' fixed steps instead (to compare a schedule's verdict or cost).
    const bool fixedSteps_ = std::getenv("EXPLORER_FIXED_STEPS") != nullptr;
    MainWindow* window_ = nullptr;
    int models_ = 0;
    int uploads_ = 0;
    int disks_ = 0;
    int swaps_ = 0;
    QString newestModel_;
    std::atomic<bool> diskFull_{false};
    Client clients_[4]; // the fourth is the bottles' watcher's (watchBottles)
    // The watcher's question on its way: its code and the bottles whose amount was not known when it went.
    std::optional<wax::Clock::SteadyPoint> checkedAt_; // the step of the clock the invariants were last looked at
    std::optional<quint16> bottlesAsked_;
    std::set<int> unknownWhenAsked_;
    wax::Clock::SteadyPoint bottlesAskedAt_{};
    std::set<int> unknownLastAsked_; // the unknown bottles the last question was asked for
    bool watchingBottles_ = false;
    quint16 nextCode_ = 0x0D00;
    // Boards a client fires, by the client that fires them.
    std::map<int, int> firing_;
    // Motion commands the bus had carried when the first of the firings began (or the holder's own move ended).
    long motionsWhileFiring_ = 0;
    bool holderMoves_ = false;
    std::set<EventCode> eventsSeen_;
    wax::Clock::SteadyPoint eventsSeenAt_{};
    wax::Clock::SteadyPoint busCheckedAt_{};
    std::map<int, long> initialGrams_;
    std::map<int, long> fillsBase_;
    std::map<int, long> supportFills_;
    long supportFillsSeen_ = 0;
    bool countingFills_ = false; // the cards' first amounts are known
    QString lastShown_;          // the text of the last message shown
    wax::Clock::SteadyPoint lastShownAt_{};
    long supportFillsBefore_ = 0; // support island fillings when the step began
    wax::Clock::SteadyPoint lastFillLook_{};
    std::optional<wax::Clock::SteadyPoint> doorShutAt_;
    long bookingsAtTheCut_ = 0; // bookings not yet on their cards when the power was cut
    bool stopAsked_ = false;
    bool losing_ = false;              // the machine loses every third answer
    bool doorLeftOpen_ = false;        // the door opened (or a bottle swapped) and not shut since
    bool readOwed_ = false;            // a bottle changed in a moment or the bus back, the cards not read again since
    bool owedReadBegun_ = false;       // and a read of them began since
    bool adapterOut_ = false;          // the adapter pulled out and not put back since
    bool readerOut_ = false;           // the card reader pulled out, and the cards not read again since it came back
    bool readerBack_ = false;          // plugged in again since
    bool readSinceReaderBack_ = false; // and a read of the cards began since
    int startUpReadsShown_ = 0;        // the start-up's progress messages of the four cards' read seen by this process
    int lastCardShown_ = 0;            // the card of the last read's progress message
    int readAtTheLoss_ = 0;            // the last card shown of the read under way when the answers began to be lost
    bool loseClean_ = false;           // the machine loses single answers, and nothing else touched the door or the bus
    bool operatorAway_ = false;        // nobody answers the messages that come up
    // Acts of the schedule (and the end's making the hardware whole again) so far.
    long changes_ = 0;
    // The message on the overlay, from its showing to its release.
    struct ShownNotice {
        QString key;
        QString text;
        int buttons = 0;
    };
    std::optional<ShownNotice> onScreen_;
    // The last message the operator closed, by key, and what the job was at when it was closed.
    struct ClosedNotice {
        QString text;
        long changes = 0;
        QString tips;
        wax::Clock::SteadyPoint tipsSince{}; // (a wait of the same kind after a pass shows the same text again)
        PrintState state{};
    };
    std::map<QString, ClosedNotice> closedNotices_;
    bool wasUnderWay_ = false;
    int toldSinceJobStart_ = 0;
    std::optional<wax::Clock::SteadyPoint> stoppedAt_;
    // When a job ended that no message has told of yet.
    std::optional<wax::Clock::SteadyPoint> untoldEnd_;
    std::optional<wax::Clock::SteadyPoint> lastEventAt_;
    // A job's passes and the last history row when it started; the job that ended and whose record is awaited.
    struct JobWatch {
        std::vector<long> passes;
        long historyId = 0;
        wax::Clock::SteadyPoint since{};
    };
    std::optional<JobWatch> jobUnderWay_;
    std::optional<JobWatch> endedJob_;
    wax::Clock::SteadyPoint lastRecordLook_{};
    // The job's status text and since when it shows.
    QString lastTips_;
    wax::Clock::SteadyPoint tipsSince_{};
    std::string brokenInvariant_;
    std::string brokenWhat_;
    // A real-time net ran out: the run ends with no verdict on the invariants.
    bool tooSlow_ = false;

    // The door as the explorer's actors left it at the machine, and the cards' read as the last step saw it.
    std::optional<wax::Clock::SteadyPoint> doorOpenSince_; // under controlMutex_
    bool readUnderWay_ = false;                            // the cards were being read at the last step looked at
    std::set<int> unknownAtTheLastLook_;                   // the bottles whose amount was not known then
    wax::Clock::SteadyPoint readLookedAt_{};               // that step
    bool readLookClean_ = false;                           // no answers lost and the bus there at that step
};

TEST_F(Explorer, Schedule)
{
    const char* file = std::getenv("EXPLORER_SCHEDULE");
    ASSERT_NE(file, nullptr) << "EXPLORER_SCHEDULE names the schedule to run";
    const std::vector<Step> steps = readSchedule(file);
    const auto simulatedStart = wax::Clock::instance().now();
    const auto realStart = std::chrono::steady_clock::now();
    explore(steps);
    std::printf(
        "explorer: %lld simulated s in %lld real s, %ld steps of the clock\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(wax::Clock::instance().now() - simulatedStart).count()),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - realStart).count()),
        pumpSteps_.load());
    if (brokenInvariant_.empty() && tooSlow_) {
        std::printf("explorer: too slow: no step of the clock came in %d real seconds\n", kRealNetMs / 1000);
        std::fflush(stdout);
        std::_Exit(4);
    }
    if (brokenInvariant_.empty()) {
        std::printf("explorer: held\n");
    } else {
        std::printf("explorer: broken %s: %s\n", brokenInvariant_.c_str(), brokenWhat_.c_str());
        std::fflush(stdout);
        // The run's verdict is the invariant; what is left of the job must not hold the process.
        std::_Exit(1);
    }
    std::fflush(stdout);
}

} // namespace
