#pragma once
// Changing the wired adapter's IPv4 settings: DHCP, or a static address, mask and gateway (canonical dotted
// decimal only). The request is started and not waited for, like a command the operator confirms; the answer says
// whether it was started.
//
// The system's own form asks the network manager's command line, with an argument list, to change the connection
// that MERROW_NETWORK_CONNECTION names ("lan" when unset). It is used only where the machine's setting allows
// system commands (MERROW_SYSTEM_COMMANDS "execute"); otherwise requests are recorded (in memory, and as lines in
// the file MERROW_SYSTEM_COMMAND_LOG names) and nothing changes. Tests install a recording object of their own.

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class NetworkSettings {
public:
    virtual ~NetworkSettings() = default;

    static NetworkSettings& instance();
    // Makes `settings` the one in use from now on; nullptr goes back to the one chosen by the settings.
    static void install(std::unique_ptr<NetworkSettings> settings);

    // True when the change was started; false when it could not be (or was declined).
    virtual bool applyDhcp() = 0;
    virtual bool applyStatic(const QString& address, const QString& mask, const QString& gateway) = 0;
    virtual bool dhcpEnabled() = 0;
    // False when a started request is only recorded and the machine's network stays as it was, so that the
    // operator is not told the change was made.
    virtual bool changesSystem() const { return true; }
};

// Records every request as one line ("dhcp", or "static <address> <mask> <gateway>") and answers as told.
class RecordingNetworkSettings : public NetworkSettings {
public:
    bool applyDhcp() override;
    bool applyStatic(const QString& address, const QString& mask, const QString& gateway) override;
    bool dhcpEnabled() override;
    bool changesSystem() const override;

    QStringList requests() const;
    void setDeclining(bool declining);
    void setDhcp(bool on);
    // A test's recorder can stand for a machine whose network the requests change.
    void setChangesSystem(bool changes);

private:
    bool record(const QString& line);

    mutable std::mutex lock_;
    QStringList requests_;
    bool declining_ = false;
    bool dhcp_ = false;
    bool changesSystem_ = false;
};

// The network manager's command line on the named connection.
class NmcliNetworkSettings : public NetworkSettings {
public:
    explicit NmcliNetworkSettings(QString connection);
    bool applyDhcp() override;
    bool applyStatic(const QString& address, const QString& mask, const QString& gateway) override;
    bool dhcpEnabled() override;

    // The argument lists of the two requests (a modify, then bringing the connection up again).
    QStringList dhcpArguments() const;
    QStringList staticArguments(const QString& address, int prefixLength, const QString& gateway) const;

private:
    bool start(const QStringList& modify);
    QString connection_;
};
