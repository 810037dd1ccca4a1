#pragma once

#include "platform/report/QuickRep.h"

// The approvals page of a contract printout: for the checker and for the
// approver, empty fields to write the date, name, role and signature on.
// It has no data. A4 portrait.
class TEishurimRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit TEishurimRep(QObject *owner = nullptr);

    // Tahoma; in English left-to-right and the English captions. Once.
    void ApplyLanguage();

    TQRBand *TitleBand1 = nullptr;

private:
    bool m_languageApplied = false;
};
