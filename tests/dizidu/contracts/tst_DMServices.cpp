// The services the data module asks of other facets: left unset they refuse,
// naming the missing part in the interface's language; the facets that
// answer them set them as they are made.
#include "dizidu/bills/BillBudgetAnswers.h"
#include "dizidu/bills/Bills.h"
#include "dizidu/contracts/Analyses.h"
#include "dizidu/contracts/BillBudgetChecks.h"
#include "dizidu/contracts/BillPrints.h"
#include "dizidu/contracts/BillTabActions.h"
#include "dizidu/contracts/ContractBillRules.h"
#include "dizidu/contracts/ContractTerms.h"
#include "dizidu/contracts/Contractors.h"
#include "dizidu/contracts/Contracts.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/FrameworkBillServices.h"
#include "dizidu/contracts/OldSystemLink.h"
#include "dizidu/contracts/PaymentsFollowUp.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/ProjectResourceBudget.h"
#include "dizidu/contracts/ReportQuantityUpdates.h"
#include "dizidu/contracts/Resources.h"
#include "dizidu/contracts/Spaces.h"
#include "dizidu/planning/DM_tkz.h"
#include "tests/support/MissingPartRefusal.h"
#include "tests/support/ScriptedContractsUi.h"

#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QTest>
#include <functional>

using TServiceCall = std::function<void(TDM &)>;
Q_DECLARE_METATYPE(TServiceCall)

class tst_DMServices : public QObject
{
    Q_OBJECT

    // The call refused, in Hebrew and in English, naming the missing part.
    static void refusedNaming(TDM &dm, const TServiceCall &call, const QString &hebrew, const QString &english)
    {
        QCOMPARE(RefusalShownInBothLanguages([&] { call(dm); }), MissingPartRefusal(hebrew, english));
    }

private Q_SLOTS:
    // Asked for while nothing answers it: a refusal that names the part, in
    // Hebrew and in English, and the caller's order does not run.
    void unsetServiceRefuses_data()
    {
        QTest::addColumn<TServiceCall>("call");
        QTest::addColumn<QString>("hebrew");
        QTest::addColumn<QString>("english");
        QTest::newRow("bills tab") << TServiceCall([](TDM &dm) { dm.BillTabService().OpenNewBill(); })
                                   << QStringLiteral("חלק החשבונות") << QStringLiteral("the bills part");
        QTest::newRow("bill prints") << TServiceCall([](TDM &dm) { dm.BillPrintService().PrintCurrentBill(0); })
                                     << QStringLiteral("ההדפסות של חלק החשבונות")
                                     << QStringLiteral("the bills part's prints");
        QTest::newRow("framework bills")
            << TServiceCall([](TDM &dm) { dm.FrameworkBillService().ApproveFrameworkBill(false); })
            << QStringLiteral("חלק חשבונות המסגרת") << QStringLiteral("the framework bills part");
        QTest::newRow("report quantities")
            << TServiceCall([](TDM &dm) { dm.ReportQuantityService().UpdateContractQuantitiesFromReports(); })
            << QStringLiteral("כלי החוזה של חלון תת-הפרויקט")
            << QStringLiteral("the contract tools of the sub-project window");
        // The contract's approval round, due on a contract's save: never
        // skipped, refused.
        QTest::newRow("contract round")
            << TServiceCall([](TDM &dm) { dm.SignContract(QStringLiteral("101"), QStringLiteral("1")); })
            << QStringLiteral("כללי החוזה של חלק החשבונות") << QStringLiteral("the bills part's contract rules");
        // The contract's own steps that the bills and budget parts answer.
        QTest::newRow("framework bills rebuilt")
            << TServiceCall([](TDM &dm) { dm.RebuildFrameworkBills(); })
            << QStringLiteral("חלק חשבונות המסגרת") << QStringLiteral("the framework bills part");
        QTest::newRow("advance's payment row")
            << TServiceCall([](TDM &dm) { dm.WriteAdvancePaymentTerm(); })
            << QStringLiteral("כללי החוזה של חלק החשבונות") << QStringLiteral("the bills part's contract rules");
        QTest::newRow("bill's budget check")
            << TServiceCall([](TDM &dm) { dm.UpdateDiziduExecutionForBill(); })
            << QStringLiteral("בדיקות החשבון של חלק התקציב") << QStringLiteral("the budget part's bill checks");
        QTest::newRow("payments follow-up")
            << TServiceCall([](TDM &dm) { dm.PaymentsFollowUpService().ShowPaymentsFollowUp(nullptr); })
            << QStringLiteral("מעקב התשלומים של חלק התקציב") << QStringLiteral("the budget part's payments follow-up");
    }
    void unsetServiceRefuses()
    {
        QFETCH(TServiceCall, call);
        QFETCH(QString, hebrew);
        QFETCH(QString, english);
        ScriptedContractsUi ui;
        TDM dm(ui);
        QVERIFY(!dm.Bills);
        refusedNaming(dm, call, hebrew, english);
    }

