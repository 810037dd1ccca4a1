#pragma once

#include "core/data/ConnectionBootstrap.h"

// The connection bootstrap's document-server half: asks the server for the
// connection text of a security code (or the developer's two lines) and
// undoes the digit scrambling the server applied to it.
class TDmsConnectionTextSource : public ConnectionTextSource
{
public:
    QString RequestConnectionString(const QString &first, const QString &second) override;
};
