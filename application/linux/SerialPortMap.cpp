/*
 * Translates a port name into a device path by asking the environment first and a JSON file
 * second. The file is read again at each lookup that gets that far, so an edit takes effect
 * without a restart.
 */
#include "linux/SerialPortMap.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const char* const kMapFile = "config/SerialPorts.json";

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
} // namespace

QString comPortName(unsigned portNumber)
{
    return QStringLiteral("COM%1").arg(portNumber);
}

QString serialDevicePath(const QString& portName, QString* error)
{
    // "com16" asks for WAX_SERIAL_COM16, but the lookup in the file uses the name exactly as
    // given.
    const QByteArray variable = "WAX_SERIAL_" + portName.toUpper().toLatin1();
    const QString fromEnvironment = qEnvironmentVariable(variable.constData());
    // A variable set to an empty text counts as not set.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;

    QFile file(QString::fromLatin1(kMapFile));
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("no device for %1: %2 is not set and %3 cannot be read")
                            .arg(portName, QString::fromLatin1(variable), QString::fromLatin1(kMapFile)));
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        setError(error, QStringLiteral("%1 is not a JSON object (%2)")
                            .arg(QString::fromLatin1(kMapFile), parseError.errorString()));
        return {};
    }
    // A missing name and a value that is not a string both come out empty.
    const QString path = document.object().value(portName).toString();
    if (path.isEmpty())
        setError(error, QStringLiteral("%1 names no device for %2").arg(QString::fromLatin1(kMapFile), portName));
    return path;
}
