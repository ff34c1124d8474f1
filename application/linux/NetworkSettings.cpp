/*
 * Holds one process-wide settings object, picked from the environment at its first use unless
 * install has put one in place. The recording form turns each request into a text line kept in
 * memory and, when a log file is named, appended there too. The nmcli form builds an argument
 * list, runs it as a modify and waits for that, then launches the step that activates the
 * connection. A mutex guards the shared pointer, and the recorder has a second one for its own
 * fields.
 */
#include "linux/NetworkSettings.h"

#include "linux/InetAddress.h"

#include <QFile>
#include <QProcess>

namespace {

constexpr char kProgram[] = "nmcli";
constexpr int kReadWaitMs = 5000;

// A function-local static is built on first use, so the lock and the pointer below are ready even
// when another file's static initializer asks for the settings.
std::mutex& installedLock()
{
    static std::mutex m;
    return m;
}

std::unique_ptr<NetworkSettings>& installed()
{
    static std::unique_ptr<NetworkSettings> settings;
    return settings;
}

// Only the exact text "execute" selects the form that changes the machine; an unset variable or
// another spelling such as "Execute" gives the recorder.
std::unique_ptr<NetworkSettings> chosenBySettings()
{
    if (qEnvironmentVariable("MERROW_SYSTEM_COMMANDS") == QStringLiteral("execute"))
        return std::make_unique<NmcliNetworkSettings>(
            qEnvironmentVariable("MERROW_NETWORK_CONNECTION", QStringLiteral("lan")));
    return std::make_unique<RecordingNetworkSettings>();
}

} // namespace

NetworkSettings& NetworkSettings::instance()
{
    // The lock covers choosing the object, not using it. install destroys the object it replaces,
    // so a reference taken here must not be used after a later install.
    std::lock_guard<std::mutex> guard(installedLock());
    std::unique_ptr<NetworkSettings>& settings = installed();
    // The pointer is empty before first use and again after install(nullptr); in both cases the
    // environment is read afresh here.
    if (!settings)
        settings = chosenBySettings();
    return *settings;
}

void NetworkSettings::install(std::unique_ptr<NetworkSettings> settings)
{
    std::lock_guard<std::mutex> guard(installedLock());
    installed() = std::move(settings);
}

bool RecordingNetworkSettings::applyDhcp()
{
    return record(QStringLiteral("dhcp"));
}

bool RecordingNetworkSettings::applyStatic(const QString& address, const QString& mask, const QString& gateway)
{
    return record(QStringLiteral("static %1 %2 %3").arg(address, mask, gateway));
}

bool RecordingNetworkSettings::dhcpEnabled()
{
    std::lock_guard<std::mutex> guard(lock_);
    return dhcp_;
}

bool RecordingNetworkSettings::changesSystem() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return changesSystem_;
}

void RecordingNetworkSettings::setChangesSystem(bool changes)
{
    std::lock_guard<std::mutex> guard(lock_);
    changesSystem_ = changes;
}

QStringList RecordingNetworkSettings::requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void RecordingNetworkSettings::setDeclining(bool declining)
{
    std::lock_guard<std::mutex> guard(lock_);
    declining_ = declining;
}

void RecordingNetworkSettings::setDhcp(bool on)
{
    std::lock_guard<std::mutex> guard(lock_);
    dhcp_ = on;
}

bool RecordingNetworkSettings::record(const QString& line)
{
    // Held through the file write as well, so that requests from two threads stand in the same
    // order in the list and in the log.
    std::lock_guard<std::mutex> guard(lock_);
    requests_.append(line);
    const QString logName = qEnvironmentVariable("MERROW_SYSTEM_COMMAND_LOG");
    if (!logName.isEmpty()) {
        QFile log(logName);
        // A log that cannot be opened is skipped: the answer depends on declining_ alone, and a
        // declined request is still recorded.
        if (log.open(QIODevice::Append | QIODevice::Text))
            log.write((QStringLiteral("network ") + line + QLatin1Char('\n')).toUtf8());
    }
    return !declining_;
}

NmcliNetworkSettings::NmcliNetworkSettings(QString connection) : connection_(std::move(connection))
{
}

// The empty values clear an address and gateway left by an earlier static setup; without them
// nmcli would keep those stored beside the automatic method.
QStringList NmcliNetworkSettings::dhcpArguments() const
{
    return {QStringLiteral("connection"),
            QStringLiteral("modify"),
            connection_,
            QStringLiteral("ipv4.method"),
            QStringLiteral("auto"),
            QStringLiteral("ipv4.addresses"),
            QString(),
            QStringLiteral("ipv4.gateway"),
            QString()};
}

QStringList NmcliNetworkSettings::staticArguments(const QString& address, int prefixLength,
                                                  const QString& gateway) const
{
    return {QStringLiteral("connection"),
            QStringLiteral("modify"),
            connection_,
            QStringLiteral("ipv4.method"),
            QStringLiteral("manual"),
            QStringLiteral("ipv4.addresses"),
            QStringLiteral("%1/%2").arg(address).arg(prefixLength),
            QStringLiteral("ipv4.gateway"),
            gateway};
}

bool NmcliNetworkSettings::applyDhcp()
{
    return start(dhcpArguments());
}

bool NmcliNetworkSettings::applyStatic(const QString& address, const QString& mask, const QString& gateway)
{
    const std::optional<std::uint32_t> parsed = parseInetAddress(mask.toUtf8());
    if (!parsed || !isContiguousMask(*parsed))
        return false;
    return start(staticArguments(address, maskPrefixLength(*parsed), gateway));
}

bool NmcliNetworkSettings::start(const QStringList& modify)
{
    // The modify only stores the settings; bringing the connection up applies them. The page does not wait for
    // the change itself, so the second step runs on its own.
    QProcess process;
    process.start(QString::fromLatin1(kProgram), modify);
    // The wait also fails when nmcli could not be started or is still running after kReadWaitMs.
    // The connection is brought up only after a modify that ended with exit code 0.
    if (!process.waitForFinished(kReadWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return false;
    // True means that the second nmcli was launched; whether the connection then came up is not
    // known here.
    return QProcess::startDetached(QString::fromLatin1(kProgram),
                                   {QStringLiteral("connection"), QStringLiteral("up"), connection_});
}

bool NmcliNetworkSettings::dhcpEnabled()
{
    QProcess process;
    process.start(QString::fromLatin1(kProgram), {QStringLiteral("-g"), QStringLiteral("ipv4.method"),
                                                  QStringLiteral("connection"), QStringLiteral("show"), connection_});
    if (!process.waitForFinished(kReadWaitMs))
        return false;
    // With -g nmcli prints the bare value and a line end, hence the trim. Other output, including
    // none after a failed query, reads as DHCP off.
    return process.readAllStandardOutput().trimmed() == "auto";
}
