// TDM: the events of the resources dataset Tb_Mash. In developer-system mode
// it shows the project's budget clauses as resources: the dataset writes
// nothing itself and these events write bdgSa.
#include "Resources.h"
#include "DM.h"

#include "ContractsUi.h"
#include "CurrentRow.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

namespace {

// Tb_Mash opened as the project's budget clauses (not as MashMasad).
bool clausesShape(const TNukTable *mash)
{
    // OpenMashTable sets ConstSQL to true only for the clause query, so this tells how the dataset
    // was last opened; in system mode with the cost analysis tab active it holds MashMasad and the
    // test is false.
    return YazamSysMode && mash->ConstSQL;
}

// The clause's display code: the unit column as typed, else the code read.
QString clauseDisplayCode(TDataSet &dataSet)
{
    const QString typed = dataSet.FieldByName(QStringLiteral("LookYm")).AsString();
    return typed.isEmpty() ? dataSet.FieldByName(QStringLiteral("DispCode")).AsString() : typed;
}

} // namespace

// Each handler looks up Resources when its event fires, not when it is hooked, so Resources has to
// exist before Tb_Mash is edited. OnCalcFields of Tb_Mash is installed by OpenMashTable instead.
void TDM::hookResourceEvents()
{
    Tb_Mash->OnNewRecord = [this](TDataSet &ds) { Resources->Tb_MashNewRecord(ds); };
    Tb_Mash->BeforePost = [this](TDataSet &ds) { Resources->Tb_MashBeforePost(ds); };
    Tb_Mash->AfterPost = [this](TDataSet &ds) { Resources->Tb_MashAfterPost(ds); };
    Tb_Mash->BeforeDelete = [this](TDataSet &ds) { Resources->Tb_MashBeforeDelete(ds); };
    if (Tb_MashHH)
        Tb_MashHH->OnCalcFields = [this](TDataSet &ds) { Tb_MashHHCalcFields(ds); };
    for (TNukTable *items : {Tb_KK, Tb_pcPrc})
        if (TField *mash = items ? items->FindField(QStringLiteral("Mash")) : nullptr)
            mash->OnGetText = [this](TField &f, QString &t, bool d) { Tb_KKMashGetText(f, t, d); };
}

void TDM::Tb_MashHHCalcFields(TDataSet &dataSet)
{
    const QString teur = dataSet.FieldByName(QStringLiteral("Teur")).AsString();
    if (!teur.isEmpty())
        dataSet.FieldByName(QStringLiteral("TeurAndYm"))
            .SetAsString(teur + QStringLiteral(" (") + dataSet.FieldByName(QStringLiteral("LookYm")).AsString()
                         + QLatin1Char(')'));
}

// Only the shown text changes; the field keeps its code. Outside system mode, for the customers
// tested here, the code is replaced by what ResourceTeur returns, and an item with no resource of
// its own shows that of the current contract row.
void TDM::Tb_KKMashGetText(TField &sender, QString &text, bool)
{
    const QString mash = sender.AsString();
    if (YazamSysMode || !IsCustomer1000Or1070()) {
        text = mash;
        return;
    }
    text = ResourceTeur(mash.isEmpty() ? CurrentText(Tb_Tpr, "Mash") : mash);
}

// The highest number in the current project plus one: clauses 1, 2 and 5 give 6, so gaps are not
// filled. Nothing is reserved, so two users can get the same number until one of them inserts it.
int TResources::NextBudgetClauseNumber() const
{
    return int(SelectInteger(m_dm.DB, QStringLiteral("SELECT MAX(Sa) as Result FROM bdgSa WHERE Pr=")
                                     + SqlQuoted(CurrentText(m_dm.Tb_Pr, "Pr"))))
           + 1;
}

