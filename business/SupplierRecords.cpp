/*
 * Guards changes to supplier records and carries a changed supplier code through the tables that
 * hold it. Checks run before a post or delete: they ask the user, stop on conflicts by raising
 * NukAbort, and leave the confirmed codes as a property on the query. Hooks on the same query read
 * that property when the record is written, and move or delete the dependent rows at that moment.
 * The property is the one link between the two halves, so a check clears it on entry and sets it
 * last. A move can also be run directly, without the prompts.
 */
#include "SupplierRecords.h"

#include "BoundSelect.h"
#include "CustomerNumber.h"
#include "core/data/Database.h"
#include "core/data/GetQuery.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/data/ConnectionSetup.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

#include <QPointer>
#include <QSet>

namespace {

// A document number that both codes have in one project stops the move.
void abortOnSharedDocument(TDatabase *database, const TBinds &codes, const QString &table, const QString &key,
                           const QString &what, const QString &ending, int oldCode, int newCode)
{
    // The table is joined to itself on project and number, so note 55 under both codes in project
    // A is a hit, while 55 in project A and 55 in project B is not. The outer join to Pr keeps the
    // hit even when the project has no row there; one hit is enough to stop.
    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT a.%2 AS Num,c.Teur FROM %1 a INNER JOIN %1 b ON (a.Pr=b.Pr AND a.%2=b.%2) "
                             "LEFT OUTER JOIN Pr c ON (a.Pr=c.Pr) WHERE a.Spk=:FromSpk AND b.Spk=:ToSpk LIMIT 1")
                  .arg(table, key);
    for (const auto &[name, value] : codes)
        q->ParamByName(name).SetValue(value);
    q->Open();
    if (q->Eof())
        return;
    ShowMsg(what + q->FieldByName(QStringLiteral("Num")).AsString() + QStringLiteral(" בפרויקט ")
            + q->FieldByName(QStringLiteral("Teur")).AsString() + ending + QString::number(newCode) + QLatin1Char(',')
            + QString::number(oldCode) + QLatin1Char('.'));
    // The user has already seen the message, so the abort carries no text of its own.
    throw NukAbort();
}

// Copies the old code's rows of a table under the new code: every column as
// it is, Spk replaced, and a further replacement where given. The column
// names come from the catalogue.
void copyRows(TDatabase *database, const QString &table, const TBinds &codes,
              const QString &otherColumn = QString(), const QString &otherValue = QString())
{
    // Reading the columns at run time lets a column added to the table later be copied too, with
    // no change here.
    const QStringList columns = TableColumnList(database, table).split(QLatin1Char(','));
    QStringList values;
    for (const QString &column : columns) {
        // Quotes and blanks are stripped for the comparison only. The lists keep the name as
        // delivered, since a quoted name must stay quoted in the SQL.
        const QString bare = column.trimmed().remove(QLatin1Char('"'));
        if (bare.compare(QLatin1String("Spk"), Qt::CaseInsensitive) == 0)
            values << QStringLiteral(":ToSpk");
        else if (!otherColumn.isEmpty() && bare.compare(otherColumn, Qt::CaseInsensitive) == 0)
            values << otherValue;
        else
            values << column;
    }
    // Both lists are in the same order, which is what pairs each value with its column. For
    // columns Spk,Num,Ym with Num replaced, the select reads :ToSpk,Num+:MaxNum,Ym.
    ExecBound(database,
              QStringLiteral("INSERT INTO %1 (%2)\nSELECT %3 FROM %1 WHERE Spk=:FromSpk")
                  .arg(table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))),
              codes);
}

// A document number that both codes have in one project stops the move
// before anything is written.
void checkMoveConflicts(TDatabase *database, int oldCode, int newCode)
{
    const TBinds codes{{QStringLiteral("FromSpk"), oldCode}, {QStringLiteral("ToSpk"), newCode}};
    const QString both = QStringLiteral(" קיימת בשני הספקים ");
    abortOnSharedDocument(database, codes, QStringLiteral("Tm"), QStringLiteral("Tm"), QStringLiteral("תעודת משלוח "),
                          both, oldCode, newCode);
    abortOnSharedDocument(database, codes, QStringLiteral("Hm"), QStringLiteral("Hm"), QStringLiteral("חשבונית "), both,
                          oldCode, newCode);
    // Bills has its own ending because the Hebrew noun is masculine here and feminine in the two
    // messages above.
    abortOnSharedDocument(database, codes, QStringLiteral("Bills"), QStringLiteral("Num"), QStringLiteral("חשבון ספק "),
                          QStringLiteral(" קיים בשני הספקים "), oldCode, newCode);
}

