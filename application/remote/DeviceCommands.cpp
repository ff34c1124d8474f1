// The heads and devices: jets, waveforms, wax feeding, test firing, the axes and the heads' norm values.
#include "remote/RemoteCommandSet.h"

#include "boards/PrintStatus.h"

#include "core/LogLine.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"
#include "machine/AxisMoves.h"
#include "machine/MachineCommands.h"
#include "machine/WaxFeeding.h"
#include "boards/BoardApi.h"
#include "boards/PrintStatus.h"
#include "print/DraloControl.h"
#include "print/PrintService.h"
#include "print/SliceToImage.h"
#include "remote/RequestValues.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The jets of a board are numbered from 1, and the two counts belong together: 55 groups of 16
// positions make 880 jets, so the last group (54) at position 16 gives 16 * 54 + 16 = 880.
constexpr int kJets = 880;
constexpr int kGroups = 55;
constexpr int kBoards = 3;
// Positions count from 1 within a group of 16 jets. The two lists share no position and together
// cover all 16, so a jet belongs to either support or structure.
constexpr std::array<int, 8> kSupportPositions{1, 2, 5, 6, 9, 10, 13, 14};
constexpr std::array<int, 8> kStructurePositions{3, 4, 7, 8, 11, 12, 15, 16};
// Returned as the status of the norm value change when a jet falls to a colour that has no offset.
constexpr int kInvalidColour = 4095;
// How often a firing without a count looks whether it still holds the machine (a stop wakes it at once).
constexpr int kEndlessFiringCheckMs = 1000;

// The machine's part of a firing after the reply: a count at a rate fires for its time, no count until a stop.
MachineActionLock::Work firingFor(u32 count, double hz)
{
    // With no count the work has no end of its own: it sleeps in slices until sleepMs() reports
    // false. The rate plays no part here.
    if (count == 0)
        return [](const WaitCancel& cancel) {
            while (cancel.sleepMs(kEndlessFiringCheckMs)) {}
        };
    // Rounded up so that the hold does not end before the last drop: 500 drops at 300 Hz take
    // 1666.7 ms and hold 1667. The cap keeps a huge count within what an int can take. `hz` is a
    // divisor, so callers come here only with a rate above 0.
    const int ms = int(std::min(std::ceil(double(count) * 1000.0 / hz), double(std::numeric_limits<int>::max())));
    return [ms](const WaitCancel& cancel) { cancel.sleepMs(ms); };
}

// One board call per jet, 880 in all, so callers reply to the client before this wherever they
// can.
void setAllMasks(int board, int pattern)
{
    for (int jet = 1; jet <= kJets; ++jet)
        lockTolmSetAutofireMask(board, jet, pattern);
}

// Sets up all three boards even if a single head is to fire; which of them fire is decided by the
// autofire starts that follow.
void enablePositions(const std::array<int, 8>& positions)
{
    for (int board = 1; board <= kBoards; ++board) {
        // Cleared first, or jets enabled for an earlier firing would fire along with these.
        setAllMasks(board, 0);
        // Groups count from 0 and positions from 1: group 1, position 3 is jet 16 * 1 + 3 = 19.
        for (int group = 0; group < kGroups; ++group)
            for (int position : positions)
                lockTolmSetAutofireMask(board, 16 * group + position, 1);
    }
}

// A bottle or head number of the client as the feeding functions take it; out of their range reads as 0, which
// they refuse.
std::uint8_t unitNumber(int number)
{
    // A bare cast would wrap instead: 257 would become 1 and feed another unit.
    return number >= 0 && number <= 255 ? std::uint8_t(number) : 0;
}

// `drive` and `connect` are for the client to read: a "Set" does not take them back from it but
// keeps the board's own.
QJsonObject knotObject(const WaveformKnotV1& knot)
{
    return QJsonObject{{QStringLiteral("timeUs"), double(knot.time)},
                       {QStringLiteral("voltageV"), double(knot.volts)},
                       {QStringLiteral("scalable"), knot.scalable != 0},
                       {QStringLiteral("reference"), knot.reference != 0},
                       {QStringLiteral("normRegion"), qint64(knot.normRegion)},
                       {QStringLiteral("drive"), qint64(knot.drive)},
                       {QStringLiteral("connect"), qint64(knot.connect)}};
}

