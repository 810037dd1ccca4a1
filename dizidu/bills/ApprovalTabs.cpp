/*
 * Fills the detail tabs for the row the lists stand on: the round's stations and log, the bill's
 * files, the contract's files, the guarantees and the items added since the previous bill. Each
 * opener takes its keys from TApprovalLists, closes its datasets, sets SQL and parameters and
 * opens them again, so Reopen has to follow a move to another row or a change of mode. Only the
 * bill files can be edited: AddBillFile and DeleteBillFile work on that dataset and on the files
 * behind it. The print-mode helpers stand apart and translate a stored setting into a list
 * position.
 */
#include "ApprovalTabs.h"

#include "ApprovalLists.h"
#include "Bills.h"

#include "business/ApprovalEngine.h"
#include "core/data/NukDatabase.h"
#include "dizidu/contracts/ContractsUi.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/base/Settings.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

TNukTable *make(TApprovalLists &lists, QObject *owner, const QString &name)
{
    auto *t = NewNukTable(lists.DM().DB);
    t->setParent(owner);
    t->setObjectName(name);
    t->ConstSQL = true;
    return t;
}

void setKeys(TNukTable &t, const QString &pr, const QString &tpr, int num)
{
    t.ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    t.ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    t.ParamByName(QStringLiteral("Num")).SetAsInteger(num);
}

// "CASE WHEN a.Tahana=1 THEN <prefix>1 … END".
QString byStation(const QString &prefix)
{
    // The alias b is written in here, so callers pass a bare column name: Tar_htm gives b.Tar_htm1
    // for station 1. A station above 9 matches no WHEN and gives null.
    QString e = QStringLiteral("CASE");
    for (int n = 1; n <= 9; ++n)
        e += QStringLiteral(" WHEN a.Tahana=%1 THEN b.").arg(n) + prefix + QString::number(n);
    return e + QStringLiteral(" END");
}

} // namespace

TApprovalTabs::TApprovalTabs(TApprovalLists &lists, QObject *owner) : QObject(owner), m_lists(lists)
{
    Tb_HotmimList = make(lists, this, QStringLiteral("Tb_HotmimList"));
    Tb_Log = make(lists, this, QStringLiteral("Tb_Log"));
    Tb_Files = make(lists, this, QStringLiteral("Tb_Files"));
    Tb_HozFiles = make(lists, this, QStringLiteral("Tb_HozFiles"));
    Tb_Arvuyot = make(lists, this, QStringLiteral("Tb_Arvuyot"));
    Tb_Harigim = make(lists, this, QStringLiteral("Tb_Harigim"));
    Tb_Harigim->SetReadOnlySet(true);
    DS_Harigim = new TDataSource(this, Tb_Harigim);
    Tb_HotmimList->SetReadOnlySet(true);
    Tb_Log->SetReadOnlySet(true);
    Tb_HozFiles->SetReadOnlySet(true);
    Tb_Arvuyot->SetReadOnlySet(true);
    // The one dataset here that is written back, by these four key fields; Mis tells the files of
    // one bill apart.
    Tb_Files->SetTableName(QStringLiteral("ctHHFiles"));
    Tb_Files->UpdateKeyFields = QStringLiteral("Pr;Tpr;Num;Mis");
    Tb_Files->UpdateWhereReadValues = true;
    DS_HotmimList = new TDataSource(this, Tb_HotmimList);
    DS_Log = new TDataSource(this, Tb_Log);
    DS_Files = new TDataSource(this, Tb_Files);
    DS_HozFiles = new TDataSource(this, Tb_HozFiles);
    DS_Arvuyot = new TDataSource(this, Tb_Arvuyot);
    // A file row's deletion asks first and removes the managed copy; a
    // link is the user's document and goes only on a second question.
    Tb_Files->BeforeDelete = [this](TDataSet &row) { m_lists.DM().Bills->Tb_FilesBeforeDelete(row); };
}

void TApprovalTabs::Reopen()
{
    openRound();
    openFiles();
    openGuarantees();
    openNewItems();
}

void TApprovalTabs::ReopenRound()
{
    // Refreshes the stations and the log and leaves the other tabs, with their current rows, as
    // they are.
    openRound();
}

