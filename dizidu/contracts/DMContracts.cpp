// TDM: a contract's new-record defaults, the proposal of its code, the
// limits of its item-code format, the edit and insert steps and the small
// contract helpers.
#include "Contracts.h"
#include "Spaces.h"
#include "DM.h"

#include "ContractsUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QDate>
#include <QScopedValueRollback>

namespace {

// The copy from the project reads these names from its query, so a length added here must also be
// added to that SELECT.
const char *const kLengthFields[] = {"MivneLen", "PrkLen", "TatPrkLen", "SaLen"};

// Midnight of the current day, so the date stored has no time of day.
QDateTime today()
{
    return QDateTime(QDate::currentDate(), QTime(0, 0));
}

} // namespace

// An empty dataset still counts while it is being edited, because the first record being inserted
// is not yet a stored row. Otherwise a closed or empty dataset gives an empty string.
QString TDM::currentPr() const
{
    const TField *f = Tb_Tpr->Active() && (!Tb_Tpr->IsEmpty() || Tb_Tpr->IsEditing())
                          ? Tb_Tpr->FindField(QStringLiteral("Pr"))
                          : nullptr;
    return f ? f->AsString() : QString();
}

// Uses the same guard as currentPr, so the two halves of the key come from the same row.
QString TDM::currentTpr() const
{
    const TField *f = Tb_Tpr->Active() && (!Tb_Tpr->IsEmpty() || Tb_Tpr->IsEditing())
                          ? Tb_Tpr->FindField(QStringLiteral("Tpr"))
                          : nullptr;
    return f ? f->AsString() : QString();
}

// The order matters: the default code format comes before the project's format that may overwrite
// it, and the project is known before the spaces rule and the proposed code, which both depend on
// it.
void TContracts::Tb_TprNewRecord(TDataSet &dataSet)
{
    const auto f = [&dataSet](const char *name) -> TField & { return dataSet.FieldByName(QLatin1String(name)); };
    const QString pr = m_dm.Tb_Pr->Active() ? m_dm.Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString() : QString();
    f("Num").SetAsInteger(0);
    f("Pr").SetAsString(pr);
    f("TarHakama").SetAsDateTime(today());
    f("DigitsOnlyInSa").SetAsBoolean(true);
    f("WithMivne").SetAsBoolean(false);
    f("WithPrk").SetAsBoolean(true);
    f("WithTatPrk").SetAsBoolean(true);
    f("WithSa").SetAsBoolean(true);
    {
        // While this flag is up, Tb_TprMivneLenValidate returns at once. The guard puts the old
        // value back on leaving the block, even by an exception.
        const QScopedValueRollback guard(m_dm.m_writingCodeFormat, true);
        f("MivneLen").SetAsInteger(2);
        f("PrkLen").SetAsInteger(2);
        f("TatPrkLen").SetAsInteger(2);
        f("SaLen").SetAsInteger(4);
    }
    f("KamMeusharot").SetAsBoolean(true);
    if (m_dm.UsesProjectItemList() && m_dm.ContractCountInProject() > 1)
        CopyCodeFormatFromProject(dataSet, pr);
    f("DfltSa").SetAsInteger(10);
    f("Adish").SetAsBoolean(false);
    // The kind the user may make, tested in this order.
    struct Kind
    {
        const char *right;
        int sug, sivug;
    };
    // The first right found decides. A user with both Tpr_Hozaot and Tpr_Klali gets Sug 2 and
    // Sivug 1, not Sug 3; a user with none of the four leaves both fields unset.
    for (const Kind k : {Kind{"Tpr_Hozaot", 2, 1}, Kind{"Tpr_HahnasotYazam", 1, 1}, Kind{"Tpr_HahnasotShinuyim", 1, 2},
                         Kind{"Tpr_Klali", 3, 1}}) {
        if (m_dm.m_ui.HasRight(m_dm.DB, QLatin1String(k.right))) {
            f("Sug").SetAsInteger(k.sug);
            f("Sivug").SetAsInteger(k.sivug);
            break;
        }
    }
    f("Status").SetAsInteger(1);
    f("Hoz_UserCreated").SetAsString(m_dm.m_ui.LoginUserName());
    f("Rnd_Kam").SetAsInteger(2);
    f("Rnd_Prc").SetAsInteger(2);
    f("Rnd_Alut").SetAsInteger(0);
    f("Rnd_AhuzDiv").SetAsInteger(2);
    f("Rnd_KamMash").SetAsInteger(3);
    f("Hoz_HitShlilit").SetAsBoolean(false);
    f("Hoz_AhuzHazmada").SetAsFloat(100);
    f("Hoz_MamSug").SetAsInteger(1);
    f("Hoz_MamFac").SetAsFloat(1);
    f("Hoz_TTS").SetAsInteger(DefaultPaymentDays());
    // For this customer the final payment days are left unset rather than given a default.
    if (!m_dm.IsCustomer1270())
        f("Hoz_TTS_Last").SetAsInteger(DefaultFinalPaymentDays());
    f("Hoz_TTS_Ahuz").SetAsFloat(100);
    f("PrintTofesHahana").SetAsBoolean(true);
    f("NegativeBill").SetAsBoolean(false);
    f("DivOver100Int").SetAsInteger(m_dm.IsCustomer1270() ? 0 : 1);
    const bool isSp = m_dm.Spaces->ProjectForcesSpaces(pr);
    f("IsSp").SetAsBoolean(isSp);
    // An insert does not pass through Tb_TprBeforeEdit, so the value to compare with later is
    // seeded here.
    IsSpBeforeEdit = isSp;
    f("Tpr").SetAsString(NextFreeTprCode(pr));
}

