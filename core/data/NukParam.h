#pragma once

#include "platform/db/FieldType.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// A named parameter of a command or query. It tells three states apart:
// never given a value (written into SQL as ''), Null, and a value. The typed
// writers set the data type that decides the SQL literal.
class TNukParam
{
public:
    explicit TNukParam(QString name) : m_name(std::move(name)) {}

    const QString &Name() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    void SetDataType(TFieldType t) { m_type = t; }

    // Writers. AsInteger keeps the text type, so the number is written as a
    // quoted text, as callers of the command object expect.
    void SetAsString(const QString &v);
    void SetAsInteger(qint64 v);
    void SetAsFloat(double v);
    void SetAsDateTime(const QDateTime &v); // milliseconds cut to whole seconds
    void SetAsBoolean(bool v);
    // Takes the variant's type when the data type is still unknown; a null or
    // invalid variant is stored as Null.
    void SetValue(const QVariant &v);
    void Clear(); // Null

    bool IsNull() const { return m_state == State::Null; }
    bool IsAssigned() const { return m_state != State::Unassigned; }
    QVariant Value() const; // invalid QVariant for Null and unassigned

    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;

private:
    enum class State { Unassigned, Null, Value };
    QString m_name;
    TFieldType m_type = TFieldType::ftUnknown;
    State m_state = State::Unassigned;
    QVariant m_value;
};

// An ordered collection of parameters, looked up by name without case.
class TNukParams
{
public:
    TNukParams() = default;
    TNukParams(const TNukParams &other);
    TNukParams &operator=(const TNukParams &other);

    int Count() const { return int(m_items.size()); }
    TNukParam &Items(int i) { return *m_items[size_t(i)]; }
    const TNukParam &Items(int i) const { return *m_items[size_t(i)]; }
    TNukParam *FindParam(const QString &name) const;
    // The parameter of that name, added (unknown type, no value) when missing.
    TNukParam &ParamByName(const QString &name);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TNukParam>> m_items;
};