// The move in one transaction (joining the caller's).
void moveDocuments(TDatabase *database, int oldCode, int newCode)
{
    const TBinds codes{{QStringLiteral("FromSpk"), oldCode}, {QStringLiteral("ToSpk"), newCode}};
    BeginDbTransaction(database);
    try {
        // With no rows under the new code Max gives null, which becomes 0, and the old numbers
        // stay as they are. If the new code already reaches 7, the old code's 1 to 3 become 8 to
        // 10.
        const qint64 maxNum =
            SelectBound(database, QStringLiteral("SELECT Max(Num) as Num FROM SpkZudevu WHERE Spk=:ToSpk"),
                        QStringLiteral("Num"), codes)
                .toLongLong();
        TBinds withMax = codes;
        withMax.emplace_back(QStringLiteral("MaxNum"), maxNum);
        // SpkOrder in Zudevu and Num in SpkZudevu must shift by the same amount, or the orders
        // would no longer match their copied rows.
        ExecBound(database, QStringLiteral("UPDATE Zudevu SET Spk=:ToSpk,SpkOrder=SpkOrder+:MaxNum WHERE Spk=:FromSpk"),
                  withMax);
        copyRows(database, QStringLiteral("SpkZudevu"), withMax, QStringLiteral("Num"), QStringLiteral("Num+:MaxNum"));
        // Tm is copied before TmDet and Hm before HmDet, so the header rows exist under the new
        // code when their lines arrive.
        for (const char *table : {"Tm", "TmDet", "Bills", "Hm", "HmDet"})
            copyRows(database, QLatin1String(table), codes);

        // Where both codes have a row for the same Ym, the new code's row gives way to the old
        // one's. This must come before YmSpk is copied, otherwise that Ym would stand twice under
        // the new code.
        ExecBound(database, QStringLiteral("DELETE FROM YmSpk WHERE Spk=:ToSpk AND Ym IN (SELECT Ym FROM YmSpk WHERE "
                                           "Spk=:FromSpk)"),
                  codes);
        for (const char *table : {"YmSpk", "ItemsSpk", "HozComp", "HozPr", "HozCompPrc", "HozPrPrc", "Moadafim"})
            copyRows(database, QLatin1String(table), codes);
        // The old rows go only after all the copies are made. TmDet and HmDet are emptied before
        // Tm and Hm, the reverse of the copying order.
        for (const char *table : {"SpkZudevu", "TmDet", "Tm", "HmDet", "Hm", "Bills", "YmSpk", "ItemsSpk", "HozPr",
                                  "HozCompPrc", "HozPrPrc", "HozComp", "Moadafim"})
            ExecBound(database, QStringLiteral("DELETE FROM %1 WHERE Spk=:FromSpk").arg(QLatin1String(table)), codes);

        // Every further table that holds the code follows it in the same
        // transaction, so that no row is left under a code that no longer
        // exists (the supplier row itself is renamed by the caller's post).
        ExecBound(database, QStringLiteral("UPDATE Tpr SET Hoz_KblCode=:ToSpk WHERE Hoz_KblCode=:FromSpk"), codes);
        auto tables = NewSpeedQuery(database);
        // Views are left out, as are implicit schemas such as pg_catalog. The name is compared in
        // lower case because PostgreSQL folds unquoted names. Tables already handled above are
        // listed again, but no longer hold rows of the old code, so their update changes nothing.
        // Tpr is not found this way, as its column has another name.
        tables->SQL << QStringLiteral(
            "SELECT DISTINCT c.table_schema||'.'||c.table_name AS Name FROM information_schema.columns c "
            "JOIN information_schema.tables t ON (t.table_schema=c.table_schema AND t.table_name=c.table_name) "
            "WHERE t.table_type='BASE TABLE' AND c.column_name='spk' AND c.table_schema = ANY (current_schemas(false)) "
            "AND c.table_name<>'spk' ORDER BY 1");
        tables->Open();
        // The names are collected first, so the updates do not run while the list is still being
        // read.
        QStringList others;
        for (bool row = !tables->Eof(); row; row = tables->Next())
            others << tables->FieldByName(QStringLiteral("Name")).AsString();
        for (const QString &table : std::as_const(others))
            ExecBound(database, QStringLiteral("UPDATE %1 SET Spk=:ToSpk WHERE Spk=:FromSpk").arg(table), codes);
        CommitDbTransaction(database);
    } catch (...) {
        // The error is passed on after the rollback, so the caller learns that the move did not
        // happen.
        RollbackDbTransaction(database);
        throw;
    }
}

