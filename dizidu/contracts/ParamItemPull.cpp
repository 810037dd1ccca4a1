/*
 * Pulls a parametric item into the current cost-analysis item in two phases. The first only reads
 * and decides: it loads parameters and recipe, checks the formulas, asks for the values and stores
 * a quantity in each recipe line. The second writes those quantities to ctBpraz by SQL inside one
 * transaction, past the open datasets. That is why the detail table is settled before the start
 * and reopened at the end. Every refusal leaves by NukAbort after its message, before the
 * transaction begins.
 */
#include "ParamItemPull.h"

#include "Analyses.h"
#include "DM.h"

#include "CurrentRow.h"

#include "ContractsUi.h"

#include "business/BoundSelect.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/Formula.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"

#include <cmath>
#include <vector>

namespace {

// One row of ctParamMash. The quantity stays 0 until the answers are known and the formula is
// computed; rem stays an invalid QVariant when the column is null, so null and empty text are kept
// apart.
struct TRecipeLine
{
    QString mash, formula;
    QVariant rem;
    double quantity = 0;
};

// The name is used for an unknown parameter only. Faults without a case of their own are reported
// as a formula that cannot be read.
QString faultText(TFormula::TFault fault, const QString &name)
{
    switch (fault) {
    case TFormula::TFault::UnknownName:
        return LangText("the parameter %1 is not defined for the item", "הפרמטר %1 אינו מוגדר לסעיף").arg(name);
    case TFormula::TFault::DivisionByZero:
        return LangText("division by zero", "חלוקה באפס");
    case TFormula::TFault::NotFinite:
        return LangText("the result is not a number", "התוצאה אינה מספר");
    default:
        return LangText("the formula cannot be read", "לא ניתן לקרוא את הנוסחה");
    }
}

} // namespace

