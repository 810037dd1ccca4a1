/*
 * Keeps an invoice's export coding in HmExportData and derives the ExportHmData row from it. The
 * invoice is whichever one Tb_Hm2 stands on, keyed by its Pr, Spk and Hm. Saving stores the
 * coding, reads it back and, only when IsOK accepts it, combines it with line totals and the
 * stored header into the export row; the status is worked out from the same stored coding.
 * ProposeCoding fills defaults in memory and writes nothing. Level and vendor lists come from a
 * budget source created when first needed.
 */
#include "ExportHm.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/RowValues.h"

#include "business/CustomerNumber.h"
#include "business/ExportBudgetSource.h"
#include "business/ExportLib.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

namespace Dunra {

using namespace RowValues;

namespace {

const char *const kLevelColumns[5] = {"Level1Code", "Level2Code", "Level3Code", "Level4Code", "Level5Code"};

// A statement using this must name :Pr, :Spk and :Hm; Spk is bound as a number, the other two as
// text.
void bindInvoice(TSpeedQuery &q, TDataSet &hm)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(S(hm, "Pr"));
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(I(hm, "Spk"));
    q.ParamByName(QStringLiteral("Hm")).SetAsString(S(hm, "Hm"));
}

// Control characters (tabs, line breaks) become blanks in the export.
QString oneLine(QString text)
{
    // One blank per character keeps the length unchanged. HmExportData keeps the description with
    // its line breaks; only the export row gets this form.
    for (QChar &c : text)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return text;
}

} // namespace

// Text of blanks alone counts as empty. VendorTypeCode is not tested, so a coding without one can
// still be complete.
bool TExportCoding::IsOK() const
{
    for (const QString &l : Level)
        if (l.trimmed().isEmpty())
            return false;
    return !VendorCode.trimmed().isEmpty() && !Description.trimmed().isEmpty();
}

TExportHm::TExportHm(TDM &dm) : m_dm(dm) {}

// Defined here because the header only forward-declares TExportBudgetSource, and unique_ptr needs
// the full type to delete it.
TExportHm::~TExportHm() = default;

// Destroys the source held before, so a reference obtained from BudgetSource() must not be kept
// across this call. A null source brings back the default at the next use.
void TExportHm::SetBudgetSource(std::unique_ptr<TExportBudgetSource> source)
{
    m_source = std::move(source);
}

TExportBudgetSource &TExportHm::BudgetSource()
{
    if (!m_source)
        m_source = std::make_unique<TSchemaBudgetSource>(m_dm.DB, S(*m_dm.Tb_Hm2, "Pr"), TSchemaBudgetSource::ConfiguredMap());
    return *m_source;
}

// Without a row the result is all empty and therefore not OK. The Locked flags stay false here;
// ProposeCoding sets them.
TExportCoding TExportHm::Coding() const
{
    TExportCoding c;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT * FROM HmExportData WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bindInvoice(*q, *m_dm.Tb_Hm2);
    q->Open();
    if (q->Eof())
        return c;
    for (int i = 0; i < 5; ++i)
        c.Level[i] = q->FieldByName(QLatin1String(kLevelColumns[i])).AsString().trimmed();
    c.VendorTypeCode = q->FieldByName(QStringLiteral("VendorTypeCode")).AsString().trimmed();
    c.VendorCode = q->FieldByName(QStringLiteral("VendorCode")).AsString().trimmed();
    c.Description = q->FieldByName(QStringLiteral("Description")).AsString();
    return c;
}

// Defaults apply only while level 1 is empty in the stored coding; otherwise that coding is
// returned as it stands. With no row, a project giving "10" and "205" whose first clause is "3"
// yields levels 10, 205 and 3, those three locked, and levels 4 and 5 left empty for the user.
TExportCoding TExportHm::ProposeCoding() const
{
    TExportCoding c = Coding();
    TDataSet &hm = *m_dm.Tb_Hm2;
    const QString pr = S(hm, "Pr");
    const QString level1 = GetRamdorLevel1Code(m_dm.DB, pr).trimmed();
    if (level1.isEmpty() || !c.Level[0].isEmpty())
        return c;
    c.Level[0] = level1;
    c.Locked[0] = true;
    const QString level2 = GetRamdorLevel2Code(m_dm.DB, pr).trimmed();
    if (!level2.isEmpty() && c.Level[1].isEmpty()) {
        c.Level[1] = level2;
        c.Locked[1] = true;
        // BudgetSource() may create m_source, hence the cast away from const.
        const auto clauses = const_cast<TExportHm *>(this)->BudgetSource().Levels(3, {level1, level2});
        if (!clauses.isEmpty() && !clauses.first().Code.trimmed().isEmpty() && c.Level[2].isEmpty()) {
            c.Level[2] = clauses.first().Code.trimmed();
            c.Locked[2] = true;
        }
    }
    // Looked up with the level 1 code, so it has to follow that default. The type is set together
    // with the vendor, as both are stored.
    const QString vendor = GetExportVendorCode(m_dm.DB, I(hm, "Spk"), pr, c.Level[0]).trimmed();
    if (!vendor.isEmpty() && c.VendorCode.isEmpty()) {
        c.VendorTypeCode = GetVendorTypeCode(m_dm.DB, c.Level[0]).trimmed();
        c.VendorCode = vendor;
        c.VendorLocked = true;
    }
    return c;
}

