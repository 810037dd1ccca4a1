// The sub-project menu's contract tools that need no dialog of their own.
#include "ContractTools.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/BackupAndRestore.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/TextHelpers.h"
#include "dizidu/contracts/ContractVersions.h"
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QDir>
#include <QFileInfo>

// A false result makes ChangeContractCode list the folder as not renamed.
std::function<bool(const QString &, const QString &)> TContractTools::RenameFolder =
    [](const QString &from, const QString &to) { return QDir().rename(from, to); };

namespace {

// Shows the text and throws, so nothing after a refusal runs in the calling method. Callers use it
// before they open a transaction or write a row, which is why there is nothing to undo.
[[noreturn]] void refuse(TDM &dm, const QString &text)
{
    dm.Ui().ShowMessage(text);
    throw NukAbort();
}

// The tables whose item codes an item-code change renames: the items, their
// space quantities, both reports, the cost analysis and its log, the bid
// prices and the bid lists' items.
const char *const kItemCodeTables[] = {"ctKK",      "ctKam",      "ctDiv",        "ctDivSp",
                                       "ctBpraz",   "ctBprazLog", "ctHashvaaPrc", "ctHashvaaSaListDet"};

} // namespace

TContractTools::TContractTools(TDM &dm) : m_dm(dm) {}

// Fills the temporary table TmpDivToTkz with one set of quantities per item (or per item and
// space) and copies them into version 0 with a single joined UPDATE. The column name becomes part
// of the statement's text, so it must be a fixed name such as the KamM and Kam passed by the two
// public methods, not user input.
void TContractTools::updateFromReports(const QString &column, const QStringList &items, bool approved, bool final,
                                       bool skipWithoutCompletion)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const bool spaces = m_dm.IsSpaceContract();
    // Every item of the contract with its cumulative executed quantity and
    // approved percent over all reports.
    m_dm.FillItemQuantitiesTemp(QStringLiteral("TmpDivToTkz"), true, QString(), false, false, false, false, true,
                                QDateTime(), false);
    // With 40 executed and 75 percent approved, the approved variant stores 40*75/100 = 30 and the
    // other stores 40. If either factor is null the product is null, and the COALESCE below turns
    // it into 0.
    const QString executed = approved ? QStringLiteral("x.KamBtz*x.BtzHelki/100") : QStringLiteral("x.KamBtz");
    // Covers both the quantities and the later sum on ctKK, so the spaces cannot be committed
    // while the item's total still shows the old figures.
    DbTransaction t(RequireConnection(m_dm.DB));
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("UPDATE ") + (spaces ? QStringLiteral("ctKam") : QStringLiteral("ctKK"))
                  + QStringLiteral(" z SET ") + column + QStringLiteral("=COALESCE(") + executed + QStringLiteral(",0)")
                  + (final ? QStringLiteral(",KamM_IsSofi=1") : QString())
           << QStringLiteral("FROM TmpDivToTkz x")
           << QStringLiteral("WHERE z.Pr=x.Pr AND z.Tpr=x.Tpr AND z.Num=0 AND z.Sa=x.Sa")
                  + (spaces ? QStringLiteral(" AND z.Sp=x.Sp") : QString())
           << QStringLiteral("AND z.Pr=:Pr AND z.Tpr=:Tpr");
    // The chosen items as one value: no code reaches the statement's text.
    if (!items.isEmpty())
        q->SQL << QStringLiteral("AND z.Sa = ANY (CAST(:Items AS text[]))");
    // An item in the temporary table with nothing executed would otherwise be set to 0. This
    // condition takes it out of the update, so its earlier quantity stays.
    if (skipWithoutCompletion)
        q->SQL << QStringLiteral("AND COALESCE(x.KamBtz,0)<>0");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    if (!items.isEmpty())
        q->ParamByName(QStringLiteral("Items")).SetAsString(SqlTextArray(items));
    q->ExecSQL();
    // Needed only for Kam, since ctKam holds the quantities per space and ctKK the item's total.
    // Spaces of 10 and 15 give the item 25. The sum runs over every item of the contract that has
    // space rows, not just the chosen ones.
    if (spaces && column == QLatin1String("Kam")) {
        auto sum = NewSpeedQuery(m_dm.DB);
        sum->SQL << QStringLiteral("UPDATE ctKK k SET Kam=s.Kam FROM (SELECT Sa,SUM(Kam) AS Kam FROM ctKam WHERE "
                                   "Pr=:Pr AND Tpr=:Tpr AND Num=0 GROUP BY Sa) s")
                 << QStringLiteral("WHERE k.Pr=:Pr AND k.Tpr=:Tpr AND k.Num=0 AND k.Sa=s.Sa");
        sum->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        sum->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        sum->ExecSQL();
    }
    t.commit();
    // Set after the commit, so a failed update leaves both marks as they were.
    m_dm.TotalsStale = true;
    m_dm.BprazStale = true;
}

