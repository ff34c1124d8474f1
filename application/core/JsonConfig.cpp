#include "core/JsonConfig.h"

#include "core/DamagedFiles.h"
#include "core/FileWriteNotices.h"
#include "core/LogLine.h"
#include "linux/AtomicFileWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The mail account file holds a password that the mail program reads in the clear: owner-only, always.
bool holdsSecret(const QString& fileName)
{
    return QFileInfo(fileName).fileName() == QLatin1String("email.json");
}

// A name the byte form of syncFile may write: a file directly inside "config", nothing else.
bool isDirectConfigFile(const QString& fileName)
{
    const QStringList parts = fileName.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[0] != QLatin1String("config"))
        return false;
    const QString& name = parts[1];
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

double numberOf(const QJsonValue& value)
{
    return value.isDouble() ? value.toDouble() : 0.0;
}

// The number at a key: a top-level member, or a member of the object under the part before the comma.
double numberAt(const QJsonObject& object, const QString& key)
{
    const QStringList parts = key.split(QLatin1Char(','));
    if (parts.size() == 1)
        return numberOf(object.value(parts[0]));
    if (parts.size() == 2) {
        const QJsonValue outer = object.value(parts[0]);
        return outer.isObject() ? numberOf(outer.toObject().value(parts[1])) : 0.0;
    }
    return 0.0;
}

QString configText(const char* text)
{
    return QCoreApplication::translate("JsonConfig", text);
}

} // namespace

JsonConfig::JsonConfig() = default;
JsonConfig::~JsonConfig() = default;

bool JsonConfig::Init(QString fileName)
{
    if (fileName.isEmpty())
        return false;
    QMutexLocker locker(&lock_);
    // Damaged and left in place at an earlier load: reported then, not again.
    if (damagedInPlace_ && fileName == fileName_)
        return false;
    fileName_ = fileName;
    damagedInPlace_ = false;
    QFile file(fileName);
    if (!file.exists()) {
        loadProblem_ = configText(QT_TRANSLATE_NOOP("JsonConfig", "文件不存在"));
        return false;
    }
    if (holdsSecret(fileName))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Neither a folder nor a file the printer may not read is damaged: named and left as it is, never written over.
    const bool folder = QFileInfo(fileName).isDir();
    if (folder || !file.open(QIODevice::ReadOnly)) {
        MLOG(QStringLiteral(" open %1 error %2").arg(fileName, file.errorString()));
        const QString problem = folder ? folderInPlace() : openDamage(file.errorString());
        if (folder || !QFileInfo(fileName).isReadable()) {
            reportFileLeftInPlace(fileName, problem);
            damagedInPlace_ = true;
            loadProblem_ = configText(QT_TRANSLATE_NOOP("JsonConfig", "已损坏：%1")).arg(problem);
            reportedContent_.clear();
        } else {
            keepAsideLocked(problem);
        }
        return false;
    }
    if (file.size() > kLargestJsonFile) {
        file.close();
        keepAsideLocked(oversizeDamage(fileName, file.size()));
        return false;
    }
    QByteArray content = file.readAll();
    file.close();
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        MLOG(QStringLiteral("json error \r\n"));
        keepAsideLocked(jsonDamage(content, error));
        return false;
    }
    // A document that is no object loads as an empty one; what it held is kept before the next write replaces it.
    if (!document.isObject()) {
        keepAsideLocked(notAnObjectDamage());
        obj_ = QJsonObject();
        return true;
    }
    obj_ = document.object();
    loadProblem_.clear();
    const QList<WrongValue> wrong = wrongTypedValues(fileName_, obj_);
    if (wrong.isEmpty())
        reportedContent_.clear();
    else
        keepCopyOfWrongValuesLocked(content, wrong);
    return true;
}

void JsonConfig::keepAsideLocked(const QString& problem)
{
    // Kept aside, a later write starts a new file; not kept, no write may take its place.
    const QString keptAs = keepDamagedFile(fileName_, problem);
    damagedInPlace_ = keptAs.isEmpty();
    loadProblem_ = keptAs.isEmpty()
                       ? configText(QT_TRANSLATE_NOOP("JsonConfig", "已损坏：%1")).arg(problem)
                       : configText(QT_TRANSLATE_NOOP("JsonConfig", "已损坏：%1，已另存为 %2")).arg(problem, keptAs);
    reportedContent_.clear();
}

void JsonConfig::keepCopyOfWrongValuesLocked(const QByteArray& content, const QList<WrongValue>& wrong)
{
    // Loaded again as it was (the usage clock and the start-up's filing reload the counters): told once.
    if (content != reportedContent_) {
        const bool counters = countsAgainFromZero(fileName_);
        QString problem = describeWrongValues(wrong);
        if (counters)
            problem += configText(QT_TRANSLATE_NOOP("JsonConfig", "；从 0 重新计数"));
        damagedInPlace_ = keepDamagedCopy(fileName_, problem).isEmpty();
        reportedContent_ = content;
    }
    // Counters go on from 0 once their file as it was is kept; nothing may be written over it otherwise.
    if (!damagedInPlace_ && countsAgainFromZero(fileName_))
        zeroWrongValues(obj_, wrong);
}

