/*
 * Moves an invoice from one project, supplier and number key to another, in the database first and
 * on disk second. ChangeRows runs steps inside one transaction, which re-keys the delivery notes,
 * the log, the invoice with its lines and file rows, and meanwhile collects the needed file copies
 * in m_moves. After the commit runFileMoves works through that list and returns a line for each
 * file that failed, since the rows can no longer be rolled back. ChangeInvoiceKey does both halves
 * in one call, while ChangeRows followed by MoveFiles lets the caller act in between. A refusal
 * during the first half shows its message and throws, which undoes the row changes and empties the
 * list.
 */
#include "InvoiceKeyChange.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DunraUi.h"
#include "dunra/documents/InvoiceRules.h"

#include "business/CustomerNumber.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/NukError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Dunra {

namespace {

// Does not return, so code after a failed check may rely on the condition. Thrown within steps,
// the NukAbort reaches the catch in ChangeRows, which rolls back and passes it on.
[[noreturn]] void refuse(TDM &dm, const QString &message)
{
    dm.Ui().ShowMessage(message);
    throw NukAbort();
}

// True when the text can be one level of a path: not blank, and neither "." nor "..", which would
// resolve to the folder itself or its parent. Slashes are not tested here, so callers holding a
// raw stored name look for them as well.
bool isPlainLevel(const QString &level)
{
    return !level.trimmed().isEmpty() && level != QLatin1String(".") && level != QLatin1String("..");
}

// The parameter names must match the :From… and :To… placeholders written in the move statements
// and built by copySelect.
void bindMove(TSpeedQuery &q, const TInvoiceKey &from, const TInvoiceKey &to)
{
    q.ParamByName(QStringLiteral("FromPr")).SetAsString(from.Pr);
    q.ParamByName(QStringLiteral("FromSpk")).SetAsInteger(from.Spk);
    q.ParamByName(QStringLiteral("FromHm")).SetAsString(from.Hm);
    q.ParamByName(QStringLiteral("ToPr")).SetAsString(to.Pr);
    q.ParamByName(QStringLiteral("ToSpk")).SetAsInteger(to.Spk);
    q.ParamByName(QStringLiteral("ToHm")).SetAsString(to.Hm);
}

void bindKey(TSpeedQuery &q, const TInvoiceKey &key)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(key.Pr);
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(key.Spk);
    q.ParamByName(QStringLiteral("Hm")).SetAsString(key.Hm);
}

// Takes the part after the last dot: stem "45" with "a.tar.gz" gives "45.gz", and with "scan"
// gives plain "45", without a trailing dot.
QString withSuffix(const QString &stem, const QString &file)
{
    const QString suffix = QFileInfo(file).suffix();
    return stem + (suffix.isEmpty() ? QString() : QString(QLatin1Char('.') + suffix));
}

} // namespace

TInvoiceKeyChange::TInvoiceKeyChange(TDM &dm) : m_dm(dm) {}

// A blank old name means the invoice has no file, so the result stays empty rather than becoming a
// bare number. The same function supplies both the name stored in Hm and the target of the file
// move, which keeps the two in agreement.
QString TInvoiceKeyChange::NewFileName(const QString &newHm, const QString &fileName2)
{
    if (fileName2.trimmed().isEmpty())
        return {};
    return withSuffix(SafeFileName(newHm), fileName2);
}

