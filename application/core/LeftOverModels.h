#pragma once
// What a cut import or upload leaves in the folder "model": hidden partial copies ("model/.<name>.part") and whole
// model files that never got their queue row. The operator can neither see nor delete either, and they take the
// disk's room for ever; the start removes them before any page shows the queue.

class SqliteUtil;

// Whether the queue's database was there and sound when this start found it, or was made anew.
enum class QueueOrigin { Kept, MadeAnew };

// Removes the hidden partial copies and every model file (with its extracted ini text) that has no queue row;
// each removal is logged. Folders are left alone. Model files are all kept when the queue cannot be read or was
// made anew at this start.
void removeLeftOverModels(SqliteUtil& database, QueueOrigin origin);
