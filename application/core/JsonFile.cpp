/*
 * Moves whole JSON objects between disk and memory, with one lock around the file work of every
 * call. The plain read only reports failure, while the checking load also has a damaged file kept
 * aside or reported, so its bytes are not lost to a later write. Both fill the caller's object as
 * their last step, so a false result leaves it untouched.
 */
#include "core/JsonFile.h"

#include "core/ConfigTypes.h"
#include "core/DamagedFiles.h"
#include "core/FileWriteNotices.h"
#include "linux/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex& jsonFileLock()
{
    // Built at first use, which the language makes thread-safe. It is not recursive: calling
    // another function of this file while holding it would deadlock.
    static QMutex lock;
    return lock;
}
} // namespace

bool readJsonFile(QJsonObject& json, QString fileName)
{
    QMutexLocker locker(&jsonFileLock());
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray content = file.readAll();
    file.close();
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    // A valid text such as [1,2] yields an empty object and true here; loadJsonFile refuses it.
    json = document.object();
    return true;
}

bool loadJsonFile(QJsonObject& json, const QString& fileName, QString* keptAs)
{
    QString kept;
    // Every branch can assign the name without a null test, and clearing it first drops a name
    // from an earlier call.
    QString& aside = keptAs ? *keptAs : kept;
    aside.clear();
    QMutexLocker locker(&jsonFileLock());
    QFile file(fileName);
    if (!file.exists())
        return false;
    // Tested before opening: a readable folder also fails to open and would otherwise be handled
    // below as a damaged file.
    if (QFileInfo(fileName).isDir()) {
        reportFileLeftInPlace(fileName, folderInPlace());
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // No right to read it says nothing of its content: it stays where it is.
        if (!QFileInfo(fileName).isReadable())
            reportFileLeftInPlace(fileName, openDamage(file.errorString()));
        else
            aside = keepDamagedFile(fileName, openDamage(file.errorString()));
        return false;
    }
    // Checked before readAll, so an oversized file never fills memory; one exactly at the limit is
    // still read.
    if (file.size() > kLargestJsonFile) {
        file.close();
        aside = keepDamagedFile(fileName, oversizeDamage(fileName, file.size()));
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        aside = keepDamagedFile(fileName, jsonDamage(content, error));
        return false;
    }
    if (!document.isObject()) {
        aside = keepDamagedFile(fileName, notAnObjectDamage());
        return false;
    }
    // A value of the wrong type would be read as 0 or an empty text (a job filed with 0 layers): damage like any
    // other, and the file is not used.
    const QList<WrongValue> wrong = wrongTypedValues(fileName, document.object());
    if (!wrong.isEmpty()) {
        aside = keepDamagedFile(fileName, describeWrongValues(wrong));
        return false;
    }
    json = document.object();
    return true;
}

bool writeJsonFile(const QJsonObject& json, QString fileName)
{
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Indented);
    QMutexLocker locker(&jsonFileLock());
    const merrow::AtomicWriteResult result = merrow::writeFileAtomically(QFile::encodeName(fileName).toStdString(),
                                                                         text.constData(),
                                                                         static_cast<std::size_t>(text.size()));
    // Told of successes too, and still under the lock, so notices follow the order of the writes.
    noteFileWrite(fileName, result.error);
    return result.ok();
}
