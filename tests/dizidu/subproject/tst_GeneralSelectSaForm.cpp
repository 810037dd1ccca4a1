// The item dialog of the contract tools: OK and Cancel 10 pixels under the
// caller's lowest check box; the frame's choice enables the picked list
// only for "בחירה", keeps the list across "כולם", and tells "nothing chosen".
#include "dizidu/subproject/GeneralSelectSaForm.h"
#include "dizidu/subproject/SelectSaFrame.h"

#include "business/CustomerNumber.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBtn.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

// Runs the dialog modally with two check boxes added under its frame, then checks where the
// buttons stand and how the frame answers its radio buttons. Because exec() blocks, a zero-delay
// timer set beforehand does the clicking from inside the dialog's own event loop and copies what
// it sees into locals. The comparisons come after Cancel has ended that loop, so a failed check
// cannot leave the dialog open.
class tst_GeneralSelectSaForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buttonsUnderTheCallersBoxes()
    {
        HebrewInterface = true;
        TestDatabase db;
        QuietContractsUi ui;
        TDM dm(ui);
        ResetCustomerNumberCache();
        dm.DataModuleCreate();
        TGeneralSelectSaForm form(dm);
        const QRect frame = form.GroupBox1->geometry();
        auto *one = new QCheckBox(QStringLiteral("one"), &form);
        one->setGeometry(frame.left(), frame.bottom() + 6, 200, 22);
        auto *two = new QCheckBox(QStringLiteral("two"), &form);
        two->setGeometry(frame.left(), frame.bottom() + 30, 200, 22);
        TSelectSaFrame *f = form.SaFrame;
        QRect ok, cancel;
        // Each flag starts at the opposite of the value expected below, so a timer that never ran
        // would fail the checks.
        bool nothingAtFirst = false, editAtFirst = true, editWhenChoosing = false, editWhenAll = true, all = false;
        QStringList keptList;
        bool nothingWithEmptyChoice = false;
        QTimer::singleShot(0, &form, [&] {
            ok = form.BitBtn1->geometry();
            cancel = form.BitBtn2->geometry();
            nothingAtFirst = f->NothingChosen();
            editAtFirst = f->Edit2->isEnabled();
            // A radio button takes a click only on its mark or text. Right to left the mark stands
            // at the right edge, hence 8 pixels in from there.
            QTest::mouseClick(f->Choose, Qt::LeftButton, {}, QPoint(f->Choose->width() - 8, f->Choose->height() / 2));
            editWhenChoosing = f->Edit2->isEnabled() && f->NukListBtn5->isEnabled();
            nothingWithEmptyChoice = f->NothingChosen();
            f->ChosenList = QStringList{QStringLiteral("0101001")};
            QTest::mouseClick(f->All, Qt::LeftButton, {}, QPoint(f->All->width() - 8, f->All->height() / 2));
            editWhenAll = f->Edit2->isEnabled();
            all = f->AllSelected() && !f->NothingChosen();
            QTest::mouseClick(f->Choose, Qt::LeftButton, {}, QPoint(f->Choose->width() - 8, f->Choose->height() / 2));
            keptList = f->ChosenList;
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        QCOMPARE(form.exec(), int(QDialog::Rejected));
        // QRect::bottom() is top + height - 1. Box two starts 30 under the frame's bottom and is
        // 22 high, so its bottom is at +51, the first free pixel at +52 and the buttons at +62.
        QCOMPARE(ok.top(), two->geometry().bottom() + 1 + 10);
        QCOMPARE(cancel.top(), ok.top());
        QVERIFY(form.height() >= ok.bottom() + 1);
        QVERIFY(nothingAtFirst);
        QVERIFY(!editAtFirst);
        QVERIFY(editWhenChoosing);
        QVERIFY(nothingWithEmptyChoice);
        QVERIFY(!editWhenAll);
        QVERIFY(all);
        QCOMPARE(keptList, QStringList{QStringLiteral("0101001")});
    }
};

QTEST_MAIN(tst_GeneralSelectSaForm)
#include "tst_GeneralSelectSaForm.moc"
