#pragma once

#include "core/data/SpeedQuery.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <QVariant>
#include <functional>

// Null-tolerant reads of a row's fields and of one value of a short query,
// for the invoice rules: a missing or Null value reads as '', 0 or false.
namespace Dunra::RowValues {

inline TField &F(TDataSet &ds, const char *name)
{
    return ds.FieldByName(QLatin1String(name));
}

inline TField *FF(TDataSet &ds, const char *name)
{
    return ds.FindField(QLatin1String(name));
}

inline bool IsNull(TDataSet &ds, const char *name)
{
    TField *f = FF(ds, name);
    return !f || f->IsNull() || (f->DataType() == TFieldType::ftString && f->AsString().trimmed().isEmpty());
}

inline QString S(TDataSet &ds, const char *name)
{
    TField *f = FF(ds, name);
    return f && !f->IsNull() ? f->AsString() : QString();
}

inline int I(TDataSet &ds, const char *name)
{
    TField *f = FF(ds, name);
    return f && !f->IsNull() ? int(f->AsInteger()) : 0;
}

inline double D(TDataSet &ds, const char *name)
{
    TField *f = FF(ds, name);
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

inline bool B(TDataSet &ds, const char *name)
{
    TField *f = FF(ds, name);
    return f && !f->IsNull() && f->AsInteger() != 0;
}

// The first row's column "v" of a short query; invalid when no row, an
// empty text for a Null value.
inline QVariant Scalar(TDatabase *db, const QString &sql, const std::function<void(TSpeedQuery &)> &bind = {})
{
    auto q = NewSpeedQuery(db);
    q->SQL << sql;
    if (bind)
        bind(*q);
    q->Open();
    if (q->Eof())
        return {};
    const QVariant v = q->FieldByName(QStringLiteral("v")).Value();
    return v.isValid() && !v.isNull() ? v : QVariant(QString());
}

} // namespace Dunra::RowValues