void TContractTools::UpdateControlQtyFromReports(const QStringList &items, bool approved, bool final,
                                                 bool skipWithoutCompletion)
{
    updateFromReports(QStringLiteral("KamM"), items, approved, final, skipWithoutCompletion);
}

void TContractTools::UpdateContractQtyFromReports(const QStringList &items, bool approved, bool skipWithoutCompletion)
{
    // final is passed as false because that mark, KamM_IsSofi, belongs to the control quantity and
    // must not change with the contract quantity.
    updateFromReports(QStringLiteral("Kam"), items, approved, false, skipWithoutCompletion);
}

bool TContractTools::DeleteReportedQuantities(int bill)
{
    // A produced bill leaves through the exception of refuse. The value false is returned only
    // when the user answers No, and true only after the commit.
    if (m_dm.BillWasHufak(bill))
        refuse(m_dm, LangText("This Bill Was Calculated. Can Not Delete.", "חשבון הופק לא ניתן למחוק כמויות מדווחות."));
    if (!m_dm.Ui().AskYesNoDefNo(LangText(QStringLiteral("Delete the reported quantities of bill %1?").arg(bill),
                                          QStringLiteral("האם למחוק את הכמויות המדווחות בחשבון %1?").arg(bill))))
        return false;
    // One filter serves both tables, so the regular and the space reports are deleted for exactly
    // the same contract and bill.
    const QString where = QStringLiteral(" WHERE Pr=") + SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Pr"))
                          + QStringLiteral(" AND Tpr=") + SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Tpr"))
                          + QStringLiteral(" AND Num=") + QString::number(bill);
    DbTransaction t(RequireConnection(m_dm.DB));
    ExecSql(m_dm.DB, QStringLiteral("DELETE FROM ctDiv") + where);
    ExecSql(m_dm.DB, QStringLiteral("DELETE FROM ctDivSp") + where);
    t.commit();
    m_dm.TotalsStale = true;
    m_dm.BprazStale = true;
    return true;
}

// Turns a typed code into the form compared with the Sa columns. If the contract has no building
// level and GetMivneLen is 2, "01.02.0030" loses its dots to become "01020030" and is then stored
// as "0001020030". With a building level the typed code must already include it, so nothing is put
// in front.
QString TContractTools::StoredItemCode(const QString &typed) const
{
    QString code = typed.trimmed();
    code.remove(QLatin1Char('.'));
    if (!m_dm.GetWithMivne())
        code.prepend(QString(m_dm.GetMivneLen(), QLatin1Char('0')));
    return code;
}

