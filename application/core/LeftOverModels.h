#pragma once
// What a cut import or upload leaves in the folder "model": hidden partial copies ("model/.<name>.part"), which the
// operator can neither see nor delete and which take the disk's room for ever; the start removes them before any
// page shows the queue. A whole model file is never removed for want of a queue row: a row is lost with a damaged
// database, or when a cut came between a copy's end and its row. Such a model is put back on the queue, where the
// operator sees it and may delete it; its picture text and digest stay with it.

#include <QString>

#include <functional>

class SqliteUtil;

// Puts the model file "model/<name>" on the queue; false when it could not.
using RequeueModel = std::function<bool(const QString& name)>;

// Removes the hidden partial copies (each removal logged; folders are left alone) and puts every model file that no
// queue row names back on the queue with `requeue` (each logged). Without `requeue`, or when it fails, or when the
// queue cannot be read, the model is kept and named in the log.
void removeLeftOverModels(SqliteUtil& database, const RequeueModel& requeue);
