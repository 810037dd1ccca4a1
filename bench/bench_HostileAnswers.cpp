// Answers a hostile or broken server may send, against the HTTP client's
// bounds: each must end within 5 s and 200 MB of the process, whatever the
// server offers. The peak resident size of the process so far is reported
// with each case.
#include "platform/net/HttpClient.h"
#include "tests/support/RawHttpServer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void fetch(benchmark::State &state, RawHttpServer &server, int totalTimeoutMs)
{
    HttpClient client;
    client.timeout = 5000;
    client.totalTimeout = totalTimeoutMs;
    for (auto _ : state) {
        client.clear();
        const bool ok = client.httpMethod(QStringLiteral("GET"), QStringLiteral("http://") + server.address() + QStringLiteral("/x"));
        benchmark::DoNotOptimize(ok);
        if (ok)
            state.SkipWithError("the answer was taken whole");
    }
    state.counters["peak_MiB"] = peakMiB();
}

} // namespace

// 300 MiB offered as a text page: refused at the in-memory bound (16 MiB).
static void BM_OversizedTextAnswer(benchmark::State &state)
{
    RawHttpServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 314572800\r\n\r\n", 0, 1},
                          {QByteArray(1 << 20, 'a'), 0, 300}});
    fetch(state, server, 5000);
}
BENCHMARK(BM_OversizedTextAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

// A byte every 100 ms never stalls the transfer: the overall limit (1 s
// here) ends it.
static void BM_TricklingAnswer(benchmark::State &state)
{
    RawHttpServer server(RawHttpServer::trickle("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", QByteArray(1000, 'x'), 100));
    fetch(state, server, 1000);
}
BENCHMARK(BM_TricklingAnswer)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