void TApprovalTabs::openRound()
{
    const bool bills = m_lists.IsBillsMode();
    const QString pr = m_lists.CurrentPr(), tpr = m_lists.CurrentTpr();
    const int num = m_lists.CurrentNum();
    // Builds one text of up to ten responsible people, each by full name or, without an account
    // row, by user name. Names A, none and C give A/C. The empty strings are needed because ||
    // with a null operand makes the whole text null, and the cast cuts the result at 255
    // characters.
    QString ahrai = QStringLiteral("CAST(COALESCE(COALESCE(c1.FullName,h.UserName),'')");
    for (int n = 2; n <= 10; ++n)
        ahrai += QStringLiteral("||CASE WHEN COALESCE(c%1.FullName,h.UserName%1) IS NULL THEN '' ELSE "
                                "'/'||COALESCE(c%1.FullName,h.UserName%1) END")
                     .arg(n);
    ahrai += QStringLiteral(" AS varchar(255)) AS Ahrai");
    // The stations lead the query, so each is listed even when unsigned, with a null date and
    // user. The bill or contract is inner-joined: if no row has the key, the grid is empty.
    QStringList s{QStringLiteral("SELECT b.Pr AS Pr,b.Tpr AS Tpr,b.Num AS Num,a.Tahana AS Tahana,a.Teur AS Teur,"),
                  QStringLiteral("COALESCE(c.FullName,") + byStation(QStringLiteral("User_htm")) + QStringLiteral(") AS UserName,")
                      + byStation(QStringLiteral("Tar_htm")) + QStringLiteral(" AS Tar,") + ahrai,
                  QStringLiteral("FROM htmTahanotHH a"),
                  QStringLiteral("INNER JOIN ") + (bills ? QStringLiteral("ctHH") : QStringLiteral("Tpr"))
                      + QStringLiteral(" b ON (b.Pr=:Pr AND b.Tpr=:Tpr AND b.Num=:Num)"),
                  QStringLiteral("LEFT OUTER JOIN dbkbl.Users c ON (lower(c.UserName)=lower(")
                      + byStation(QStringLiteral("User_htm")) + QStringLiteral("))"),
                  QStringLiteral("LEFT OUTER JOIN htmAhraiHH h ON (h.Pr=b.Pr AND h.Sug=b.SugSevev AND h.Tahana=a.Tahana)")};
    // One join per responsible name, since the ahrai text reads the full names from c1 to c10;
    // both have to cover the same numbers.
    for (int n = 1; n <= 10; ++n)
        s << QStringLiteral("LEFT OUTER JOIN dbkbl.Users c%1 ON (lower(c%1.UserName)=lower(h.UserName%2))")
                 .arg(n)
                 .arg(n == 1 ? QString() : QString::number(n));
    s << QStringLiteral("ORDER BY a.Tahana");
    Tb_HotmimList->Close();
    Tb_HotmimList->SetSQL(s);
    // The index counts from 0 and ORDER BY is the last line, hence the size less one. A line added
    // after it would break this.
    Tb_HotmimList->OrederByLineNum = int(s.size()) - 1;
    setKeys(*Tb_HotmimList, pr, tpr, bills ? num : 0);
    Tb_HotmimList->Open();

    Tb_Log->Close();
    // The newest entry comes first, and a writer without an account row is shown by user name.
    Tb_Log->SetSQL({QStringLiteral("SELECT a.Pr AS Pr,a.Tpr AS Tpr,a.Num AS Num,a.Tar AS Tar,a.IsReject AS IsReject,"
                                   "a.EikuvHatima AS EikuvHatima,a.IsBitulSevev AS IsBitulSevev,a.Rem AS Rem,"
                                   "COALESCE(c.FullName,a.UserName) AS UserName"),
                    QStringLiteral("FROM ") + m_lists.Engine().LogTableName()
                        + QStringLiteral(" a LEFT OUTER JOIN dbkbl.Users c ON (lower(a.UserName)=lower(c.UserName))"),
                    QStringLiteral("WHERE a.Pr=:Pr AND a.Tpr=:Tpr AND a.Num=:Num"), QStringLiteral("ORDER BY a.Tar DESC")});
    Tb_Log->OrederByLineNum = 3;
    setKeys(*Tb_Log, pr, tpr, bills ? num : 0);
    Tb_Log->Open();
}