void printKnot(int index, const WaveformKnotV1& knot)
{
    std::printf("===========================csocket set waveKnot %d===================================\n", index);
    std::printf("timeUs:\n%g\nvoltageV:\n%g\nscalable:\n%d\nreference:\n%d\nnormRegion:\n%u\n", double(knot.time),
                double(knot.volts), int(knot.scalable), int(knot.reference), unsigned(knot.normRegion));
    // Flushed at once, since output to a pipe or file is otherwise buffered and would show up
    // late.
    std::fflush(stdout);
}

// Must be called before anything else that may change errno, right after the call that failed.
QString systemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One decimal value per line; 0, or the system's error number when the file cannot be made.
int writeNormFile(const QString& name, const std::vector<std::uint8_t>& values)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        // A failure can leave errno at 0, which the caller would take for success, so EIO stands
        // in. The number is saved before the logging, which may change errno.
        const int error = errno ? errno : EIO;
        MLOG(QStringLiteral("Error creating file: %1 ,%2").arg(name, systemErrorText()));
        return error;
    }
    QByteArray text;
    for (std::uint8_t value : values)
        text += QByteArray::number(int(value)) + '\n';
    // The flush brings a full disk or a similar failure to light here, where it can still be
    // returned; when the file object closes itself, nobody would hear of it.
    if (file.write(text) != text.size() || !file.flush()) {
        const int error = errno ? errno : EIO;
        MLOG(QStringLiteral("Error creating file: %1 ,%2").arg(name, systemErrorText()));
        return error;
    }
    return 0;
}

// Reads the values back over `values` (a shorter file leaves the rest as they are); 0 or the system error.
int readNormFile(const QString& name, std::vector<std::uint8_t>& values)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const int error = errno ? errno : ENOENT;
        MLOG(QStringLiteral("Error opening file: %1 ,%2").arg(name, systemErrorText()));
        return error;
    }
    QTextStream in(&file);
    // Stops at whichever ends first: lines beyond the size of `values` are ignored. A line that is
    // no number reads as 0.
    for (std::size_t i = 0; i < values.size() && !in.atEnd(); ++i)
        values[i] = std::uint8_t(in.readLine().trimmed().toInt());
    return 0;
}

} // namespace

void RemoteCommandSet::inject(const RemoteRequest& r)
{
    const int board = integerOf(r.request, "nTolmChainNum");
    const double hz = numberOf(r.request, "Hz");
    // The rate chooses the action: 0 stops, above 0 fires, and a negative rate does neither and is
    // just echoed. The stop comes before the job check and the claim, so neither can hold it up.
    if (hz == 0) {
        stopJetFiring(r, board);
        return;
    }
    if (hz > 0 && refusedWhileJobRuns("jet firing")) {
        replyEcho(r, jobBusyAnswer(r.request));
        return;
    }
    if (hz > 0) {
        // Claimed before the first mask is touched, so a refused request leaves the masks of the
        // firing under way as they are.
        MachineActionLock::Claim claim(protocol_.machineActions(), owner_, true, holderName(r.socket));
        if (claim.refused()) {
            replyEcho(r, busyAnswer(r.request, "jet firing", claim.heldBy()));
            return;
        }
        const int row = integerOf(r.request, "Row");
        const QString jets = textOf(r.request, "Jets");
        // Each character stands for the same row in the next group of 16, with "Row" counted from
        // 0. Row 2 with "101" turns jet 3 on, 19 off and 35 on. Jets the text does not reach keep
        // the masks they had.
        for (int i = 0; i < jets.size(); ++i)
            lockTolmSetAutofireMask(board, row + 16 * i + 1, jets[i] == QLatin1Char('0') ? 0 : 1);
        lockTolmAutofireStart(board, float(hz), 0, 1, 0);
        // This firing has no count, so it holds the machine until it is stopped. The board's bit
        // ties the hold to this board, which is what stopJetFiring() names when it ends it.
        claim.holdWhile(MachineActionLock::Held::Firing, firingFor(0, hz), MachineActionLock::boardBit(board));
    }
    replyEcho(r, r.request);
}

