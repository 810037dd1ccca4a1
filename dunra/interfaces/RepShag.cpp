/*
 * Lays out a one-band payment-order page from labels and fills seven of them from the current row
 * of Tb_Hm2. The constructor places everything from top to bottom, moving a running top past each
 * block, and keeps pointers to the labels that will change. The values arrive later, in the
 * BeforePrint handler, so they belong to the row that is current at printing and not at
 * construction. PreviewPaymentOrder ties the two together: it makes the report and previews it
 * modally.
 */
#include "RepShag.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/RowValues.h"

#include "business/SupplierData.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace Dunra {

using namespace RowValues;

TRepShag::TRepShag(TDM &dm, QObject *owner) : TQuickRep(owner), m_dm(dm)
{
    // Laid out as the page reads (from its right edge); each Hebrew text
    // runs right to left itself.
    RightToLeft = false;
    Font = QFont(QStringLiteral("Arial"), 8);
    ReportTitle = QStringLiteral("הוראת תשלום");
    // Widths and offsets below are fractions of this one value, so the blocks keep their
    // proportions and line up on any band width.
    const double bw = BandWidth();
    auto &band = AddBand(TQRBandType::rbTitle, QStringLiteral("TitleBand1"));
    // Advances only for cells made without a name, giving L1, L2 and so on; a named cell uses up
    // no number.
    int serial = 0;
    // A framed cell from the right edge: right offset, top, width, height.
    auto cell = [&](const QString &caption, double fromRight, double top, double width, double height = 18,
                    const QString &name = {}) -> TQRLabel & {
        auto &l = band.Add<TQRLabel>(name.isEmpty() ? QStringLiteral("L%1").arg(++serial) : name);
        l.Caption = caption;
        // Turns an offset from the right edge into a left position: on a band 720 wide, a cell 180
        // from the right and 180 wide gets Left 360.
        l.Left = bw - fromRight - width;
        l.Top = top;
        l.Width = width;
        l.Height = height;
        l.RightToLeft = true;
        l.Alignment = Qt::AlignRight | Qt::AlignVCenter;
        l.Frame.All(true);
        return l;
    };
    // Borrows the cell's placement and then drops its frame; the returned reference lets headings
    // set a font of their own.
    auto text = [&](const QString &caption, double fromRight, double top, double width) -> TQRLabel & {
        TQRLabel &l = cell(caption, fromRight, top, width);
        l.Frame.All(false);
        return l;
    };

    // --- heading
    text(QStringLiteral("הוראת תשלום מס' _______"), 0, 0, bw / 3).SetFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    text(QStringLiteral("מעקב חודש _______________"), bw / 3, 0, bw / 3);
    text(QStringLiteral("סעיף מס' _________________"), 2 * bw / 3, 0, bw / 3);

    // --- the first row: captions over the filled cells
    const QStringList first = {QStringLiteral("תאריך הקלדה"), QStringLiteral("שם הפרויקט"), QStringLiteral("שם הקבלן /הספק"),
                               QStringLiteral("פירוט העבודה/האספקה"), QStringLiteral("חודש ביצוע"),
                               QStringLiteral("חשבונית מס'"), QStringLiteral("סה\"כ חשבונית לפני מע\"מ"),
                               QStringLiteral("חשבונית מס'"), QStringLiteral("סה\"כ חשבונית לפני מע\"מ"),
                               QStringLiteral("חשבונית מס'"), QStringLiteral("סה\"כ חשבונית לפני מע\"מ"),
                               QStringLiteral("סה\"כ זיכוי לפני מע\"מ")};
    // Twelve captions share the width, so a 720 band gives columns of 60; adding a caption narrows
    // them all.
    const double colW = bw / first.size();
    QList<TQRLabel *> values;
    for (int i = 0; i < first.size(); ++i) {
        cell(first.at(i), i * colW, 30, colW, 30).WordWrap = true;
        values << &cell(QString(), i * colW, 60, colW, 20, QStringLiteral("V%1").arg(i + 1));
    }
    // The indexes follow the order of the captions above, so inserting a caption shifts them.
    // Index 3 and indexes 7 to 11 are skipped on purpose: those cells keep their V names and stay
    // blank for handwriting.
    TarInsert = values[0];
    TarInsert->Name = QStringLiteral("TarInsert");
    PrName = values[1];
    PrName->Name = QStringLiteral("PrName");
    SpkName = values[2];
    SpkName->Name = QStringLiteral("SpkName");
    WorkMom = values[4];
    WorkMom->Name = QStringLiteral("WorkMom");
    Hm = values[5];
    Hm->Name = QStringLiteral("Hm");
    BeforeVat = values[6];
    BeforeVat->Name = QStringLiteral("BeforeVat");

    // --- routing block: who signs each step
    double top = 95;
    const QStringList routing = {QStringLiteral("הקלדה - מעקב"), QStringLiteral("הגשה - מזמין"),
                                 QStringLiteral("הזנה - מזכירות"), QStringLiteral("מלאי ציוד - רישום"),
                                 QStringLiteral("אישור - מנהל עבודה"), QStringLiteral("אישור - מנהל פרויקט")};
    // Each step takes one row of four quarter-width cells. The advance equals the default cell
    // height, so the frames of neighbouring rows touch.
    for (const QString &r : routing) {
        cell(r, 0, top, bw / 4);
        cell(QStringLiteral("שם"), bw / 4, top, bw / 4);
        cell(QStringLiteral("תאריך"), bw / 2, top, bw / 4);
        cell(QStringLiteral("חתימה"), 3 * bw / 4, top, bw / 4);
        top += 18;
    }

    // --- the orderer and the contractor
    top += 8;
    text(QStringLiteral("התקשרות עם המזמין"), 0, top, bw / 2).SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    text(QStringLiteral("התקשרות עם הקבלן /הספק"), bw / 2, top, bw / 2).SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    top += 18;
    const QStringList orderer = {QStringLiteral("היקף החוזה ₪"), QStringLiteral("ביצוע מצטבר ₪"), QStringLiteral("אחוז ביצוע %"),
                                 QStringLiteral("תנאי תשלום ש+")};
    const QStringList contractor = {QStringLiteral("שם הקבלן/הספק"), QStringLiteral("סה\"כ לפני מע\"מ ₪")};
    // Both lists start at the same top, one in each half of the page, so top must not move until
    // both loops are done.
    for (int i = 0; i < orderer.size(); ++i) {
        cell(orderer.at(i), 0, top + i * 18, bw / 4);
        cell(QString(), bw / 4, top + i * 18, bw / 4);
    }
    for (int i = 0; i < contractor.size(); ++i) {
        cell(contractor.at(i), bw / 2, top + i * 18, bw / 4);
        cell(QString(), 3 * bw / 4, top + i * 18, bw / 4);
    }
    // Clears the longer of the two lists, the orderer's four rows, plus a gap of 8; a fifth row
    // there needs this number raised as well.
    top += 4 * 18 + 8;
    text(QStringLiteral("חיובים לקבלנים/ספקים אחרים"), 0, top, bw).SetFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    top += 18;
    cell(QStringLiteral("תאריך חיוב"), 0, top, bw / 4);
    cell(QStringLiteral("מס' סעיף"), bw / 4, top, bw / 4);
    cell(QString(), bw / 2, top, bw / 2);
    top += 26;

    // --- the totals grid
    const double tw = bw / 4;
    cell(QString(), 0, top, tw);
    cell(QStringLiteral("סה\"כ מצטבר, ₪"), tw, top, tw);
    cell(QStringLiteral("סה\"כ החודש, ₪"), 2 * tw, top, tw);
    cell(QStringLiteral("סה\"כ קודם, ₪"), 3 * tw, top, tw);
    top += 18;
    const QStringList rows = {QStringLiteral("עבודות חוזה"), QStringLiteral("עבודות נוספות"), QStringLiteral("שעות עבודה"),
                              QStringLiteral("סה\"כ"), QStringLiteral("מע\"מ % 17"), QStringLiteral("סה\"כ כולל מע\"מ"),
                              QStringLiteral("עכבון %"), QStringLiteral("ה.דמי ניהול %"), QStringLiteral("קיזוז"),
                              QStringLiteral("מקדמה"), QStringLiteral("החזר מקדמה"), QStringLiteral("סה\"כ מצטבר"),
                              QStringLiteral("סה\"כ לתשלום")};
    for (const QString &r : rows) {
        TQRLabel &l = cell(r, 0, top, tw);
        // Finds the VAT row by how its caption starts; the total including VAT holds the same word
        // further on and does not match. Keep a row with this beginning, because BeforePrint
        // writes through VatLabel. The rate in the caption is replaced there.
        if (r.startsWith(QStringLiteral("מע\"מ"))) {
            l.Name = QStringLiteral("VatLabel");
            VatLabel = &l;
        }
        for (int c = 1; c < 4; ++c)
            cell(QString(), c * tw, top, tw);
        top += 18;
    }
    top += 8;

    // --- payment
    const QStringList pay = {QStringLiteral("תאריך תשלום"), QStringLiteral("אישור מנ' פרויקט"), QStringLiteral("אישור מנ' רכש"),
                             QStringLiteral("אישור הנהלה")};
    for (int i = 0; i < pay.size(); ++i)
        cell(pay.at(i), i * bw / 4, top, bw / 4, 30);
    top += 36;
    const QStringList paid = {QStringLiteral("שולם בצ'ק מס'"), QStringLiteral("ז\"פ"), QStringLiteral("סכום"),
                              QStringLiteral("שולם בכרטיס אשראי"), QStringLiteral("ז\"פ"), QStringLiteral("סכום")};
    for (int i = 0; i < paid.size(); ++i)
        cell(paid.at(i), i * bw / 6, top, bw / 6, 24);
    top += 30;
    // Set last, since the height is known only once the final block has moved top.
    band.Height = top;

    // Writes through the label pointers kept above, so those labels must stay in the band as long
    // as the report can print.
    BeforePrint = [this](TQuickRep &, bool &) {
        TDataSet &hm = *m_dm.Tb_Hm2;
        const QDateTime input = hm.FieldByName(QStringLiteral("TarInsert")).AsDateTime();
        // A Null input date prints as an empty cell; the value read above is then ignored.
        TarInsert->Caption = IsNull(hm, "TarInsert") ? QString() : input.date().toString(QStringLiteral("dd/MM/yyyy"));
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT Teur FROM Pr WHERE Pr=:Pr");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
        q->Open();
        // A project code with no row in Pr leaves the name blank and the rest of the form still
        // prints.
        PrName->Caption = q->Eof() ? QString() : q->FieldByName(QStringLiteral("Teur")).AsString();
        SpkName->Caption = GetSpkName(m_dm.DB, I(hm, "Spk"));
        WorkMom->Caption = MonthYearShortStr(hm.FieldByName(QStringLiteral("WorkMom")).Value());
        Hm->Caption = S(hm, "Hm");
        // One rate serves both the pre-VAT amount and the VAT caption, so the two figures on the
        // page agree. A rate of 17 prints as 17%, and 17.5 keeps its fraction.
        const double vat = D(hm, "AhuzMam");
        BeforeVat->Caption = BeforeVatText(D(hm, "TotMugashWithMam"), vat);
        VatLabel->Caption = QStringLiteral("מע\"מ ") + QString::number(vat) + QLatin1Char('%');
    };
}

// Divides the VAT out instead of subtracting a percentage of the total: 1170 at 17 percent is 1170
// / 1.17 = 1000, printed as "1,000 ₪". A rate of 0 leaves the total as it is.
QString TRepShag::BeforeVatText(double totalWithVat, double vatPercent)
{
    return FormatFloatPattern(QStringLiteral("#,###"), totalWithVat / ((vatPercent + 100) / 100)) + QStringLiteral(" ₪");
}

void PreviewPaymentOrder(TDM &dm)
{
    // The report lives on the stack, which works because the preview is modal: it is destroyed
    // only after the call returns.
    TRepShag report(dm);
    report.PreviewModal();
}

} // namespace Dunra
