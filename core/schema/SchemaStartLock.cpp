/*
 * Takes a session-level PostgreSQL advisory lock on construction and releases it on destruction,
 * through the same connection, since only the session holding such a lock can release it.
 */
#include "SchemaStartLock.h"

#include "core/data/ConnectionSetup.h"
#include "platform/db/DbConnection.h"

namespace {

const char kKey[] = "hashtext('nuk schema start')";

} // namespace

QString TSchemaStartLock::KeySql()
{
    return QLatin1String(kKey);
}

TSchemaStartLock::TSchemaStartLock(TDatabase *database) : m_c(RequireConnection(database))
{
    // Waits here while another session holds the key.
    m_c.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(QLatin1String(kKey)));
}

TSchemaStartLock::~TSchemaStartLock()
{
    // A lost session took the lock with it.
    try {
        m_c.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(QLatin1String(kKey)));
    } catch (...) {
    }
}
