// What the site-orders window lets each order role do, by the user's flags
// and rights.
#include "zudevu/RoleSetup.h"

#include <QTest>

using Zudevu::TRoleSetup;

// Each row of roles_data is one run of roles(). The whole setup is flattened into a single string
// of nine marks, so a failing row shows every permission that differs at once instead of stopping
// at the first.
class tst_RoleSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roles_data()
    {
        QTest::addColumn<int>("role");
        // One list serves both lookups, because roles() passes the same predicate for flags and
        // for rights. A row need not say which of the two a name belongs to.
        QTest::addColumn<QStringList>("held"); // flags and rights the user has
        // status index, approve, supplier item editable, price editable,
        // search shown, produce shown, prices shown, resource editable, sync
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, int role, QStringList held, const char *expected) {
            QTest::newRow(name) << role << held << QString::fromLatin1(expected);
        };
        row("requester", 1, {}, "1 - - - - - - - -");
        row("requester with prices", 1, {"PrintOrderWithPrc"}, "1 - - - - - P - -");
        row("requester with resources", 1, {"Mash"}, "1 - - - - - - R -");
        row("approver", 2, {}, "1 A - - - - P - -");
        row("approver with the price list", 2, {"ZudevuShowPrcList"}, "1 A - - S - P - -");
        row("approver producing contracts", 2, {"AllowHozZudevu"}, "1 A - - - H P - -");
        row("buyer", 3, {}, "2 A I $ S H P - Y");
        // The slow line changes only the starting status, from 2 to 1; the other eight marks equal
        // the plain buyer's.
        row("buyer on a slow line", 3, {"SlowNet"}, "1 A I $ S H P - Y");
        row("buyer without approval", 3, {"KanyanLeloEishur"}, "2 - I $ S H P - Y");
        row("buyer without price updates", 3, {"ZudevuNoPrcUpdate"}, "2 A I - S H P - Y");
    }
    void roles()
    {
        QFETCH(int, role);
        QFETCH(QStringList, held);
        QFETCH(QString, expected);
        const auto has = [&held](const QString &name) { return held.contains(name); };
        const TRoleSetup s = TRoleSetup::For(role, has, has);
        auto mark = [](bool on, const char *c) { return on ? QString::fromLatin1(c) : QStringLiteral("-"); };
        // The order here must match the column list in roles_data. For a buyer holding nothing the
        // parts join to "2 A I $ S H P - Y"; a permission that is off leaves "-", so the later
        // positions never shift.
        const QStringList got{QString::number(s.StatusIndex),
                              mark(s.MayApprove, "A"),
                              mark(s.SupplierItemEditable, "I"),
                              mark(s.PriceEditable, "$"),
                              mark(s.SupplierItemSearchVisible, "S"),
                              mark(s.ProduceVisible, "H"),
                              mark(s.PricesShown, "P"),
                              mark(s.ResourceEditable, "R"),
                              mark(s.SyncEnabled, "Y")};
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
        // Kept out of the string since it follows from the role alone: true for role 3, false for
        // 1 and 2, whatever the user holds.
        QCOMPARE(s.DetailsShown, role == 3);
        QCOMPARE(s.EquipmentApprover, held.contains(QStringLiteral("Zudevu_IsMeasherZiud")));
    }
};

QTEST_MAIN(tst_RoleSetup)
#include "tst_RoleSetup.moc"
