#pragma once

#include "core/lib/CodePages.h"
#include "tests/core/dms/DmsTestEnv.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <algorithm>
#include <memory>

// A scripted maker's server for the business library's tests, and what
// that server does with a posted form: its fields, and the queue statement
// back from its transport form.
namespace QueueTestHelpers {

// An https server that the document-server clients of this process choose
// (it says it is the active server; the second server is dead).
inline std::unique_ptr<FakeDocServer> startMakerServer(const TestCertificates &certs)
{
    auto server = std::make_unique<FakeDocServer>(certs.certFile, certs.keyFile);
    server->script(DmsTestEnv::activePage(), 200, "OK_" + server->address().toUtf8() + "_0");
    DmsTestEnv::useServers(server->address(), DmsTestEnv::deadAddress());
    return server;
}

inline QMap<QString, QString> formFields(const QByteArray &body)
{
    QMap<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        fields.insert(QString::fromUtf8(pair.left(eq)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1))));
    }
    return fields;
}

inline QString decodeQueueText(const QString &digits)
{
    const QString moved = digits.right(1) + digits.left(digits.size() - 1);
    QByteArray bytes;
    for (int i = moved.size() - 3; i >= 0; i -= 3) {
        QString group = moved.mid(i, 3);
        std::reverse(group.begin(), group.end());
        bytes += char(group.toInt());
    }
    return FromCp1255(bytes);
}

} // namespace QueueTestHelpers
