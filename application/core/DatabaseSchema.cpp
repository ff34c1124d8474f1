/*
 * Brings a database of whatever earlier shape to the present tables by running one fixed list of
 * SQL statements, first to last, through the SqliteUtil it is given. No version number is kept:
 * the statements themselves find out what is already there.
 */
#include "core/DatabaseSchema.h"

#include "core/SqliteUtil.h"

namespace {

// The tables must come first, since ALTER TABLE fails on a missing one. A new column needs its own
// ALTER line: written into CREATE alone, it would never reach a table that exists.
const char* const kSchemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS PrintHistory ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "StartTime datetime, "
    "EndTime datetime, "
    "ModelName vchar(128), "
    "SupWax REAL not null, "
    "StrWax REAL not null, "
    "PrintLayer integer not null, "
    "SumLayer integer not null, "
    "StrWaxSn vchar(128), "
    "SupWaxSn vchar(128), "
    "Upload INTEGER)",
    "CREATE TABLE IF NOT EXISTS PrintQueue ("
    "ModelName vchar(128) primary key, "
    "createtime datetime, "
    "status integer not null)",
    "ALTER TABLE PrintHistory ADD COLUMN PrintMode vchar(128) default 'vod'",
    "ALTER TABLE PrintHistory ADD COLUMN Volume vchar(32) default '0x0x0'",
    "ALTER TABLE PrintHistory ADD COLUMN modelMaterialName vchar(128)",
    "ALTER TABLE PrintHistory ADD COLUMN Icon vchar(64) default '0x0x0'",
    "ALTER TABLE PrintHistory ADD COLUMN ReplacedLayers vchar(128) default ''",
    "ALTER TABLE PrintQueue ADD COLUMN PrintLayer integer",
    "ALTER TABLE PrintQueue ADD COLUMN SumLayer integer",
    "ALTER TABLE PrintQueue ADD COLUMN StartTime datetime",
    "ALTER TABLE PrintQueue ADD COLUMN EndTime datetime",
    "ALTER TABLE PrintQueue ADD COLUMN Volume vchar(32)",
    "ALTER TABLE PrintQueue ADD COLUMN PrintMode vchar(128)",
    "ALTER TABLE PrintQueue ADD COLUMN SupWax REAL",
    "ALTER TABLE PrintQueue ADD COLUMN StrWax REAL",
    "ALTER TABLE PrintQueue ADD COLUMN modelMaterialName vchar(128)",
    "ALTER TABLE PrintQueue ADD COLUMN printTime integer",
    "ALTER TABLE PrintQueue ADD COLUMN ID integer",
};

} // namespace

void updateDatabaseSchema(SqliteUtil& database)
{
    // No result is looked at, so a failed ALTER does not keep the later statements from running.
    for (const char* statement : kSchemaStatements)
        database.ExecuteSqlQuery(QString::fromLatin1(statement));
}
