// The bulk update of item properties as a user drives it: the item frame,
// the yes/no boxes and the operations on quantities, prices and control
// quantities, checked by what the items hold afterwards (the live version
// only, each space of a contract by spaces once), and the refusals that
// leave everything as it was.
#include "dizidu/subproject/tools/UpdateSaInfo.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/SelectSaFrame.h"
#include "platform/forms/ExceptionGuard.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/login/ErrorMsg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Answers the modal boxes that would otherwise block a test. A click that opens such a box does
// not return until the box closes, but timers keep firing in the box's own event loop; there the
// slot notes the text and closes the box. It works for as long as the object lives, so it must
// exist before the click.
class MessageCatcher : public QObject
{
public:
    MessageCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Another modal widget matches neither cast and is left open.
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                messages << msg->Text();
                // Ends the box's event loop, so that the click which opened it can return.
                msg->done(1);
            } else if (auto *err = qobject_cast<TErrorMsg *>(QApplication::activeModalWidget())) {
                errors << err->Memo1->toPlainText();
                err->done(1);
            }
        });
        m_timer.start(10);
    }
    // Kept apart by kind of box, so the order between a message and an error is not recorded.
    QStringList messages, errors;

private:
    QTimer m_timer;
};

void click(QAbstractButton *b)
{
    // Clicks 6 pixels from the right edge at half height, x = 194 in a button 200 wide. A radio
    // button reacts only on its indicator and label, and in a right-to-left layout these sit at
    // the right end, where a click in the middle of a wide button could miss them.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 6, b->height() / 2));
}

} // namespace

