#pragma once

#include "dunra/documents/CatalogueServer.h"
#include "platform/base/NukError.h"

// The maker's server that never answers: each question counted, then the
// time-out it would raise.
class UnansweringCatalogueServer : public Dunra::TCatalogueServer
{
public:
    int asked = 0;
    QString Query(const QString &) override
    {
        ++asked;
        throw NukError(QStringLiteral("Timeout 30000"));
    }
};
