#pragma once

#include <QString>

namespace Dunra {

// How a document's file is opened for the user. The note files answer it
// themselves with the program's own opening and the desktop's
// (TNoteFiles::Opener); a test sets its own to see what would open.
class TDocumentOpener
{
public:
    virtual ~TDocumentOpener() = default;
    // An attached file, opened the way the program opens documents.
    virtual void OpenDocument(const QString &path) = 0;
    // A plain path, opened by the desktop.
    virtual void OpenWithDesktop(const QString &path) = 0;
};

} // namespace Dunra
