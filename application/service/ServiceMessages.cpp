/*
 * Looks up service texts in the "BackgroundService" translation context at each call.
 */
#include "service/ServiceMessages.h"

#include <QCoreApplication>

QString serviceText(const char* source)
{
    return QCoreApplication::translate("BackgroundService", source);
}
