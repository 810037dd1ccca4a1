// The add-item wizard's steps as a user meets them: the kinds offered, the
// fixed chapter of a special kind, the proposed and typed code, the checks
// of the last step, and the run from step to step (Back keeps what was
// entered, Cancel ends it).
#include "dizidu/subproject/tools/NewSa1.h"
#include "dizidu/subproject/tools/NewSa2.h"
#include "dizidu/subproject/tools/NewSa3.h"
#include "dizidu/subproject/tools/NewSa4.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/ContractTools.h"
#include "platform/base/NukError.h"
#include "tests/support/ScriptedContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Runs alongside a step's click: a message box holds its caller in a loop of its own, so a 10 ms
// timer looks for the active modal TMsg, keeps its text and closes it. Without it the click would
// never return. Any other kind of modal window is left alone. The catcher must exist before the
// call that may show a message.
class MessageCatcher : public QObject
{
public:
    MessageCatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget())) {
                messages << msg->Text();
                // Closing the box lets the blocked caller go on. The text is taken first, while
                // the box is certainly still there.
                msg->done(1);
            }
        });
        m_timer.start(10);
    }
    QStringList messages;

private:
    QTimer m_timer;
};

} // namespace

class tst_NewSa : public QObject
{
    Q_OBJECT
private:
    // The declaration order matters as well as the order in cleanup: members are destroyed from
    // last to first, so the steps go before the data module they were built on, and that before
    // m_ui and the database.
    std::unique_ptr<TestDatabase> m_db;
    ScriptedContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TNewSa1> m_step1;
    std::unique_ptr<TNewSa2> m_step2;
    std::unique_ptr<TNewSa3> m_step3;
    std::unique_ptr<TNewSa4> m_step4;

    // Builds a fresh database, data module and the four steps, and wires the steps together. A
    // customer other than 0 is written to Setup, for rules that depend on the customer number; 0
    // leaves the row as the test database made it. Call it before any other helper, since they all
    // use the steps or tables made here.
    void make(int customer = 0)
    {
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // The number is cached outside this object, so one left by an earlier test must go before
        // the data module is created. The second reset, after the UPDATE, makes the next reader
        // see the new Kbl.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        if (customer)
            m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
        // Three contracts under one project: T1 has status 1, T2 status 2, and T3 has IsSp set.
        // The code lengths 2+2+2+4 split the seeded item 0103010130 into building 01, chapter 03,
        // sub-chapter 01 and item 0130. Sub-chapter 01 is also seeded under chapter 99, which
        // itself has no ctPrk row until a test makes step 2 create it.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower');"
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,IsSp,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
            "WithTatPrk,WithSa,DigitsOnlyInSa,DfltSa,Hoz_TTS_Ahuz) VALUES "
            "('P1','T1',0,'Frame',2,1,0,2,2,2,4,1,1,1,1,1,10,100),('P1','T2',0,'Approved',2,2,0,2,2,2,4,1,1,1,1,1,10,100),"
            "('P1','T3',0,'Spaces',2,1,1,2,2,2,4,1,1,1,1,1,10,100);"
            "INSERT INTO nuk.ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','T1',0,'01','B1'),('P1','T1',0,'02','B2');"
            "INSERT INTO nuk.ctPrk (Pr,Tpr,Num,Mivne,Prk,Teur) VALUES ('P1','T1',0,'01','03','Walls'),"
            "('P1','T1',0,'02','03','Walls');"
            "INSERT INTO nuk.ctTatPrk (Pr,Tpr,Num,Mivne,Prk,TatPrk,Teur) VALUES ('P1','T1',0,'01','03','01','Inner'),"
            "('P1','T1',0,'01','99','01','Inner');"
            "INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug) VALUES ('P1','T1',0,'0103010130','w','m',1)"));
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Tpr->Open();
        m_step1 = std::make_unique<TNewSa1>(*m_dm);
        m_step2 = std::make_unique<TNewSa2>(*m_dm);
        m_step3 = std::make_unique<TNewSa3>(*m_dm);
        m_step4 = std::make_unique<TNewSa4>(*m_dm);
        // Steps 2 and 4 ask step 1 for the kind each time they need it and keep no copy, so they
        // follow a later change. A change of kind also resets step 2, so tests choose the kind
        // first and the levels after it.
        m_step1->OnKindChanged = [this] { m_step2->Reset(); };
        m_step2->Kind = m_step4->Kind = [this] { return m_step1->SelectedSug(); };
        m_step2->KindText = [this] { return m_step1->SelectedText(); };
        m_step2->Step3 = m_step3.get();
    }
    // Makes the contract current and then brings the steps in line with it: step 1 rebuilds its
    // list of kinds, steps 2 and 4 start over. The Locate has to come first, as the steps work
    // from the table's current record.
    void useContract(const char *tpr)
    {
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QLatin1String(tpr)));
        m_step1->LoadItemTypes();
        m_step2->Reset();
        m_step4->Reset();
    }
    QStringList listed() const
    {
        QStringList texts;
        for (QAbstractButton *b : m_step1->RadioGroup1Items->buttons())
            texts << b->text();
        return texts;
    }
    void chooseKind(const QString &text)
    {
        // The click lands 6 pixels in from the right edge and not in the middle, because a radio
        // button answers only on its mark and text, which stand at the right in a right-to-left
        // layout. A text that matches no button clicks nothing and leaves the choice as it was.
        for (QAbstractButton *b : m_step1->RadioGroup1Items->buttons())
            if (b->text() == text)
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 6, b->height() / 2));
    }
    // Stands in for picking a row from the drop-down: the table's cursor is moved to the record,
    // then the box takes its text from there. Both halves are needed, since moving the cursor
    // alone would leave the box showing its old text.
    void chooseLevel(TNukListBoxNoDb *box, TNukTable *list, const char *field, const char *code)
    {
        QVERIFY(list->Locate(QLatin1String(field), QLatin1String(code)));
        box->RefreshText();
    }
    // The step's Next: the messages shown (none when it passed).
    QStringList next(TNewSa &step)
    {
        MessageCatcher catcher;
        try {
            step.NextClick();
        } catch (const NukAbort &) {
            // Gives the catcher's timer one more chance to run before the messages are judged. A
            // refusal without any message gets the text "(refused)", so it can't be mistaken for a
            // pass, which is the empty list.
            QApplication::processEvents();
            if (catcher.messages.isEmpty())
                catcher.messages << QStringLiteral("(refused)");
        }
        return catcher.messages;
    }

