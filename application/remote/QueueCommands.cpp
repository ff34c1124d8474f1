// The print queue, the model files and the database.
#include "remote/RemoteCommandSet.h"

#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "jobs/PrintQueue.h"
#include "print/SliceToImage.h"
#include "remote/RequestValues.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QSqlRecord>

#include <sqlite3.h>

#include <initializer_list>
#include <utility>

namespace {

constexpr int kIconSize = 256;

// A null image or a failed encoding gives an empty string, so a caller always has text to put into
// its reply. Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
QString jpegBase64(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPEG"))
        return QString();
    return QString::fromLatin1(bytes.toBase64());
}

// The picture inside a model file of the folder "model"; empty when the name or the file is not sound.
QString modelIcon(const QString& modelName)
{
    // The name is checked before it becomes part of a path, because it can come from the rows of a
    // statement the client wrote.
    if (!isModelName(modelName))
        return QString();
    QPixmap picture(kIconSize, kIconSize);
    // A pixmap made with a size alone has undefined pixels until something is drawn into it, so on
    // any result but 0 it is dropped rather than encoded.
    if (GetModelBmpAndIni(modelFilePath(modelName), &picture) != 0)
        return QString();
    return jpegBase64(picture.toImage());
}

// A history row's picture, "../.MerrowTemp/HistoryIcon/<name>.jpg", encoded again.
QString historyIcon(const QString& iconName)
{
    if (!isPlainFileName(iconName))
        return QString();
    // A picture that cannot be loaded gives a null QImage, which jpegBase64 turns into an empty
    // string, so a missing file needs no check of its own.
    return jpegBase64(QImage(historyIconPath(iconName + QStringLiteral(".jpg"))));
}

// Works on its own copy of the request, so the reply carries the client's members back beside the
// outcome. A "Result" the client sent itself is replaced.
QJsonObject withSuccess(QJsonObject request)
{
    request.insert(QStringLiteral("Result"), QStringLiteral("Success"));
    return request;
}

// The request told why nothing was done: "Result" is no "Success", "Error" gives the reason.
QJsonObject withRefusal(QJsonObject request, const QString& why)
{
    request.insert(QStringLiteral("Result"), QStringLiteral("Refused"));
    request.insert(QStringLiteral("Error"), why);
    return request;
}

// Why `name` is refused as a model name; empty for a model name.
QString nameRefusal(const QString& name)
{
    // The name goes into both the log and the reply, so it is quoted through logExcerpt and not as
    // it came.
    return isModelName(name) ? QString() : QStringLiteral("model name refused: %1").arg(logExcerpt(name));
}

// The first member of `request` that is present with another JSON type than its reader takes; empty when none.
QString wrongTypedMember(const QJsonObject& request,
                         std::initializer_list<std::pair<const char*, QJsonValue::Type>> members)
{
    // An absent member passes, since value() then gives Undefined; an explicit null is a type of
    // its own and is reported. For example {"IsTop": 1}, checked against Bool, gives "IsTop has
    // the wrong type".
    for (const auto& [key, type] : members) {
        const QJsonValue value = request.value(QLatin1String(key));
        if (!value.isUndefined() && value.type() != type)
            return QStringLiteral("%1 has the wrong type").arg(QLatin1String(key));
    }
    return {};
}

} // namespace

void RemoteCommandSet::runClientStatement(SqlAuthorizer::Mode mode, const std::function<void()>& statement)
{
    // The statement runs inside both scopes. They end in reverse order: the interrupt is withdrawn
    // first, while the authorizer's scope still stands, so the declarations must keep this order.
    SqlAuthorizer::ClientScope client(authorizer_, mode);
    sqlite3* connection = authorizer_.connection();
    // sqlite3_interrupt may be called from any thread while the connection is open, which it is for the scope.
    ClientWorkInterrupt::Scope interruptible(protocol_.clientWork(), [connection] {
        if (connection)
            sqlite3_interrupt(connection);
    });
    statement();
}

QJsonObject RemoteCommandSet::rowObject(int row) const
{
    return recordObject(m_queryModel.record(row));
}

