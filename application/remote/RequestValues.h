#pragma once
// Members of a remote request, each read with its default: a missing member, or one of another JSON type, reads
// as 0, false or an empty text (a number that is not whole reads as 0 where a whole number is meant).

#include <QJsonObject>
#include <QString>

inline QString textOf(const QJsonObject& request, const char* key)
{
    return request.value(QLatin1String(key)).toString();
}
inline int integerOf(const QJsonObject& request, const char* key)
{
    return request.value(QLatin1String(key)).toInt();
}
inline double numberOf(const QJsonObject& request, const char* key)
{
    return request.value(QLatin1String(key)).toDouble();
}
inline bool flagOf(const QJsonObject& request, const char* key)
{
    return request.value(QLatin1String(key)).toBool();
}
