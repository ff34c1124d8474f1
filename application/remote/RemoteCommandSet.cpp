/*
 * Finds the handler for a JSON request by its "Title" and runs it in the calling thread; the
 * handler sends its own reply, and the result tells only whether a title matched. Work on the
 * print queue goes through one blocking call into the application object's thread, with results
 * coming back in variables captured by reference. The upload questions about held models and
 * queueing take that same way, while the free room is worked out in place.
 */
#include "remote/RemoteCommandSet.h"

#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "print/SliceToImage.h"
#include "remote/GuiCall.h"
#include "remote/RequestValues.h"
#include "jobs/DiskSpace.h"
#include "jobs/PrintQueue.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTcpSocket>

#include <array>
#include <utility>

std::unique_ptr<RemoteCommands> RemoteCommandSet::make(NetWorkProtocol& protocol)
{
    return std::make_unique<RemoteCommandSet>(protocol);
}

// Members are initialised in the order the class declares them, so m_sqlite must stay declared
// before authorizer_, which is built from it.
RemoteCommandSet::RemoteCommandSet(NetWorkProtocol& protocol)
    : protocol_(protocol), m_sqlite(Singleton<SqliteUtil>::instance()), authorizer_(m_sqlite)
{
}

RemoteCommandSet::~RemoteCommandSet() = default;

bool RemoteCommandSet::json(QTcpSocket* socket, quint16 code, const QByteArray& text, const QJsonObject& request)
{
    // Titles are compared in this order, exactly; the first match handles the request.
    static const std::array<std::pair<const char*, Handler>, 23> kCommands{{
        {"Inject", &RemoteCommandSet::inject},
        {"WaveForm", &RemoteCommandSet::waveForm},
        {"Ink.json", &RemoteCommandSet::inkJson},
        {"Sys.json", &RemoteCommandSet::sysJson},
        {"Air.json", &RemoteCommandSet::airJson},
        {"Fan.json", &RemoteCommandSet::fanJson},
        {"UseInfo.json", &RemoteCommandSet::useInfoJson},
        {"Device", &RemoteCommandSet::device},
        {"MaterialBox", &RemoteCommandSet::materialBox},
        {"Machine", &RemoteCommandSet::machine},
        {"HeartBeat", &RemoteCommandSet::heartBeat},
        {"PrintQueue", &RemoteCommandSet::printQueue},
        {"MachineName", &RemoteCommandSet::machineName},
        {"Materials", &RemoteCommandSet::materials},
        {"Settings", &RemoteCommandSet::settings},
        {"Styles", &RemoteCommandSet::styles},
        {"FileListSort", &RemoteCommandSet::fileListSort},
        {"FileDelete", &RemoteCommandSet::fileDelete},
        {"FileListReprint", &RemoteCommandSet::fileListReprint},
        {"PrintFileInfo", &RemoteCommandSet::printFileInfo},
        {"FileList", &RemoteCommandSet::fileList},
        {"FileListCnt", &RemoteCommandSet::fileListCnt},
        {"SQL", &RemoteCommandSet::sql},
    }};
    const QString title = textOf(request, "Title");
    for (const auto& [name, handler] : kCommands) {
        // The RemoteRequest holds references to the caller's text and request, so a handler must
        // not keep it beyond its own return.
        if (title == QLatin1String(name)) {
            (this->*handler)(RemoteRequest{socket, code, text, request});
            return true;
        }
    }
    return false;
}

bool RemoteCommandSet::onQueuePage(const std::function<void()>& call)
{
    return callInThreadOf(QCoreApplication::instance(), call);
}

bool RemoteCommandSet::modelHeldByJob(const QString& name)
{
    bool held = false;
    onQueuePage([&] { held = PrintQueue::heldByJob(name); });
    return held;
}

bool RemoteCommandSet::queueModel(const QString& path)
{
    // Stays false when there is no GUI thread to run the call, so such an upload is not reported
    // as queued.
    bool queued = false;
    onQueuePage([&] { queued = Singleton<PrintQueue>::instance()->addModelToQueue(path); });
    return queued;
}

quint64 RemoteCommandSet::uploadRoom()
{
    constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;
    const DiskSpaceReading space = diskSpaceProvider()();
    // Without a reading nothing is known to fit.
    if (!space.ok)
        return 0;
    // Compared as a double before the cast, since converting a negative or too large double to
    // quint64 is undefined. With 12 GiB free and a limit of 10 the room is 2147483648 bytes, or
    // kMaxModelFileBytes if that is less; with 8 GiB free it is 0.
    const double room = (space.availableGiB - diskSpaceLimits().refuseBelowGiB) * kBytesPerGiB;
    return room <= 0 ? 0 : room >= double(kMaxModelFileBytes) ? quint64(kMaxModelFileBytes) : quint64(room);
}

void RemoteCommandSet::reply(const RemoteRequest& r, const QJsonObject& object, quint16 code)
{
    protocol_.sendJsonReply(r.socket, object, code, remote::kJsonTypeSub);
}

void RemoteCommandSet::replyFixed(const RemoteRequest& r, const QJsonObject& object)
{
    reply(r, object, remote::kFixedReplyCode);
}
