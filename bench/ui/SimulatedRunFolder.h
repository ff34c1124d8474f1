#pragma once
// The folders and files scripts/run prepares, in a temporary folder of the bench's own: the commissioning settings,
// the USB folder, the boards' description (three boards on machine-sim's board link) and the card key; machine-sim
// started on its links; the variables that point the application at them. Needs WAX_SOURCE_DIR and
// MACHINE_SIM_PROGRAM.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <random>
#include <utility>
#include <vector>

struct SimulatedRunFolder {
    QTemporaryDir root;
    QString run = root.filePath(QStringLiteral("run"));
    QString app = run + QStringLiteral("/app");

    // `boardSettings`: lines put before the shipped boards' description (for example how many requests they keep).
    bool prepare(const QString& boardSettings = QString()) const
    {
        QDir().mkpath(app + QStringLiteral("/config"));
        QDir().mkpath(run + QStringLiteral("/usb"));
        const QDir configs(QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/config"));
        for (const QString& name : configs.entryList(QDir::Files))
            QFile::copy(configs.filePath(name), app + QStringLiteral("/config/") + name);
        const QString sims = QStringLiteral(WAX_SOURCE_DIR "/tolmLib/sim/configs/");
        QFile shipped(sims + QStringLiteral("default.sim"));
        if (!shipped.open(QIODevice::ReadOnly))
            return false;
        const QString description =
            QStringLiteral("machineLink = %1/board-link\nencoderBoard = board0\n").arg(run) + boardSettings +
            QString::fromUtf8(shipped.readAll()).replace(QStringLiteral("headImage = "), "headImage = " + sims);
        std::random_device random;
        QByteArray key;
        for (int i = 0; i < 16; ++i)
            key += QByteArray::number(random() & 0xFF, 16).rightJustified(2, '0');
        if (!writeAll(run + QStringLiteral("/printer.sim"), description.toUtf8()) || !writeAll(cardKey(), key + "\n"))
            return false;
        return QFile::setPermissions(cardKey(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Starts machine-sim on this folder's links (`more`: further arguments) and waits for its bus adapter and card
    // reader to appear, at most 10 s.
    bool startMachineSim(QProcess& machine, const QStringList& more = {}) const
    {
        machine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        machine.start(QStringLiteral(MACHINE_SIM_PROGRAM),
                      QStringList{QStringLiteral("--adapter-link"), adapter(), QStringLiteral("--card-link"), cards(),
                                  QStringLiteral("--card-key"), cardKey(), QStringLiteral("--board-link"),
                                  run + QStringLiteral("/board-link")} +
                          more);
        for (int i = 0; i < 100 && !linksUp(); ++i)
            QThread::msleep(100);
        return linksUp();
    }

    // What points the application at this folder's printer.
    std::vector<std::pair<QString, QString>> environment() const
    {
        return {{QStringLiteral("TOLM_SIM"), run + QStringLiteral("/printer.sim")},
                {QStringLiteral("WAX_SERIAL_COM16"), adapter()},
                {QStringLiteral("WAX_SERIAL_COM5"), cards()},
                {QStringLiteral("MERROW_USB_FOLDER"), run + QStringLiteral("/usb")},
                {QStringLiteral("MERROW_SYSTEM_COMMAND_LOG"), run + QStringLiteral("/system-commands.log")},
                {QStringLiteral("MERROW_REFUSE_ROOT_VOLUME"), QStringLiteral("0")},
                {QStringLiteral("MERROW_REMOTE_ADDRESS"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("MERROW_REMOTE_PORT"), QStringLiteral("0")}};
    }

private:
    QString adapter() const { return run + QStringLiteral("/adapter"); }
    QString cards() const { return run + QStringLiteral("/cards"); }
    QString cardKey() const { return app + QStringLiteral("/CardKey"); }
    bool linksUp() const { return QFile::exists(adapter()) && QFile::exists(cards()); }

    static bool writeAll(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
};