// Values of every column type become strings: an integer 7 is sent as "7" and an SQL NULL as "".
// When two columns share a name, the later one replaces the earlier.
QJsonObject RemoteCommandSet::recordObject(const QSqlRecord& record)
{
    QJsonObject object;
    for (int column = 0; column < record.count(); ++column)
        object.insert(record.fieldName(column), record.value(column).toString());
    return object;
}

// Only the Action "Delete" changes anything; with another Action the answer is the Title alone.
void RemoteCommandSet::printQueue(const RemoteRequest& r)
{
    QJsonObject answer{{QStringLiteral("Title"), QStringLiteral("PrintQueue")}};
    if (textOf(r.request, "Action") == QLatin1String("Delete")) {
        const QString name = textOf(r.request, "FileName");
        // The queue refuses names that are not model names, and the model a job holds.
        QString refusal = wrongTypedMember(r.request, {{"FileName", QJsonValue::String}});
        if (!refusal.isEmpty())
            MLOG(refusal);
        else
            onQueuePage([&] { Singleton<PrintQueue>::instance()->deleteModel(name, &refusal); });
        // A delete done is answered as it always was; a refused one says why and has no "Status" 1.
        answer.insert(QStringLiteral("Status"), refusal.isEmpty() ? 1 : 0);
        // "Error" changes its type with the outcome: the number 1 after a delete, a string with
        // the reason after a refusal.
        answer.insert(QStringLiteral("Error"), refusal.isEmpty() ? QJsonValue(1) : QJsonValue(refusal));
    }
    replyFixed(r, answer);
}

// The checks run from member types to status range to model name, and the first reason found is
// the one reported. Nothing reaches the queue before all of them have passed.
void RemoteCommandSet::fileListSort(const RemoteRequest& r)
{
    const QString name = textOf(r.request, "FileName");
    const int status = integerOf(r.request, "Status");
    const bool toTop = flagOf(r.request, "IsTop");
    const bool up = flagOf(r.request, "Direction");
    QString refusal = wrongTypedMember(r.request, {{"FileName", QJsonValue::String},
                                                   {"IsTop", QJsonValue::Bool},
                                                   {"Direction", QJsonValue::Bool},
                                                   {"Status", QJsonValue::Double}});
    // toInt(-1) gives -1 for a number that is not whole or does not fit an int, so 1.5 is refused
    // just as -2 is, while 0 and 3 pass. Without this a Status of -1 would reach the queue as
    // 4294967295 through the unsigned cast below.
    if (refusal.isEmpty() && r.request.contains(QStringLiteral("Status")) &&
        r.request.value(QStringLiteral("Status")).toInt(-1) < 0)
        refusal = QStringLiteral("Status is no queue status");
    if (refusal.isEmpty())
        refusal = nameRefusal(name);
    if (!refusal.isEmpty()) {
        MLOG(refusal);
        replyFixed(r, withRefusal(r.request, refusal));
        return;
    }
    onQueuePage([&] {
        PrintQueue* queue = Singleton<PrintQueue>::instance();
        // With IsTop set, Direction plays no part, though its type is still checked above.
        if (toTop)
            queue->setModelId(name, unsigned(status));
        else
            queue->swapQueueOrder(name, up, unsigned(status));
        queue->announceChange(false);
    });
    replyFixed(r, withSuccess(r.request));
}

// The name comes under "File" here, not "FileName", and is not checked for being a model name,
// because deleteModel does that and writes its reason into `refusal`. The capture by reference
// works because the call blocks until the queue is done.
void RemoteCommandSet::fileDelete(const RemoteRequest& r)
{
    const QString name = textOf(r.request, "File");
    QString refusal = wrongTypedMember(r.request, {{"File", QJsonValue::String}});
    if (refusal.isEmpty())
        onQueuePage([&] {
            PrintQueue* queue = Singleton<PrintQueue>::instance();
            queue->deleteModel(name, &refusal);
            // Announced whether or not deleteModel refused.
            queue->announceChange(false);
        });
    else
        MLOG(refusal);
    replyEcho(r, refusal.isEmpty() ? withSuccess(r.request) : withRefusal(r.request, refusal));
}