void TApprovalTabs::openFiles()
{
    const QString pr = m_lists.CurrentPr(), tpr = m_lists.CurrentTpr();
    Tb_Files->Close();
    Tb_Files->SetSQL({QStringLiteral("SELECT * FROM ctHHFiles"), QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num"),
                      QStringLiteral("ORDER BY Pr,Tpr,Num,Mis")});
    Tb_Files->OrederByLineNum = 2;
    // In contracts mode the key is -1 instead of the contract's own 0, so the contract's number is
    // not taken for a bill's. AddBillFile refuses that mode as well.
    setKeys(*Tb_Files, pr, tpr, m_lists.IsBillsMode() ? m_lists.CurrentNum() : -1);
    Tb_Files->Open();

    Tb_HozFiles->Close();
    // Only the bills list has the Hitkashrut column, so the mode is tested before the field is
    // read, and the empty test keeps it from being read without a row.
    const QVariant hitkashrut = m_lists.IsBillsMode() && m_lists.DM().IsCustomer1000Or1070() && !m_lists.Query->IsEmpty()
        ? m_lists.Query->FieldByName(QStringLiteral("Hitkashrut")).Value()
        : QVariant();
    // Both branches deliver Pr, Tpr, FileNum and Hitkashrut, with typed nulls for what their table
    // does not supply, so one grid can show either. A bill without an engagement falls back to the
    // contract's files.
    if (hitkashrut.isValid() && !hitkashrut.isNull()) {
        // The engagement's files of the company database.
        Tb_HozFiles->SetSQL({QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(NULL AS varchar(10)) AS Tpr,"
                                            "FileNum,Hitkashrut,Teur,Pointer AS Path FROM companydb.KblHitkashrutFiles"),
                             QStringLiteral("WHERE Hitkashrut=:Hitkashrut"), QStringLiteral("ORDER BY Hitkashrut,FileNum")});
        Tb_HozFiles->ParamByName(QStringLiteral("Hitkashrut")).SetAsInteger(hitkashrut.toLongLong());
    } else {
        Tb_HozFiles->SetSQL({QStringLiteral("SELECT *,CAST(NULL AS integer) AS Hitkashrut FROM ctHozfiles"),
                             QStringLiteral("WHERE Pr=:Pr AND Tpr=:Tpr"), QStringLiteral("ORDER BY Pr,Tpr,FileNum")});
        Tb_HozFiles->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        Tb_HozFiles->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    }
    Tb_HozFiles->OrederByLineNum = 2;
    Tb_HozFiles->Open();
}

void TApprovalTabs::openGuarantees()
{
    // Closed before the customer test, so for other customers the tab stays closed and no query
    // reaches the companydb tables.
    Tb_Arvuyot->Close();
    if (!m_lists.DM().IsCustomer1000Or1070())
        return;
    const QVariant hitkashrut = m_lists.IsBillsMode() && !m_lists.Query->IsEmpty()
        ? m_lists.Query->FieldByName(QStringLiteral("Hitkashrut")).Value()
        : QVariant();
    // Columns named like key words are quoted; the guarantee that expires
    // first (its extended date when it has one) comes first.
    Tb_Arvuyot->SetSQL(
        {QStringLiteral("SELECT b.Hitkashrut,b.Arvut,b.\"type\" AS \"Type\",b.Ahuz,b.Period,b.IsBankait,b.BankCode,"
                        "b.\"number\" AS \"Number\",b.ExpirationDate,b.ExpirationDate1,b.PlanedReleaseDate,"
                        "b.\"sum\" AS \"Sum\",b.ReducedSum,b.ReleaseDate,b.Approver,b.Rem,b.\"file\" AS \"file\","),
         QStringLiteral("a.Teur AS Teur,c.Teur AS TeurPr,d.Name AS KblName,e.Teur AS TeurType,f.Name AS BankName,"
                        "g.Name AS OvedName,COALESCE(b.ExpirationDate1,b.ExpirationDate) AS TarMiun"),
         QStringLiteral("FROM companydb.Arvuyot b INNER JOIN companydb.KblHitkashrut a ON (a.Hitkashrut=b.Hitkashrut) "
                        "INNER JOIN companydb.Pr c ON (a.Pr=c.Pr) INNER JOIN companydb.Kbl d ON (a.Kbl=d.Kbl) "
                        "LEFT OUTER JOIN companydb.ArvuyotType e ON (b.\"type\"=e.\"type\") "
                        "LEFT OUTER JOIN companydb.Bankim f ON (b.BankCode=f.Bank) "
                        "LEFT OUTER JOIN companydb.Ovdim g ON (b.Approver=g.Oved)"),
         QStringLiteral("WHERE b.Hitkashrut=:Hitkashrut"), QStringLiteral("ORDER BY TarMiun,b.Arvut")});
    Tb_Arvuyot->OrederByLineNum = 4;
    // Without an engagement the parameter is null. Equality with null matches no row, so the grid
    // opens empty but with its columns.
    if (hitkashrut.isValid() && !hitkashrut.isNull())
        Tb_Arvuyot->ParamByName(QStringLiteral("Hitkashrut")).SetAsInteger(hitkashrut.toLongLong());
    else
        Tb_Arvuyot->ParamByName(QStringLiteral("Hitkashrut")).Clear();
    Tb_Arvuyot->Open();
}