int TExportHm::VendorCount(const QString &level1Code)
{
    // TExportHmForm::fillVendors makes the same choice between all vendors and one type; change
    // both together or the count no longer matches the list.
    if (GetCustomerNumber(m_dm.DB) == 1310)
        return int(BudgetSource().Vendors(QString(), true).size());
    const QString type = GetVendorTypeCode(m_dm.DB, level1Code).trimmed();
    if (type.isEmpty())
        return 0;
    return int(BudgetSource().Vendors(type, false).size());
}

// Accepts an incomplete coding: it is stored, but SaveExportData then returns false and an export
// row written earlier stays as it was. ON CONFLICT needs a unique key on Pr, Spk and Hm.
void TExportHm::SaveCoding(const TExportCoding &coding)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral(
        "INSERT INTO HmExportData (Pr,Spk,Hm,Level1Code,Level2Code,Level3Code,Level4Code,Level5Code,VendorTypeCode,"
        "VendorCode,Description) VALUES (:Pr,:Spk,:Hm,:L1,:L2,:L3,:L4,:L5,:VendorTypeCode,:VendorCode,:Description) "
        "ON CONFLICT (Pr,Spk,Hm) DO UPDATE SET Level1Code=EXCLUDED.Level1Code,Level2Code=EXCLUDED.Level2Code,"
        "Level3Code=EXCLUDED.Level3Code,Level4Code=EXCLUDED.Level4Code,Level5Code=EXCLUDED.Level5Code,"
        "VendorTypeCode=EXCLUDED.VendorTypeCode,VendorCode=EXCLUDED.VendorCode,Description=EXCLUDED.Description");
    bindInvoice(*q, *m_dm.Tb_Hm2);
    for (int i = 0; i < 5; ++i)
        q->ParamByName(QStringLiteral("L%1").arg(i + 1)).SetAsString(coding.Level[i].trimmed());
    q->ParamByName(QStringLiteral("VendorTypeCode")).SetAsString(coding.VendorTypeCode.trimmed());
    q->ParamByName(QStringLiteral("VendorCode")).SetAsString(coding.VendorCode.trimmed());
    q->ParamByName(QStringLiteral("Description")).SetAsString(coding.Description);
    q->ExecSQL();
    // SaveExportData and ShowStatus both read the coding back from the table, so they must follow
    // ExecSQL.
    SaveExportData();
    ShowStatus();
}

