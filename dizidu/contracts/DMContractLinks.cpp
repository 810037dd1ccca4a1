// TDM: the services of the bills, budget, item-list, spaces and older-system
// parts that the contract rules call. The small ones are complete; those
// marked "not yet" are the interfaces their own parts fill in.
#include "DM.h"

#include "ContractsUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"

#include <QRegularExpression>

namespace {

QString field(TNukTable *t, const char *name)
{
    const TField *f = t->Active() && (!t->IsEmpty() || t->IsEditing()) ? t->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

} // namespace

double TDM::ExpenseDiziduBalance() const
{
    // The order's budget detail line less what the line's other orders take,
    // on the link columns as they stand in the record.
    const auto bind = [this](TSpeedQuery &q) {
        q.ParamByName(QStringLiteral("ExpensePr")).SetValue(Tb_Tpr->FieldByName(QStringLiteral("ExpensePr")).Value());
        q.ParamByName(QStringLiteral("ExpenseGrp")).SetAsString(field(Tb_Tpr, "ExpenseGrp"));
        q.ParamByName(QStringLiteral("ExpenseSaif")).SetAsString(field(Tb_Tpr, "ExpenseSaif"));
        q.ParamByName(QStringLiteral("ExpenseOrderNum")).SetAsString(field(Tb_Tpr, "ExpenseOrderNum"));
    };
    const QString line = QStringLiteral("WHERE Pr=CAST(:ExpensePr AS integer) AND ExpenseGrp=:ExpenseGrp AND "
                                        "ExpenseSaif=:ExpenseSaif");
    auto d = NewSpeedQuery(DB);
    d->SQL << QStringLiteral("SELECT DetailNum FROM zoredavov.ExpenseZudevu") << line
           << QStringLiteral("AND OrderNum=:ExpenseOrderNum");
    bind(*d);
    d->Open();
    const qint64 detail = d->FieldByName(QStringLiteral("DetailNum")).AsInteger();
    auto b = NewSpeedQuery(DB);
    b->SQL << QStringLiteral("SELECT SUM(UpdatedQuantity*UpdatedPrice) AS Amount FROM zoredavov.ExpenseSaifDetail") << line
           << QStringLiteral("AND DetailNum=:DetailNum");
    bind(*b);
    b->ParamByName(QStringLiteral("DetailNum")).SetAsInteger(detail);
    b->Open();
    auto o = NewSpeedQuery(DB);
    o->SQL << QStringLiteral("SELECT SUM(Amount) AS Amount FROM zoredavov.ExpenseZudevu") << line
           << QStringLiteral("AND DetailNum=:DetailNum AND OrderNum<>:ExpenseOrderNum");
    bind(*o);
    o->ParamByName(QStringLiteral("DetailNum")).SetAsInteger(detail);
    o->Open();
    return b->FieldByName(QStringLiteral("Amount")).AsFloat() - o->FieldByName(QStringLiteral("Amount")).AsFloat();
}

bool TDM::IsOldSystemLinked() const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT NukDataBaseName,NukOdbcDsn FROM dbkbl.Setup ORDER BY Num LIMIT 1");
    q->Open();
    return !q->FieldByName(QStringLiteral("NukDataBaseName")).AsString().trimmed().isEmpty()
           && !q->FieldByName(QStringLiteral("NukOdbcDsn")).AsString().trimmed().isEmpty();
}

void TDM::RepadItemCodes(const QString &, const QString &, int, int)
{
    // Runs while the contract row is written: the stored widths are still
    // the old ones, the current row holds the new ones.
    RepadItemCodes();
}

void TDM::FreezeContractVersion(int num)
{
    if (num == 0)
        throw NukError(QStringLiteral("חשבון מספר אפס"));
    const QString pr = currentPr(), tpr = currentTpr();
    DbConnection &c = RequireConnection(DB);
    const auto copy = [&](const char *table) {
        const QString name = QLatin1String(table);
        QStringList columns = TableColumnList(DB, name).split(QLatin1Char(','));
        QStringList select = columns;
        for (QString &col : select) {
            if (QString(col).remove(QLatin1Char('"')).compare(QLatin1String("num"), Qt::CaseInsensitive) == 0)
                col = QString::number(num);
        }
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=")
                      + QString::number(num) + QLatin1Char(';')
               << QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                      + QStringLiteral(") SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + name
                      + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0;");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ExecSQL();
    };
    DbTransaction t(c);
    copy("Tpr");
    copy("ctHafhatot");
    // The item triggers skip their stamping while the version's items are
    // written.
    const QString doTrigger = c.sessionValue(QStringLiteral("nuk.do_trigger"));
    ExecSql(DB, QStringLiteral("SELECT set_config('nuk.do_trigger', '0', true)"));
    copy("ctKK");
    ExecSql(DB, QStringLiteral("SELECT set_config('nuk.do_trigger', ") + SqlQuoted(doTrigger) + QStringLiteral(", true)"));
    for (const char *table : {"ExportHH_Mash", "ExportHH_Main"}) {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("DELETE FROM ") + QLatin1String(table) + QStringLiteral(" WHERE Pr=:Pr AND Tpr=:Tpr AND Num=")
                      + QString::number(num);
        q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
        q->ExecSQL();
    }
    for (const char *table : {"ctKam", "ctMikdamot", "ctMivnim", "ctPrk", "ctTatPrk"})
        copy(table);
    // The project's spaces as they are now (the columns the version table
    // keeps of them), and the charges to the contractor: a bill is
    // recomputed later from these frozen rows.
    const QStringList projectSpaceColumns = TableColumnList(DB, QStringLiteral("tkzSp")).toLower().split(QLatin1Char(','));
    QStringList spaceColumns;
    for (const QString &column : TableColumnList(DB, QStringLiteral("ctSp")).split(QLatin1Char(','))) {
        const QString bare = QString(column).remove(QLatin1Char('"')).toLower();
        if (bare != QLatin1String("pr") && bare != QLatin1String("tpr") && bare != QLatin1String("num")
            && projectSpaceColumns.contains(column.toLower()))
            spaceColumns << column;
    }
    auto sp = NewSpeedQuery(DB);
    sp->SQL << QStringLiteral("DELETE FROM ctSp WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num;")
            << QStringLiteral("INSERT INTO ctSp (Pr,Tpr,Num,") + spaceColumns.join(QLatin1Char(','))
                   + QStringLiteral(") SELECT Pr,:Tpr,:Num,") + spaceColumns.join(QLatin1Char(','))
                   + QStringLiteral(" FROM tkzSp WHERE Pr=:Pr");
    sp->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    sp->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    sp->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    sp->ExecSQL();
    BuildContractorCharges(num);
    BuildChargesFromOtherContracts(num);
    t.commit();
}

int TDM::ContractApprovalStationCount() const
{
    return int(SelectInteger(DB, QStringLiteral("SELECT COALESCE(MAX(Tahana),0) AS Result FROM htmTahanotHH")));
}

bool TDM::ContractFirstStationSigned(const QString &pr, const QString &tpr, int num) const
{
    auto q = NewSpeedQuery(DB);
    q->SQL << QStringLiteral("SELECT Htm1 FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=:Num");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->ParamByName(QStringLiteral("Num")).SetAsInteger(num);
    q->Open();
    return q->FieldByName(QStringLiteral("Htm1")).AsInteger() > 0;
}

void TDM::SignContract(const QString &pr, const QString &tpr)
{
    if (ContractSigner)
        ContractSigner(pr, tpr);
}