// Names of the properties that carry confirmed codes from the checks to the write hooks: a list of
// old and new code for a move, a single code for a delete.
const char *const kPendingMove = "nukPendingSpkMove";
const char *const kPendingDelete = "nukPendingSpkDelete";

// Shown for codes above 0 when a record is edited or deleted; it warns that the next
// synchronisation overwrites changes to an active internet supplier. Posting uses its own wording.
const QString kSyncNotice =
    QStringLiteral("שים לב, ספק אינטרנטי. אם הספק פעיל עדכונים שיבוצעו ידרסו בסינכרון הבא.");

int spkOf(const TDataSet &dataSet)
{
    return int(dataSet.FieldByName(QStringLiteral("Spk")).AsInteger());
}

// The writes that a rule asked for run in the record's own write, inside
// its transaction. Each is tied to the codes it was confirmed for: a
// record that changed since (another post after a cancel) runs nothing.
void installWriteHooks(TDatabase *database, TQuery &dataSet)
{
    // Three functions install the hooks on the same query. Without this mark each call would wrap
    // the handlers once more.
    if (dataSet.property("nukSpkHooks").toBool())
        return;
    dataSet.setProperty("nukSpkHooks", true);
    // The handlers live as long as the query, which may outlast the database; the guarded pointer
    // then turns null and they do nothing.
    QPointer<TDatabase> db(database);
    // A handler set earlier is kept and runs first, so installing these rules does not replace it.
    auto previousUpdate = dataSet.BeforeApplyUpdate;
    dataSet.BeforeApplyUpdate = [db, previousUpdate](TQuery &q) {
        if (previousUpdate)
            previousUpdate(q);
        const QVariantList move = q.property(kPendingMove).toList();
        // Cleared before it is tested, so neither a mismatch nor a failing move leaves it for a
        // later write.
        q.setProperty(kPendingMove, QVariant());
        const TField &spk = q.FieldByName(QStringLiteral("Spk"));
        // Both ends must still match. If the move from -1000 to -1005 was confirmed and the record
        // now says -1006, nothing is moved.
        if (db && move.size() == 2 && !q.IsNewRecord && spk.OldValue().toInt() == move[0].toInt()
            && spk.AsInteger() == move[1].toInt()) {
            // Checked a second time because documents may have been added since the user
            // confirmed.
            checkMoveConflicts(db, move[0].toInt(), move[1].toInt());
            moveDocuments(db, move[0].toInt(), move[1].toInt());
        }
    };
    auto previousDelete = dataSet.BeforeApplyDelete;
    dataSet.BeforeApplyDelete = [db, previousDelete](TQuery &q) {
        if (previousDelete)
            previousDelete(q);
        const QVariant code = q.property(kPendingDelete);
        q.setProperty(kPendingDelete, QVariant());
        // A delete runs only for the code that was confirmed; another record under the cursor
        // leaves these tables alone.
        if (!db || !code.isValid() || code.toInt() != spkOf(q))
            return;
        // The transaction of the record's delete holds them together.
        for (const char *table : {"SpkToSpkhh", "SpkMoadaf", "YmSpk", "SpkFiles", "SpkHavarotInfo"})
            ExecBound(db, QStringLiteral("DELETE FROM %1 WHERE Spk=:Spk").arg(QLatin1String(table)),
                      {{QStringLiteral("Spk"), code.toInt()}});
    };
}

} // namespace

QString SpkDatasetFixedFields()
{
    // The pieces are joined by the compiler into one list, so each line but the last must end with
    // a semicolon or two field names would merge.
    return QStringLiteral(
        "SpkHH;SpkNuk;TTS;Pnimi;Sug_IsSpk;Sug_IsKbl;HP;Moadaf;Contact;ContactTel;ContactFax;ContactPele;Email;"
        "Contact_WWW;ContactTel_WWW;ContactFax_WWW;ContactPele_WWW;Email_WWW;Sug_IsSpk_WWW;Sug_IsKbl_WWW;Moadaf_WWW;"
        "SugTash;MasBamakor;AhuzMam;IsPortal;DateModifiedIsPortal;HideWebItems;EmailForMatrizaZudevu;Mukpe;Logisti;"
        "Misradi;TarUpdate;Eikuv;EikuvFinal;EikuvFromHH;SugSevev;SugSevevTeur;AllowTmWithoutOrder;AllowHmWithoutTm;"
        "HithashevBeKamOrder;Portal_only_hm;TokefRishayon;TokefBituah");
}