// Each test gets a new database, data module and dialog from init(). It then takes the same path:
// useContract() shows the dialog on a contract, a click in the item frame says which items are
// meant, operation() sets a change, confirm() presses OK and collects the boxes, and items() or
// spaces() reads the tables by SQL, past the dialog's own data.
class tst_UpdateSaInfo : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TUpdateSaInfo> m_form;

    // "Sa:Kam/Prc/KamM/DoHit" of the contract's items, live version first.
    QString items(const char *tpr)
    {
        // A missing number must become "-": joining NULL to a text gives NULL, and string_agg
        // skips it, so the whole item would vanish from the result. Item 0102 of version 0 starts
        // as "0.0102:3.333/5/-/0".
        return m_db->value(QStringLiteral(
                               "SELECT string_agg(CAST(Num AS text)||'.'||Sa||':'||COALESCE(CAST(Kam AS text),'-')||'/'||"
                               "COALESCE(CAST(Prc AS text),'-')||'/'||COALESCE(CAST(KamM AS text),'-')||'/'||"
                               "CAST(DoHit AS text),' ' ORDER BY Num,Sa) FROM nuk.ctKK WHERE Tpr='%1'")
                               .arg(QLatin1String(tpr)))
            .toString();
    }
    QString spaces()
    {
        // Reads every row of the table, whatever its contract or item, as version.space:Kam/KamM.
        // The version 1 row is therefore part of each comparison.
        return m_db->value(QStringLiteral("SELECT string_agg(CAST(Num AS text)||'.'||Sp||':'||COALESCE(CAST(Kam AS text),'-')"
                                          "||'/'||COALESCE(CAST(KamM AS text),'-'),' ' ORDER BY Num,Sp) FROM nuk.ctKam"))
            .toString();
    }
    void useContract(const char *tpr)
    {
        // Reopened so that the row is read again; the test of the over-100 list changes it by SQL
        // just before calling this.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QLatin1String(tpr)));
        // The contract is located before the dialog is shown. A confirmed dialog hides itself, so
        // a test that goes on to a second contract shows it again here.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void operation(QButtonGroup *group, int item, QLineEdit *box = nullptr, const QString &typed = {})
    {
        // The item number is the button's id in its group. The keys typed afterwards are added to
        // whatever the box holds, which relies on the boxes being empty after each show.
        click(group->button(item));
        if (box) {
            box->setFocus();
            QTest::keyClicks(box, typed);
        }
    }
    // OK; the messages shown meanwhile.
    QStringList confirm()
    {
        // Created before the click, since the click may not return until the catcher has closed a
        // box; it stops when this function returns.
        MessageCatcher catcher;
        click(m_form->BitBtn1);
        QApplication::processEvents();
        // Messages come first, then errors, so a test expecting one message also fails on an
        // additional error box.
        return catcher.messages + catcher.errors;
    }

private Q_SLOTS:
    // P1: T1 plain items (quantities in 2 decimals) with a frozen version 1;
    // T2 by spaces, item 0101 in spaces S1 and S2.
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // The numbers tell zero from missing: 0101 has price 0, 0102 has no control quantity, and
        // 0103 has no quantity, control quantity 0 and a price of 0.001, below two decimals. Rows
        // of version 1 stand beside the live ones in both ctKK and ctKam to show that they are not
        // touched.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower');"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,Rnd_Kam,Rnd_Prc,DivOver100Int,MivneLen,PrkLen,"
            "TatPrkLen,SaLen,WithMivne,WithPrk,WithTatPrk,WithSa,Hoz_TTS_Ahuz) VALUES "
            "('P1','T1',0,'plain',2,1,0,2,2,0,2,2,0,0,1,1,0,0,100),('P1','T1',1,'plain at 1',2,1,0,2,2,0,2,2,0,0,1,1,0,0,100),"
            "('P1','T2',0,'spaces',2,1,1,2,2,0,2,2,0,0,1,1,0,0,100);"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug,Kam,Prc,KamM,DoHit,DoSikum) VALUES "
            "('P1','T1',0,'0101','a','m',1,20,0,20,0,1),('P1','T1',0,'0102','b','m',1,3.333,5,NULL,0,1),"
            "('P1','T1',0,'0103','c','m',1,NULL,0.001,0,0,1),('P1','T1',1,'0101','a','m',1,20,0,20,0,1),"
            "('P1','T2',0,'0101','s','m',1,5,10,5,0,1);"
            "INSERT INTO nuk.tkzSp (Pr,Sp,Teur,Sug) VALUES ('P1','S1','Flat 1',1),('P1','S2','Flat 2',1);"
            "INSERT INTO nuk.ctKam (Pr,Tpr,Num,Sa,Sp,Kam,KamM) VALUES "
            "('P1','T2',0,'0101','S1',2,2),('P1','T2',0,'0101','S2',3,3),('P1','T2',1,'0101','S1',2,2)"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        m_form = std::make_unique<TUpdateSaInfo>(*m_dm);
    }
    void cleanup()
    {
        // The dialog holds a reference to the data module, which in turn works on the database, so
        // they go in this order.
        m_form.reset();
        m_dm.reset();
        m_db.reset();
    }

    // Each show starts from "ללא שינוי" everywhere, the resource box off.
    void showStartsUnchanged()
    {
        useContract("T1");
        click(m_form->SaFrame->All);
        m_form->ComboBox1->setCurrentIndex(1);
        // This choice is what enables the resource list, which the next show has to disable again.
        m_form->ComboBox7->setCurrentIndex(1);
        QVERIFY(m_form->NukListBoxNoDb1->isEnabled());
        operation(m_form->RadioGroup1Items, 1, m_form->Edit1, QStringLiteral("2"));
        // The choices made above are dropped without OK; hiding and showing must be enough to
        // clear them.
        m_form->hide();
        m_form->show();
        QCOMPARE(m_form->ComboBox1->currentText(), QStringLiteral("ללא שינוי"));
        QCOMPARE(m_form->RadioGroup1Items->checkedId(), 0);
        QVERIFY(m_form->Edit1->text().isEmpty());
        QVERIFY(!m_form->NukListBoxNoDb1->isEnabled() && !m_form->NukListBtn1->isEnabled());
        // Every control inside the dialog.
        for (QWidget *w : m_form->findChildren<QWidget *>())
            if (w->isVisible())
                QVERIFY2(m_form->rect().contains(QRect(w->mapTo(m_form.get(), QPoint(0, 0)), w->size())),
                         qPrintable(w->objectName()));
    }

    void numbersOfAPlainContract_data()
    {
        QTest::addColumn<int>("kamOp");
        QTest::addColumn<QString>("kamText");
        QTest::addColumn<int>("prcOp");
        QTest::addColumn<QString>("prcText");
        QTest::addColumn<int>("kamMOp");
        QTest::addColumn<QString>("kamMText");
        QTest::addColumn<QString>("expected");
        // Appended to every expected text: whatever is chosen, the item of version 1 keeps its
        // numbers.
        const QString version1 = QStringLiteral(" 1.0101:20/0/20/0");
        // 20 × 1.1 = 22, and 3.333 × 1.1 = 3.6663 is rounded to 3.67. The missing quantity of 0103
        // stays missing.
        QTest::newRow("quantities × 1.1 in 2 decimals") << 1 << "1.1" << 0 << "" << 0 << ""
                                                          << "0.0101:22/0/20/0 0.0102:3.67/5/-/0 0.0103:-/0.001/0/0" + version1;
        // Only a price of exactly 0 is erased; 0.001 stays, although it would be 0 in two
        // decimals.
        QTest::newRow("zero prices erased") << 0 << "" << 3 << "" << 0 << ""
                                            << "0.0101:20/-/20/0 0.0102:3.333/5/-/0 0.0103:-/0.001/0/0" + version1;
        // The control quantity has to come from the quantity before it is overwritten: 20 × 1.05 =
        // 21, where the new quantity would give 105. 3.333 × 1.05 = 3.49965 becomes 3.5, and a
        // missing quantity gives a missing control quantity, replacing the 0 of 0103.
        QTest::newRow("control from the old quantity × 1.05, quantity forced 100")
            << 2 << "100" << 0 << "" << 5 << "1.05"
            << "0.0101:100/0/21/0 0.0102:100/5/3.5/0 0.0103:100/0.001/-/0" + version1;
        // A forced price replaces 0, 5 and 0.001 alike, and erasing removes a control quantity of
        // 0 as well as one of 20.
        QTest::newRow("prices forced, control erased") << 0 << "" << 2 << "7.5" << 4 << ""
                                                       << "0.0101:20/7.5/-/0 0.0102:3.333/7.5/-/0 0.0103:-/7.5/-/0" + version1;
        QTest::newRow("nothing chosen: nothing changes") << 0 << "" << 0 << "" << 0 << ""
                                                         << "0.0101:20/0/20/0 0.0102:3.333/5/-/0 0.0103:-/0.001/0/0" + version1;
    }
    void numbersOfAPlainContract()
    {
        QFETCH(int, kamOp);
        QFETCH(QString, kamText);
        QFETCH(int, prcOp);
        QFETCH(QString, prcText);
        QFETCH(int, kamMOp);
        QFETCH(QString, kamMText);
        QFETCH(QString, expected);
        useContract("T1");
        click(m_form->SaFrame->All);
        operation(m_form->RadioGroup1Items, kamOp, kamOp == 1 ? m_form->Edit1 : kamOp == 2 ? m_form->Edit2 : nullptr, kamText);
        operation(m_form->RadioGroup3Items, prcOp, prcOp == 1 ? m_form->Edit6 : prcOp == 2 ? m_form->Edit7 : nullptr, prcText);
        // The boxes do not follow the order of the operations here: 1 uses Edit4 and 2 uses Edit3.
        // An operation without a number gets no box.
        operation(m_form->RadioGroup2Items, kamMOp,
                  kamMOp == 1 ? m_form->Edit4 : kamMOp == 2 ? m_form->Edit3 : kamMOp == 5 ? m_form->Edit5 : nullptr, kamMText);
        QCOMPARE(confirm(), QStringList{QStringLiteral("בוצע.")});
        QCOMPARE(items("T1"), expected);
        QVERIFY(m_form->isHidden());
    }

    // Flags and the chosen items only: the others and the spaces stay.
    void flagsOfChosenItems()
    {
        useContract("T1");
        click(m_form->SaFrame->Choose);
        // Set directly in place of picking from a list, after the click that switches the frame to
        // chosen items.
        m_form->SaFrame->ChosenList = {QStringLiteral("0102")};
        m_form->ComboBox1->setCurrentIndex(1);
        QCOMPARE(confirm(), QStringList{QStringLiteral("בוצע.")});
        // Only the last figure of 0102 in version 0 goes from 0 to 1.
        QCOMPARE(items("T1"), QStringLiteral("0.0101:20/0/20/0 0.0102:3.333/5/-/1 0.0103:-/0.001/0/0 1.0101:20/0/20/0"));
        useContract("T2");
        click(m_form->SaFrame->All);
        m_form->ComboBox1->setCurrentIndex(1);
        const QString before = spaces();
        QCOMPARE(confirm(), QStringList{QStringLiteral("בוצע.")});
        QCOMPARE(spaces(), before);
        QCOMPARE(items("T2"), QStringLiteral("0.0101:5/10/5/1"));
    }

    // By spaces: the item and each of its live spaces doubled, once.
    void spacesTakeTheSameChange()
    {
        useContract("T2");
        click(m_form->SaFrame->All);
        operation(m_form->RadioGroup1Items, 1, m_form->Edit1, QStringLiteral("2"));
        operation(m_form->RadioGroup2Items, 2, m_form->Edit3, QStringLiteral("4"));
        QCOMPARE(confirm(), QStringList{QStringLiteral("בוצע.")});
        QCOMPARE(items("T2"), QStringLiteral("0.0101:10/10/4/0"));
        // S1 goes from 2 to 4 and S2 from 3 to 6; a change applied once per space row would give 8
        // and 12. The forced control quantity is 4 in each space and also 4 in the item, not the
        // sum of the spaces. S1 of version 1 keeps 2/2.
        QCOMPARE(spaces(), QStringLiteral("0.S1:4/4 0.S2:6/4 1.S1:2/2"));
    }

    // Typed text never reaches a statement; no choice of items is refused;
    // nothing is written either way and the dialog stays open.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<bool>("itemsChosen");
        QTest::addColumn<int>("group"); // 1 quantity, 3 price
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // Starts with a valid number, so reading only the leading 2 would wrongly accept it.
        QTest::newRow("statement in a factor") << true << 1 << 1 << "2; DELETE FROM ctKK" << "כמות - מספר בלבד";
        QTest::newRow("text as a price") << true << 3 << 2 << "abc" << "מחיר - מספר בלבד";
        QTest::newRow("empty factor") << true << 1 << 1 << "" << "כמות - מספר בלבד";
        // Qt's own text to number conversion accepts "inf", so a successful conversion alone is
        // not enough to let a value through.
        QTest::newRow("not a finite number") << true << 3 << 1 << "inf" << "מחיר - מספר בלבד";
        QTest::newRow("chosen, nothing picked") << false << 1 << 1 << "2" << "סעיפים לא נבחרו.";
    }
    void refusalsWriteNothing()
    {
        QFETCH(bool, itemsChosen);
        QFETCH(int, group);
        QFETCH(int, item);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        useContract("T1");
        const QString before = items("T1");
        // With the second choice the list of chosen items is left empty, which is the case to be
        // refused.
        click(itemsChosen ? m_form->SaFrame->All : m_form->SaFrame->Choose);
        if (group == 1)
            operation(m_form->RadioGroup1Items, item, item == 1 ? m_form->Edit1 : m_form->Edit2, typed);
        else
            operation(m_form->RadioGroup3Items, item, item == 1 ? m_form->Edit6 : m_form->Edit7, typed);
        QCOMPARE(confirm(), QStringList{message});
        QCOMPARE(items("T1"), before);
        QVERIFY(m_form->isVisible());
    }

    // A failure of the over-100 list takes the item changes back with it.
    void failureOfTheOver100ListChangesNothing()
    {
        // Switches the over-100 list on for T1 and moves its table away, so that the work on that
        // list fails while the item update itself could succeed.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET DivOver100Int=1 WHERE Tpr='T1';"
                                  "ALTER TABLE nuk.ctDiv RENAME TO ctdiv_away"));
        useContract("T1");
        const QString before = items("T1");
        click(m_form->SaFrame->All);
        operation(m_form->RadioGroup1Items, 1, m_form->Edit1, QStringLiteral("2"));
        QStringList errors;
        // The error is expected at the exception hook and not in a box, so it is collected here
        // while the list of boxes shown must stay empty.
        SetExceptionHook([&errors](const QString &, const std::exception &e) { errors << QString::fromUtf8(e.what()); });
        const QStringList shown = confirm();
        // The hook refers to the local list of errors and must be gone before that list is.
        SetExceptionHook(nullptr);
        QCOMPARE(shown, QStringList{});
        QCOMPARE(errors.size(), 1);
        // The table's name in the text proves that the missing table caused the error and not some
        // earlier failure.
        QVERIFY2(errors.first().contains(QStringLiteral("ctdiv"), Qt::CaseInsensitive), qPrintable(errors.first()));
        // Had the item update survived, 0101 would now show a quantity of 40 instead of 20.
        QCOMPARE(items("T1"), before);
        QVERIFY(m_form->isVisible());
    }
};

QTEST_MAIN(tst_UpdateSaInfo)
#include "tst_UpdateSaInfo.moc"