// Builds root/project/supplier/ with forward slashes: root "D:\inv", project "12" and supplier 7
// give "D:/inv/12/7/" when cleaning leaves "12" unchanged. An empty result means link mode or no
// root setting, and callers then plan no file work. This is more than a lookup, because missing
// folders are created on the way.
QString TInvoiceKeyChange::supplierFolder(const QString &setting, const QString &pr, int spk) const
{
    if (GetSetupValue(m_dm.DB, QStringLiteral("FilesDirSaveLink")).toBool())
        return {};
    QString root = GetSetupValue(m_dm.DB, setting).toString().trimmed();
    if (root.isEmpty())
        return {};
    root.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString prLevel = SafeFileName(pr);
    if (!isPlainLevel(prLevel))
        refuse(m_dm, QStringLiteral("שם קובץ מחוץ לתיקיית הקבצים: ") + prLevel);
    GetCustomerNumber(m_dm.DB); // reads the cloud setting with it
    const bool cloud = SaveFilesOnCloud();
    QString folder = root;
    // Going one level at a time lets the message name the level that could not be made. With cloud
    // storage no local folder is checked or created.
    for (const QString &level : {prLevel, QString::number(spk)}) {
        folder += level + QLatin1Char('/');
        if (!cloud && !QDir(folder).exists() && !QDir().mkpath(folder))
            refuse(m_dm, QStringLiteral("לא ניתן להגדיר תיקיה ") + folder);
    }
    return folder;
}

// Returns an INSERT … SELECT without a WHERE, so the caller must append one or each row of the
// table would be copied. With keys Pr, Spk and Tm, the columns "Pr","Spk","Tm","X" are selected as
// :ToPr,:ToSpk,:ToTm,"X".
QString TInvoiceKeyChange::copySelect(const QString &table, const QStringList &keys, const QString &fileName2) const
{
    // The row's own columns by name: the key columns (and the file name)
    // take the new values, every other column is copied as it stands.
    const QStringList columns = TableColumnList(m_dm.DB, table).split(QLatin1Char(','));
    QStringList select;
    for (const QString &quoted : columns) {
        QString name = quoted;
        name.remove(QLatin1Char('"'));
        QString value = quoted;
        // The quotes are stripped just for this comparison. The placeholder takes the spelling of
        // the key, not of the column, so it fits the names the callers bind whatever the case in
        // the table.
        for (const QString &key : keys)
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                value = QStringLiteral(":To") + key;
        // With an empty fileName2 no placeholder is written and the column is copied like the
        // others.
        if (!fileName2.isEmpty() && name.compare(QLatin1String("FileName2"), Qt::CaseInsensitive) == 0)
            value = QStringLiteral(":ToFileName2");
        select << value;
    }
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 ").arg(table, columns.join(QLatin1Char(',')),
                                                                        select.join(QLatin1Char(',')));
}

// Moves one delivery note to the new project and supplier; its own number stays, so FromTm and
// ToTm receive the same value. The new header is inserted before the lines are pointed at it, and
// the old header goes last, because the insert reads from it.
void TInvoiceKeyChange::moveDeliveryNote(const TInvoiceKey &from, const TInvoiceKey &to, const QString &tm)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << copySelect(QStringLiteral("Tm"), {QStringLiteral("Pr"), QStringLiteral("Spk"), QStringLiteral("Tm")}, {})
                  + QStringLiteral("WHERE Pr=:FromPr AND Spk=:FromSpk AND Tm=:FromTm;")
           << QStringLiteral("UPDATE TmDet SET Pr=:ToPr,Spk=:ToSpk,Tm=:ToTm WHERE Pr=:FromPr AND Spk=:FromSpk AND Tm=:FromTm;")
           << QStringLiteral("DELETE FROM Tm WHERE Pr=:FromPr AND Spk=:FromSpk AND Tm=:FromTm;");
    bindMove(*q, from, to);
    q->ParamByName(QStringLiteral("FromTm")).SetAsString(tm);
    q->ParamByName(QStringLiteral("ToTm")).SetAsString(tm);
    q->ExecSQL();
}

