#include "LiveItemCodes.h"

#include "core/lib/SqlLiterals.h"
#include "platform/db/DbConnection.h"
#include "platform/db/PgCopy.h"

#include <QByteArray>

QSet<QString> LiveItemCodes(DbConnection &connection, const QString &pr, const QString &tpr)
{
    QSet<QString> items;
    PgCopy::Out(connection,
                QStringLiteral("COPY (SELECT Sa FROM ctKK WHERE Pr=%1 AND Tpr=%2 AND Num=0) TO STDOUT")
                    .arg(SqlQuoted(pr), SqlQuoted(tpr)),
                [&](const char *data, int size) {
                    items.insert(PgCopy::FieldText(QByteArray::fromRawData(data, size).chopped(1)));
                });
    return items;
}
