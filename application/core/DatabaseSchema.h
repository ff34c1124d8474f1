#pragma once
// The two tables of "merrow.db" and the columns added to them since they were first made. Run in full at every
// start: a column that exists already makes its statement fail, which is expected and ignored.

class SqliteUtil;

void updateDatabaseSchema(SqliteUtil& database);