// Tries the clause code followed by 01 to 99 and takes the first one free among the live
// contracts. With 0301 and 0302 taken, clause 03 gives 0303. With all 99 taken it returns the bare
// clause, and without a clause an empty text. Nothing is reserved, so two users may be offered the
// same code.
QString TContracts::NextFreeTprCode(const QString &pr) const
{
    const QString clause = m_dm.m_ui.ShownBudgetClauseCode();
    if (clause.isEmpty())
        return QString();
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT Tpr FROM Tpr WHERE Num=0 AND Pr=:Pr AND Tpr=:Tpr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    for (int n = 1; n <= 99; ++n) {
        const QString code = clause + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        q->ParamByName(QStringLiteral("Tpr")).SetAsString(code);
        q->Open();
        if (q->Eof())
            return code;
    }
    return clause;
}

// The total is tested first, with the new length already in the field: 2+2+2+9 makes 15 and
// passes, 2+2+2+10 makes 16 and is refused.
void TContracts::Tb_TprMivneLenValidate(TField &sender)
{
    if (m_dm.m_writingCodeFormat)
        return;
    TDataSet &ds = *sender.DataSet();
    const auto len = [&ds](const char *name) { return int(ds.FieldByName(QLatin1String(name)).AsInteger()); };
    if (len("MivneLen") + len("PrkLen") + len("TatPrkLen") + len("SaLen") > 15)
        m_dm.refuse(QStringLiteral("Total Digits For Item Code Must Be Smaller Than Or Equal to 15"),
               QStringLiteral("סה\"כ מספר התוים לסעיף צריך להיות קטן או שווה ל-15"));
    // The building part of a code is always there, MivneLen characters wide
    // (zeros when the contract has no buildings), so the building length
    // cannot be set to nothing. Only its own box is checked for that: a
    // contract stored without a building length still takes its other
    // levels, as its stored codes have no building part to agree with; and
    // the building box, locked while "buildings" is off, could never be
    // mended from here.
    if (QString::compare(sender.FieldName(), QLatin1String("MivneLen"), Qt::CaseInsensitive) == 0 && len("MivneLen") <= 0) {
        m_dm.m_ui.ShowMessage(LangText("Please Enter Integer Value Bigger Than 0", "חובה להזין מספר שלם גדול מאפס."));
        m_dm.m_ui.ShowMessage(LangText("In Case You Want To Define A Contract Without Buildings UnCheck \"Buildings\" CheckBox",
                                  "אם ברצונך להגדיר תת פרויקט ללא מבנים, הורד את הסימון מ-\"כולל מבנים\"."));
        m_dm.m_ui.UndoBuildingLengthEdit();
        throw NukAbort();
    }
    if (sender.AsInteger() <= 0)
        m_dm.refuse(QStringLiteral("Please Enter Integer Value Bigger Than 0"), QStringLiteral("חובה להזין מספר שלם גדול מאפס."));
}

// ReadOnly belongs to the field, not to the row, so a lock left by Tb_TprBeforeEdit would
// otherwise hold for the new contract's code too. Status 1 is the one Tb_TprNewRecord gives.
void TContracts::Tb_TprBeforeInsert(TDataSet &dataSet)
{
    dataSet.FieldByName(QStringLiteral("Tpr")).ReadOnly = false;
    dataSet.FieldByName(QStringLiteral("Misgeret")).ReadOnly = false;
    StatusBeforeEdit = 1;
}

