#pragma once

#include "platform/report/QuickRep.h"

class TQRLabel;

namespace Dunra {

class TDM;

// The payment-order form ("הוראת תשלום") of the current invoice (Tb_Hm2):
// a paper form of fixed captions and frames, with the input date, project,
// supplier, work month, invoice number, pre-VAT total and the VAT rate
// filled in; the rest is filled in by hand.
class TRepShag : public TQuickRep
{
    Q_OBJECT
public:
    explicit TRepShag(TDM &dm, QObject *owner = nullptr);

    // The pre-VAT total of a submitted total with VAT as the form prints
    // it: "#,###" then " ₪" (no digit for an amount under 1).
    static QString BeforeVatText(double totalWithVat, double vatPercent);

    TQRLabel *TarInsert = nullptr, *PrName = nullptr, *SpkName = nullptr, *WorkMom = nullptr, *Hm = nullptr,
             *BeforeVat = nullptr, *VatLabel = nullptr;

private:
    TDM &m_dm;
};

// Makes the form for the current invoice, previews it and frees it (the
// invoice form's "הוראת תשלום").
void PreviewPaymentOrder(TDM &dm);

} // namespace Dunra
