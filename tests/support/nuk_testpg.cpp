// Starts or stops the throw-away PostgreSQL cluster of a test run.
#include "TestServer.h"
#include "platform/base/NukError.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("start") && args[1] != QLatin1String("stop"))) {
        std::fprintf(stderr, "usage: nuk_testpg start|stop <folder>\n");
        return 2;
    }
    try {
        if (args[1] == QLatin1String("start")) {
            const TestServer s = TestServer::start(args[2]);
            std::printf("test cluster running: %s (socket %s)\n", qPrintable(s.dataDir), qPrintable(s.socketDir));
        } else {
            TestServer::stop(args[2]);
            std::printf("test cluster stopped\n");
        }
    } catch (const NukError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