void TParamItemPull::Pull(TDM &dm, const QString &saParam, const TAsker &ask)
{
    TContractsUi &ui = dm.Ui();
    TNukDatabase *DB = dm.DB;
    TNukTable *Tb_Bpraz = dm.Tb_Bpraz;
    TNukTable *Tb_BprazDet = dm.Tb_BprazDet;
    // With no current item or no parametric item given, the call ends without a message, before
    // the right is even tested.
    if (!Tb_Bpraz->Active() || Tb_Bpraz->IsEmpty() || saParam.isEmpty())
        return;
    if (!ui.HasRight(DB, QStringLiteral("UpdateBpraz"))) {
        ui.ShowMessage(LangText("Please Contact Your System Administrator For Permission.",
                                "פנה למנהל המערכת לקבלת הרשאה מתאימה (עדכון תחשיב)"));
        throw NukAbort();
    }
    if (Tb_BprazDet->Active())
        Tb_BprazDet->CheckBrowseMode();
    // The target's key is copied before anyone is asked, so the lines go to this item even if the
    // current row moves while the questions are open.
    const QString toPr = CurrentText(Tb_Bpraz, "Pr"), toTpr = CurrentText(Tb_Bpraz, "Tpr"),
                  toSa = CurrentText(Tb_Bpraz, "Sa");
    // Throws after the message and so never returns; the code after each call relies on that.
    const auto refuse = [&ui, &saParam](const QString &what) {
        ui.ShowMessage(LangText("Parametric item %1: %2", "סעיף פרמטרי %1: %2").arg(saParam, what));
        throw NukAbort();
    };

    // The parameters and the recipe are read and checked first: a formula
    // that no value could make right is refused before anyone is asked.
    std::vector<TQuestion> questions;
    // Parameter names in lower case, the form in which CheckForm receives them.
    QSet<QString> known;
    {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT Par,Teur,CheckValMsg,CheckVal FROM ctParamDesc WHERE Sa=:Sa ORDER BY Par");
        q->ParamByName(QStringLiteral("Sa")).SetAsString(saParam);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            TQuestion p{q->FieldByName(QStringLiteral("Par")).AsString().trimmed(),
                             q->FieldByName(QStringLiteral("Teur")).AsString(),
                             q->FieldByName(QStringLiteral("CheckVal")).AsString().trimmed(),
                             q->FieldByName(QStringLiteral("CheckValMsg")).AsString()};
            // The check is tried here with the value 0, ahead of all questions. A parameter
            // without a check skips this.
            if (!p.check.isEmpty() && !TFormula::Check(0, p.check))
                refuse(LangText("the check \"%1\" of the parameter %2 cannot be read",
                                "לא ניתן לקרוא את הבדיקה \"%1\" של הפרמטר %2")
                           .arg(p.check, p.par));
            known.insert(p.par.toLower());
            questions.push_back(std::move(p));
        }
    }
    std::vector<TRecipeLine> recipe;
    {
        auto q = NewSpeedQuery(DB);
        q->SQL << QStringLiteral("SELECT Mash,Kam,Rem FROM ctParamMash WHERE Sa=:Sa ORDER BY Mash");
        q->ParamByName(QStringLiteral("Sa")).SetAsString(saParam);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            TRecipeLine line;
            line.mash = q->FieldByName(QStringLiteral("Mash")).AsString().trimmed();
            line.formula = q->FieldByName(QStringLiteral("Kam")).AsString();
            if (const TNukVariant &rem = q->FieldByName(QStringLiteral("Rem")); !rem.IsNull())
                line.rem = rem.AsString();
            recipe.push_back(std::move(line));
        }
    }
    // Ends in refuse, so it does not return either.
    const auto lineFault = [&](const TRecipeLine &line, const TFormula::TResult &r) {
        refuse(LangText("the quantity \"%1\" of resource %2: %3", "הכמות \"%1\" של משאב %2: %3")
                   .arg(line.formula, line.mash, faultText(r.fault, r.name)));
    };
    for (const TRecipeLine &line : recipe) {
        const TFormula::TResult form = TFormula::CheckForm(line.formula, known);
        if (form.fault != TFormula::TFault::None)
            lineFault(line, form);
    }

    // The values; a Cancel (NukAbort) leaves everything as it was.
    TFormula::TValues values;
    // Questions come in the order of Par. The answer is used as returned, so the asker has to
    // apply the parameter's check before it returns.
    for (const TQuestion &p : questions)
        values.insert(p.par, ask(p));
    // A formula of good form can still fail on the values: 10/A passes the check above but divides
    // by zero when A is 0. All lines are computed before the first write, so a fault in the last
    // one leaves the earlier ones unwritten too.
    for (TRecipeLine &line : recipe) {
        const TFormula::TResult r = TFormula::Compute(line.formula, values);
        if (!r.value)
            lineFault(line, r);
        // Reached only with a value present, because lineFault throws.
        line.quantity = *r.value;
    }

    // The key shared by all the writes; each line and the log extend their own copy of it.
    const TBinds target{{QStringLiteral("ToPr"), toPr}, {QStringLiteral("ToTpr"), toTpr}, {QStringLiteral("ToSa"), toSa}};
    BeginDbTransaction(DB);
    try {
        for (const TRecipeLine &line : recipe) {
            TBinds binds = target;
            binds.emplace_back(QStringLiteral("Mash"), line.mash);
            binds.emplace_back(QStringLiteral("Kam"), line.quantity);
            // Looked up per line inside the transaction, so a resource that stands twice in the
            // recipe finds its own new row the second time: quantities 2 and 3 end as one line of
            // 5.
            const bool has = SelectFindsRow(
                DB, QStringLiteral("SELECT Mash FROM ctBpraz WHERE Pr=:ToPr AND Tpr=:ToTpr AND Sa=:ToSa AND Mash=:Mash"),
                binds);
            // A new line of quantity 0 is inserted here and taken out again by the delete below.
            // An existing line of 4 that meets a recipe quantity of -4 goes the same way, with its
            // price and remark.
            if (!has) {
                // A resource without a default price gets a line with an empty price, not a price
                // of 0.
                const std::optional<double> price = dm.Analyses->DefaultMashPrice(line.mash);
                binds.emplace_back(QStringLiteral("Prc"), price ? QVariant(*price) : QVariant());
                binds.emplace_back(QStringLiteral("Rem"), line.rem);
                ExecBound(DB,
                          QStringLiteral("INSERT INTO ctBpraz (Pr,Tpr,Sa,Mash,Kam,Prc,Rem) "
                                         "VALUES (:ToPr,:ToTpr,:ToSa,:Mash,:Kam,:Prc,:Rem)"),
                          binds);
            } else {
                // The line's price and remark stay; its quantity grows.
                ExecBound(DB,
                          QStringLiteral("UPDATE ctBpraz SET Kam=COALESCE(Kam,0)+:Kam "
                                         "WHERE Pr=:ToPr AND Tpr=:ToTpr AND Sa=:ToSa AND Mash=:Mash"),
                          binds);
            }
            // A quantity that came to zero (within what floating sums leave)
            // removes its line.
            ExecBound(DB,
                      QStringLiteral("DELETE FROM ctBpraz WHERE Pr=:ToPr AND Tpr=:ToTpr AND Sa=:ToSa AND Mash=:Mash "
                                     "AND abs(Kam)<1e-9"),
                      binds);
        }
        TBinds log = target;
        log.emplace_back(QStringLiteral("SaParam"), saParam);
        // A second pull of the same parametric item adds its quantities again but leaves the one
        // log row as it is.
        ExecBound(DB,
                  QStringLiteral("INSERT INTO ctBprazLog (Pr,Tpr,Sa,SaParam) SELECT :ToPr,:ToTpr,:ToSa,:SaParam "
                                 "WHERE NOT EXISTS (SELECT 1 FROM ctBprazLog WHERE Pr=:ToPr AND Tpr=:ToTpr "
                                 "AND Sa=:ToSa AND SaParam=:SaParam)"),
                  log);
        CommitDbTransaction(DB);
    } catch (...) {
        // Undoes the lines already written, then passes the original error on to the caller.
        RollbackDbTransaction(DB);
        throw;
    }
    // The rows were changed behind the dataset's back, so it must be reopened to show them.
    if (Tb_BprazDet->Active())
        Tb_BprazDet->ReopenKeepPosition();
    // Writes by SQL raise no dataset event, so the after-post handler is called by hand, also when
    // the detail table is closed.
    dm.Analyses->Tb_BprazDetAfterPost(*Tb_BprazDet);
}