void TContractTools::ChangeItemCode(const QString &from, const QString &to)
{
    // Both codes go through the same conversion, so the old one matches stored rows however its
    // dots were typed.
    const QString fromSa = StoredItemCode(from), toSa = StoredItemCode(to);
    const int shown = m_dm.GetShownCodeLen();
    // The length is checked on the stored form, including any zeros put in front, while the
    // message names the shown length, which is what the user types.
    if (toSa.size() != m_dm.GetCodeLen())
        refuse(m_dm, LangText(QStringLiteral("Item Code Format - %1 Digits").arg(shown),
                              QStringLiteral("קוד הסעיף חייב להכיל %1 תוים.").arg(shown)));
    // A missing or null DigitsOnlyInSa counts as no restriction, so letters are then accepted.
    const TField *digits = m_dm.Tb_Tpr->FindField(QStringLiteral("DigitsOnlyInSa"));
    const bool digitsOnly = digits && !digits->IsNull() && digits->AsInteger() == 1;
    // isDigit is also true for digits of other scripts; the limit of 128 leaves only 0 to 9.
    const bool allDigits = std::all_of(toSa.cbegin(), toSa.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (digitsOnly && !allDigits)
        refuse(m_dm, LangText(QStringLiteral("Item Code Format - %1 Digits").arg(shown),
                              QStringLiteral("קוד הסעיף חייב להכיל ספרות בלבד.")));
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr");
    const QString quotedPr = SqlQuoted(pr), quotedTpr = SqlQuoted(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    const QString where = QStringLiteral(" WHERE Pr=") + quotedPr + QStringLiteral(" AND Tpr=") + quotedTpr;
    const QString item = QStringLiteral(" AND Sa=") + SqlQuoted(fromSa);
    // One batch: one trip to the server for the eight tables. The space
    // rows are found by their key, version by version: the table has no
    // index led by the item.
    QStringList batch;
    // The tables are renamed without picking out one version, so the code changes in all versions
    // of the contract. ctKam gets the extra Num condition merely to reach its rows through the
    // key.
    for (const char *table : kItemCodeTables) {
        const QString name = QLatin1String(table);
        batch << QStringLiteral("UPDATE ") + name + QStringLiteral(" SET Sa=") + SqlQuoted(toSa) + where
                     + (name == QLatin1String("ctKam") ? QStringLiteral(" AND Num = ANY (")
                                                             + ContractVersionsArraySql(name, quotedPr, quotedTpr)
                                                             + QLatin1Char(')')
                                                       : QString())
                     + item;
    }
    DbTransaction t(RequireConnection(m_dm.DB));
    // The checks below come after the renames and inside the transaction, so they see the new
    // codes. If one of them throws, commit is not reached and the renames in all eight tables are
    // rolled back together.
    ExecSql(m_dm.DB, batch.join(QStringLiteral(";\n")));
    m_dm.CheckItemCodeUnique(pr, CurrentText(m_dm.Tb_Tpr, "Tpr"), toSa);
    m_dm.CheckDuplicateItems(pr);
    t.commit();
}

// Rewrites Pr in the tables that ProjectTables lists, with the old pair of codes as the filter.
// Only the database is changed: unlike ChangeContractCode, no folder is renamed here.
void TContractTools::MoveContract(const QString &toPr)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const QString where = QStringLiteral(" WHERE Pr=") + SqlQuoted(pr) + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr);
    // The list is read before the transaction opens, and the codes were copied out of Tb_Tpr
    // above, so the updates do not depend on the current row.
    const QStringList tables = ProjectTables(m_dm.DB, 1);
    DbTransaction t(RequireConnection(m_dm.DB));
    for (const QString &table : tables)
        ExecSql(m_dm.DB, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Pr=") + SqlQuoted(toPr) + where);
    t.commit();
    m_dm.TotalsStale = true;
    m_dm.BprazStale = true;
}

// Works in two stages: the database first, in one transaction, then the folders on disk. A folder
// that cannot be renamed does not undo the new code; its old path is returned for the caller to
// report.
QStringList TContractTools::ChangeContractCode(const QString &toTpr)
{
    const QString pr = CurrentText(m_dm.Tb_Tpr, "Pr"), tpr = CurrentText(m_dm.Tb_Tpr, "Tpr");
    const QString where = QStringLiteral(" WHERE Pr=") + SqlQuoted(pr) + QStringLiteral(" AND Tpr=") + SqlQuoted(tpr);
    const QStringList tables = ProjectTables(m_dm.DB, 1);
    {
        // The inner block ends the transaction before the disk is touched, since a folder rename
        // could not be rolled back with it.
        DbTransaction t(RequireConnection(m_dm.DB));
        // The contract's own rows are found by Tpr. Rows charged to it can belong to other
        // contracts of the project, so the loop after this one matches them by TprLeHiyuv instead.
        for (const QString &table : tables)
            ExecSql(m_dm.DB, QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Tpr=") + SqlQuoted(toTpr) + where);
        // What is charged to the contract from elsewhere follows its code.
        for (const char *table : {"Zudevu", "TmDet", "HmDet", "ctKK"})
            ExecSql(m_dm.DB, QStringLiteral("UPDATE ") + QLatin1String(table) + QStringLiteral(" SET TprLeHiyuv=")
                                 + SqlQuoted(toTpr) + QStringLiteral(" WHERE Pr=") + SqlQuoted(pr)
                                 + QStringLiteral(" AND TprLeHiyuv=") + SqlQuoted(tpr));
        t.commit();
    }
    QStringList failed;
    // Files kept as links do not lie in folders named by the contract's code, so there is nothing
    // to rename and the empty list means success.
    if (m_dm.Terms->FilesKeptAsLinks())
        return failed;
    const QString roots[] = {m_dm.Terms->ContractFilesRoot(),
                             SelectString(m_dm.DB, QStringLiteral("SELECT HHFilesDir AS Result FROM Setup"))};
    // Taken by value because the root is rewritten with forward slashes. A blank root is not set
    // up and is passed over.
    for (QString root : roots) {
        if (root.trimmed().isEmpty())
            continue;
        root.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // With root D:\Files, project 12, contract 3 and new code 7, the rename is from
        // D:/Files/12/3 to D:/Files/12/7.
        const QString parent = root + QLatin1Char('/') + SafeFileName(pr) + QLatin1Char('/');
        const QString from = parent + SafeFileName(tpr), to = parent + SafeFileName(toTpr);
        // No folder under this root means there are no files here to move, so it does not count as
        // a failure.
        if (!QFileInfo(from).isDir())
            continue;
        // Two contracts' files never end up in one folder.
        if (QFileInfo::exists(to) || !RenameFolder(from, to))
            failed << QDir::toNativeSeparators(from);
    }
    return failed;
}

void TContractTools::AddItem(const TNewItem &item)
{
    // Checked before anything is marked or written: a project manager may add only where the
    // contract's kind is 2.
    if (m_dm.Ui().IsProjectManager() && m_dm.ContractKind(0) != 2)
        refuse(m_dm, QStringLiteral("אין לך הרשאה לעדכן תת פרויקט מסוג הכנסות או כללי."));
    m_dm.TotalsStale = true;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Prc,Kam,Sug,DoSikum,DoHit,DoHan,DoEikavon,DoHaf,DoMik,"
                             "Mash,MashFac,IsMeushar)")
           << QStringLiteral("VALUES (:Pr,:Tpr,0,:Sa,:Teur,:Ym,:Prc,:Kam,:Sug,:DoSikum,:DoHit,:DoHan,:DoEikavon,:DoHaf,"
                             ":DoMik,:Mash,:MashFac,:IsMeushar)");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    q->ParamByName(QStringLiteral("Sa")).SetAsString(item.Sa);
    q->ParamByName(QStringLiteral("Teur")).SetAsString(item.Teur);
    q->ParamByName(QStringLiteral("Ym")).SetAsString(item.Ym);
    q->ParamByName(QStringLiteral("Prc")).SetAsFloat(item.Prc);
    // Null and 0 are kept apart: an item without a given quantity gets null, as does every item of
    // a contract by spaces, whose quantities sit on the spaces.
    if (item.Kam && !m_dm.IsSpaceContract())
        q->ParamByName(QStringLiteral("Kam")).SetAsFloat(*item.Kam);
    else
        q->ParamByName(QStringLiteral("Kam")).Clear();
    q->ParamByName(QStringLiteral("Sug")).SetAsInteger(item.Sug);
    const std::pair<const char *, bool> flags[] = {{"DoSikum", item.DoSikum}, {"DoHit", item.DoHit},
                                                   {"DoHan", item.DoHan},     {"DoEikavon", item.DoEikavon},
                                                   {"DoHaf", item.DoHaf},     {"DoMik", item.DoMik},
                                                   {"IsMeushar", item.IsMeushar}};
    // Each name is both the parameter and the column, so a new flag needs the same spelling in the
    // INSERT above and in this table.
    for (const auto &[name, on] : flags)
        q->ParamByName(QLatin1String(name)).SetAsInteger(on ? 1 : 0);
    // An expense contract's own resource needs no resource of the item.
    const bool ownResource = m_dm.ContractKind(0) == 2 && item.Mash == CurrentText(m_dm.Tb_Tpr, "Mash");
    // Resource and factor are cleared together, so an item without its own resource carries no
    // factor either.
    if (ownResource || item.Mash.isEmpty()) {
        q->ParamByName(QStringLiteral("Mash")).Clear();
        q->ParamByName(QStringLiteral("MashFac")).Clear();
    } else {
        // The left join keeps the resource's row even when its unit is unknown.
        const QString unit = SelectString(m_dm.DB, QStringLiteral("SELECT y.Teur AS Result FROM MashMasad m LEFT JOIN "
                                                                  "YmMasad y ON (m.Ym=y.Ym) WHERE m.Mash=")
                                                       + SqlQuoted(item.Mash));
        // A resource measured in money gets factor 0 and one measured in, say, tons gets 1. With
        // YazamSysMode on, the factor is 0 for both.
        const bool money = unit.contains(QStringLiteral("ש\"ח")) || unit.contains(QChar(0x20AA));
        q->ParamByName(QStringLiteral("Mash")).SetAsString(item.Mash);
        q->ParamByName(QStringLiteral("MashFac")).SetAsFloat(!YazamSysMode && !money ? 1 : 0);
    }
    q->ExecSQL();
}
