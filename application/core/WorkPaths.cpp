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
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
