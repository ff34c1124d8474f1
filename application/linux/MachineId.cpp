#include "linux/MachineId.h"

#include <QFile>

QString machineIdFromText(const QString& text)
{
    QString id = text;
    id.remove(QStringLiteral("UUID"), Qt::CaseSensitive);
    return id.trimmed();
}

QString readMachineId(const QStringList& candidates)
{
    for (const QString& name : candidates) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Both files are one short line; the cap keeps an odd file from being read whole.
        const QString id = machineIdFromText(QString::fromLocal8Bit(file.read(4096)));
        if (!id.isEmpty())
            return id;
    }
    return {};
}