// Must run before moveInvoiceRecord, because the totals are read from HmDet under the old key.
void TInvoiceKeyChange::moveInvoiceLog(const TInvoiceKey &from, const TInvoiceKey &to)
{
    auto totals = NewSpeedQuery(m_dm.DB);
    // Alut uses the forced quantity and price where set, otherwise the lower of the two recorded
    // values, with null as 0. A line with Kam 10, KamMugash 8, Prc 5 and PrcMugash 6 and nothing
    // forced adds 8*5=40 to Alut and 8*6=48 to AlutMugash.
    totals->SQL << QStringLiteral(
        "SELECT SUM(COALESCE(ForcedKam,CASE WHEN COALESCE(Kam,0)<COALESCE(KamMugash,0) THEN COALESCE(Kam,0) "
        "ELSE COALESCE(KamMugash,0) END)*COALESCE(ForcedPrc,CASE WHEN COALESCE(Prc,0)<COALESCE(PrcMugash,0) "
        "THEN COALESCE(Prc,0) ELSE COALESCE(PrcMugash,0) END)) AS Alut,SUM(KamMugash*PrcMugash) AS AlutMugash "
        "FROM HmDet WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    bindKey(*totals, from);
    totals->Open();
    const double alut = totals->FieldByName(QStringLiteral("Alut")).AsFloat();
    const double alutMugash = totals->FieldByName(QStringLiteral("AlutMugash")).AsFloat();

    auto q = NewSpeedQuery(m_dm.DB);
    // Log rows left under the target key are removed first so they cannot mix with the history
    // being moved in. The new entry is numbered after that move, so it continues the invoice's own
    // sequence: a highest Num of 3 gives 4, and an empty log gives 1. Its Prev columns keep the
    // old key.
    q->SQL << QStringLiteral("DELETE FROM HmLog WHERE Pr=:ToPr AND Spk=:ToSpk AND Hm=:ToHm;")
           << QStringLiteral("UPDATE HmLog SET Pr=:ToPr,Spk=:ToSpk,Hm=:ToHm WHERE Pr=:FromPr AND Spk=:FromSpk AND Hm=:FromHm;")
           << QStringLiteral("INSERT INTO HmLog (Pr,Spk,Hm,Num,PrevPr,PrevSpk,PrevHm,UserName,Tar,TotMugash,TotMeushar) "
                             "SELECT :ToPr,:ToSpk,:ToHm,COALESCE(MAX(Num),0)+1,:FromPr,:FromSpk,:FromHm,:UserName,"
                             "LOCALTIMESTAMP,:TotMugash,:TotMeushar FROM HmLog WHERE Pr=:ToPr AND Spk=:ToSpk AND Hm=:ToHm;");
    bindMove(*q, from, to);
    q->ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName());
    q->ParamByName(QStringLiteral("TotMugash")).SetAsFloat(alutMugash);
    q->ParamByName(QStringLiteral("TotMeushar")).SetAsFloat(alut);
    q->ExecSQL();
}

// The copy under the new key exists before lines, files and htmLog are pointed at it, and the old
// row is deleted last, since the copy is selected from it. From here on the invoice must be looked
// up by the new key.
void TInvoiceKeyChange::moveInvoiceRecord(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << copySelect(QStringLiteral("Hm"), {QStringLiteral("Pr"), QStringLiteral("Spk"), QStringLiteral("Hm")}, fileName2)
                  + QStringLiteral("WHERE Pr=:FromPr AND Spk=:FromSpk AND Hm=:FromHm;")
           << QStringLiteral("UPDATE HmDet SET Pr=:ToPr,Spk=:ToSpk,Hm=:ToHm WHERE Pr=:FromPr AND Spk=:FromSpk AND Hm=:FromHm;")
           << QStringLiteral("UPDATE Hm_Files SET Pr=:ToPr,Spk=:ToSpk,Hm=:ToHm WHERE Pr=:FromPr AND Spk=:FromSpk AND Hm=:FromHm;")
           << QStringLiteral("UPDATE htmLog SET Pr=:ToPr,Spk=:ToSpk,Hm=:ToHm WHERE Pr=:FromPr AND Spk=:FromSpk AND Hm=:FromHm;")
           << QStringLiteral("DELETE FROM Hm WHERE Pr=:FromPr AND Spk=:FromSpk AND Hm=:FromHm;");
    bindMove(*q, from, to);
    q->ParamByName(QStringLiteral("ToFileName2")).SetAsString(NewFileName(to.Hm, fileName2));
    q->ExecSQL();
}

