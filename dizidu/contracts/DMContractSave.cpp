// TDM: the checks and writes of saving a contract and the checks and
// cleanup of deleting one.
//
// A save runs every check first (a refusal leaves the record and the
// database as they were), then fills the record's own fields, and the
// database writes it decided on (print data, base save, amount snapshot,
// re-coding, approval) run in the transaction that writes the contract row.
// A delete likewise: the checks, then the cleanup and the row's delete in
// one transaction; the older system hears of it only after the commit.
#include "Contracts.h"
#include "Spaces.h"
#include "DM.h"
#include "OldSystemLink.h"

#include "ContractsUi.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QUrlQuery>
#include <cmath>
#include <optional>
#include <utility>

struct TContracts::TContractSavePlan
{
    QString pr, tpr;
    bool printData = false;
    bool baseSave = false;
    bool initialAmounts = false;
    bool repad = false;
    int oldTatPrkLen = 0, oldSaLen = 0;
    bool sign = false;
    std::optional<QUrl> document;
};

struct TContracts::TContractDeletePlan
{
    QString pr, tpr;
    bool framework = false;
    bool oldSystem = false;
};

namespace {

const char *const kLengthFields[] = {"MivneLen", "PrkLen", "TatPrkLen", "SaLen"};

QVariant setting(TDatabase *db, const char *column)
{
    return GetSetupValue(db, QLatin1String(column));
}

// The contract document of a status raise under customer 1270: an address
// on the document server with the contract's keys as its query. Only web
// addresses are opened; the keys are encoded as query values.
std::optional<QUrl> contractDocumentUrl(const QString &address, const QString &pr, const QString &tpr)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("Pr"), QString::fromLatin1(QUrl::toPercentEncoding(pr)));
    query.addQueryItem(QStringLiteral("Tpr"), QString::fromLatin1(QUrl::toPercentEncoding(tpr)));
    url.setQuery(query);
    return url;
}

// The round's columns of the live contract row as stored, into the row
// being saved: the approval action wrote them after the row's own write.
void showStoredRound(TQuery &row, TDatabase *db, const QString &pr, const QString &tpr)
{
    QStringList columns{QStringLiteral("Status"), QStringLiteral("LastSeruv"), QStringLiteral("EikuvHatima")};
    for (int n = 1; n <= 9; ++n)
        columns << QStringLiteral("htm%1").arg(n) << QStringLiteral("Tar_htm%1").arg(n)
                << QStringLiteral("User_htm%1").arg(n);
    QStringList present;
    for (const QString &c : columns)
        if (row.FindField(c))
            present << c;
    if (present.isEmpty())
        return;
    auto q = NewSpeedQuery(db);
    q->SQL << QStringLiteral("SELECT %1 FROM Tpr WHERE Pr=:Pr AND Tpr=:Tpr AND Num=0").arg(present.join(QLatin1Char(',')));
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(tpr);
    q->Open();
    if (q->Eof())
        return;
    for (const QString &c : present) {
        TField *f = row.FindField(c);
        row.StoreCurrentValue(f->Index(), f->Convert(q->FieldByName(c).Value()));
    }
    // The texts looked up from them (the status's name) follow.
    for (int i = 0; i < row.FieldCount(); ++i) {
        TField &f = row.Fields(i);
        if (f.FieldKind() != TFieldKind::fkLookup || !f.LookupDataSet || !f.LookupDataSet->Active()
            || !present.contains(f.KeyFields, Qt::CaseInsensitive))
            continue;
        row.StoreCurrentValue(i, f.Convert(f.LookupDataSet->Lookup(f.LookupKeyFields,
                                                                   row.FieldByName(f.KeyFields).Value(),
                                                                   f.LookupResultField)));
    }
}

} // namespace

TContracts::TContracts(TDM &dm)
    : QObject(&dm), m_dm(dm)
{
    setObjectName(QStringLiteral("Contracts"));
    hookContracts();
}