void RemoteCommandSet::stopJetFiring(const RemoteRequest& r, int board)
{
    // The board stops firing with its generator, and the client hears so at once; clearing its 880 masks takes
    // seconds on a busy board, and the firing lets the machine go only after them, so that nobody's next firing
    // gets masks this stop is still clearing.
    lockTolmAutofireStop(board);
    replyEcho(r, r.request);
    setAllMasks(board, 0);
    // Only a firing of this board ends: another board may still fire for another client.
    protocol_.machineActions().firingStopped(MachineActionLock::boardBit(board));
    MLOG(QStringLiteral("jet firing of board %1 ended").arg(board));
}

// "Get" and "Set" share the read of the present waveform: one reports it, the other lays the
// client's values over it and writes the whole back. Any other action returns without a reply.
void RemoteCommandSet::waveForm(const RemoteRequest& r)
{
    const QString action = textOf(r.request, "Action");
    const bool get = action == QLatin1String("Get");
    if (!get && action != QLatin1String("Set"))
        return;
    const int board = integerOf(r.request, "nTolmChainNum");
    const int knotCount = lockTolmWaveformMaxKnotCount(board);
    QJsonObject answer{{QStringLiteral("WaveKnotCount"), knotCount}};
    // With two knots or fewer the answer carries the count alone. The check also keeps a negative
    // count from being turned into an enormous vector size.
    if (knotCount > 2) {
        std::vector<WaveformKnotV1> knots(std::size_t(knotCount), WaveformKnotV1{});
        const TolmStatus read = lockTolmGetWaveform(board, 1, knots.data());
        if (get) {
            QJsonArray array;
            for (const WaveformKnotV1& knot : knots)
                array.append(knotObject(knot));
            answer.insert(QStringLiteral("WaveKnots"), array);
        } else if (read != 0) {
            // Knots that were never read cannot be written back as they were.
            answer.insert(QStringLiteral("SetWaveform"), int(read));
        } else {
            const QJsonArray given = r.request.value(QStringLiteral("WaveKnots")).toArray();
            // Knots beyond the client's list stay as they were read, and entries beyond the
            // board's count are ignored.
            for (int i = 0; i < knotCount && i < given.size(); ++i) {
                const QJsonObject element = given[i].toObject();
                WaveformKnotV1& knot = knots[std::size_t(i)];
                knot.time = float(numberOf(element, "timeUs"));
                knot.volts = float(numberOf(element, "voltageV"));
                knot.reference = flagOf(element, "reference") ? 1 : 0;
                knot.scalable = flagOf(element, "scalable") ? 1 : 0;
                knot.normRegion = u32(integerOf(element, "normRegion"));
                if (knot.time > 0)
                    printKnot(i, knot);
            }
            // The whole set goes back at once, with `drive` and `connect` as the board gave them.
            answer.insert(QStringLiteral("SetWaveform"), int(lockTolmSetWaveform(board, 1, knots.data())));
        }
    }
    replyEcho(r, answer);
}

void RemoteCommandSet::device(const RemoteRequest& r)
{
    // A new device needs a row here and the array's size raised. The names are compared exactly,
    // case included.
    static const std::array<std::pair<const char*, Handler>, 6> kDevices{{
        {"Valve", &RemoteCommandSet::deviceValve},
        {"Nozzle", &RemoteCommandSet::deviceNozzle},
        {"Print", &RemoteCommandSet::devicePrint},
        {"DropMass", &RemoteCommandSet::deviceDropMass},
        {"Support", &RemoteCommandSet::deviceSupport},
        {"DropVelocity", &RemoteCommandSet::deviceDropVelocity},
    }};
    const QString name = textOf(r.request, "Device");
    for (const auto& [device, handler] : kDevices)
        if (name == QLatin1String(device)) {
            (this->*handler)(r);
            // A name that is not in the table runs through the loop and gets no reply.
            return;
        }
}

