/*
 * Runs a second database session on a worker thread, so that its open transaction can collide with
 * the test's own write. The worker reports through m_stage: 0 while starting, 1 once the first
 * statements were tried, 2 at its end. m_error is the worker's alone until Finish() has joined it.
 * ErrorShownBy serves the other side, the test's own write.
 */
#include "OtherUserTransaction.h"

#include "TestDatabase.h"

#include "core/data/ErrorTranslation.h"
#include "platform/base/NukError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

OtherUserTransaction::OtherUserTransaction(const TestDatabase &db, const QStringList &statements,
                                           const QStringList &afterTheWait)
{
    // Only the name crosses over: a Qt SQL connection belongs to the thread that made it, so the
    // worker clones its own.
    const QString adminName = db.admin().connectionName();
    const QString name = QStringLiteral("otherUser-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_thread = std::thread([this, adminName, name, statements, afterTheWait] {
        {
            QSqlDatabase c = QSqlDatabase::cloneDatabase(adminName, name);
            if (!c.open()) {
                m_error = c.lastError().text();
            } else {
                QSqlQuery q(c);
                const auto run = [&](const QString &sql) {
                    if (!m_error.isEmpty())
                        return false;
                    if (q.exec(sql))
                        return true;
                    m_error = q.lastError().text() + QStringLiteral(": ") + sql;
                    return false;
                };
                run(QStringLiteral("SET search_path TO nuk, dbkbl"));
                run(QStringLiteral("BEGIN"));
                for (const QString &sql : statements)
                    run(sql);
                m_stage = 1;
                while (!m_finish && m_error.isEmpty()) {
                    if (run(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname=current_database() "
                                           "AND wait_event_type='Lock'"))
                        && q.next() && q.value(0).toInt() > 0) {
                        m_waited = true;
                        for (const QString &sql : afterTheWait)
                            run(sql);
                        break;
                    }
                    QThread::msleep(5);
                }
                // After a failure nothing is committed; closing the connection makes the server
                // roll back.
                if (m_error.isEmpty())
                    run(QStringLiteral("COMMIT"));
                q = QSqlQuery();
                c.close();
            }
        }
        // Query and connection must be gone before this call, hence the inner block.
        QSqlDatabase::removeDatabase(name);
        // Reached when the open failed too, so the constructor's wait still ends.
        m_stage = 2;
    });
    while (m_stage == 0)
        QThread::msleep(2);
}

OtherUserTransaction::~OtherUserTransaction()
{
    Finish();
}

QString OtherUserTransaction::Finish()
{
    // Set before the join, or the worker could poll on for a lock that never comes.
    m_finish = true;
    if (m_thread.joinable())
        m_thread.join();
    return m_error;
}

QString ErrorShownBy(const std::function<void()> &write)
{
    try {
        write();
    } catch (const NukAbort &) {
    } catch (const NukError &e) {
        return TranslateErrorText(e.message(), e.sqlState());
    }
    return QString();
}
