#pragma once

#include "platform/report/QuickRep.h"

#include <memory>

class TDM;
class TQuery;

// The payment order of the current advance of the data module
// (Tb_Mikdamot, version 0): project, contract, contractor and index
// details, the advance, the accounts to debit and credit, the amounts with
// VAT and an approvals block. One A4 portrait page; nothing prints without
// the advance's row. The first print of an advance without a VAT percent
// stores the contract's percent on it (in its own transaction), so a later
// change of the contract's VAT leaves reprints as they were. The data
// module must outlive the report.
class TMikdamaRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TMikdamaRep(TDM &dm, QObject *owner = nullptr);
    ~TMikdamaRep() override;
    TQuery &Query() const { return *m_query; }

private:
    void beforePrint(bool &print);
    void setCaptions();
    void setValue(const char *name, const QString &text);
    TDM &m_dm;
    std::unique_ptr<TQuery> m_query;
    bool m_captionsSet = false;
};