void RemoteCommandSet::deviceValve(const RemoteRequest& r)
{
    const QString colour = textOf(r.request, "Color");
    const std::uint8_t bottle = unitNumber(integerOf(r.request, "Num"));
    // The answer is the request itself with "Result" added; for a colour other than the two it
    // goes back without one.
    QJsonObject answer = r.request;
    if (colour == QLatin1String("Struct"))
        answer.insert(QStringLiteral("Result"), strValveFeedingWax(bottle, false));
    else if (colour == QLatin1String("Support"))
        answer.insert(QStringLiteral("Result"), supValveFeedingWax(bottle, false));
    replyEcho(r, answer);
}

void RemoteCommandSet::deviceNozzle(const RemoteRequest& r)
{
    const QString colour = textOf(r.request, "Color");
    const std::uint8_t head = unitNumber(integerOf(r.request, "Num"));
    if (colour == QLatin1String("Struct"))
        strNozzleFeedingWax(head);
    else if (colour == QLatin1String("Support"))
        supNozzleFeedingWax(head);
    else
        return;
    // Sends the client's own bytes back as they came instead of building new JSON from them. It
    // goes out once the feeding call has returned.
    protocol_.sendRawReply(r.socket, r.text.constData(), quint32(r.text.size()), r.code, remote::kJsonTypeSub);
}

void RemoteCommandSet::devicePrint(const RemoteRequest& r)
{
    // The test print works on the job's own layer images, layer files, descriptor and waveform voltages: during a
    // job it touches none of them, and the request is answered as always.
    if (PrintStatus::jobActive()) {
        MLOG(QStringLiteral("test print refused while a job runs"));
        replyEcho(r, r.request);
        return;
    }
    // Held to the end of the sweep and its waits.
    const MachineActionLock::Claim claim(protocol_.machineActions(), owner_, true, holderName(r.socket));
    if (claim.refused()) {
        replyEcho(r, busyAnswer(r.request, "test print", claim.heldBy()));
        return;
    }
    // Set after the claim, so a refused test print leaves the voltages alone.
    calibrateWaveformVoltages(float(numberOf(r.request, "Waveform1")), float(numberOf(r.request, "Waveform2")),
                              float(numberOf(r.request, "Waveform3")));
    const QString graph = textOf(r.request, "Graph");
    const bool support = textOf(r.request, "Color") == QLatin1String("Sup");
    // The slicer-image object and the print-head engine belong to the GUI thread: made there when they are not yet,
    // used here.
    SliceToImage* slicer = nullptr;
    // Both pointers start as null and are checked before each use. The lambda fills them through
    // references to these locals, so it has to have run before the lines below read them.
    DraloControl* engine = nullptr;
    onQueuePage([&] {
        slicer = Singleton<SliceToImage>::instance();
        engine = Singleton<DraloControl>::instance();
    });
    // This prepares the image; the sweep comes with printGraph() below. For "Dot" and "Line" the
    // colour decides where 0xFF and 0x00 go, while "Image" takes a layer by its number and does
    // not look at the colour.
    if (slicer && graph == QLatin1String("Dot"))
        slicer->lineToLayerImage(support ? 0xFF : 0x00, 0, integerOf(r.request, "DotSpace"));
    else if (slicer && graph == QLatin1String("Image"))
        slicer->getLayerImage(integerOf(r.request, "Layer"));
    else if (slicer && graph == QLatin1String("Line"))
        support ? slicer->getLineImage(0xFF, 0x00) : slicer->getLineImage(0x00, 0xFF);
    if (engine)
        engine->printGraph(float(numberOf(r.request, "StartPos")), float(numberOf(r.request, "YOffset1")),
                           float(numberOf(r.request, "YOffset2")), float(numberOf(r.request, "YOffset3")));
    // Sent after printGraph() has returned, unlike the drop-mass firing, which replies first.
    replyEcho(r, r.request);
}

