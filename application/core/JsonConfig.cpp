#include "core/JsonConfig.h"

#include "core/DamagedFiles.h"
#include "core/LogLine.h"
#include "linux/AtomicFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QStringList>

#include <cerrno>
#include <cstdio>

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

float numberOf(const QJsonValue& value)
{
    return value.isDouble() ? static_cast<float>(value.toDouble()) : 0.0f;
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
    if (!file.exists())
        return false;
    if (holdsSecret(fileName))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.open(QIODevice::ReadWrite)) {
        MLOG(QStringLiteral(" open %1 error %2").arg(fileName, file.errorString()));
        keepAsideLocked(openDamage(file.errorString()));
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
    if (!document.isObject())
        keepAsideLocked(notAnObjectDamage());
    obj_ = document.object();
    return true;
}

void JsonConfig::keepAsideLocked(const QString& problem)
{
    // Kept aside, a later write starts a new file; not kept, no write may take its place.
    damagedInPlace_ = keepDamagedFile(fileName_, problem).isEmpty();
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
    const QStringList parts = key.split(QLatin1Char(','));
    if (parts.size() == 1)
        return numberOf(obj_.value(parts[0]));
    if (parts.size() == 2) {
        QJsonValue outer = obj_.value(parts[0]);
        return outer.isObject() ? numberOf(outer.toObject().value(parts[1])) : 0.0f;
    }
    return 0.0f;
}

QString JsonConfig::getString(QString key)
{
    QMutexLocker locker(&lock_);
    // The modifying index: a missing member is added as null, as the configuration files have always shown.
    QJsonValueRef value = obj_[key];
    return value.isString() ? value.toString() : QString();
}

QJsonValue JsonConfig::getValue(QString key)
{
    QMutexLocker locker(&lock_);
    return QJsonValue(obj_[key]);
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
    // Memory follows the file: a failed write leaves both as they were.
    if (writeFile(bytes.constData(), bytes.size(), fileName_) != 0)
        return false;
    obj_ = document.object();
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
    if (writeFile(data, length, fileName) != 0)
        return false;
    obj_ = document.object();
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
    return result.error;
}