void TResources::Tb_MashNewRecord(TDataSet &dataSet)
{
    if (!clausesShape(m_dm.Tb_Mash))
        return;
    // Kept so that Tb_MashBeforePost can tell an untouched proposal from a number the user typed.
    m_proposedClause = NextBudgetClauseNumber();
    dataSet.FieldByName(QStringLiteral("Mash")).SetAsString(QString::number(m_proposedClause));
}

void TResources::Tb_MashBeforePost(TDataSet &dataSet)
{
    if (!clausesShape(m_dm.Tb_Mash) || dataSet.State() != TDataSetState::dsInsert)
        return;
    // The number proposed when the row was made may have been taken by
    // another user meanwhile: the next free one is taken instead, never the
    // other user's clause overwritten.
    TField &mash = dataSet.FieldByName(QStringLiteral("Mash"));
    const QString display = clauseDisplayCode(dataSet);
    // ON CONFLICT DO NOTHING turns a taken number into zero affected rows instead of an error.
    // With 6 proposed and taken meanwhile, the field still equals m_proposedClause, so the next
    // pass tries 7; had the user typed 3 and 3 existed, it differs from 6 and the post is refused.
    for (;;) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES (:Pr,:Sa,:SaDisp,:Teur) ON CONFLICT (Pr,Sa) "
                                 "DO NOTHING");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
        q->ParamByName(QStringLiteral("Sa")).SetAsInteger(mash.AsString().toInt());
        q->ParamByName(QStringLiteral("SaDisp")).SetAsString(display);
        q->ParamByName(QStringLiteral("Teur")).SetAsString(dataSet.FieldByName(QStringLiteral("Teur")).AsString());
        q->ExecSQL();
        if (q->RowsAffected > 0)
            break;
        if (mash.AsString().toInt() != m_proposedClause)
            m_dm.refuse(m_dm.ResourceWord(QStringLiteral("The resource already exists.")), m_dm.ResourceWord(QStringLiteral("המשאב כבר קיים.")));
        // Field and proposal move together, or the next pass would take the new number for a typed
        // one.
        m_proposedClause = NextBudgetClauseNumber();
        mash.SetAsString(QString::number(m_proposedClause));
    }
    m_clauseWritten = true;
}

void TResources::Tb_MashAfterPost(TDataSet &dataSet)
{
    if (!clausesShape(m_dm.Tb_Mash))
        return;
    // Set by Tb_MashBeforePost for a new row, whose clause is already in bdgSa; clearing it here
    // lets the next edit be written.
    if (m_clauseWritten) {
        m_clauseWritten = false;
        return;
    }
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM bdgSa WHERE Pr=:Pr AND Sa=:Sa;")
           << QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES (:Pr,:Sa,:SaDisp,:Teur)");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
    q->ParamByName(QStringLiteral("Sa")).SetAsInteger(dataSet.FieldByName(QStringLiteral("Mash")).AsString().toInt());
    q->ParamByName(QStringLiteral("SaDisp")).SetAsString(clauseDisplayCode(dataSet));
    q->ParamByName(QStringLiteral("Teur")).SetAsString(dataSet.FieldByName(QStringLiteral("Teur")).AsString());
    q->ExecSQL();
}

void TResources::Tb_MashBeforeDelete(TDataSet &dataSet)
{
    // Asked in both shapes; a No throws before the row or its clause is touched.
    if (!m_dm.m_ui.AskYesNoDefNo(
            LangText(m_dm.ResourceWord(QStringLiteral("Delete resource?")), m_dm.ResourceWord(QStringLiteral("האם ברצונך למחוק את המשאב?")))))
        throw NukAbort();
    // MashMasad rows are deleted by the dataset itself; in the clause shape it has no update
    // object, so the bdgSa row has to go here.
    if (!clausesShape(m_dm.Tb_Mash))
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM bdgSa WHERE Pr=:Pr AND Sa=:Sa");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Pr, "Pr"));
    q->ParamByName(QStringLiteral("Sa")).SetAsInteger(dataSet.FieldByName(QStringLiteral("Mash")).AsString().toInt());
    q->ExecSQL();
}
