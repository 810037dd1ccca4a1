#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

// What the tests of readers of outside files share: seeded mutations of a
// valid file, a watchdog that turns a case that never ends into a failure
// naming it, and a bound on the memory the process may take.
namespace HostileInput {

// Big-endian counts and lengths that claim more than any file holds.
inline QList<QByteArray> binaryTokens()
{
    QList<QByteArray> tokens;
    for (const quint32 v : {0x7ffffff0u, 0xfffffffeu, 0xffffffffu, 0x80000000u, 0x00010000u, 0u}) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        tokens << b;
    }
    // A 32-bit count of 0xfffffffe followed by a 64-bit one.
    tokens << QByteArray::fromHex("fffffffe7ffffffffffffff0");
    return tokens;
}

// Applies one to four random changes: flipped bits, changed, inserted,
// removed or repeated bytes, a token written over or into the data, a
// quoted value replaced by a token, a cut.
inline QByteArray mutate(QByteArray data, std::mt19937 &random, const QList<QByteArray> &tokens)
{
    auto below = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(random() % quint32(n)); };
    const int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes && !data.isEmpty(); ++i) {
        const qsizetype at = below(data.size());
        const QByteArray &token = tokens.at(below(tokens.size()));
        switch (random() % 8) {
        case 0:
            data[at] = char(data.at(at) ^ char(1 << (random() % 8)));
            break;
        case 1:
            data[at] = char(random());
            break;
        case 2:
            data.replace(at, qMin(token.size(), data.size() - at), token);
            break;
        case 3:
            data.insert(at, token);
            break;
        case 4:
            data.remove(at, 1 + below(16));
            break;
        case 5:
            data.insert(below(data.size()), data.mid(at, 1 + below(64)));
            break;
        case 6: {
            const qsizetype open = data.indexOf('"', at);
            const qsizetype close = open < 0 ? -1 : data.indexOf('"', open + 1);
            if (close > open)
                data.replace(open + 1, close - open - 1, token);
            break;
        }
        default:
            data.truncate(at);
            break;
        }
    }
    return data;
}

namespace Detail {
inline char watchedCase[128];
inline int errorOutput = 2;
inline void watchdogFired(int)
{
    static const char head[] = "FAIL: the watchdog ended a case that did not finish: ";
    [[maybe_unused]] ssize_t n = ::write(errorOutput, head, sizeof head - 1);
    n = ::write(errorOutput, watchedCase, std::strlen(watchedCase));
    n = ::write(errorOutput, "\n", 1);
    ::_exit(1);
}
} // namespace Detail

// While it lives, what libraries print on the error output for each broken
// case (thousands of lines) goes nowhere; the watchdog's word still shows.
class QuietErrorOutput
{
public:
    QuietErrorOutput() : m_saved(::dup(2))
    {
        const int null = ::open("/dev/null", O_WRONLY);
        if (m_saved >= 0 && null >= 0) {
            ::dup2(null, 2);
            Detail::errorOutput = m_saved;
        }
        if (null >= 0)
            ::close(null);
    }
    ~QuietErrorOutput()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, 2);
            ::close(m_saved);
        }
        Detail::errorOutput = 2;
    }
    QuietErrorOutput(const QuietErrorOutput &) = delete;
    QuietErrorOutput &operator=(const QuietErrorOutput &) = delete;

private:
    int m_saved;
};

// Ends the process, naming the case, when it is still running after
// `seconds`: a reader that never finishes is a failure, not a slow test.
inline void armWatchdog(int seconds, const QByteArray &caseName)
{
    std::signal(SIGALRM, Detail::watchdogFired);
    qstrncpy(Detail::watchedCase, caseName.constData(), sizeof Detail::watchedCase);
    ::alarm(unsigned(seconds));
}

inline void disarmWatchdog()
{
    ::alarm(0);
}

// Lets the process's address space grow by at most `bytes` from now on;
// past that an allocation fails (std::bad_alloc) instead of the machine
// running short.
inline bool limitGrowth(qint64 bytes)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    qint64 size = -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            size = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    rlimit limit;
    if (size < 0 || ::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = rlim_t(size + bytes);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace HostileInput
