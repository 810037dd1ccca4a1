/*
 * Answers every connection with the same scripted pieces, from one worker thread that the
 * constructor starts and the destructor joins. The thread polls the listening socket, accepts a
 * client, lets serve() read the request and send the pieces, and closes that client before it
 * takes the next. Waits are cut into short slices so that m_stop, the flag both threads share, is
 * noticed soon.
 */
#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawHttpServer::RawHttpServer(const QList<Piece> &answer) : m_answer(answer)
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which, for address().
    addr.sin_port = 0;
    ::bind(m_socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    ::listen(m_socket, 4);
    // Started last, when the socket already listens and m_port is set.
    m_thread = std::thread([this] {
        while (!m_stop) {
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_socket, nullptr, nullptr);
            if (c < 0)
                continue;
            ++m_connections;
            serve(c);
            ::close(c);
        }
    });
}

RawHttpServer::~RawHttpServer()
{
    // Set before the join, since the thread's loops end on this flag; the socket is closed only
    // after the thread has stopped polling it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_socket);
}

QList<RawHttpServer::Piece> RawHttpServer::trickle(const QByteArray &head, const QByteArray &body, int pauseMs)
{
    QList<Piece> pieces{{head, 0, 1}};
    for (const char c : body)
        pieces.append({QByteArray(1, c), pauseMs, 1});
    return pieces;
}

QString RawHttpServer::address() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

void RawHttpServer::serve(int connection)
{
    QByteArray request;
    char buffer[4096];
    while (!m_stop && !request.contains("\r\n\r\n")) {
        pollfd p{connection, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, n);
    }
    for (const Piece &piece : std::as_const(m_answer)) {
        for (int i = 0; i < piece.times; ++i) {
            // The pause comes before each repeat: pauseMs 10 with times 3 takes about 30 ms.
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(piece.pauseMs);
            while (!m_stop && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_stop)
                return;
            // The client gone: the rest is not sent.
            if (::send(connection, piece.bytes.constData(), size_t(piece.bytes.size()), MSG_NOSIGNAL) < 0)
                return;
        }
    }
}
