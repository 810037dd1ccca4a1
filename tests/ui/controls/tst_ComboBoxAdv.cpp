/*
 * Drops a TComboBoxAdv down twice and follows its item count: nothing before the first popup, the
 * three DeferredItems after it. An item added by hand must survive the second popup.
 */
#include "ui/controls/ComboBoxAdv.h"

#include <QTest>

// The combo box that loads its items at the first drop-down.
class tst_ComboBoxAdv : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsOnceAtTheFirstDropDown()
    {
        TComboBoxAdv combo;
        combo.DeferredItems = {QStringLiteral("א"), QStringLiteral("ב"), QStringLiteral("ג")};
        int closed = 0;
        combo.OnCloseUp = [&](TComboBoxAdv &) { ++closed; };
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        QCOMPARE(combo.count(), 0);
        combo.showPopup();
        QCOMPARE(combo.count(), 3);
        QVERIFY(combo.ItemsLoaded());
        combo.hidePopup();
        QCOMPARE(closed, 1);
        combo.addItem(QStringLiteral("ד"));
        combo.showPopup();
        // 3 loaded and 1 added; clearing and loading again would give 3, appending again 7.
        QCOMPARE(combo.count(), 4);
        combo.hidePopup();
    }
};

QTEST_MAIN(tst_ComboBoxAdv)
#include "tst_ComboBoxAdv.moc"