private Q_SLOTS:
    // The scripted interface is replaced by assignment, so m_ui stays the same object that make
    // hands to the data module.
    void init() { HebrewInterface = true; m_ui = ScriptedContractsUi(); }
    void cleanup()
    {
        // Users go before what they use: steps, data module, database. If a test stopped before
        // make, the pointers are null and reset does nothing.
        m_step4.reset();
        m_step3.reset();
        m_step2.reset();
        m_step1.reset();
        m_dm.reset();
        m_db.reset();
    }

    void kindsOffered_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("sug");
        QTest::newRow("draft: every kind") << 0 << "T1"
                                           << QStringList{"רגיל", "חריג", "תוספת", "דייר", "קיזוז", "B2B"} << "רגיל" << 1;
        QTest::newRow("approved, no right: from 2, first row 2")
            << 0 << "T2" << QStringList{"חריג", "תוספת", "דייר", "קיזוז", "B2B"} << "חריג" << 2;
        // The kind's number belongs to the kind and not to its place in the list: קיזוז is fifth
        // in the full list, moves up to fourth when the tenant kind is left out, and must still
        // give 5.
        QTest::newRow("1270 without the tenant kind") << 1270 << "T1"
                                                      << QStringList{"רגיל", "חריג", "תוספת", "קיזוז", "B2B"} << "קיזוז"
                                                      << 5;
    }
    void kindsOffered()
    {
        QFETCH(int, customer);
        QFETCH(QString, tpr);
        QFETCH(QStringList, kinds);
        QFETCH(QString, chosen);
        QFETCH(int, sug);
        make(customer);
        useContract(tpr.toLatin1().constData());
        QCOMPARE(listed(), kinds);
        // 0 means nothing is chosen yet. Step 1 preselects no kind, even when the list starts at
        // 2, and its Next refuses until one is clicked.
        QCOMPARE(m_step1->SelectedSug(), 0);
        QCOMPARE(next(*m_step1), QStringList{QStringLiteral("בחר סוג סעיף")});
        chooseKind(chosen);
        QCOMPARE(m_step1->SelectedSug(), sug);
        QVERIFY(next(*m_step1).isEmpty());
    }

    // A special kind's chapter is made once under its building, named as
    // step 1 lists the kind; kinds without a fixed chapter choose one.
    void fixedChapter()
    {
        make();
        useContract("T1");
        chooseKind(QStringLiteral("חריג"));
        // The building is picked before the step is shown, because showing it is what creates the
        // fixed chapter, under the building current at that moment.
        chooseLevel(m_step2->NukListBoxNoDb3, m_dm->Tb_Mivnim, "Mivne", "01");
        // The first showing creates chapter 99, the second has to find it again. A second insert
        // would turn up in the joined text below as another entry.
        for (int run = 0; run < 2; ++run) {
            m_step2->show();
            QCOMPARE(m_step2->NukListBoxNoDb4->text().isEmpty(), false);
            QCOMPARE(CurrentPrk(), QStringLiteral("99"));
            QVERIFY(!m_step2->NukListBoxNoDb4->isEnabled());
            m_step2->hide();
        }
        // Joining all rows of chapter 99 checks three things at once: there is one row, it lies
        // under building 01 though 02 exists too, and it carries the kind's name.
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(Mivne||':'||Teur,',') FROM nuk.ctPrk WHERE Tpr='T1' AND "
                                            "Prk='99'"))
                     .toString(),
                 QStringLiteral("01:חריג"));
        chooseKind(QStringLiteral("B2B"));
        m_step2->show();
        QVERIFY(m_step2->NukListBoxNoDb4->isEnabled() && m_step2->NukListBtn4->isEnabled());
        m_step2->hide();
        // Two seeded chapters plus the one chapter 99 make 3, so showing the step for B2B has
        // added none.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctPrk WHERE Tpr='T1'")).toInt(), 3);
    }
    // Reads the table's current record and not the box's text, so it tells which chapter step 2
    // has really moved to.
    QString CurrentPrk() { return m_dm->Tb_Prk->FieldByName(QStringLiteral("Prk")).AsString(); }

    // The code follows the last one of the levels by the contract's step;
    // a blank or existing code is refused.
    void itemCode()
    {
        make();
        useContract("T1");
        chooseKind(QStringLiteral("רגיל"));
        // Next checks the levels from the top down and stops at the first one missing, so each
        // choice below brings up the message of the next level.
        QCOMPARE(next(*m_step2), QStringList{QStringLiteral("בחר מבנה")});
        chooseLevel(m_step2->NukListBoxNoDb3, m_dm->Tb_Mivnim, "Mivne", "01");
        QCOMPARE(next(*m_step2), QStringList{QStringLiteral("בחר פרק")});
        chooseLevel(m_step2->NukListBoxNoDb4, m_dm->Tb_Prk, "Prk", "03");
        QCOMPARE(next(*m_step2), QStringList{QStringLiteral("בחר תת פרק")});
        chooseLevel(m_step2->NukListBoxNoDb5, m_dm->Tb_TatPrk, "TatPrk", "01");
        QVERIFY(next(*m_step2).isEmpty());
        // The last code under 01/03/01 is 0103010130. Its item part 0130 plus the contract's step
        // of 10 (DfltSa) gives 0140, so the proposal is 0103010140.
        QCOMPARE(m_step2->NewCode, QStringLiteral("0103010140"));
        m_step2->EditCode->setText(QStringLiteral("0103010130"));
        QCOMPARE(next(*m_step2), QStringList{QStringLiteral("קוד סעיף קיים בחוזה")});
        // Codes of any text: the proposal is blanks, which never go in.
        m_db->exec(QStringLiteral("UPDATE nuk.Tpr SET DigitsOnlyInSa=0 WHERE Tpr='T1'"));
        // The UPDATE went straight to the database, so the table is closed and opened again to
        // pick up DigitsOnlyInSa=0. Opening doesn't keep the position, hence the new Locate.
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        m_step2->EditCode->clear();
        QCOMPARE(next(*m_step2), QStringList{QStringLiteral("חובה להזין קוד סעיף")});
        // A code the contract holds in another letter case is the same item.
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctKK (Pr,Tpr,Num,Sa,Teur,Ym,Sug) VALUES "
                                  "('P1','T1',0,'01030101AB','letters','m',1)"));
        // Letters are possible here only because DigitsOnlyInSa was set to 0 above. The stored
        // 01030101AB and the typed 01030101ab must count as equal.
        m_step2->EditCode->setText(QStringLiteral("01030101ab"));
        QCOMPARE(next(*m_step2), QStringList{QStringLiteral("קוד סעיף קיים בחוזה")});
    }

    void lastStepChecks_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("tpr");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("teur");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message"); // empty: passes
        const QString offset = QStringLiteral("סעיף קיזוז חייב להיות שלילי.");
        const QString exceptional = QStringLiteral("סעיף חריג חייב להיות חיובי. הגדר סעיף מסוג קיזוז עבור סעיף שלילי.");
        QTest::newRow("no description") << 0 << "T1" << "רגיל" << "" << "10" << "1" << "חובה להזין תאור סעיף";
        QTest::newRow("price not a number") << 0 << "T1" << "רגיל" << "wall" << "ten" << "1" << "חובה להזין מחיר סעיף (מספר)";
        QTest::newRow("quantity not a number") << 0 << "T1" << "רגיל" << "wall" << "10" << "2; x" << "כמות סעיף - מספר בלבד";
        // The sign rule looks at quantity times price. For an offset 2 × 10 = 20 is refused and −2
        // × 10 = −20 passes.
        QTest::newRow("offset 2 × 10") << 0 << "T1" << "קיזוז" << "back" << "10" << "2" << offset;
        QTest::newRow("offset −2 × 10") << 0 << "T1" << "קיזוז" << "back" << "10" << "-2" << "";
        // The rule for the exceptional kind refuses only amounts below zero: 0 × 10 = 0 passes, −1
        // × 10 = −10 does not. Customer 1830 is exempt, so the same −10 passes there.
        QTest::newRow("exceptional 0") << 0 << "T1" << "חריג" << "extra" << "10" << "0" << "";
        QTest::newRow("exceptional negative") << 0 << "T1" << "חריג" << "extra" << "10" << "-1" << exceptional;
        QTest::newRow("exceptional negative at 1830") << 1830 << "T1" << "חריג" << "extra" << "10" << "-1" << "";
        // In contract T1 an offset of 5 × 10 = 50 would be refused. It passes here because a
        // contract with IsSp set takes no quantity, which leaves nothing to apply the sign rule
        // to.
        QTest::newRow("space contract: no quantity, no sign rules") << 0 << "T3" << "קיזוז" << "back" << "10" << "5" << "";
    }
    void lastStepChecks()
    {
        QFETCH(int, customer);
        QFETCH(QString, tpr);
        QFETCH(QString, kind);
        QFETCH(QString, teur);
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        make(customer);
        useContract(tpr.toLatin1().constData());
        chooseKind(kind);
        m_step4->Memo1->setText(teur);
        // The unit is filled in for every row, from the first record or as plain "m" when that
        // gives no text. A missing unit could otherwise cause a refusal that hides the one the row
        // is about.
        m_dm->Tb_Ym->Open();
        m_dm->Tb_Ym->First();
        m_step4->NukListBoxNoDb1->RefreshText();
        if (m_step4->NukListBoxNoDb1->text().isEmpty())
            m_step4->NukListBoxNoDb1->setText(QStringLiteral("m"));
        m_step4->Edit1->setText(price);
        m_step4->Edit2->setText(quantity);
        // An empty message column must become an empty list: a list holding one empty string would
        // not equal what next returns for a pass.
        QCOMPARE(next(*m_step4), message.isEmpty() ? QStringList{} : QStringList{message});
        if (tpr == QLatin1String("T3")) {
            QVERIFY(m_step4->Edit2->isHidden());
            // The box was given "5" above, yet the step must report no quantity: a hidden box's
            // content doesn't count.
            QVERIFY(!m_step4->Quantity());
        }
    }

    // The item the wizard hands on: the expense contract's own resource is
    // left empty; another takes a quantity factor of 1, a money resource 0.
    void itemResource_data()
    {
        QTest::addColumn<QString>("mash");
        QTest::addColumn<QString>("stored"); // Mash/MashFac
        // A dash stands for NULL, so "-/-" means that neither the resource nor its factor was
        // stored.
        QTest::newRow("the contract's own") << "M0" << "-/-";
        QTest::newRow("in cubic metres") << "M1" << "M1/1";
        QTest::newRow("in shekels") << "M2" << "M2/0";
    }
    void itemResource()
    {
        QFETCH(QString, mash);
        QFETCH(QString, stored);
        make();
        // M0 becomes the contract's own resource. M1 is measured in m3 and M2 in nis, and that
        // difference alone separates factor 1 from factor 0.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('m3','מ\"ק'),('nis','ש\"ח');"
            "INSERT INTO nuk.MashMasad (Mash,Teur,Ym) VALUES ('M0','own','m3'),('M1','concrete','m3'),('M2','money','nis');"
            "UPDATE nuk.Tpr SET Mash='M0' WHERE Tpr='T1'"));
        m_dm->Tb_Tpr->Close();
        m_dm->Tb_Tpr->Open();
        QVERIFY(m_dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T1")));
        TContractTools::TNewItem item;
        item.Sa = QStringLiteral("0103010140");
        item.Teur = QStringLiteral("new");
        item.Ym = QStringLiteral("m");
        item.Mash = mash;
        // The item is added directly, without the wizard. It names no contract, so the current
        // record of Tb_Tpr decides where it goes, which is why T1 is located again after the
        // reopening.
        TContractTools(*m_dm).AddItem(item);
        // Each column needs its own COALESCE, since joining text with NULL would make the whole
        // result NULL.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COALESCE(Mash,'-')||'/'||COALESCE(CAST(MashFac AS text),'-') FROM "
                                            "nuk.ctKK WHERE Tpr='T1' AND Sa='0103010140'"))
                     .toString(),
                 stored);
    }

    // Back shows the step before with what was entered; Cancel ends the run.
    void runFromStepToStep()
    {
        make();
        useContract("T1");
        QStringList seen;
        bool keptKind = false, keptLevel = false;
        int round = 0;
        QTimer driver;
        // Run blocks until the wizard ends, so a timer plays the user and acts on whichever step
        // is modal at each tick.
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            const QString name = modal->objectName();
            // Acts once for each appearance of a step. A window already answered can still be
            // modal at the next tick, and would be clicked twice. The name is noted before the
            // clicks, so ticks during them are stopped too.
            if (!seen.isEmpty() && seen.last() == name)
                return;
            seen << name;
            if (modal == m_step1.get()) {
                // round turns 1 when step 2 is left by Back, so this is step 1's second showing.
                // The kind is read before it is clicked again, or the check would only see the new
                // click.
                if (round == 1)
                    keptKind = m_step1->SelectedSug() == 1;
                chooseKind(QStringLiteral("רגיל"));
                QTest::mouseClick(m_step1->SpeedButton1, Qt::LeftButton);
            } else if (modal == m_step2.get()) {
                // The first visit picks a building and goes Back; the second visit cancels.
                if (round == 0) {
                    chooseLevel(m_step2->NukListBoxNoDb3, m_dm->Tb_Mivnim, "Mivne", "01");
                    ++round;
                    QTest::mouseClick(m_step2->SpeedButton3, Qt::LeftButton);
                } else {
                    keptLevel = m_step2->NukListBoxNoDb3->text() == QStringLiteral("B1")
                                || !m_step2->NukListBoxNoDb3->text().isEmpty();
                    QTest::mouseClick(m_step2->SpeedButton2, Qt::LeftButton);
                }
            }
        });
        driver.start(20);
        QCOMPARE(m_step1->Run(*m_step2, *m_step3, *m_step4), int(QDialog::Rejected));
        driver.stop();
        // The second NewSa1 proves that Back was taken. No NewSa3 appears, as the run ends at step
        // 2.
        QCOMPARE(seen, (QStringList{"NewSa1", "NewSa2", "NewSa1", "NewSa2"}));
        QVERIFY(keptKind);
        QVERIFY(keptLevel);
        // Only the seeded item is there: a cancelled run adds nothing.
        QCOMPARE(m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.ctKK WHERE Tpr='T1'")).toInt(), 1);
    }
};

QTEST_MAIN(tst_NewSa)
#include "tst_NewSa.moc"
