#include "HHRep_Hatimot.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/ProjectLookups.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportHelpers.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

namespace {

// In reading order from the start edge of a portrait sheet: station, date,
// name, signature.
const double kLandscapeShift = 248;
const double kLefts[4] = {0, 200, 340, 480};
const double kWidths[4] = {200, 140, 140, 190};

QVariant fieldValue(const TDataSet *row, const QString &name)
{
    const TField *f = row ? row->FindField(name) : nullptr;
    return f && !f->IsNull() ? f->Value() : QVariant();
}

} // namespace

THHRep_Hatimot::THHRep_Hatimot(TDatabase *database, QObject *owner)
    : TDocumentReportPage(database, QStringLiteral("HHRep_Hatimot"), owner)
{
    TitleBand1->Height = 60;
    Title = &TitleBand1->Add<TQRLabel>(QStringLiteral("aTitle"));
    Title->Caption = QStringLiteral("אישורים");
    Title->SetFont(QFont(QStringLiteral("Tahoma"), 14, QFont::Bold));
    Title->Left = 0;
    Title->Width = 670;
    Title->Alignment = Qt::AlignHCenter;
    Title->Height = 24;
    Title->RightToLeft = true;
    const char *heads[4] = {"תחנה", "תאריך", "שם", "חתימה"};
    const char *values[4] = {"Tahanot", "Tar", "Name", "Hatima"};
    TQRLabel **labels[4] = {&Tahanot, &Tar, &Name, &Hatima};
    for (int i = 0; i < 4; ++i) {
        auto &h = TitleBand1->Add<TQRLabel>(QStringLiteral("Head") + QLatin1String(values[i]));
        h.Caption = QString::fromUtf8(heads[i]);
        h.Left = kLefts[i];
        h.Width = kWidths[i];
        h.Top = 30;
        h.Height = 20;
        h.RightToLeft = true;
        h.Frame.All(true);
        h.Color = Qt::lightGray;
        m_heads[i] = &h;
        auto &v = TitleBand1->Add<TQRLabel>(QLatin1String(values[i]));
        v.Left = kLefts[i];
        v.Width = kWidths[i];
        v.Top = 50;
        v.Height = 10;
        v.AutoStretch = true;
        v.WordWrap = false;
        v.RightToLeft = true;
        *labels[i] = &v;
    }
    // The signatures stay together: a new sheet when they do not fit (the
    // engine gives none on a sheet that is still empty).
    TitleBand1->BeforePrint = [this](TQRBand &band, bool &) { band.ForceNewPage = !ReportHasRoom(this, ContentHeight); };
}

void THHRep_Hatimot::SetEnglishCaptions()
{
    const char *english[4] = {"Station", "Date", "Name", "Signature"};
    for (int i = 0; i < 4; ++i)
        m_heads[i]->Caption = QLatin1String(english[i]);
}

void THHRep_Hatimot::ApplyOrientation()
{
    // The columns keep to the sheet's right edge as on a portrait sheet: a
    // Hebrew page is laid from that edge; an English one moves its columns
    // right on a landscape sheet and back on a portrait one.
    const double offset = !HebrewInterface && Orientation == QPageLayout::Landscape ? kLandscapeShift : 0;
    const double shift = offset - (Tahanot->Left - kLefts[0]);
    if (shift != 0)
        for (int i = 0; i < TitleBand1->ItemCount(); ++i)
            TitleBand1->Items(i).Left += shift;
}

void THHRep_Hatimot::FillSignatures()
{
    QStringList lines[4];
    PrintedStations = 0;
    const TDataSet *row = Signatures.data();
    TDatabase *db = Database();
    const int count = Engine ? Engine->BillStationCount() : 0;
    const bool customer1000 = IsCustomer1000Or1070(db);
    // A station signed automatically was passed at the signature before it.
    QDateTime lastSigned;
    bool lastKnown = false;
    for (int n = 1; n <= count; ++n) {
        const int code = fieldValue(row, QStringLiteral("htm%1").arg(n)).toInt();
        if (code <= 0 || (code == 2 && customer1000) || Engine->StationDontPrint(*row, n))
            continue;
        ++PrintedStations;
        lines[0] << Engine->StationDescription(n);
        bool known = false;
        QDateTime at = Engine->SignatureTime(*row, n, known);
        if (code == 2 && !known && lastKnown && at.date() == lastSigned.date()) {
            at = lastSigned;
            known = true;
        }
        if (code != 2) {
            lastSigned = at;
            lastKnown = known;
        }
        // Never a made-up time: the day alone when the time is not known.
        lines[1] << at.toString(known ? QStringLiteral("dd/MM/yyyy HH:mm") : QStringLiteral("dd/MM/yyyy"));
        lines[2] << (code == 2 ? LangText("Automatic", "אוטומטי")
                               : GetUserFullName(db, fieldValue(row, QStringLiteral("User_htm%1").arg(n)).toString()));
        lines[3] << LangText("Digital Signature", "חתום דיגיטלית");
    }
    QString texts[4];
    for (int i = 0; i < 4; ++i)
        texts[i] = lines[i].join(QLatin1Char('\n'));
    auto moved = [&](const char *user, const char *date, const QString &what, const QString &how) {
        const QVariant u = fieldValue(row, QLatin1String(user));
        if (!u.isValid())
            return;
        const QString values[4] = {what, fieldValue(row, QLatin1String(date)).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")),
                                   GetUserFullName(db, u.toString()), how};
        // Always on a line of their own, also after no station.
        for (int i = 0; i < 4; ++i)
            texts[i] += QLatin1Char('\n') + values[i];
    };
    moved("UserMaavirToHH", "TarMaavirToHH", LangText("Moved to accountancy", "הועבר להנהח\"ש"),
          LangText("Digital pass", "הועבר דיגיטלית"));
    moved("UserMaavirToHHKizuz", "TarMaavirToHHKizuz", LangText("Moved to payment", "הועבר לתשלום"),
          LangText("Digital pass", "הועבר אלקטרונית"));
    Tahanot->Caption = texts[0];
    Tar->Caption = texts[1];
    Name->Caption = texts[2];
    Hatima->Caption = texts[3];
    ContentHeight = 30 + 20 + 17 * PrintedStations;
}

void THHRep_Hatimot::PreparePage()
{
    ApplyOrientation();
    FillSignatures();
}