void RemoteCommandSet::fileListReprint(const RemoteRequest& r)
{
    const QString name = textOf(r.request, "FileName");
    // A refused name returns before the hand-over to the GUI thread, so the queue is neither
    // changed nor announced.
    if (const QString refusal = nameRefusal(name); !refusal.isEmpty()) {
        MLOG(refusal);
        replyFixed(r, withRefusal(r.request, refusal));
        return;
    }
    onQueuePage([&] {
        PrintQueue* queue = Singleton<PrintQueue>::instance();
        queue->reprint(name);
        queue->announceChange(false);
    });
    replyFixed(r, withSuccess(r.request));
}

void RemoteCommandSet::printFileInfo(const RemoteRequest& r)
{
    QJsonObject answer{{QStringLiteral("Title"), QStringLiteral("PrintFileInfo")}};
    QString name;
    onQueuePage([&] {
        // The slicer is asked for only if it exists already, so a status question does not create
        // one. Without it the name stays empty and the reply holds the Title alone.
        if (SliceToImage* slicer = Singleton<SliceToImage>::ifMade())
            name = slicer->modelFileName();
    });
    if (!name.isEmpty()) {
        const QJsonObject row = recordObject(Singleton<PrintQueue>::instance()->rowOf(name));
        for (auto it = row.begin(); it != row.end(); ++it)
            answer.insert(it.key(), it.value());
        // Inserted after the row's columns, so the encoded picture wins over a column also called
        // "Icon".
        answer.insert(QStringLiteral("Icon"), modelIcon(name));
    }
    replyEcho(r, answer);
}

// "Action" holds the text of the client's own query, run in read mode. Each row is copied into
// JSON and given a picture under "Icon" before the shared model is cleared.
void RemoteCommandSet::fileList(const RemoteRequest& r)
{
    runClientStatement(SqlAuthorizer::Mode::ClientRead,
                       [&] { m_sqlite->ExecuteOutsideQuery(&m_queryModel, textOf(r.request, "Action")); });
    // Decided once from the column names, which the model knows even when it has no rows. A result
    // with an "Icon" column is treated as history, and the name in that column is replaced by the
    // picture itself; other rows find theirs by "ModelName".
    const bool historyRows = m_queryModel.record().indexOf(QStringLiteral("Icon")) >= 0;
    QJsonArray rows;
    for (int row = 0; row < m_queryModel.rowCount(); ++row) {
        QJsonObject object = rowObject(row);
        const QString icon = historyRows ? historyIcon(object.value(QStringLiteral("Icon")).toString())
                                         : modelIcon(object.value(QStringLiteral("ModelName")).toString());
        object.insert(QStringLiteral("Icon"), icon);
        rows.append(object);
    }
    replyEcho(r, QJsonObject{{QStringLiteral("Title"), QStringLiteral("FileList")}, {QStringLiteral("Queue"), rows}});
    // The model is a member and outlives the request, so it is cleared to release the rows and the
    // query. The reply holds copies and does not depend on it.
    m_queryModel.clear();
}

void RemoteCommandSet::fileListCnt(const RemoteRequest& r)
{
    runClientStatement(SqlAuthorizer::Mode::ClientRead,
                       [&] { m_sqlite->ExecuteOutsideQuery(&m_queryModel, textOf(r.request, "Action")); });
    QJsonObject answer = r.request;
    // Must be read before the clear, which sets the row count to 0.
    answer.insert(QStringLiteral("Count"), m_queryModel.rowCount());
    m_queryModel.clear();
    const QByteArray text = QJsonDocument(answer).toJson(QJsonDocument::Indented);
    protocol_.sendRawReply(r.socket, text.constData(), quint32(text.size()), r.code, remote::kJsonTypeSub);
}

// The client learns only whether the statement was refused: "valid" is false for Refused and true
// for every other outcome, including Failed, and "active" is true in both cases.
void RemoteCommandSet::sql(const RemoteRequest& r)
{
    StatementOutcome outcome = StatementOutcome::Failed;
    runClientStatement(SqlAuthorizer::Mode::ClientWrite,
                       [&] { outcome = m_sqlite->ExecuteOutsideStatement(textOf(r.request, "Action")); });
    // A statement that is not allowed, or over its budget, is answered as refused; one that merely fails as SQL
    // keeps the usual answer.
    const bool refused = outcome == StatementOutcome::Refused;
    replyEcho(r, QJsonObject{{QStringLiteral("valid"), !refused}, {QStringLiteral("active"), true}});
}