bool JsonConfig::acceptsContentLocked(const QJsonObject& content, const QString& fileName)
{
    const QList<WrongValue> wrong = wrongTypedValues(fileName, content);
    if (wrong.isEmpty())
        return true;
    MLOG(QStringLiteral("%1 not replaced: %2").arg(fileName, describeWrongValues(wrong)));
    // Callers that report the system's error text (the remote client's reply) then say what kind of failure it was.
    errno = EINVAL;
    return false;
}

bool JsonConfig::writeWholeObjectLocked()
{
    if (damagedInPlace_) {
        MLOG(QStringLiteral("%1 not written: the damaged file could not be kept aside").arg(fileName_));
        return false;
    }
    QByteArray text = QJsonDocument(obj_).toJson(QJsonDocument::Indented);
    return writeFile(text.constData(), text.size(), fileName_) == 0;
}

float JsonConfig::getNumber(QString key)
{
    QMutexLocker locker(&lock_);
    return static_cast<float>(numberAt(obj_, key));
}

double JsonConfig::getDouble(QString key)
{
    QMutexLocker locker(&lock_);
    return numberAt(obj_, key);
}

double JsonConfig::addToNumber(QString key, double amount)
{
    QMutexLocker locker(&lock_);
    const double sum = numberOf(obj_.value(key)) + amount;
    obj_.insert(key, sum);
    return sum;
}

// Reading never adds the key: a null written for a key that was only read would make the file look damaged.
QString JsonConfig::getString(QString key)
{
    QMutexLocker locker(&lock_);
    const QJsonValue value = obj_.value(key);
    return value.isString() ? value.toString() : QString();
}

QJsonValue JsonConfig::getValue(QString key)
{
    QMutexLocker locker(&lock_);
    return obj_.value(key);
}

QJsonObject JsonConfig::object()
{
    QMutexLocker locker(&lock_);
    return obj_;
}

QString JsonConfig::fileName()
{
    QMutexLocker locker(&lock_);
    return fileName_;
}

QString JsonConfig::problem()
{
    QMutexLocker locker(&lock_);
    if (!loadProblem_.isEmpty())
        return loadProblem_;
    return describeWrongValues(wrongTypedValues(fileName_, obj_));
}

void JsonConfig::insert(QString key, QJsonValue value)
{
    QMutexLocker locker(&lock_);
    obj_.insert(key, value);
}

bool JsonConfig::setValue(QString key, QJsonValue value)
{
    QMutexLocker locker(&lock_);
    obj_.insert(key, value);
    return writeWholeObjectLocked();
}

bool JsonConfig::save()
{
    QMutexLocker locker(&lock_);
    if (fileName_.isEmpty())
        return false;
    return writeWholeObjectLocked();
}

bool JsonConfig::syncFile(QString json)
{
    QMutexLocker locker(&lock_);
    QByteArray bytes = json.toUtf8();
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        MLOG(QStringLiteral("json error \r\n") + error.errorString());
        return false;
    }
    if (!acceptsContentLocked(document.object(), fileName_))
        return false;
    // Memory follows the file: a failed write leaves both as they were.
    if (writeFile(bytes.constData(), bytes.size(), fileName_) != 0)
        return false;
    obj_ = document.object();
    loadProblem_.clear();
    damagedInPlace_ = false;
    return true;
}

bool JsonConfig::syncFile(const char* data, int length, QString fileName)
{
    QMutexLocker locker(&lock_);
    if (!data || length < 0 || !isDirectConfigFile(fileName))
        return false;
    QByteArray bytes(data, length);
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        MLOG(QStringLiteral("json error \r\n"));
        return false;
    }
    if (!acceptsContentLocked(document.object(), fileName))
        return false;
    if (writeFile(data, length, fileName) != 0)
        return false;
    obj_ = document.object();
    if (fileName == fileName_) {
        loadProblem_.clear();
        damagedInPlace_ = false;
    }
    return true;
}

int JsonConfig::writeFile(const char* data, int length, QString fileName)
{
    if (!data || length < 0)
        return EINVAL;
    merrow::AtomicWriteResult result = merrow::writeFileAtomically(QFile::encodeName(fileName).toStdString(), data,
                                                                   static_cast<std::size_t>(length),
                                                                   holdsSecret(fileName) ? merrow::FileAccess::OwnerOnly
                                                                                         : merrow::FileAccess::Usual);
    if (result.createFailed) {
        std::fputs("create file error!\n", stdout);
        std::fflush(stdout);
    }
    // The operator sees which file is not written, and whether a full disk is why, until it is written again.
    noteFileWrite(fileName, result.error);
    if (result.ok()) {
        if (failedWrites_.remove(fileName) > 0)
            MLOG(QStringLiteral("%1 written again").arg(fileName));
    } else if (!failedWrites_.contains(fileName)) {
        // Once until it is written again: the counters try at every pass, and what they hold stays in memory.
        failedWrites_.insert(fileName);
        MLOG(QStringLiteral("%1 not written (%2); its values are kept in memory and written at the next save")
                 .arg(fileName, QString::fromLocal8Bit(std::strerror(result.error))));
    }
    return result.error;
}
