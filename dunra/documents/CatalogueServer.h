#pragma once

#include <QString>

namespace Dunra {

// The maker's central server as the note rules ask it for catalogue items
// (TNoteRules::CatalogueServer). The program sets none: the rules then ask
// the query the program installed for the whole process
// (InstallMakerServerQuery). A test sets its own to see what is asked.
class TCatalogueServer
{
public:
    virtual ~TCatalogueServer() = default;
    // A one-column query; the first row's value. Raises on failure.
    virtual QString Query(const QString &sql) = 0;
};

} // namespace Dunra
