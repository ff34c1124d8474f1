#pragma once
// The remote client's commands: the print queue, files and database; the configuration files and the machine
// status; the heads and devices; the machine-bus pass-through and the temperature profiles. One object per thread
// that handles frames (the server's, for uploads, and each connection's worker), made and ended in it; every
// handler runs there, one frame at a time. Changes of the print-queue page go
// to the GUI thread as blocking calls, so a reply follows the change it reports.

#include "remote/NetWorkProtocol.h"
#include "remote/RemoteCommands.h"
#include "remote/SqlAuthorizer.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

#include <functional>

class SqliteUtil;

// One request as the handlers see it.
struct RemoteRequest {
    QTcpSocket* socket;
    quint16 code;
    const QByteArray& text;
    const QJsonObject& request;
};

class RemoteCommandSet : public RemoteCommands {
public:
    explicit RemoteCommandSet(NetWorkProtocol& protocol);
    ~RemoteCommandSet() override;
    // The maker a server is handed (RemoteCommandsMaker).
    static std::unique_ptr<RemoteCommands> make(NetWorkProtocol& protocol);

    bool json(QTcpSocket* socket, quint16 code, const QByteArray& text, const QJsonObject& request) override;
    void bus(QTcpSocket* socket, const QByteArray& frame) override;
    bool modelHeldByJob(const QString& name) override;
    bool queueModel(const QString& path) override;
    quint64 uploadRoom() override;

    // Norm values of one head shifted per colour (support and structure offsets, 8-bit), written to
    // "<head>_original.norm" and "<head>_edited.norm" in the working folder, and one of the two files loaded back
    // into the head: 0, a board status, a system error number, or 4095 for a head of more than two colours.
    static int testMethodforAlteringNormValues(int board, qint8 supOffset, qint8 strOffset, bool restoreFactory);
    // The sum of a norm value and an offset, kept between the lower limit and 63.
    static quint8 shiftedNormValue(quint8 value, qint8 offset, quint8 lowerLimit);

private:
    using Handler = void (RemoteCommandSet::*)(const RemoteRequest&);
    // The print queue's operations and the objects of the GUI thread, run in that thread; false when there is no
    // GUI thread to run them.
    bool onQueuePage(const std::function<void()>& call);

    void reply(const RemoteRequest& r, const QJsonObject& object, quint16 code);
    void replyEcho(const RemoteRequest& r, const QJsonObject& object) { reply(r, object, r.code); }
    void replyFixed(const RemoteRequest& r, const QJsonObject& object);

    // Print queue, files and database.
    void printQueue(const RemoteRequest& r);
    void fileListSort(const RemoteRequest& r);
    void fileDelete(const RemoteRequest& r);
    void fileListReprint(const RemoteRequest& r);
    void printFileInfo(const RemoteRequest& r);
    void fileList(const RemoteRequest& r);
    void fileListCnt(const RemoteRequest& r);
    void sql(const RemoteRequest& r);
    QJsonObject rowObject(int row) const;
    // Each column's name with its value as text.
    static QJsonObject recordObject(const QSqlRecord& record);
    // Runs a statement of the client's under the SQL guard, cut short by the server's stop when it runs too long.
    void runClientStatement(SqlAuthorizer::Mode mode, const std::function<void()>& statement);

    // Configuration and status.
    void inkJson(const RemoteRequest& r);
    void sysJson(const RemoteRequest& r);
    void airJson(const RemoteRequest& r);
    void fanJson(const RemoteRequest& r);
    void useInfoJson(const RemoteRequest& r);
    void machineName(const RemoteRequest& r);
    void materials(const RemoteRequest& r);
    void settings(const RemoteRequest& r);
    void styles(const RemoteRequest& r);
    void machine(const RemoteRequest& r);
    void heartBeat(const RemoteRequest& r);
    void materialBox(const RemoteRequest& r);

    // Heads and devices.
    void inject(const RemoteRequest& r);
    // A jet stop: answered once the board stops firing, its masks cleared after the answer.
    void stopJetFiring(const RemoteRequest& r, int board);
    void waveForm(const RemoteRequest& r);
    void device(const RemoteRequest& r);
    void deviceValve(const RemoteRequest& r);
    void deviceNozzle(const RemoteRequest& r);
    void devicePrint(const RemoteRequest& r);
    void deviceDropMass(const RemoteRequest& r);
    void deviceSupport(const RemoteRequest& r);
    void deviceDropVelocity(const RemoteRequest& r);
    // True, with a log line naming what was refused, while a print job runs: a carriage moved or a head fired by a
    // client in the middle of a pass can crash into the part or spoil it.
    static bool refusedWhileJobRuns(const char* what);
    // Logs that the action was refused because another connection's machine action runs; the reply object, when
    // the reply has one, says "busy" in its "Error" member, the member the parse-error reply also uses.
    // The log names who holds the machine.
    static void logBusy(const char* what, const std::string& heldBy);
    static QJsonObject busyAnswer(QJsonObject answer, const char* what, const std::string& heldBy);
    // The answer to a machine action a running print job refused (already logged by refusedWhileJobRuns).
    static QJsonObject jobBusyAnswer(QJsonObject answer);
    // This connection as the machine-action lock names it to whoever it holds the machine against.
    static std::string holderName(QTcpSocket* socket);
    // Homes X, then sets up the dot clocks as before a print and puts board 1's encoder at 1.
    static void xHomeTask(const WaitCancel& cancel);

    // Machine bus and temperature profiles.
    void passThrough(QTcpSocket* socket, const QByteArray& payload);
    void readProfile(QTcpSocket* socket, quint16 code, const QByteArray& payload);
    void writeProfile(QTcpSocket* socket, quint16 code, const QByteArray& payload);

    NetWorkProtocol& protocol_;
    SqliteUtil* m_sqlite;
    QSqlQueryModel m_queryModel;
    SqlAuthorizer authorizer_;
    // This connection's name to the machine-action lock: its own actions do not wait for each other.
    const std::uint64_t owner_ = MachineActionLock::newOwner();
};