void TContracts::hookContracts()
{
    m_dm.Tb_Tpr->OnNewRecord = [this](TDataSet &ds) { Tb_TprNewRecord(ds); };
    m_dm.Tb_Tpr->BeforeInsert = [this](TDataSet &ds) { Tb_TprBeforeInsert(ds); };
    m_dm.Tb_Tpr->BeforeEdit = [this](TDataSet &ds) { Tb_TprBeforeEdit(ds); };
    m_dm.Tb_Tpr->BeforePost = [this](TDataSet &ds) { Tb_TprBeforePost(ds); };
    m_dm.Tb_Tpr->BeforeDelete = [this](TDataSet &ds) { Tb_TprBeforeDelete(ds); };
    // The writes a save or delete decided on join the row's own write; other
    // handlers of these events (the contract list's) keep running.
    auto chain = [](TQuery::QueryEvent &event, std::function<void(TQuery &)> mine) {
        event = [previous = event, mine](TQuery &q) {
            mine(q);
            if (previous)
                previous(q);
        };
    };
    chain(m_dm.Tb_Tpr->BeforeApplyUpdate, [this](TQuery &q) { runContractSavePlan(q); });
    // The approval round starts on the contract as saved: the engine reads
    // and writes the stored row, so it acts after the row's own write, in
    // its transaction (a refusal, or a remark dialog cancelled, undoes the
    // save); the row then shows the status and signatures the round set.
    chain(m_dm.Tb_Tpr->AfterApplyUpdate, [this](TQuery &q) {
        const std::shared_ptr<TContractSavePlan> plan = m_savePlan;
        if (!plan || !plan->sign)
            return;
        m_dm.SignContract(plan->pr, plan->tpr);
        showStoredRound(q, m_dm.DB, plan->pr, plan->tpr);
    });
    chain(m_dm.Tb_Tpr->BeforeApplyDelete, [this](TQuery &q) { runContractDeletePlan(q); });
    chain(m_dm.Tb_Tpr->AfterCommitUpdate, [this](TQuery &) {
        const std::shared_ptr<TContractSavePlan> plan = std::exchange(m_savePlan, nullptr);
        if (plan && plan->document)
            m_dm.m_ui.OpenDocument(*plan->document);
    });
    // The delete's write commits before AfterDelete: the older system hears of
    // the contract only once it is gone here.
    m_dm.Tb_Tpr->AfterDelete = [this, previous = m_dm.Tb_Tpr->AfterDelete](TDataSet &ds) {
        afterContractDeleted();
        if (previous)
            previous(ds);
    };
}

void TContracts::hookContractFields(TDataSet &dataSet)
{
    for (const char *name : kLengthFields) {
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->OnValidate = [this](TField &sender) { Tb_TprMivneLenValidate(sender); };
    }
    // A percent term outside 0–100 (a retention of −5 %) would turn every
    // bill's deduction around: refused, naming the term.
    for (const char *name : {"Hoz_Eikavon", "Hoz_Mik", "Hoz_AhuzHazmada", "Hoz_AhuzSfiga", "Hoz_TTS_Ahuz",
                             "Hoz_TTS2_Ahuz", "Hoz_TTS3_Ahuz", "AhuzBit", "AhuzSherut"}) {
        if (TField *f = dataSet.FindField(QLatin1String(name)))
            f->OnValidate = [this](TField &sender) {
                if (sender.IsNull() || (sender.AsFloat() >= 0 && sender.AsFloat() <= 100))
                    return;
                m_dm.refuse(QStringLiteral("%1 must be between 0 and 100.").arg(sender.DisplayName()),
                       QStringLiteral("%1 חייב להיות בין 0 ל-100.").arg(sender.DisplayName()));
            };
    }
}

void TContracts::afterContractDeleted()
{
    const std::shared_ptr<TContractDeletePlan> plan = std::exchange(m_deletePlan, nullptr);
    if (!plan || !plan->oldSystem)
        return;
    // The contract is deleted here already; a failure over there is told,
    // not undone.
    try {
        m_dm.OldSystem->DeleteContractInOldSystem(plan->pr, plan->tpr);
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.m_ui.ShowError(e);
    }
}

