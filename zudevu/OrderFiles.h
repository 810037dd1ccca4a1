#pragma once

#include <QString>

namespace Zudevu {

class TDM;

// The files attached to a site order: kept in the order's sub-folder of the
// order-files folder (or the web file store), one OrderFiles row each,
// named by their number and the source's extension. A row is written only
// after its copy is stored whole; the source is deleted (when the setting
// asks) only then. Refusals show their message and return 0/false.
class TOrderFiles
{
public:
    explicit TOrderFiles(TDM &dm);

    // The order's folder with a trailing '/', made (one level; the default
    // folder whole) when missing; '' after a message when it cannot be made.
    // The first use of the default folder tells the user where it is.
    QString Folder(int ord);
    // Stores the source as the order's next file with the description;
    // returns its number (0 when refused or failed).
    int Attach(int ord, const QString &source, const QString &teur);
    // Deletes the file from the disk (a file already missing counts as
    // deleted) and its row, after the question; refused for a line that was
    // ordered (status above 1).
    bool Delete(int ord, int num, int status);
    // The local path of a stored file (downloaded first from the web file
    // store); '' when the order has no such file.
    QString OpenPath(int ord, int num);

private:
    TDM &m_dm;
};

} // namespace Zudevu
