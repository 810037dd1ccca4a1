#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <thread>

class TestDatabase;

// Another user's write for tests of two users at once, made to meet this
// test's write inside the database: on a connection of its own (search path
// nuk, dbkbl) it begins a transaction and runs its statements, then holds
// them open until a session of the database waits for a lock (this test's
// write behind the other user's rows or locks) or the test calls Finish()
// (its write ended without waiting), and commits. The statements of
// afterTheWait run once this test's write waits, before the commit (the
// other user going on to rows this test's write already holds). The
// constructor returns once the first statements ran.
class OtherUserTransaction
{
public:
    OtherUserTransaction(const TestDatabase &db, const QStringList &statements,
                         const QStringList &afterTheWait = {});
    ~OtherUserTransaction();
    OtherUserTransaction(const OtherUserTransaction &) = delete;
    OtherUserTransaction &operator=(const OtherUserTransaction &) = delete;

    // Commits without waiting any longer and joins; returns the first
    // failed statement with the driver's text ('' when all ran).
    QString Finish();
    // Whether a session waited for a lock before the commit.
    bool Waited() const { return m_waited; }

private:
    std::thread m_thread;
    std::atomic<int> m_stage{0};
    std::atomic<bool> m_finish{false};
    std::atomic<bool> m_waited{false};
    QString m_error;
};

// Runs this user's write; the system's error it raised as the user reads it
// (translated), '' when it went through or aborted silently.
QString ErrorShownBy(const std::function<void()> &write);