void TContracts::Tb_TprBeforePost(TDataSet &dataSet)
{
    m_savePlan.reset();
    // The stored terms read by the checks come from one read of each row.
    const TDM::TTermsScope terms(m_dm);
    const auto f = [&dataSet](const char *name) -> TField & { return dataSet.FieldByName(QLatin1String(name)); };
    const auto refuseHebrew = [this](const char *hebrew) {
        m_dm.m_ui.ShowMessage(QString::fromUtf8(hebrew));
        throw NukAbort();
    };
    auto plan = std::make_shared<TContractSavePlan>();
    plan->pr = f("Pr").AsString();
    plan->tpr = f("Tpr").AsString();
    const int status = int(f("Status").AsInteger());
    const int sug = int(f("Sug").AsInteger());
    const bool raised = status > 1 && status != StatusBeforeEdit;
    const bool customer1000 = m_dm.IsCustomer1000Or1070();

    // --- the checks, in their order; nothing is written until all passed
    if (status > 1 && sug == 2 && f("Hoz_KblName").AsString().isEmpty())
        refuseHebrew("לא הוזן קבלן");
    if (f("Hoz_Hit").AsBoolean()) {
        if (f("Hoz_Mdd").IsNull())
            refuseHebrew("לא הוזן מדד");
        if (f("Hoz_MddValBasis").IsNull())
            refuseHebrew("לא הוזן ערך מדד בסיס");
    }
    if (!f("IsSp").AsBoolean() && m_dm.Spaces->ProjectForcesSpaces(plan->pr))
        refuseHebrew("בפרויקט זה חובה להגדיר רק תתי פרויקט חלליים.");
    std::optional<int> sugSevev;
    if (YazamSysMode && !f("Mash").AsString().isEmpty() && f("SugSevev").IsNull())
        sugSevev = m_dm.GetYazamSugSevev(dataSet);
    {
        const double sum = f("Hoz_TTS_Ahuz").AsFloat() + f("Hoz_TTS2_Ahuz").AsFloat() + f("Hoz_TTS3_Ahuz").AsFloat();
        const double rounded = std::round(sum * 1e5) / 1e5;
        if (rounded != 100.0) {
            m_dm.m_ui.ShowMessage(LangText("Total Payments Percet Must Be 100", "סה\"כ אחוז תשלומים שונה מ- 100")
                             + QStringLiteral(" (") + QString::number(rounded, 'g', QLocale::FloatingPointShortest)
                             + QLatin1Char(')'));
            throw NukAbort();
        }
    }
    const bool fillSigningDate = status == 3 && f("Hoz_TarHatima").IsNull();
    const bool fillStatusUser = status != 1 && f("Hoz_UserChangedStatus").AsString().isEmpty();
    std::optional<double> total; // the contract's stored items at version 0
    const auto contractTotal = [this, &total] {
        if (!total)
            total = m_dm.ContractItemsTotal(0, true, true, true);
        return *total;
    };
    if (sug == 2 && raised) {
        if (setting(m_dm.DB, "ctForceMashForHH").toBool() && f("Mash").AsString().isEmpty() && f("ExpensePr").IsNull()
            && m_dm.m_ui.AskYesNo(m_dm.ResourceWord(LangText(
                "Would you like to select Resource For This Contract Before saving updates.",
                "שים לב, טרם שויך משאב לחוזה. האם ברצונך לשייך תחילה משאב לחוזה זה ?")))) {
            m_dm.m_ui.PickContractResource();
            throw NukAbort();
        }
        const bool showDocument = setting(m_dm.DB, "DispDocHozOnHozStatusUpdate").toBool();
        if (m_dm.IsCustomer1270()) {
            if (f("Hoz_TarHatima").IsNull() && !fillSigningDate)
                refuseHebrew("חובה להזין תאריך חתימה");
            plan->printData = true;
            if (showDocument) {
                const char *which = contractTotal() <= setting(m_dm.DB, "DocHoz2Total").toDouble() ? "DocHoz1" : "DocHoz2";
                plan->document = contractDocumentUrl(setting(m_dm.DB, which).toString(), plan->pr, plan->tpr);
            }
        } else if (showDocument) {
            const QString big = setting(m_dm.DB, "DocHoz2").toString(), normal = setting(m_dm.DB, "DocHoz1").toString();
            if (contractTotal() > setting(m_dm.DB, "DocHoz2Total").toDouble() && !big.isEmpty() && QFileInfo::exists(big))
                plan->document = QUrl::fromLocalFile(big);
            else if (!normal.isEmpty() && QFileInfo::exists(normal))
                plan->document = QUrl::fromLocalFile(normal);
        }
    }
    if (customer1000 && raised) {
        if (!f("ExpensePr").IsNull() && contractTotal() > m_dm.ExpenseDiziduBalance())
            m_dm.refuse(QStringLiteral("Updated Contract value exceeds the budget limit"),
                   QStringLiteral("סכום החוזה גדול מיתרת התקציב"));
        plan->baseSave = m_dm.ContractKind(-1) == 0
                         || m_dm.m_ui.AskYesNo(LangText("Replace basic saving?", "קיימת שמירת בסיס. האם לדרוס ?"));
    }
    const bool forceFormat = m_dm.UsesProjectItemList() && m_dm.ContractCountInProject() > 1;
    if (raised) {
        plan->initialAmounts = true;
        if (customer1000 && f("Hithashbenot").AsInteger() == 0)
            refuseHebrew("חובה להזין סוג התחשבנות");
    }
    // The widths as they will be saved: the project's when it forces its format.
    int tatPrkLen = int(f("TatPrkLen").AsInteger()), saLen = int(f("SaLen").AsInteger());
    if (forceFormat) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT TatPrkLen,SaLen FROM Tpr WHERE Pr=:Pr AND Num=0 ORDER BY Tpr LIMIT 1");
        q->ParamByName(QStringLiteral("Pr")).SetAsString(plan->pr);
        q->Open();
        tatPrkLen = int(q->FieldByName(QStringLiteral("TatPrkLen")).AsInteger());
        saLen = int(q->FieldByName(QStringLiteral("SaLen")).AsInteger());
    }
    if ((tatPrkLen > TatPrkLenBeforeEdit || saLen > SaLenBeforeEdit) && m_dm.ContractHasItems() && m_dm.LastBillNum() == 0
        && m_dm.m_ui.AskOkCancel(LangText("Would you like to update the structure of the items in this contract?",
                                     "האם לעדכן את מבנה הסעיף בסעיפים הקיימים בכתב הכמויות?"))) {
        plan->repad = true;
        plan->oldTatPrkLen = TatPrkLenBeforeEdit;
        plan->oldSaLen = SaLenBeforeEdit;
    }
    plan->sign = raised && m_dm.ContractApprovalStationCount() > 0
                 && !m_dm.ContractFirstStationSigned(plan->pr, plan->tpr, 0) && setting(m_dm.DB, "HozHatimot").toBool();

    // --- every check passed: the record's own fields
    if (f("Hoz_AhuzHazmada").IsNull())
        f("Hoz_AhuzHazmada").SetAsFloat(0);
    if (sugSevev)
        f("SugSevev").SetAsInteger(*sugSevev);
    if (fillSigningDate)
        f("Hoz_TarHatima").SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    if (fillStatusUser)
        f("Hoz_UserChangedStatus").SetAsString(m_dm.m_ui.LoginUserName());
    if (forceFormat)
        CopyCodeFormatFromProject(dataSet, plan->pr);
    m_savePlan = plan;
}

