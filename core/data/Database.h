#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// A connection descriptor: names a database and carries its login
// parameters ("DATABASE NAME", "ODBC DSN", "USER NAME", "PASSWORD" …) as
// "NAME=value" lines. It is never opened itself; TAppNuk gives each database
// name one shared connection.
class TDatabase : public QObject
{
    Q_OBJECT
public:
    explicit TDatabase(QObject *owner = nullptr);

    QString DatabaseName; // the name datasets and commands use
    QString AliasName;    // the data source name
    QString DriverName;
    QString SessionName;
    bool ReadOnly = false; // every dataset of this database opens read-only
    QStringList Params;

    QString Name() const { return objectName(); }
    // Value of a parameter line, names compared without case, trimmed.
    QString ParamValue(const QString &name) const;
    // Replaces every line of that name, or adds one.
    void SetParamValue(const QString &name, const QString &value);
};