void SetSpkDatasetFixedFields(TDatabase *database, TQuery &dataSet)
{
    // The same list serves twice: these fields are not written back with the record and are
    // excluded from ordering.
    dataSet.UnUpdatebleFields = SpkDatasetFixedFields();
    dataSet.SetExcFieldsForOrderBy(SpkDatasetFixedFields());
    dataSet.SetExcFieldsTableNameForOrderBy(QString());
    installWriteHooks(database, dataSet);
}

void AssignNewLocalSpkCode(TDatabase *database, TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Spk")).SetAsInteger(NextLocalSpkCode(database));
}

// The flag does more than open the field: while it is off, CheckLocalSpkNegative tests the sign of
// the code and CheckSpkBeforePost demands a name.
void UnlockSpkField(TDatabase *, TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Spk")).ReadOnly = false;
}

void LockSpkField(TDatabase *, TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Spk")).ReadOnly = true;
}

namespace {

// The fallback for the whole program, used when AskDefinePurchasingSupplier is called with an
// empty chooser.
TContractorChooser g_contractorChooser;

} // namespace

void InstallContractorChooser(TContractorChooser chooser)
{
    g_contractorChooser = std::move(chooser);
}

void AskDefinePurchasingSupplier(TDatabase *database, const TContractorChooser &chooser)
{
    // Other customer numbers leave at once, so a missing chooser raises an error only where the
    // list is really needed.
    if (!IsCode1000Or1070(GetCustomerNumber(database)))
        return;
    const TContractorChooser &choose = chooser ? chooser : g_contractorChooser;
    if (!choose)
        throw NukError(LangText("No contractor list is installed in this program.",
                                "לא הותקנה רשימת קבלנים בתוכנית זו."));
    // An empty result means nothing was chosen; the function then returns without a question and
    // without an abort.
    const std::optional<QString> chosen = choose(database);
    if (!chosen)
        return;
    if (AskYesNo(QStringLiteral("האם ברצונך להגדיר את ") + *chosen + QStringLiteral(" כספק רכש?")) == 1)
        throw NukAbort();
}

void CheckSpkEditAllowed(TDatabase *database, TDataSet &dataSet)
{
    // These customers are stopped without a message, before the synchronisation notice could
    // appear.
    if (IsCode1000Or1070(GetCustomerNumber(database)))
        throw NukAbort();
    if (spkOf(dataSet) > 0)
        ShowMsg(kSyncNotice);
}

void CheckLocalSpkNegative(TDatabase *, const TField &spk)
{
    // A locked code is not the user's entry, so a positive one passes.
    AbortWithMsg(!spk.ReadOnly && spk.AsInteger() > 0,
                 LangText("Local supplier number must start with minus sign.", "מספר ספק מקומי חייב להתחיל בסימן מינוס."));
}

void CheckSpkBeforePost(TDatabase *database, TQuery &dataSet)
{
    installWriteHooks(database, dataSet);
    // A move confirmed for an earlier attempt must not survive when one of the checks below aborts
    // this one.
    dataSet.setProperty(kPendingMove, QVariant());
    const TField &spk = dataSet.FieldByName(QStringLiteral("Spk"));
    const bool inserting = dataSet.State() == TDataSetState::dsInsert;
    const bool editing = dataSet.State() == TDataSetState::dsEdit;
    if (inserting)
        CheckLocalSpkNegative(database, spk);
    else if (editing && spk.AsInteger() > 0)
        ShowMsg(QStringLiteral("שים לב, קוד ספק אינטרנטי. אם הספק פעיל עדכונים שיבוצעו ידרסו בסינכרון הבא."));

    const QString hp = dataSet.FieldByName(QStringLiteral("HP")).AsString();
    if (!hp.isEmpty()) {
        // The record's own row, still under its old code while the code
        // changes, is not another supplier.
        const qint64 own = editing && spk.OldValue().isValid() ? spk.OldValue().toLongLong() : spk.AsInteger();
        // Both the present and the former code are excluded: while -1000 becomes -1005, neither
        // counts as another supplier with the same HP. The join skips HP rows whose supplier is
        // not in Spk. A valid result means a match was found.
        const QVariant other =
            SelectBound(database,
                        QStringLiteral("SELECT a.Spk FROM SpkToSpkHH a INNER JOIN Spk b ON (a.Spk=b.Spk) WHERE a.Spk<>:Spk "
                                       "AND a.Spk<>:OwnSpk AND a.HP=:Hp"),
                        QStringLiteral("Spk"),
                        {{QStringLiteral("Spk"), spk.AsInteger()}, {QStringLiteral("OwnSpk"), own}, {QStringLiteral("Hp"), hp}});
        AbortWithMsg(other.isValid(), QStringLiteral("מספר עוסק זהה למספר עוסק של ספק- ") + other.toString());
    }
    if (!spk.ReadOnly)
        CheckFieldHasValue(dataSet.FieldByName(QStringLiteral("Name")));

    const QVariant oldCode = spk.OldValue();
    // An insert never gets here, and neither does an edit that keeps the code; only a real change
    // needs a move.
    if (editing && oldCode.isValid() && oldCode.toLongLong() != spk.AsInteger()) {
        const int from = oldCode.toInt();
        const int to = int(spk.AsInteger());
        // The new code must be free in Spk. Other tables may still hold rows under it, which is
        // why the document conflicts are checked as well.
        AbortIfAny(database, QStringLiteral("SELECT Count(*) as Result FROM Spk WHERE Spk=") + QString::number(to),
                   QStringLiteral("ספק ") + QString::number(to) + QStringLiteral(" קיים כבר"));
        if (AskOkCancel(QStringLiteral("האם ברצונך להעביר את פרטי ספק ") + QString::number(from)
                        + QStringLiteral(" לספק ") + QString::number(to))
            != 1)
            throw NukAbort();
        // Conflicts are shown now, before anything is written; the move
        // itself joins the write of the renamed record.
        checkMoveConflicts(database, from, to);
        // Set last, so a refused question or a conflict leaves nothing for the hook to carry out.
        dataSet.setProperty(kPendingMove, QVariantList{from, to});
    }
}

