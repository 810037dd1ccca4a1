#pragma once

#include "platform/report/QuickRep.h"

class TDM;
class TQRLabel;

// The contract document: one title band whose texts are composed from the
// current contract when it prints: the parties, the index linkage, advances,
// retention, reductions and payment terms, and who defined and approved the
// contract. It has no data of its own. A4 portrait.
class THozRep : public TQuickRep
{
    Q_OBJECT
public:
    explicit THozRep(TDM &dm, QObject *owner = nullptr);

    // Tahoma; in English left-to-right. Once.
    void ApplyLanguage();

    TQRBand *TitleBand1 = nullptr;
    TQRLabel *aKoteret1 = nullptr, *aTarHadpasa = nullptr, *aKoteret2 = nullptr, *QRLabel2 = nullptr,
             *aKoteret3 = nullptr, *QRLabel1 = nullptr;

    // The commercial terms of the current contract (the middle block).
    QString CommercialTerms();
    // Who defined and who approved the current contract (a blank when
    // nobody).
    QString UsersText();

private:
    void build();
    void compose();
    TDM &m_dm;
    bool m_languageApplied = false;
};