bool TExportHm::SaveExportData()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const TExportCoding c = Coding();
    if (!c.IsOK())
        return false;
    auto totals = NewSpeedQuery(m_dm.DB);
    // Alut multiplies the smaller of Kam and KamMugash by the smaller of Prc and PrcMugash, unless
    // a forced value is set. With 8 against 10 and 5 against 4 a line gives 8 × 4 = 32, while
    // AlutMugash gives 10 × 4 = 40; a ForcedKam of 9 makes the first 36. A forced 0 counts too,
    // since COALESCE skips only nulls.
    totals->SQL << QStringLiteral(
        "SELECT SUM(COALESCE(ForcedKam,CASE WHEN COALESCE(Kam,0)<COALESCE(KamMugash,0) THEN COALESCE(Kam,0) "
        "ELSE COALESCE(KamMugash,0) END)*COALESCE(ForcedPrc,CASE WHEN COALESCE(Prc,0)<COALESCE(PrcMugash,0) "
        "THEN COALESCE(Prc,0) ELSE COALESCE(PrcMugash,0) END)) AS Alut,SUM(KamMugash*PrcMugash) AS AlutMugash "
        "FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bindInvoice(*totals, hm);
    totals->Open();
    // The invoice's own values as stored (the header may be edited).
    auto head = NewSpeedQuery(m_dm.DB);
    head->SQL << QStringLiteral("SELECT Tar,WorkMom,UserMazin,AhuzMam,HeshEiska,MoedTash,TotMugashWithMam FROM Hm "
                                "WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bindInvoice(*head, hm);
    head->Open();
    if (head->Eof())
        return false;
    // One statement: a second save keeps the row's export mark and the
    // time it was first written.
    auto q = NewSpeedQuery(m_dm.DB);
    // A column added here belongs in the insert list and also in the SET list, unless a later save
    // must leave its value alone, as with IsExported and TimeInserted.
    q->SQL << QStringLiteral(
        "INSERT INTO ExportHmData (Pr,Spk,Hm,Level1Code,Level2Code,Level3Code,Level4Code,Level5Code,VendorTypeCode,"
        "VendorCode,Description,TotalMugash,TotalMeushar,MisHesh,TarHesh,WorkMon,UserName,IsExported,PerMaam,IsMass,"
        "DbName,MoedTash,TotWithMam,TimeInserted) VALUES (:Pr,:Spk,:Hm,:L1,:L2,:L3,:L4,:L5,:VendorTypeCode,:VendorCode,"
        ":Description,:TotalMugash,:TotalMeushar,:MisHesh,:TarHesh,:WorkMon,:UserName,0,:PerMaam,:IsMass,:DbName,"
        ":MoedTash,:TotWithMam,LOCALTIMESTAMP) ON CONFLICT (Pr,Spk,Hm) DO UPDATE SET "
        "Level1Code=EXCLUDED.Level1Code,Level2Code=EXCLUDED.Level2Code,Level3Code=EXCLUDED.Level3Code,"
        "Level4Code=EXCLUDED.Level4Code,Level5Code=EXCLUDED.Level5Code,VendorTypeCode=EXCLUDED.VendorTypeCode,"
        "VendorCode=EXCLUDED.VendorCode,Description=EXCLUDED.Description,TotalMugash=EXCLUDED.TotalMugash,"
        "TotalMeushar=EXCLUDED.TotalMeushar,MisHesh=EXCLUDED.MisHesh,TarHesh=EXCLUDED.TarHesh,WorkMon=EXCLUDED.WorkMon,"
        "UserName=EXCLUDED.UserName,PerMaam=EXCLUDED.PerMaam,IsMass=EXCLUDED.IsMass,DbName=EXCLUDED.DbName,"
        "MoedTash=EXCLUDED.MoedTash,TotWithMam=EXCLUDED.TotWithMam,TimeUpdated=LOCALTIMESTAMP");
    bindInvoice(*q, hm);
    for (int i = 0; i < 5; ++i)
        q->ParamByName(QStringLiteral("L%1").arg(i + 1)).SetAsString(c.Level[i]);
    q->ParamByName(QStringLiteral("VendorTypeCode")).SetAsString(c.VendorTypeCode);
    q->ParamByName(QStringLiteral("VendorCode")).SetAsString(c.VendorCode);
    q->ParamByName(QStringLiteral("Description")).SetAsString(oneLine(c.Description));
    q->ParamByName(QStringLiteral("TotalMugash")).SetAsFloat(totals->FieldByName(QStringLiteral("AlutMugash")).AsFloat());
    q->ParamByName(QStringLiteral("TotalMeushar")).SetAsFloat(totals->FieldByName(QStringLiteral("Alut")).AsFloat());
    q->ParamByName(QStringLiteral("MisHesh")).SetAsString(S(hm, "Hm"));
    // A null date clears the parameter, so it is stored as null instead of being converted to a
    // date.
    auto date = [&](const char *column, const char *param) {
        TNukVariant &v = head->FieldByName(QLatin1String(column));
        TNukParam &p = q->ParamByName(QLatin1String(param));
        if (v.IsNull())
            p.Clear();
        else
            p.SetAsDateTime(v.AsDateTime());
    };
    date("Tar", "TarHesh");
    date("WorkMom", "WorkMon");
    date("MoedTash", "MoedTash");
    q->ParamByName(QStringLiteral("UserName")).SetAsString(head->FieldByName(QStringLiteral("UserMazin")).AsString());
    q->ParamByName(QStringLiteral("PerMaam")).SetAsFloat(head->FieldByName(QStringLiteral("AhuzMam")).AsFloat());
    q->ParamByName(QStringLiteral("IsMass")).SetAsInteger(head->FieldByName(QStringLiteral("HeshEiska")).AsInteger() != 0 ? 0 : 1);
    q->ParamByName(QStringLiteral("DbName")).SetAsString(GetExportDbName(true, m_dm.DB, S(hm, "Pr")));
    q->ParamByName(QStringLiteral("TotWithMam")).SetAsFloat(head->FieldByName(QStringLiteral("TotMugashWithMam")).AsFloat());
    q->ExecSQL();
    return true;
}

// Queries the Hm row itself, so an unposted change in Tb_Hm2 is not seen. A missing row or a zero
// mark lets the caller go on.
void TExportHm::CheckNotBlocked()
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT HasumLeEishur,HasumLeEishurRem FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bindInvoice(*q, *m_dm.Tb_Hm2);
    q->Open();
    if (q->Eof() || q->FieldByName(QStringLiteral("HasumLeEishur")).AsInteger() == 0)
        return;
    m_dm.Ui().ShowMessage(QStringLiteral("חשבונית זו חסומה לאישור. הסיבה לחסימה:\n")
                          + q->FieldByName(QStringLiteral("HasumLeEishurRem")).AsString());
    throw NukAbort();
}

// Codes chosen in the window count only once they are saved.
TExportStatus TExportHm::Status() const
{
    TExportStatus s;
    s.Ok = Coding().IsOK();
    s.Text = s.Ok ? QStringLiteral("מעודכן") : QStringLiteral("חסר");
    s.Color = s.Ok ? QColor(Qt::green) : QColor(Qt::red);
    s.ChargesEnabled = s.Ok;
    return s;
}

// Without an installed StatusView the coding is not even queried.
void TExportHm::ShowStatus()
{
    if (StatusView)
        StatusView(Status());
}

} // namespace Dunra
