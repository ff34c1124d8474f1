/*
 * Builds relative work-folder paths by putting a fixed prefix before a name, and judges names
 * before they are joined. The path functions check nothing themselves. The name tests build on one
 * another: a plain file name, then a model name, and from there either the shorter limit for new
 * models or the exclusion of hidden and side files.
 */
#include "core/WorkPaths.h"

QString modelFilePath(const QString& name)
{
    return QStringLiteral("model/") + name;
}

QString modelIniPath(const QString& name)
{
    return QStringLiteral("model/") + name + QStringLiteral(".ini");
}

QString tempDirPath(const QString& name)
{
    return QStringLiteral("../.MerrowTemp/") + name;
}

QString historyIconPath(const QString& name)
{
    return QStringLiteral("../.MerrowTemp/HistoryIcon/") + name;
}

QString logFilePath(const QString& name)
{
    return QStringLiteral("../.MerrowTemp/log/") + name;
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isModelName(const QString& name)
{
    // The limit counts UTF-8 bytes, not characters: a name of 100 Chinese characters at three
    // bytes each takes 300 and is refused.
    if (!isPlainFileName(name) || name.contains(QLatin1Char(':')) || name.toUtf8().size() > 255)
        return false;
    if (name == QLatin1String("log") || name == QLatin1String("HistoryIcon"))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool isNewModelName(const QString& name)
{
    return isModelName(name) && name.toUtf8().size() <= kNewModelNameMaxBytes;
}

bool isModelFileName(const QString& name)
{
    return isModelName(name) && !name.startsWith(QLatin1Char('.')) && !isModelSideFileName(name);
}

bool isModelSideFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".md5"), Qt::CaseInsensitive);
}
