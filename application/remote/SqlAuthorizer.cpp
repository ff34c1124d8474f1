/*
 * Limits what SQL may do on a connection by answering SQLite's authorizer callback, which SQLite
 * consults while it compiles a statement. A ClientScope sets the shared mode and installs the
 * callback; its end only resets the mode, and decide then lets everything through.
 */
#include "remote/SqlAuthorizer.h"

#include "core/LogLine.h"
#include "core/SqliteUtil.h"

#include <QMutexLocker>
#include <QSqlDriver>

#include <sqlite3.h>

#include <cstring>
#include <strings.h>

namespace {

bool isClientTable(const char* table)
{
    return table && (strcasecmp(table, "PrintQueue") == 0 || strcasecmp(table, "PrintHistory") == 0);
}

int authorize(void* mode, int action, const char* argument1, const char* argument2, const char*, const char*)
{
    return SqlAuthorizer::decide(*static_cast<const SqlAuthorizer::Mode*>(mode), action, argument1, argument2);
}

} // namespace

int SqlAuthorizer::decide(Mode mode, int action, const char* argument1, const char* argument2)
{
    if (mode == Mode::Application)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION: return argument2 && strcasecmp(argument2, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    // For these actions argument1 is the table: changing "printqueue" passes in ClientWrite, as
    // case is ignored, but not in ClientRead.
    case SQLITE_DELETE: return mode == Mode::ClientWrite && isClientTable(argument1) ? SQLITE_OK : SQLITE_DENY;
    // Whatever is not listed is refused, including action codes a newer SQLite may add.
    default: return SQLITE_DENY;
    }
}

SqlAuthorizer::ClientScope::ClientScope(SqlAuthorizer& owner, Mode mode) : owner_(owner)
{
    owner_.mode_ = mode;
    owner_.install();
}

SqlAuthorizer::ClientScope::~ClientScope()
{
    // Scopes must not be nested: the inner one's end would lift the outer one's limits too.
    owner_.mode_ = Mode::Application;
}

SqlAuthorizer::~SqlAuthorizer()
{
    if (installed_)
        install(false);
}

void SqlAuthorizer::install(bool on)
{
    QMutexLocker locker(&databaseLock());
    const QSqlDatabase connection = database_->connectionOfThisThread();
    const QVariant handle = connection.isOpen() ? connection.driver()->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0) {
        MLOG(QStringLiteral("no database connection to guard"));
        return;
    }
    if (sqlite3* db = *static_cast<sqlite3* const*>(handle.data())) {
        // SQLite keeps the address of mode_, so a mode change takes effect without installing
        // again.
        sqlite3_set_authorizer(db, on ? authorize : nullptr, on ? &mode_ : nullptr);
        installed_ = on;
        connection_ = on ? db : nullptr;
    }
}