// Only fills m_moves and prepares folders; no file is copied until the rows are committed. It has
// to follow moveInvoiceRecord, since the additional files are looked up under the new key.
void TInvoiceKeyChange::planInvoiceFiles(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2)
{
    const QString oldFolder = supplierFolder(QStringLiteral("HmFilesDir"), from.Pr, from.Spk);
    const QString newFolder = supplierFolder(QStringLiteral("HmFilesDir"), to.Pr, to.Spk);
    if (oldFolder.isEmpty() || newFolder.isEmpty())
        return;
    if (!fileName2.trimmed().isEmpty()) {
        // The stored name is joined straight onto the folder, so a name such as "../x" would point
        // outside it.
        if (!isPlainLevel(fileName2) || fileName2.contains(QLatin1Char('/')) || fileName2.contains(QLatin1Char('\\')))
            refuse(m_dm, QStringLiteral("שם קובץ מחוץ לתיקיית הקבצים: ") + fileName2);
        // The last value marks a true move: the source is deleted once its copy succeeds. The
        // additional files below pass false.
        m_moves << TFileMove{oldFolder + fileName2, newFolder + NewFileName(to.Hm, fileName2), true};
    }
    const QString oldHm = SafeFileName(from.Hm), newHm = SafeFileName(to.Hm);
    if (!isPlainLevel(oldHm) || !isPlainLevel(newHm))
        refuse(m_dm, QStringLiteral("שם קובץ מחוץ לתיקיית הקבצים: ") + (isPlainLevel(oldHm) ? newHm : oldHm));
    GetCustomerNumber(m_dm.DB); // reads the cloud setting with it
    if (!SaveFilesOnCloud() && !QDir(newFolder + newHm).exists() && !QDir().mkpath(newFolder + newHm))
        refuse(m_dm, QStringLiteral("לא ניתן להגדיר תיקיה ") + newFolder + newHm);
    // The additional files (already under the new key) are copied; the old
    // ones stay where they were.
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT FileName FROM Hm_Files WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND FileName IS NOT NULL");
    bindKey(*q, to);
    q->Open();
    for (bool row = !q->Eof(); row; row = q->Next()) {
        const QString name = q->FieldByName(QStringLiteral("FileName")).AsString().trimmed();
        if (name.isEmpty())
            continue;
        if (!isPlainLevel(name) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            refuse(m_dm, QStringLiteral("שם קובץ מחוץ לתיקיית הקבצים: ") + name);
        m_moves << TFileMove{oldFolder + oldHm + QLatin1Char('/') + name, newFolder + newHm + QLatin1Char('/') + name, false};
    }
}

// The DELETE finds the expense rows through the expense columns of Hm, which the UPDATE then
// clears, so the two cannot be swapped. An invoice without an ExpensePr deletes nothing.
void TInvoiceKeyChange::clearInvoiceExpenseLink(const TInvoiceKey &key)
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM zoredavov.ExpenseActual e USING Hm h WHERE h.Pr=:Pr AND h.Spk=:Spk AND h.Hm=:Hm "
                             "AND h.ExpensePr IS NOT NULL AND e.Pr=h.ExpensePr AND e.ExpenseGrp=h.ExpenseGrp "
                             "AND e.ExpenseSaif=h.ExpenseSaif AND e.OrderNum=h.ExpenseOrderNum AND e.BillNum=:Hm;")
           << QStringLiteral("UPDATE Hm SET ExpensePr=NULL,ExpenseGrp=NULL,ExpenseSaif=NULL,ExpenseOrderNum=NULL "
                             "WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm;");
    bindKey(*q, key);
    q->ExecSQL();
}