    // The module's own facets are made with it, as its children, whatever the
    // program installs.
    void ownFacetsMade()
    {
        ScriptedContractsUi ui;
        TDM dm(ui);
        const QList<QObject *> facets{dm.Projects, dm.Contracts, dm.Contractors, dm.Terms,
                                      dm.Spaces,   dm.Resources, dm.Analyses,    dm.OldSystem};
        for (QObject *facet : facets) {
            QVERIFY(facet);
            QCOMPARE(facet->parent(), &dm);
        }
    }

    // The bills facet without the budget part: what it asks of the budget is
    // refused naming the part, never passed over. (Before the planning facet
    // is installed below.)
    void billsWithoutBudgetRefuse()
    {
        InstallBillsFacet();
        ScriptedContractsUi ui;
        TDM dm(ui);
        QVERIFY(dm.Bills);
        QVERIFY(!dm.Bills->Budget);
        refusedNaming(dm, [](TDM &m) { m.Bills->BudgetService().CheckBillWithinBudget(1); },
                      QStringLiteral("בדיקות החשבון של חלק התקציב"), QStringLiteral("the budget part's bill checks"));
    }

    // Every service is answered once the program's facets are installed: the
    // bills facet's four and the planning facet's three.
    void facetsAnswerTheirServices()
    {
        InstallBillsFacet();
        InstallPlanningFacet();
        ScriptedContractsUi ui;
        TDM dm(ui);
        QVERIFY(dm.Bills);
        QVERIFY(DM_tkz);
        QCOMPARE(dm.BillTabActions, static_cast<TBillTabActions *>(dm.Bills));
        QCOMPARE(dm.BillPrints, static_cast<TBillPrints *>(dm.Bills));
        QCOMPARE(dm.FrameworkBillServices, static_cast<TFrameworkBillServices *>(dm.Bills));
        QCOMPARE(dm.ContractBillRules, static_cast<TContractBillRules *>(dm.Bills));
        QCOMPARE(dm.BillBudgetChecks, static_cast<TBillBudgetChecks *>(DM_tkz));
        QCOMPARE(dm.ProjectResourceBudget, static_cast<TProjectResourceBudget *>(DM_tkz));
        QCOMPARE(dm.PaymentsFollowUp, static_cast<TPaymentsFollowUp *>(DM_tkz));
        QCOMPARE(&dm.BillTabService(), dm.BillTabActions);
        QCOMPARE(&dm.ContractBillRuleService(), dm.ContractBillRules);
        QCOMPARE(&dm.BillBudgetCheckService(), dm.BillBudgetChecks);
        QCOMPARE(&dm.ProjectResourceBudgetService(), dm.ProjectResourceBudget);
        QCOMPARE(&dm.PaymentsFollowUpService(), dm.PaymentsFollowUp);
        QCOMPARE(dm.Bills->Budget, static_cast<TBillBudgetAnswers *>(DM_tkz));
        // The bills facet answers its own questions with the program's dialogs.
        QVERIFY(dynamic_cast<TBillProgramDialogs *>(dm.Bills->Dialogs));
        // The window's part stays unset until the sub-project window is made.
        QVERIFY(!dm.ReportQuantityUpdates);
    }

    // The bills facet signs a contract's round through the program's approval
    // engine; without one the round is refused, never passed over.
    void contractRoundWithoutApprovalsRefuses()
    {
        InstallBillsFacet();
        ScriptedContractsUi ui;
        TDM dm(ui);
        QVERIFY(dm.Bills);
        QVERIFY(!dm.Bills->Approvals);
        for (const bool inHebrew : {true, false}) {
            HebrewInterface = inHebrew;
            QString shown;
            try {
                dm.SignContract(QStringLiteral("101"), QStringLiteral("1"));
            } catch (const NukError &e) {
                shown = TranslateErrorText(e.message());
            }
            QVERIFY2(shown.contains(inHebrew ? QStringLiteral("סבבי האישורים") : QStringLiteral("approval rounds")),
                     qPrintable(shown));
        }
        HebrewInterface = true;
    }
};

QTEST_MAIN(tst_DMServices)
#include "tst_DMServices.moc"