QString TApprovalTabs::BillFilePath() const
{
    if (!Tb_Files->Active() || Tb_Files->IsEmpty())
        return {};
    return m_lists.DM().Bills->GetFullFileName(*Tb_Files);
}

bool TApprovalTabs::SameContents(const QString &a, const QString &b)
{
    // The size test avoids hashing files that plainly differ. A file that cannot be opened or read
    // to the end counts as different, so a true result means both were read whole and matched.
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    QCryptographicHash ha(QCryptographicHash::Sha256), hb(QCryptographicHash::Sha256);
    return ha.addData(&fa) && hb.addData(&fb) && ha.result() == hb.result();
}

// Returns false when the attachment is refused before a row is begun, and throws when copying or
// saving fails, after cancelling the row. Tb_Files has to be open on the bill the list stands on,
// which openFiles provides.
bool TApprovalTabs::AddBillFile(const QString &source, const QString &description)
{
    TDM &dm = m_lists.DM();
    // A contract row without a bill has nothing to attach to.
    if (!m_lists.IsBillsMode() || m_lists.Query->IsEmpty() || m_lists.Query->FieldByName(QStringLiteral("Num")).IsNull()
        || source.isEmpty())
        return false;
    const QString pr = m_lists.CurrentPr(), tpr = m_lists.CurrentTpr();
    const int num = m_lists.CurrentNum();
    // With links only the location is recorded: nothing is copied and the source is not deleted.
    const bool links = dm.Terms->FilesKeptAsLinks();
    QString folder;
    if (!links) {
        // The folder is checked and created before Append, so a refusal leaves no half-filled row.
        const QString root = GetSetupValue(dm.DB, QStringLiteral("HHFilesDir")).toString().trimmed();
        if (root.isEmpty()) {
            dm.Ui().ShowMessage(QStringLiteral("לא מוגדרת תיקיה לשמירת קבצי חשבונות."));
            return false;
        }
        folder = QDir::fromNativeSeparators(root);
        // With Pr P1, Tpr 02 and Num 7 a root of D:/files becomes D:/files/P1/02/7. The codes are
        // free text and go through SafeFileName first. mkpath also succeeds when the folder is
        // already there.
        for (const QString &level : {SafeFileName(pr), SafeFileName(tpr), QString::number(num)}) {
            folder += (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + level;
            if (!QDir().mkpath(folder)) {
                dm.Ui().ShowMessage(QStringLiteral("לא ניתן להגדיר תיקיה ") + IsolatePath(QDir::toNativeSeparators(folder)));
                return false;
            }
        }
    }
    Tb_Files->Append();
    try {
        // The keys go in first because NextFieldNumberFor is given this row and numbers Mis within
        // its Pr, Tpr and Num.
        Tb_Files->FieldByName(QStringLiteral("Pr")).SetAsString(pr);
        Tb_Files->FieldByName(QStringLiteral("Tpr")).SetAsString(tpr);
        Tb_Files->FieldByName(QStringLiteral("Num")).SetAsInteger(num);
        const qint64 mis = NextFieldNumberFor(QStringLiteral("ctHHFiles"), QStringLiteral("Mis"), QStringLiteral("Pr,Tpr,Num"),
                                              *Tb_Files);
        Tb_Files->FieldByName(QStringLiteral("Mis")).SetAsInteger(mis);
        Tb_Files->FieldByName(QStringLiteral("Teur")).SetAsString(description.isEmpty() ? QFileInfo(source).fileName()
                                                                                      : description);
        if (links) {
            // With this setting just the base name is kept: C:/docs/plan.v2.pdf is stored as
            // plan.v2.
            const bool officeLight = GetSetupValue(dm.DB, QStringLiteral("FilesDirOfficeLight")).toBool();
            Tb_Files->FieldByName(QStringLiteral("FileName"))
                .SetAsString(officeLight ? QFileInfo(source).completeBaseName() : source);
        } else {
            // The copy is named by its number, so two sources with equal names do not collide:
            // file 4 from plan.v2.pdf becomes 4.pdf. FileName holds this name without the folder.
            const QString suffix = QFileInfo(source).suffix();
            const QString name = QString::number(mis) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
            const QString target = folder + QLatin1Char('/') + name;
            // When the source already is the target, removing the target would destroy the only
            // copy, so the whole step is skipped.
            if (QFileInfo(target).absoluteFilePath() != QFileInfo(source).absoluteFilePath()) {
                // QFile::copy does not overwrite, so a leftover file of this name has to go first.
                QFile::remove(target);
                if (!QFile::copy(source, target) || !SameContents(source, target)) {
                    QFile::remove(target);
                    const QString shown = IsolatePath(QDir::toNativeSeparators(source));
                    throw NukError(LangText(QStringLiteral("The file could not be copied: ") + shown,
                                            QStringLiteral("לא ניתן להעתיק את הקובץ: ") + shown));
                }
            }
            Tb_Files->FieldByName(QStringLiteral("FileName")).SetAsString(name);
        }
        // Posted after the copy was compared, so no row is saved for a file that failed to arrive.
        Tb_Files->Post();
    } catch (...) {
        // Without Cancel the unfinished row would stay pending in the dataset. The exception then
        // goes on to the caller.
        if (Tb_Files->IsEditing())
            Tb_Files->Cancel();
        throw;
    }
    // The source goes only when asked, and only when the copy is whole.
    if (!links && GetSetupValue(dm.DB, QStringLiteral("DelHHFilesAfterCopy")).toBool()) {
        // The path is resolved from the row just posted. Comparing absolute paths matters: a
        // source that is its own copy has equal contents, and removing it would lose the file.
        const QString copy = BillFilePath();
        if (SameContents(source, copy) && QFileInfo(copy).absoluteFilePath() != QFileInfo(source).absoluteFilePath())
            QFile::remove(source);
    }
    return true;
}

void TApprovalTabs::DeleteBillFile()
{
    if (!Tb_Files->Active() || Tb_Files->IsEmpty())
        return;
    // The BeforeDelete hook set in the constructor runs first, so the questions and the removal of
    // the stored copy happen there.
    Tb_Files->Delete();
}

int TApprovalTabs::PrintModeOf(const QString &value)
{
    // The position in this list is the result, so the order is fixed: N95 gives 2, also with
    // blanks around it. An empty or unknown value gives -1, which callers have to expect.
    static const QStringList items{QStringLiteral("N50"), QStringLiteral("N51"), QStringLiteral("N95"),
                                   QStringLiteral("N96")};
    return int(items.indexOf(value.trimmed()));
}

int TApprovalTabs::DefaultPrintMode()
{
    QString value = NukSettings::value(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt")).toString();
    // On first use the default is also written back, so the setting exists from then on; N50 gives
    // mode 0.
    if (value.isEmpty()) {
        value = QStringLiteral("N50");
        NukSettings::setValue(QStringLiteral("DMS"), QStringLiteral("PrintHH_Dflt"), value);
    }
    return PrintModeOf(value);
}

void TApprovalTabs::openNewItems()
{
    TDM &dm = m_lists.DM();
    const QString pr = m_lists.CurrentPr(), tpr = m_lists.CurrentTpr();
    // In contracts mode the number is 0. If ctHH has no such row, the upper bound of the time
    // window is null and no item passes.
    const int num = m_lists.IsBillsMode() ? m_lists.CurrentNum() : 0;
    // A space contract's quantity is the sum over its spaces.
    const QString k = QStringLiteral("CASE WHEN t.IsSp=1 THEN k.Kam ELSE a.Kam END");
    // The expression k is used twice, for Kam and inside the amount, so both follow the same
    // quantity. An item's empty Mash falls back to the contract's. Multiplying by DoSikum as an
    // integer turns the amount to 0 for items whose flag is off. The code lookups are outer joins,
    // so an item with a missing code still appears.
    QStringList s{
        QStringLiteral("SELECT a.Pr,a.Tpr,a.Num,a.Sa,a.Teur,a.Ym,a.Prc,a.Sug,a.KamM,a.KamM_IsSofi,a.Rem,a.IsMeushar,"
                       "a.IsRejected,a.MashFac,a.DoSikum,a.DoHit,a.DoHan,a.DoEikavon,a.DoHaf,a.DoMik,a.Div_First,"
                       "a.Div_Last,a.Div_Other,a.TimeInserted,a.TimeUpdated,"),
        QStringLiteral("COALESCE(NULLIF(a.Mash,''),t.Mash) AS Mash,") + k + QStringLiteral(" AS Kam,p.Teur AS TeurPr,t.Teur AS TeurTpr,")
            + dm.SqlAmount(k, QStringLiteral("a.Prc")) + QStringLiteral("*CAST(a.DoSikum AS integer) AS Shk,")
            + dm.SqlDiscountPct(QStringLiteral("a")) + QStringLiteral(" AS AhuzHan,")
            + dm.SqlPriceAfterDiscount(QStringLiteral("a.Prc")) + QStringLiteral(" AS PrcAfterHan"),
        QStringLiteral(",y.Teur AS LookYm,m.Teur AS TeurMash,s.Teur AS LookSug"),
        QStringLiteral(",CAST(COALESCE(a.UserInserted,u.FullName) AS varchar(50)) AS UserNameInserted"
                       ",CAST(COALESCE(a.UserUpdated,u2.FullName) AS varchar(50)) AS UserNameUpdated"),
        QStringLiteral("FROM Pr p INNER JOIN Tpr t ON (p.Pr=t.Pr)"),
        QStringLiteral("INNER JOIN ctKK a ON (a.Pr=t.Pr AND a.Tpr=t.Tpr AND a.Num=t.Num)"),
        QStringLiteral("LEFT OUTER JOIN (SELECT Pr,Tpr,Num,Sa,SUM(Kam) AS Kam FROM ctKam GROUP BY Pr,Tpr,Num,Sa) k "
                       "ON (a.Pr=k.Pr AND a.Tpr=k.Tpr AND a.Num=k.Num AND a.Sa=k.Sa)"),
        QStringLiteral("LEFT OUTER JOIN YmMasad y ON (a.Ym=y.Ym)"),
        QStringLiteral("LEFT OUTER JOIN MashMasad m ON (COALESCE(NULLIF(a.Mash,''),t.Mash)=m.Mash)"),
        QStringLiteral("LEFT OUTER JOIN ctSugSa s ON (a.Sug=s.Sug AND s.LengCode=") + QString::number(LangCode())
            + QLatin1Char(')'),
        QStringLiteral("LEFT OUTER JOIN dbkbl.Users u ON (lower(a.UserInserted)=lower(u.UserName))"),
        QStringLiteral("LEFT OUTER JOIN dbkbl.Users u2 ON (lower(a.UserUpdated)=lower(u2.UserName))")};
    // Extends the query's joins, so it has to come before WHERE. The ORDER BY index below is
    // therefore computed from the size instead of being fixed.
    dm.AddLevelJoins(s, QStringLiteral("a"));
    // The items created between the previous bill's production and this
    // bill's: a bill not produced has none; the first bill takes every
    // item made before it.
    s << QStringLiteral("WHERE t.Pr=:Pr AND t.Tpr=:Tpr AND t.Num=0")
      << QStringLiteral("AND a.TimeInserted>=COALESCE((SELECT TimeHafaka FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num-1),"
                        "'-infinity') AND a.TimeInserted<=(SELECT TimeHafaka FROM ctHH WHERE Pr=:Pr AND Tpr=:Tpr AND "
                        "Num=:Num)")
      << QStringLiteral("ORDER BY a.Sa");
    Tb_Harigim->Close();
    Tb_Harigim->SetSQL(s);
    Tb_Harigim->OrederByLineNum = int(s.size()) - 1;
    setKeys(*Tb_Harigim, pr, tpr, num);
    Tb_Harigim->Open();
    // Codes in the contract's layout, figures as the other grids show them.
    if (TField *f = Tb_Harigim->FindField(QStringLiteral("Sa")))
        f->OnGetText = [&dm, pr, tpr](TField &sender, QString &text, bool) {
            // The handler runs after this method has returned, so pr and tpr are captured by value
            // and keep the contract the tab was opened for.
            text = dm.FormatItemCodeOf(pr, tpr, sender.AsString());
        };
    QString quantity;
    dm.QuantityFormat(quantity);
    const std::pair<const char *, QString> formats[] = {{"Kam", quantity},          {"KamM", quantity},
                                                        {"Prc", dm.PriceFormat()}, {"Shk", dm.AmountFormat()},
                                                        {"AhuzHan", dm.PercentFormat()}};
    for (const auto &[name, format] : formats)
        if (TField *f = Tb_Harigim->FindField(QLatin1String(name)))
            f->DisplayFormat = format;
}