void RemoteCommandSet::deviceDropMass(const RemoteRequest& r)
{
    const QString nozzle = textOf(r.request, "Nozzle");
    // True for the three names that start the generators. "Stop" and "Waveform" are not firings,
    // so a running job does not refuse them.
    const bool fires = nozzle == QLatin1String("All") || nozzle == QLatin1String("Support") ||
                       nozzle == QLatin1String("Struct");
    // Taken before the reply, which goes out ahead of the firing: a refused firing must say so.
    MachineActionLock::Claim claim(protocol_.machineActions(), owner_, fires, holderName(r.socket));
    if (claim.refused()) {
        replyEcho(r, busyAnswer(r.request, "drop-mass firing", claim.heldBy()));
        return;
    }
    // A running job refuses a firing before the reply, so the client is told (a stop is no firing).
    if (fires && refusedWhileJobRuns("drop-mass firing")) {
        replyEcho(r, jobBusyAnswer(r.request));
        return;
    }
    // Setting up the masks takes up to 880 calls on each of three boards, and the client is not
    // kept waiting for that. Nothing that goes wrong from here on reaches it.
    replyEcho(r, r.request);
    const float hz = float(numberOf(r.request, "Hz"));
    const u32 count = u32(integerOf(r.request, "Cnt"));
    const int head = integerOf(r.request, "Head");
    if (nozzle == QLatin1String("Stop")) {
        // Stops all boards whatever "Head" says, and so ends the firing holds of all of them.
        for (int board = 1; board <= kBoards; ++board)
            lockTolmAutofireStop(board);
        protocol_.machineActions().firingStopped(MachineActionLock::kAllBoards);
    } else if (nozzle == QLatin1String("Waveform")) {
        calibrateWaveformVoltages(float(numberOf(r.request, "Waveform1")), float(numberOf(r.request, "Waveform2")),
                                  float(numberOf(r.request, "Waveform3")));
    } else if (nozzle != QLatin1String("All") && nozzle != QLatin1String("Support") &&
               nozzle != QLatin1String("Struct")) {
        return;
    } else if (nozzle == QLatin1String("All")) {
        const int row = integerOf(r.request, "Row");
        for (int board = 1; board <= kBoards; ++board) {
            // Row 0 enables every jet. Any other row starts from cleared masks and enables one jet
            // in each group: row 3 gives jets 4, 20, 36 and so on up to 3 + 1 + 16 * 54 = 868.
            setAllMasks(board, row == 0 ? 1 : 0);
            if (row != 0)
                for (int group = 0; group < kGroups; ++group)
                    lockTolmSetAutofireMask(board, row + 1 + 16 * group, 1);
        }
        // The starts have a loop of their own so that the slow mask calls do not fall between them
        // and the boards begin close together.
        for (int board = 1; board <= kBoards; ++board)
            lockTolmAutofireStart(board, hz, 0, 1, count);
        // firingFor() divides by the rate, hence the check. A count of 0 holds the machine until a
        // stop.
        if (hz > 0)
            claim.holdWhile(MachineActionLock::Held::Firing, firingFor(count, hz), MachineActionLock::kAllBoards);
    } else if (nozzle == QLatin1String("Support") || nozzle == QLatin1String("Struct")) {
        enablePositions(nozzle == QLatin1String("Support") ? kSupportPositions : kStructurePositions);
        // Collects the boards that are really started: head 0 means all three, 1 to 3 that one
        // alone. A later stop is matched against these bits.
        unsigned boards = 0;
        for (int board = 1; board <= kBoards; ++board)
            if (head == board || head == 0) {
                lockTolmAutofireStart(board, hz, 0, 1, count);
                boards |= MachineActionLock::boardBit(board);
            }
        if (hz > 0)
            claim.holdWhile(MachineActionLock::Held::Firing, firingFor(count, hz), boards);
    }
}

