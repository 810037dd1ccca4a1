#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <thread>

// A bare http server on 127.0.0.1 for answers no server library sends: an
// answer cut off inside its headers, or one that trickles in a byte at a
// time. Each connection's request is read up to its blank line, then the
// scripted pieces go out, each after its pause, then the connection closes.
// Connections are served one after another until the server is destroyed
// (which also ends a trickle at once).
class RawHttpServer
{
public:
    struct Piece
    {
        QByteArray bytes;
        int pauseMs = 0;
        // Sent this many times in a row (a large answer without its bytes
        // held many times over).
        int times = 1;
    };

    explicit RawHttpServer(const QList<Piece> &answer);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer &) = delete;
    RawHttpServer &operator=(const RawHttpServer &) = delete;

    // The head as one piece, then the body one byte per piece, each after
    // the pause.
    static QList<Piece> trickle(const QByteArray &head, const QByteArray &body, int pauseMs);

    // "127.0.0.1:<port>"
    QString address() const;
    // Connections accepted so far.
    int connections() const { return m_connections; }

private:
    void serve(int connection);

    QList<Piece> m_answer;
    int m_socket = -1;
    int m_port = 0;
    std::atomic_bool m_stop{false};
    std::atomic_int m_connections{0};
    std::thread m_thread;
};