void CheckSpkCanDelete(TDatabase *database, TQuery &dataSet)
{
    installWriteHooks(database, dataSet);
    // Withdraws an earlier confirmation before asking again, so cancelling here cannot leave a
    // delete pending.
    dataSet.setProperty(kPendingDelete, QVariant());
    if (AskOkCancelDefCancel(QStringLiteral("האם ברצונך למחוק את הספק?")) != 1)
        throw NukAbort();
    const int code = spkOf(dataSet);
    if (code > 0)
        ShowMsg(kSyncNotice);
    if (IsCode1000Or1070(GetCustomerNumber(database)))
        throw NukAbort();
    const QString spk = QString::number(code);
    // Orders, price list, delivery notes, invoices and subprojects block the delete. The tables
    // that the delete hook empties are not tested, because their rows go with the supplier.
    AbortIfAny(database, QStringLiteral("SELECT Count(*) as Result FROM Zudevu WHERE Spk=") + spk,
               QStringLiteral("קיימות הזמנות לא ניתן למחוק"));
    AbortIfAny(database, QStringLiteral("SELECT Count(*) as Result FROM ItemsSpk WHERE Spk=") + spk,
               QStringLiteral("קיים מחירון לא ניתן למחוק"));
    AbortIfAny(database, QStringLiteral("SELECT Count(*) as Result FROM Tm WHERE Spk=") + spk,
               QStringLiteral("קיימות תעודות משלוח לא ניתן למחוק"));
    AbortIfAny(database, QStringLiteral("SELECT Count(*) as Result FROM Hm WHERE Spk=") + spk,
               QStringLiteral("קיימות חשבוניות לא ניתן למחוק"));
    // The message names the first subproject, as Pr/Tpr. Its query is an argument and so runs
    // before the count is judged, even when there is no such subproject.
    AbortIfAny(database, QStringLiteral("SELECT Count(*) as Result FROM Tpr WHERE hoz_kblCode=") + spk,
               QStringLiteral("קבלן משויך לתת פרויקט ")
                   + SelectString(database, QStringLiteral("SELECT Pr||'/'||Tpr as Result FROM Tpr WHERE hoz_kblCode=")
                                                + spk + QStringLiteral(" ORDER BY Pr,Tpr,Num LIMIT 1")));
    dataSet.setProperty(kPendingDelete, code);
}

int NextLocalSpkCode(TDatabase *database)
{
    const qint64 lowest = SelectInteger(database, QStringLiteral("SELECT MIN(Spk) as Result FROM Spk"));
    // Local codes count downwards from -1000. A lowest code of -1004 gives -1005, while -5 or 300
    // gives -1000, so small negative codes do not shift the range.
    return lowest < -999 ? int(lowest - 1) : -1000;
}

// Moves without asking and without the hooks. The conflict check comes before the transaction
// begins, and the row in Spk itself is not renamed here.
void MoveSpkDocuments(TDatabase *database, int oldCode, int newCode)
{
    checkMoveConflicts(database, oldCode, newCode);
    moveDocuments(database, oldCode, newCode);
}
