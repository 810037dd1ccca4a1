#pragma once

#include <QDateTime>
#include <QVariant>

// The null-tolerant value holder that TSpeedQuery::FieldByName returns: its
// readers give '', 0, 0, an invalid date-time and false for Null. One holder
// per command, overwritten by every FieldByName.
class TNukVariant
{
public:
    void Set(const QVariant &v) { m_value = v; m_assigned = true; }
    void SetNull() { m_value = QVariant(); m_assigned = true; }
    void SetEmpty() { m_value = QVariant(); m_assigned = false; }

    bool AsBoolean() const;
    QDateTime AsDateTime() const; // a wall-clock value (platform/db/WallClock.h)
    double AsFloat() const;
    qint64 AsInteger() const;
    QString AsString() const;
    // True for Null; false for an empty (never assigned) value.
    bool IsNull() const { return m_assigned && isNullValue(); }
    const QVariant &Value() const { return m_value; }

private:
    bool isNullValue() const { return !m_value.isValid() || m_value.isNull(); }
    QVariant m_value;
    bool m_assigned = false;
};