void TContracts::runContractSavePlan(TQuery &)
{
    // Runs inside the row's transaction, before the row is written (the base
    // save copies the contract as it was stored).
    const std::shared_ptr<TContractSavePlan> plan = m_savePlan;
    if (!plan)
        return;
    if (plan->printData)
        m_dm.WriteContractPrintData();
    if (plan->baseSave)
        m_dm.FreezeContractVersion(-1);
    if (plan->initialAmounts)
        m_dm.RecalcInitialAmounts(m_dm.Tb_Tpr);
    if (plan->repad)
        m_dm.RepadItemCodes(plan->pr, plan->tpr, plan->oldTatPrkLen, plan->oldSaLen);
}

void TContracts::Tb_TprBeforeDelete(TDataSet &dataSet)
{
    m_deletePlan.reset();
    if (!m_dm.m_ui.AskYesNoDefNo(LangText("Delete Contract?", "האם ברצונך למחוק את תת הפרויקט?")))
        throw NukAbort();
    auto plan = std::make_shared<TContractDeletePlan>();
    plan->pr = dataSet.FieldByName(QStringLiteral("Pr")).AsString();
    plan->tpr = dataSet.FieldByName(QStringLiteral("Tpr")).AsString();
    plan->framework = dataSet.FieldByName(QStringLiteral("Misgeret")).AsBoolean();
    // Both kinds of contract are guarded alike.
    m_dm.CheckContractEditable();
    const QString where = m_dm.ContractWhereText(dataSet, QString());
    const auto refuseIfAny = [this](const QString &sql, const char *english, const char *hebrew) {
        if (SelectInteger(m_dm.DB, sql) > 0)
            m_dm.refuse(QString::fromUtf8(english), QString::fromUtf8(hebrew));
    };
    if (plan->framework) {
        refuseIfAny(QStringLiteral("SELECT COUNT(*) AS Result FROM ctHHFW ") + where,
                    "Contract Contains Bills. Can Not Delete.", "קיימים חשבונות לא ניתן למחוק.");
    } else {
        refuseIfAny(QStringLiteral("SELECT COUNT(*) AS Result FROM ctHH ") + where,
                    "Contract Contains Bills. Can Not Delete.", "קיימים חשבונות לא ניתן למחוק.");
        for (const char *table : {"ctDiv", "ctDivSp"}) {
            const qint64 bill = SelectInteger(m_dm.DB, QStringLiteral("SELECT MAX(Num) AS Result FROM ") + QLatin1String(table)
                                                      + QLatin1Char(' ') + where);
            if (bill > 0) {
                m_dm.m_ui.ShowMessage(LangText("Contract Contains Completion Report. Can Not Delete. Bill Number-",
                                          "קיים דיווח התקדמות לא ניתן למחוק. חשבון מספר- ")
                                 + QString::number(bill));
                throw NukAbort();
            }
        }
        refuseIfAny(QStringLiteral("SELECT COUNT(*) AS Result FROM ctMikdamot ") + where,
                    "Contract Contains Advanced Payments. Can Not Delete.", "מוגדרות מקדמות לא ניתן למחוק.");
        refuseIfAny(QStringLiteral("SELECT COUNT(*) AS Result FROM ctHafhatot ") + where + QStringLiteral(" AND Haf>0"),
                    "Contract Contains Reductions. Can Not Delete.", "מוגדרות הפחתות לא ניתן למחוק.");
        refuseIfAny(QStringLiteral("SELECT COUNT(*) AS Result FROM ctKK ") + where + QStringLiteral(" AND Num>-1"),
                    "Contract Contains Items. Can Not Delete.", "מוגדרים סעיפים לא ניתן למחוק.");
        // Quantities of items that are gone are removed by the delete, not
        // counted against it.
        refuseIfAny(QStringLiteral("SELECT COUNT(*) AS Result FROM ctKam ") + where
                        + QStringLiteral(" AND Num>-1 AND EXISTS (SELECT 1 FROM ctKK b WHERE b.Pr=ctKam.Pr AND "
                                         "b.Tpr=ctKam.Tpr AND b.Num=ctKam.Num AND b.Sa=ctKam.Sa)"),
                    "Contract Contains Spaces Quantities. Can Not Delete.", "מוגדרים כמויות לחללים לא ניתן למחוק.");
        refuseIfAny(QStringLiteral("SELECT COUNT(*) AS Result FROM ctBpraz ") + where,
                    "Contract Contains Estimation. Can Not Delete.", "קיים ניתוח עלויות.");
    }
    plan->oldSystem = m_dm.IsCustomer1000Or1070() && m_dm.IsOldSystemLinked();
    m_deletePlan = plan;
}

