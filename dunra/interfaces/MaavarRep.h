#pragma once

#include "DialogReport.h"
#include "MaavarSql.h"

namespace Dunra {

class TMaavarBakara;
class TMaavarPreRep;

// What the two execution reports of the control transfer share: the lines
// the transfer takes (with the transfer's own conditions and the print
// settings' supplier, resource and month), grouped by project (a new page
// each), resource (or "פריטים ללא שיוך למשאב!") and work month, A4
// portrait. The print settings' values are bound, never pasted.
class TMaavarRep : public TDialogReport
{
    Q_OBJECT
public:
    TQRBand *PrGroup, *MashGroup, *MonGroup;

    // The print settings' conditions over the line aliases, and their
    // values by parameter name.
    static QStringList SettingsConditions(const TMaavarPreRep &settings, bool invoices, QVariantMap &values);

protected:
    TMaavarRep(TDM &dm, TMaavarBakara &transfer, TMaavarPreRep &settings, const QString &title, const QString &numberField,
               const QString &numberTitle, QObject *owner);
    // The source of the rows at print time.
    virtual TMaavarSource Source() const = 0;
    void Build() override;

    TMaavarBakara &m_transfer;
    TMaavarPreRep &m_settings;

private:
    // A sheet of this report has begun (it has its page header).
    bool m_ownPage = false;
};

} // namespace Dunra
