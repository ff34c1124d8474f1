#pragma once
// The remote client runs SQL of its own on the application's database. An SQLite authorizer on the server
// thread's connection keeps that SQL to its job: listings only read, the "SQL" command may also change rows of the
// queue and the history; nothing a client sends may attach or detach databases (files anywhere), change the schema,
// run PRAGMA, open transactions or load extensions. The application's own statements on the connection are not
// restricted.

class SqliteUtil;
struct sqlite3;

class SqlAuthorizer {
public:
    enum class Mode { Application, ClientRead, ClientWrite };

    explicit SqlAuthorizer(SqliteUtil* database) : database_(database) {}
    // Takes the authorizer off the connection again (it points at this object); call in the thread that used it.
    ~SqlAuthorizer();
    SqlAuthorizer(const SqlAuthorizer&) = delete;
    SqlAuthorizer& operator=(const SqlAuthorizer&) = delete;

    // While it lives, statements on the calling thread's connection run as the client's.
    class ClientScope {
    public:
        ClientScope(SqlAuthorizer& owner, Mode mode);
        ~ClientScope();
        ClientScope(const ClientScope&) = delete;
        ClientScope& operator=(const ClientScope&) = delete;

    private:
        SqlAuthorizer& owner_;
    };

    // The connection the authorizer was last put on (null before); the server's stop interrupts a client's
    // statement on it.
    sqlite3* connection() const { return connection_; }

    // The decision for one action of the SQLite authorizer (SQLITE_OK or SQLITE_DENY).
    static int decide(Mode mode, int action, const char* argument1, const char* argument2);

private:
    // Puts the authorizer on the connection of the calling thread (again: a reopened connection has none), or
    // takes it off.
    void install(bool on = true);

    SqliteUtil* database_;
    Mode mode_ = Mode::Application;
    bool installed_ = false;
    sqlite3* connection_ = nullptr;
};
