#pragma once

#include "platform/report/QuickRep.h"

#include <QString>
#include <optional>

class TQRLabel;
class TQRCustomLabel;

namespace Dunra {

class TDM;

// The three rows of one amount column of the summary: the sum, its VAT and
// the sum with VAT, each rounded to agorot halves away from zero on the
// decimal value (negatives too), the VAT taken from the rounded sum.
struct THmRepTotals
{
    double Sum = 0;
    double Vat = 0;
    double WithVat = 0;
};

// The payment-approval sheet of a supplier invoice: the title with its
// approval and copy marks, the supplier, project and invoice lines of the
// header, one row per invoice line (submitted and approved quantity, price
// and amount) and the summary of sums, VAT, the supplier's charge, the
// payment terms and the deal. The wide form adds the line's resource, its
// factor and the resource's cumulative quantity and amount up to the
// invoice's work month.
//
// It prints the data module's current invoice (Tb_Hm2) and its lines
// (Tb_HmDet2). The sheet never marks the invoice printed by itself: the
// printout's owner calls MarkPrinted after real output (a printer job, a
// written PDF, an accepted mail). Database errors of the look-ups propagate
// and abort the printout.
class THmRep : public TQuickRep
{
    Q_OBJECT
public:
    THmRep(TDM &dm, bool wide, QObject *owner = nullptr);

    bool Wide() const { return m_wide; }
    // The form's "סיכום כמויות בהדפסה": the quantity sums print.
    bool ShowQuantitySums = false;

    // --- texts of the sheet (also used by the tests)
    static THmRepTotals Totals(double sum, double vatPercent);
    // R2(R2(submitted) - R2(approved)).
    static double SupplierCharge(double submitted, double approved);
    // Longer than 10 characters: the first 10, a line break, the next 10.
    static QString ItemCodeText(const QString &item);
    // A delivery-note reference as the note column prints it: a word longer
    // than the column breaks before its line number ("/12"), else every 12
    // characters.
    static QString NoteReferenceText(const QString &text);
    // The invoice has a line with a failure (Failed set).
    bool HasExceptionalLines() const;
    // The approval stations exist and the last one has not signed.
    bool AwaitingSignature() const;
    // The first title line: not for payment, not approved, or the approval
    // title with " - לא מאושר", " - העתק" or " - מקור".
    QString TitleText() const;
    // The current line's description with its failure, remark, contractor
    // charge and ordered-quantity lines.
    QString DescriptionText() const;
    // "שייך לעסקה מס' …" when the invoice names a deal other than "*".
    QString DealLineText() const;
    // Marks the invoice printed unless it still awaits its last signature.
    void MarkPrinted();

    // The four running sums of the run.
    double SumSubmitted = 0, SumApproved = 0, SumKamSubmitted = 0, SumKamApproved = 0;

    TQRBand *PageHeaderBand1 = nullptr, *ColumnHeaderBand1 = nullptr, *DetailBand1 = nullptr,
            *ChildBand1 = nullptr, *SummaryBand1 = nullptr;
    TQRLabel *Kot = nullptr, *Kot2 = nullptr, *Kot3 = nullptr, *Kot4 = nullptr, *Remarks = nullptr,
             *Kishur = nullptr;

private:
    void build();
    void quickRepBeforePrint();
    void pageHeaderBeforePrint();
    void detailBeforePrint(TQRBand &band);
    void detailAfterPrint();
    void summaryBeforePrint(TQRBand &band);
    QString deliveryNoteText() const;
    QString setupText(const QString &column) const;
    bool setupFlag(const QString &column) const;
    TQRLabel &label(TQRBand &band, const QString &name, double left, double top, double width,
                    double height = 16);

    TDM &m_dm;
    bool m_wide;
    int m_customer = 0;
    bool m_logo = false;
    QList<TQRLabel *> m_summaryLabels;
    // The page header's texts of the current run (made on its first page).
    struct THeaderTexts
    {
        QString Title, Supplier, Link, TypedBy;
        bool CodesTitle = false;
    };
    std::optional<THeaderTexts> m_header;
};

} // namespace Dunra