// Why "Pos" is no position `axis` can be sent to, empty when it is one (or missing: the axis is homed). X takes a
// whole number an int holds, Y and Z a float: anything else would be read as 0 (a homing) or as infinity.
static QString unreachablePosition(const QString& axis, const QJsonObject& request)
{
    // A missing "Pos" is allowed, but a null or a text such as "5" is present without being a
    // number and is refused.
    const QJsonValue pos = request.value(QStringLiteral("Pos"));
    if (pos.isUndefined())
        return {};
    const double value = pos.toDouble();
    // For X, 12.5 is not whole, so toInt(0) gives the default 0, which differs from 12.5, and it
    // is refused; a real 0 equals the default and passes. For Y and Z, 1e39 is beyond the largest
    // float and is refused.
    const bool taken = axis == QLatin1String("X")
                           ? pos.isDouble() && pos.toInt(0) == value
                           : pos.isDouble() && std::fabs(value) <= double(std::numeric_limits<float>::max());
    if (taken)
        return {};
    // A JSON document holds an array or object at its top, so the value is wrapped in an array and
    // the brackets are cut off again: [12.5] becomes 12.5.
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{pos}).toJson(QJsonDocument::Compact));
    return QStringLiteral("Pos %1 is no %2 position").arg(text.mid(1, text.size() - 2), axis);
}

void RemoteCommandSet::deviceSupport(const RemoteRequest& r)
{
    QJsonObject answer{{QStringLiteral("Title"), QStringLiteral("Device")},
                       {QStringLiteral("Device"), QStringLiteral("Support")}};
    const QString axis = textOf(r.request, "Axis");
    // A request without one of these axes moves nothing and serves as a plain query of the
    // positions.
    const bool moves = axis == QLatin1String("X") || axis == QLatin1String("Y") || axis == QLatin1String("Z");
    MachineActionLock::Claim claim(protocol_.machineActions(), owner_, moves, holderName(r.socket));
    if (claim.refused()) {
        // Without the positions: the other action holds the boards and the bus, and a refusal must not wait for it.
        replyFixed(r, busyAnswer(answer, "axis move", claim.heldBy()));
        return;
    }
    // Read ahead of the move, so the client gets the positions the axes start from, not where they
    // end up.
    answer.insert(QStringLiteral("Y"), getYPos(false));
    answer.insert(QStringLiteral("X"), getXPos());
    answer.insert(QStringLiteral("Z"), double(getZPos()));
    answer.insert(QStringLiteral("Tolm"), readEncoderPos());
    answer.insert(QStringLiteral("LevelSpeed"), getLevelSpeed());
    // Checked after the positions are read, so a client refused because of a job still gets them
    // along with the error.
    if (moves && refusedWhileJobRuns("axis move")) {
        replyFixed(r, jobBusyAnswer(answer));
        return;
    }
    if (const QString unreachable = moves ? unreachablePosition(axis, r.request) : QString(); !unreachable.isEmpty()) {
        MLOG(QStringLiteral("remote axis move refused: %1").arg(unreachable));
        answer.insert(QStringLiteral("Error"), unreachable);
        replyFixed(r, answer);
        return;
    }
    replyFixed(r, answer);
    // The move is sent after the reply and holds the machine until the axis has arrived.
    const auto hold = [&claim](MachineActionLock::Work work) {
        // Each branch below calls this at most once. The work captures its target by value, so it
        // does not depend on this function's locals.
        claim.holdWhile(MachineActionLock::Held::Motion, std::move(work));
    };
    if (axis == QLatin1String("X")) {
        // 0 means homing for all three axes, whether it was sent or "Pos" was missing.
        const int pos = integerOf(r.request, "Pos");
        if (pos != 0)
            hold([pos](const WaitCancel& cancel) { xMovePos(pos, true, &cancel); });
        else
            hold(xHomeTask);
    } else if (axis == QLatin1String("Y")) {
        const float pos = float(numberOf(r.request, "Pos"));
        if (pos != 0)
            hold([pos](const WaitCancel& cancel) { yMovePos(pos, true, &cancel); });
        else
            hold([](const WaitCancel& cancel) { yMoveZero(&cancel); });
    } else if (axis == QLatin1String("Z")) {
        const float pos = float(numberOf(r.request, "Pos"));
        if (pos == 0)
            hold([](const WaitCancel& cancel) { zMoveZero(true, &cancel); });
        else
            hold([pos](const WaitCancel& cancel) { zMovePos(pos, true, &cancel); });
    }
}

