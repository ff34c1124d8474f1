// Binary frames of type 0xAA: one frame of the client's to a node of the machine bus, and the temperature
// profiles.
#include "remote/RemoteCommandSet.h"

#include "core/LogLine.h"
#include "core/Singleton.h"
#include "machine/AxisMoves.h"
#include "machine/Usb2Can.h"
#include "remote/BusPassage.h"
#include "service/TempCtl.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kPassThroughPayload = 9;
constexpr int kProfileReadPayload = 1;
// A profile write reads up to the last set-point byte of channel 7.
constexpr int kProfileWritePayload = 99;
constexpr int kProfileRecordBytes = 256;
constexpr int kBusTimeoutMs = 1000;

} // namespace

void RemoteCommandSet::bus(QTcpSocket* socket, const QByteArray& frame)
{
    const auto* bytes = reinterpret_cast<const quint8*>(frame.constData());
    const quint16 code = remote::readU16BigEndian(bytes);
    const quint8 subType = bytes[7];
    const QByteArray payload = frame.mid(int(remote::kFrameHeaderSize));
    const int needed = subType == 0x01   ? kPassThroughPayload
                       : subType == 0x02 ? kProfileReadPayload
                       : subType == 0x03 ? kProfileWritePayload
                                         : -1;
    if (needed < 0)
        return;
    if (payload.size() < needed) {
        MLOG(QStringLiteral("bus frame AA %1 refused: %2 payload bytes, %3 needed")
                 .arg(subType, 2, 16, QLatin1Char('0'))
                 .arg(payload.size())
                 .arg(needed));
        return;
    }
    if (subType == 0x01)
        passThrough(socket, payload);
    else if (subType == 0x02)
        readProfile(socket, code, payload);
    else
        writeProfile(socket, code, payload);
}

void RemoteCommandSet::passThrough(QTcpSocket* socket, const QByteArray& payload)
{
    std::array<char, kProfileRecordBytes> reply{};
    CanFrame request;
    request.nodeId = quint8(payload[0]);
    std::copy(payload.constData() + 1, payload.constData() + 9, request.data.begin());
    request.length = 8;
    // A motion frame holds the machine through its exchange; another connection's action meanwhile refuses it.
    MachineActionLock::Claim claim(protocol_.machineActions(), owner_, movesAxes(request.nodeId, request.command()),
                                   holderName(socket));
    if (!passesThrough(request.nodeId, request.command())) {
        MLOG(QStringLiteral("bus frame not passed through: node %1 command %2")
                 .arg(request.nodeId)
                 .arg(request.command(), 2, 16, QLatin1Char('0')));
    } else if (movesAxes(request.nodeId, request.command()) && refusedWhileJobRuns("axis move")) {
        // Answered as any refused frame: nine zero bytes.
    } else if (claim.refused()) {
        // Answered the same way: a binary reply has no room for a word.
        logBusy("axis move", claim.heldBy());
    } else {
        CanFrame answer;
        if (machineBus().SendMsg(request, answer, kBusTimeoutMs, 0, 8, 0, 0) == Usb2Can::Answered) {
            reply[0] = char(answer.nodeId & 0xFF);
            std::copy(answer.data.begin(), answer.data.end(), reply.begin() + 1);
            // A motion frame the machine took holds it until the axes have stopped.
            if (movesAxes(request.nodeId, request.command()))
                claim.holdWhile(MachineActionLock::Held::Motion, [](const WaitCancel& cancel) {
                    waitXStop(&cancel);
                    waitYzStop(&cancel);
                });
        }
    }
    protocol_.sendRawReply(socket, reply.data(), kPassThroughPayload, remote::kFixedReplyCode, remote::kJsonTypeSub);
}

namespace {

// The record of a profile as held now: zero but for its number when the number names no profile.
std::array<char, kProfileRecordBytes> profileRecord(quint8 profile)
{
    TempProfileBuffer buffer;
    buffer.bytes[0] = profile;
    Singleton<TempCtl>::instance()->getTempProfile(buffer);
    std::array<char, kProfileRecordBytes> record{};
    std::copy(buffer.bytes.begin(), buffer.bytes.end(), record.begin());
    record[0] = char(profile);
    return record;
}

} // namespace

void RemoteCommandSet::readProfile(QTcpSocket* socket, quint16 code, const QByteArray& payload)
{
    const auto record = profileRecord(quint8(payload[0]));
    protocol_.sendRawReply(socket, record.data(), kProfileRecordBytes, code, 0xAA02);
}

void RemoteCommandSet::writeProfile(QTcpSocket* socket, quint16 code, const QByteArray& payload)
{
    TempProfileBuffer buffer;
    std::copy(payload.constData(), payload.constData() + std::min<int>(payload.size(), int(buffer.bytes.size())),
              buffer.bytes.begin());
    // Numbers above the profiles, and the readings, are refused by the controller and change nothing.
    Singleton<TempCtl>::instance()->setTempProfile(buffer);
    const auto record = profileRecord(buffer.profile());
    protocol_.sendRawReply(socket, record.data(), kProfileRecordBytes, code, 0xAA03);
}
