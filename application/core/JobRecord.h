#pragma once
// What the records keep of one print job: its queue row's figures and its history row. A finished or stopped job
// is filed by the print service at its end; a job cut short by a power loss or a crash is filed at the next
// start from the mark it left (JobMark).

#include <QJsonObject>
#include <QString>

struct JobRecord {
    QString modelName;
    QString startTime; // "yyyy-MM-dd hh:mm"
    QString endTime;   // the end, or for an interrupted job the last moment it was known to run
    double supWax = 0;
    double strWax = 0;
    int printLayer = 0; // last layer completed
    int sumLayer = 0;
    QString strWaxSn;
    QString supWaxSn;
    QString printMode;
    QString volume; // "x,y,z"
    QString modelMaterialName;
    QString replacedLayers; // "7,120": damaged layers printed as the layer before them

    // What only the mark keeps. How the job is filed: 0 while it runs, else the queue status it is filed with, and
    // the name of its history row's picture, which is also the key that tells whether the row was written.
    int queueStatus = 0;
    QString icon;
    // The usage counters as they stood after the job's last layer (negative: not known), so that a start after a
    // cut can count the layers and hours that never reached the counters' file.
    double usageLayers = -1;
    double usageHours = -1;
    // Read from a mark that may say less than was printed: one the job could not keep up to date (renamed
    // printjob.json.stale), one torn by a cut in the middle of its update, or one the layer counter went past.
    // Written into the mark only when set, so that a mark written again keeps it.
    bool markStale = false;
    // Of printLayer, the layers the layer counter counted past the mark's own last write (0: none): a mark written
    // again says how far it saw itself, not only where the counter took it.
    int countedLayers = 0;
    // The file the mark was read from (empty: not read from one); its filing key is written back there.
    QString markFile;

    QJsonObject toJson() const;
    // Missing members read as empty or 0.
    static JobRecord fromJson(const QJsonObject& json);
};

// Queue status of a job that printed every layer (1) or did not (2).
constexpr int kQueueCompleted = 1;
constexpr int kQueueAborted = 2;

class SqliteUtil;

// The queue ID that puts a row first among the rows of `status`: the smallest ID there minus 1, -1 without rows.
int headOfStatusId(SqliteUtil& database, int status);

// Files a job: its queue row takes the job's figures and moves to the head of `queueStatus`, and a history row
// with the picture name `icon` is added, both in one transaction. Every value is bound into the statements. True
// only when both were written and read back; a job whose history row with `icon` is already there is not filed
// again, so a filing cut short anywhere may simply be run once more.
bool fileJobRecord(const JobRecord& record, int queueStatus, const QString& icon);

// The model's small picture as a 256 x 256 JPEG file; false when the model has none or it cannot be written.
bool saveModelIcon(const QString& modelPath, const QString& iconPath);