// Logs and tells, but does not reply: the caller must send jobBusyAnswer() and return.
bool RemoteCommandSet::refusedWhileJobRuns(const char* what)
{
    if (!PrintStatus::jobActive())
        return false;
    MLOG(QStringLiteral("remote %1 refused: a print job is running").arg(QLatin1String(what)));
    return true;
}

void RemoteCommandSet::logBusy(const char* what, const std::string& heldBy)
{
    MLOG(QStringLiteral("remote %1 refused: the machine is held by %2")
             .arg(QLatin1String(what),
                  heldBy.empty() ? QStringLiteral("another client's machine action") : QString::fromStdString(heldBy)));
}

// The name tells clients apart by address and port, so two connections from one computer have
// different names in the log.
std::string RemoteCommandSet::holderName(QTcpSocket* socket)
{
    if (!socket)
        return "a remote client";
    return (QLatin1String(kRemoteClientHolder) + QStringLiteral("%1:%2"))
        .arg(socket->peerAddress().toString())
        .arg(socket->peerPort())
        .toStdString();
}

// Carries the same "busy" as busyAnswer(): the client cannot tell a job from another client's
// action, but the log can. `answer` is a copy, so the request stays unchanged.
QJsonObject RemoteCommandSet::jobBusyAnswer(QJsonObject answer)
{
    answer.insert(QStringLiteral("Error"), QStringLiteral("busy"));
    return answer;
}

QJsonObject RemoteCommandSet::busyAnswer(QJsonObject answer, const char* what, const std::string& heldBy)
{
    logBusy(what, heldBy);
    answer.insert(QStringLiteral("Error"), QStringLiteral("busy"));
    return answer;
}

// Homing X takes more than a move: the dot clock and the encoder position are set after the homing
// call has returned. The signature is that of a machine action's work, so it can be handed to the
// claim directly.
void RemoteCommandSet::xHomeTask(const WaitCancel& cancel)
{
    xMoveZero(true, &cancel);
    setDotClock(3, 0);
    lockTolmSetEncoderPos(1, 1);
}

void RemoteCommandSet::deviceDropVelocity(const RemoteRequest& r)
{
    const int status = testMethodforAlteringNormValues(integerOf(r.request, "TolmChainNum"),
                                                       qint8(integerOf(r.request, "SupOffset")),
                                                       qint8(integerOf(r.request, "StrOffset")),
                                                       flagOf(r.request, "normFactory"));
    // 0 is success. Anything else is a board status, a system error number or kInvalidColour, and
    // the number alone does not say which.
    replyFixed(r, QJsonObject{{QStringLiteral("Status"), status}});
}

quint8 RemoteCommandSet::shiftedNormValue(quint8 value, qint8 offset, quint8 lowerLimit)
{
    // Summed wide and held at the top: an 8-bit sum would wrap a large shift up into the lower limit.
    const int sum = int(qint8(value)) + int(offset);
    return quint8(std::clamp(sum, int(lowerLimit), 63));
}