// The old values are copied here, while the fields still hold what is stored; once the edit begins
// they can no longer be read from them.
void TContracts::Tb_TprBeforeEdit(TDataSet &dataSet)
{
    const auto f = [&dataSet](const char *name) -> TField & { return dataSet.FieldByName(QLatin1String(name)); };
    m_dm.MashBeforeEdit = f("Mash").AsString();
    StatusBeforeEdit = int(f("Status").AsInteger());
    IsSpBeforeEdit = f("IsSp").AsBoolean();
    KblCodeBeforeEdit = int(f("Hoz_KblCode").AsInteger());
    TatPrkLenBeforeEdit = int(f("TatPrkLen").AsInteger());
    SaLenBeforeEdit = int(f("SaLen").AsInteger());
    // The status box has rules of its own for a status change.
    if (!m_dm.m_ui.ContractStatusBoxFocused())
        m_dm.CheckContractEditable();
    // The WHERE already asks for a given Pr, so a row found always answers 1: the code is locked
    // once the contract is stored. Item tables refer to a contract by Pr and Tpr. Num is not
    // tested, so a frozen version counts as well.
    f("Tpr").ReadOnly = SelectBoolean(m_dm.DB, QStringLiteral("SELECT CAST(CASE WHEN Pr IS NULL THEN 0 ELSE 1 END AS smallint) "
                                                         "AS Result FROM Tpr WHERE Tpr=")
                                              + SqlQuoted(f("Tpr").AsString()) + QStringLiteral(" AND Pr=")
                                              + SqlQuoted(f("Pr").AsString()) + QStringLiteral(" LIMIT 1"));
}

// The right alone is enough, even with no contract open; without it the contract must have Status
// 1.
bool TDM::IsContractOpen()
{
    const TField *status = Tb_Tpr->Active() ? Tb_Tpr->FindField(QStringLiteral("Status")) : nullptr;
    return m_ui.HasRight(DB, QStringLiteral("Contracts_EditHoz")) || (status && status->AsInteger() == 1);
}

void TContracts::CopyCodeFormatFromProject(TDataSet &dataSet, const QString &pr)
{
    // The project's format is that of its first contract (by code).
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT WithMivne,WithPrk,WithTatPrk,WithSa,MivneLen,PrkLen,TatPrkLen,SaLen FROM Tpr "
                             "WHERE Pr=:Pr AND Num=0 ORDER BY Tpr LIMIT 1");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->Open();
    // The lengths are replaced one by one, and a half-copied mix can exceed the limit of 15. Going
    // from 2,2,2,4 to 6,4,4,1 passes through 6,4,2,4, which makes 16, although the result is 15.
    const QScopedValueRollback guard(m_dm.m_writingCodeFormat, true);
    for (const char *name : {"WithMivne", "WithPrk", "WithTatPrk", "WithSa"})
        dataSet.FieldByName(QLatin1String(name)).SetAsBoolean(q->FieldByName(QLatin1String(name)).AsBoolean());
    for (const char *name : kLengthFields)
        dataSet.FieldByName(QLatin1String(name)).SetAsInteger(q->FieldByName(QLatin1String(name)).AsInteger());
}

// A missing setting gives 60. A stored text that is not a number gives 0, not 60, because toInt
// fails to 0.
int TContracts::DefaultPaymentDays() const
{
    const QVariant v = GetSetupValue(m_dm.DB, QStringLiteral("DfltTTS"));
    return v.isNull() ? 60 : v.toInt();
}

int TContracts::DefaultFinalPaymentDays() const
{
    const QVariant v = GetSetupValue(m_dm.DB, QStringLiteral("DfltTTS_Sofi"));
    return v.isNull() ? 90 : v.toInt();
}

// With prefix a, the key 10 and 0301 gives WHERE a.Pr='10' AND a.Tpr='0301'. Num is not part of
// the text, so it spans the live contract and its frozen versions unless the caller adds a
// condition.
QString TDM::ContractWhereText(TDataSet &dataSet, const QString &prefix) const
{
    const QString p = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.');
    return QStringLiteral("WHERE ") + p + QStringLiteral("Pr=") + SqlQuoted(dataSet.FieldByName(QStringLiteral("Pr")).AsString())
           + QStringLiteral(" AND ") + p + QStringLiteral("Tpr=")
           + SqlQuoted(dataSet.FieldByName(QStringLiteral("Tpr")).AsString());
}

// Keyed on the project and the item, without the contract, so it matches the item in every
// contract of the project.
QString TContracts::ProjectItemWhereText(TDataSet &dataSet, const QString &prefix) const
{
    const QString p = prefix.isEmpty() ? QString() : prefix + QLatin1Char('.');
    return QStringLiteral("WHERE ") + p + QStringLiteral("Pr=") + SqlQuoted(dataSet.FieldByName(QStringLiteral("Pr")).AsString())
           + QStringLiteral(" AND ") + p + QStringLiteral("Sa=")
           + SqlQuoted(dataSet.FieldByName(QStringLiteral("Sa")).AsString());
}

// Meant to run after items have left ctKK: it removes the ctKam rows whose item is no longer there
// under the same Num. Frozen versions are thus judged against their own items.
void TContracts::DeleteOrphanSpaceQuantities()
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("DELETE FROM ctKam a WHERE NOT EXISTS (SELECT 1 FROM ctKK b WHERE a.Pr=b.Pr AND "
                             "a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa)")
           << QStringLiteral("AND a.Pr=:Pr AND a.Tpr=:Tpr");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(m_dm.currentPr());
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(m_dm.currentTpr());
    q->ExecSQL();
}
