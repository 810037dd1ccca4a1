// The planning facet is made with every data module once installed, and the
// program-wide pointer to it never outlives its module.
#include "dizidu/planning/DM_tkz.h"
#include "dizidu/contracts/DM.h"

#include "tests/support/ScriptedContractsUi.h"

#include <QTest>
#include <memory>

class tst_DM_tkz : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InstallPlanningFacet(); }
    void facetFollowsItsModule()
    {
        ScriptedContractsUi ui;
        auto dm = std::make_unique<TDM>(ui);
        QVERIFY(DM_tkz);
        QCOMPARE(&DM_tkz->Module(), dm.get());
        QCOMPARE(DM_tkz->parent(), dm.get());
        dm.reset();
        QVERIFY(!DM_tkz);
    }
};

QTEST_GUILESS_MAIN(tst_DM_tkz)
#include "tst_DM_tkz.moc"