// Reads the head's norm values, saves them, shifts each by its colour's offset, saves the result
// and loads one of the two sets from its file. The first step that fails ends it with that step's
// number, so the head is written to only when all before it went well.
int RemoteCommandSet::testMethodforAlteringNormValues(int board, qint8 supOffset, qint8 strOffset, bool restoreFactory)
{
    HeadMiscInfo info{};
    const TolmStatus misc = lockTolmGetHeadMisc(board, &info);
    if (misc != 0) {
        MLOG(QStringLiteral("tolmGetHeadMisc() failed, aborting..."));
        return int(misc);
    }
    const int family = info.usesJetCorrections;
    const int colours = info.rowCount;
    // A negative count would become a huge size when the vectors are made.
    const int count = std::max(0, int(info.jetCount));
    const bool secondWaveform = info.waveformCount - 1 > 0;
    // Waveform 2 is used just for family 0 with more than one waveform; any other head uses
    // waveform 1. The same number goes to the read, the load and the section name, which must
    // agree.
    const int waveform = family == 0 && secondWaveform ? 2 : 1;
    const quint8 lowerLimit = family == 0 ? 4 : 0;
    const QString section = QStringLiteral("wave%1").arg(waveform);
    // Shown here and again after the load, so that the two outputs can be compared.
    lockTolmShowHeadHcd(board, section.toLatin1().constData());

    std::vector<std::uint8_t> original(std::size_t(count), 0);
    const TolmStatus read = lockTolmGetNormVals(board, waveform, count, original.data(), u32(waveform));
    if (read != 0) {
        std::printf("tolmGetNormVals() failed, aborting...\n");
        std::fflush(stdout);
        return int(read);
    }
    // The head's serial names its files; one that is no plain name would put them elsewhere.
    const QString serial = QString::fromLatin1(info.serial, int(qstrnlen(info.serial, sizeof info.serial)));
    const QString head = isModelName(serial) ? serial : QStringLiteral("head%1").arg(board);
    const QString originalName = head + QStringLiteral("_original.norm");
    const QString editedName = head + QStringLiteral("_edited.norm");
    if (const int error = writeNormFile(originalName, original))
        return error;

    std::vector<std::uint8_t> edited = original;
    int colour = 1;
    // Family 1 with two colours goes in pairs: jets 0 and 1 are colour 1, 2 and 3 colour 2, and 4
    // is colour 1 again. Family 0 is colour 1 throughout, so the support offset alone applies to
    // it.
    for (int i = 0; i < count; ++i) {
        if (family == 1 && colours == 2)
            colour = i % 4 < 2 ? 1 : 2;
        else if (family == 1 && colours == 4)
            colour = i % 4 + 1;
        else if (family == 1 || family == 0)
            colour = 1;
        // Only colours 1 and 2 have an offset. Leaving here means that neither the edited file nor
        // the head has been touched.
        if (colour != 1 && colour != 2) {
            MLOG(QStringLiteral("testMethodforAlteringNormValues() failed, invalid color encountered, aborting..."));
            return kInvalidColour;
        }
        edited[std::size_t(i)] = shiftedNormValue(original[std::size_t(i)], colour == 1 ? supOffset : strOffset,
                                                  lowerLimit);
    }
    if (const int error = writeNormFile(editedName, edited))
        return error;

    // Starts out as the chosen set because readNormFile() keeps the present value for each line a
    // file lacks; `load` thus has `count` usable entries in any case.
    std::vector<std::uint8_t> load = restoreFactory ? original : edited;
    if (restoreFactory)
        MLOG(QStringLiteral("default norm click"));
    // The values go through the file again, so the head gets what the file on disk holds.
    if (const int error = readNormFile(restoreFactory ? originalName : editedName, load))
        return error;
    const TolmStatus loaded = lockTolmLoadNormVals(board, waveform, count, load.data(), u32(waveform));
    if (loaded != 0) {
        MLOG(QStringLiteral("tolmLoadNormVals() failed: %1").arg(loaded));
        return int(loaded);
    }
    lockTolmShowHeadHcd(board, section.toLatin1().constData());
    return 0;
}