void TContracts::runContractDeletePlan(TQuery &)
{
    const std::shared_ptr<TContractDeletePlan> plan = m_deletePlan;
    if (!plan)
        return;
    auto q = NewSpeedQuery(m_dm.DB);
    if (plan->framework) {
        q->SQL << QStringLiteral("DELETE FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Sa=:Sa;");
        q->ParamByName(QStringLiteral("Sa")).SetAsString(QStringLiteral("0000"));
    } else {
        q->SQL << QStringLiteral("DELETE FROM ctKam a WHERE NOT EXISTS (SELECT 1 FROM ctKK b WHERE a.Pr=b.Pr AND "
                                 "a.Tpr=b.Tpr AND a.Num=b.Num AND a.Sa=b.Sa) AND a.Pr=:Pr AND a.Tpr=:Tpr;");
    }
    q->SQL << QStringLiteral("DELETE FROM ctKK WHERE Pr=:Pr AND Tpr=:Tpr AND Num=-1;")
           << QStringLiteral("DELETE FROM ctKam WHERE Pr=:Pr AND Tpr=:Tpr AND Num=-1;")
           << QStringLiteral("DELETE FROM ctHafhatot WHERE Pr=:Pr AND Tpr=:Tpr AND Haf<0;")
           << QStringLiteral("DELETE FROM ctHashvaaKblList WHERE Pr=:Pr AND Tpr=:Tpr;")
           << QStringLiteral("DELETE FROM ctMivnim WHERE Pr=:Pr AND Tpr=:Tpr;")
           << QStringLiteral("DELETE FROM ctPrk WHERE Pr=:Pr AND Tpr=:Tpr;")
           << QStringLiteral("DELETE FROM ctTatPrk WHERE Pr=:Pr AND Tpr=:Tpr;")
           << QStringLiteral("DELETE FROM Tpr_Mash WHERE Pr=:Pr AND Tpr=:Tpr;");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(plan->pr);
    q->ParamByName(QStringLiteral("Tpr")).SetAsString(plan->tpr);
    q->ExecSQL();
}
