#pragma once

#include "core/lib/CodePages.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <algorithm>

// What the maker's server does with a posted form: its fields, and the
// queue statement back from its transport form.
namespace QueueTestHelpers {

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
