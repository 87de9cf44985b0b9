#pragma once
// The PostgreSQL server the tests may use: WHTHBSD_TEST_PG_URL names a database on it (as
// scripts/pg-test-server.sh prints); each fixture builds its own database there and drops
// it at the end. Tests that need the server skip when the variable is not set.

#include <QString>

namespace PgTestServer {

/// The server's URL from the environment, or empty.
QString url();

/// A new empty database on the server; its URL, or empty with *error set.
QString createDatabase(QString *error);

/// Drops a database made by createDatabase (its connections are ended first).
void dropDatabase(const QString &url);

} // namespace PgTestServer