// The order matters: refusals on project and shared notes come before the first row is changed,
// the log reads the lines before they move, and file planning reads them after.
void TInvoiceKeyChange::steps(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2)
{
    const bool prChanges = from.Pr != to.Pr;
    // The project rules apply when the project changes, the customer is one of the two tested, and
    // IsNotContractorProject is set; without it they are skipped.
    const bool contractorRules = prChanges && IsCustomer1000Or1070(m_dm.DB) && IsNotContractorProject;
    bool toContractor = false;
    if (contractorRules) {
        const bool fromNot = IsNotContractorProject(from.Pr);
        const bool toNot = IsNotContractorProject(to.Pr);
        // Going from a contractor project to a non-contractor one is refused. The opposite
        // direction is allowed but drops the expense link at the end, and two projects of the same
        // kind need neither.
        if (!fromNot && toNot)
            refuse(m_dm, QStringLiteral("לא ניתן לשנות חשבונית לפרויקט זה, כיוון שלא התבצע שיוך לסעיף תקציבי מתאים. "
                                        "יש לפנות למערכות מידע"));
        toContractor = fromNot && !toNot;
    }
    // Delivery notes are keyed by project and supplier, not by invoice number, so a change of
    // number alone leaves them in place.
    if (prChanges || from.Spk != to.Spk) {
        auto shared = NewSpeedQuery(m_dm.DB);
        // A note also used by another invoice cannot follow this one, as the other invoice's lines
        // would still refer to it under the old key. One clash is enough to refuse, hence LIMIT 1.
        shared->SQL << QStringLiteral("SELECT b.Tm,b.Hm FROM HmDet a INNER JOIN HmDet b "
                                      "ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm) "
                                      "WHERE a.Tm IS NOT NULL AND a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm AND a.Hm<>b.Hm LIMIT 1");
        bindKey(*shared, from);
        shared->Open();
        if (!shared->Eof())
            refuse(m_dm, QStringLiteral("תעודת משלוח ") + shared->FieldByName(QStringLiteral("Tm")).AsString()
                             + QStringLiteral(" המקושרת לחשבונית הנ\"ל מקושרת גם לחשבונית ")
                             + shared->FieldByName(QStringLiteral("Hm")).AsString()
                             + QStringLiteral(" ולכן לא ניתן לבצע את העדכון."));
        auto notes = NewSpeedQuery(m_dm.DB);
        notes->SQL << QStringLiteral("SELECT DISTINCT a.Tm,b.FileName2 FROM HmDet a INNER JOIN Tm b "
                                     "ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm) WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm");
        bindKey(*notes, from);
        notes->Open();
        // The notes are read in full before the loop below, which deletes rows from the very table
        // this query joins.
        QList<QPair<QString, QString>> list;
        for (bool row = !notes->Eof(); row; row = notes->Next())
            list << qMakePair(notes->FieldByName(QStringLiteral("Tm")).AsString(),
                              notes->FieldByName(QStringLiteral("FileName2")).AsString().trimmed());
        for (const auto &[tm, file] : list) {
            moveDeliveryNote(from, to, tm);
            if (file.isEmpty())
                continue;
            // An empty folder skips just the file; the note's rows have already been moved. Both
            // keys use the same setting, so a usable old folder means the new one is not empty
            // either.
            const QString oldFolder = supplierFolder(QStringLiteral("TmFilesDir"), from.Pr, from.Spk);
            if (oldFolder.isEmpty())
                continue;
            if (!isPlainLevel(file) || file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')))
                refuse(m_dm, QStringLiteral("שם קובץ מחוץ לתיקיית הקבצים: ") + file);
            m_moves << TFileMove{oldFolder + file, supplierFolder(QStringLiteral("TmFilesDir"), to.Pr, to.Spk) + file, true};
        }
    }
    moveInvoiceLog(from, to);
    moveInvoiceRecord(from, to, fileName2);
    planInvoiceFiles(from, to, fileName2);
    // Takes the new key because the invoice row already stands under it.
    if (toContractor)
        clearInvoiceExpenseLink(to);
}

// Failures are collected instead of thrown, so one bad file does not stop the rest. An empty
// result means each planned copy succeeded, or that nothing was planned.
QStringList TInvoiceKeyChange::runFileMoves()
{
    QStringList problems;
    for (const TFileMove &m : std::as_const(m_moves)) {
        QString source = m.From;
        try {
            // The copy reads from the path returned here, which may differ from m.From; the
            // problem lines keep showing the planned path.
            source = FetchStoreFile(m.From);
        } catch (const std::exception &e) {
            problems << m.From + QStringLiteral(" -> ") + m.To + QStringLiteral(": ") + QString::fromUtf8(e.what());
            continue;
        }
        if (!WebFileStoreOn() && !QFileInfo(source).isFile()) {
            problems << m.From + QStringLiteral(" -> ") + m.To + QStringLiteral(": ")
                            + LangText("the file does not exist", "הקובץ אינו קיים");
            continue;
        }
        // Gives an existing target owner write permission, so a read-only mark on it does not get
        // in the way of the copy.
        if (!WebFileStoreOn() && QFileInfo(m.To).isFile())
            QFile(m.To).setPermissions(QFile(m.To).permissions() | QFileDevice::WriteOwner);
        bool copied = false;
        try {
            copied = StoreCopyFile(source, m.To, false);
        } catch (const std::exception &) {
            copied = false;
        }
        if (!copied) {
            problems << m.From + QStringLiteral(" -> ") + m.To + QStringLiteral(": ")
                            + LangText("the copy failed", "ההעתקה נכשלה");
            continue;
        }
        // Reached only after a successful copy, so a failed one leaves the source where it was.
        // With the web store on, nothing is deleted here.
        if (m.Move && !WebFileStoreOn()) {
            QFile(source).setPermissions(QFile(source).permissions() | QFileDevice::WriteOwner);
            QFile::remove(source);
        }
    }
    // The list is used up, failed entries included, so calling MoveFiles again does not retry
    // them.
    m_moves.clear();
    return problems;
}

QStringList TInvoiceKeyChange::ChangeInvoiceKey(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2)
{
    ChangeRows(from, to, fileName2);
    // The files follow only what was committed.
    return runFileMoves();
}

// The second half for callers that ran ChangeRows themselves. After a failed ChangeRows the list
// is empty and this does nothing.
QStringList TInvoiceKeyChange::MoveFiles()
{
    return runFileMoves();
}

// Commits on success; on an exception it rolls back and rethrows, so the caller sees the original
// error.
void TInvoiceKeyChange::ChangeRows(const TInvoiceKey &from, const TInvoiceKey &to, const QString &fileName2)
{
    // Drops moves left from an earlier call whose files were not run, so they cannot be carried
    // out along with this change.
    m_moves.clear();
    BeginDbTransaction(m_dm.DB);
    try {
        steps(from, to, fileName2);
        // Runs inside the transaction with the rows already under the new key; an exception from
        // it undoes the whole change.
        if (AfterRowsMoved)
            AfterRowsMoved();
        // Checked after the move and before the commit, so it sees the invoice under its new key
        // and an exception can still undo everything.
        if (IsOneInvoiceNumberPerSupplier(m_dm.DB))
            CheckInvoiceNumberUniqueForSupplier(m_dm.DB, to.Pr, to.Hm, to.Spk);
        CommitDbTransaction(m_dm.DB);
    } catch (...) {
        // Without this, a later MoveFiles would move files for rows that went back to their old
        // key.
        m_moves.clear();
        RollbackDbTransaction(m_dm.DB);
        throw;
    }
}

} // namespace Dunra
