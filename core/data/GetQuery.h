#pragma once

#include "Query.h"

// A query with no additions, made by the query factories for one statement
// or result set.
class TGetQuery : public TQuery
{
    Q_OBJECT
public:
    explicit TGetQuery(QObject *owner = nullptr) : TQuery(owner) {}
};
