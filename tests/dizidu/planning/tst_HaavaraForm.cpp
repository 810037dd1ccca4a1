// The transfer form as a user types it: the source clause picked by its
// description, quantity and price typed, the cost shown, OK writes the pair;
// an edit keeps both clauses; the form fits a 1366x768 screen.
#include "tests/support/Screen1366.h"

#include "dizidu/planning/DM_tkz.h"
#include "dizidu/planning/HaavaraForm.h"
#include "dizidu/contracts/Projects.h"
#include "dizidu/contracts/DM.h"

#include "BudgetTestUi.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBox.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

class tst_HaavaraForm : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    BudgetTestUi m_ui;
    std::unique_ptr<TDM> m_dm;

    QString rows()
    {
        return m_db
            ->value(QStringLiteral("SELECT string_agg(Sa||':'||Shinuy||':'||COALESCE(CAST(Kam AS text),'-')||':'||"
                                   "COALESCE(CAST(Tot AS text),'-'),' ' ORDER BY Sa,Shinuy) FROM bdgShinuyim"))
            .toString();
    }
    // The form shown by the program's windows, driven by steps once it is up.
    void showFormWith(const std::function<void(THaavaraForm &)> &steps)
    {
        m_ui.transferForm = [this, steps](bool newTransfer) {
            THaavaraForm form(*m_dm);
            QTimer::singleShot(0, &form, [&form, steps] { steps(form); });
            return form.Run(newTransfer);
        };
    }
    static void typeInto(QWidget *box, const QString &text)
    {
        QApplication::setActiveWindow(box->window());
        box->setFocus();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }

private Q_SLOTS:
    void initTestCase() { InstallPlanningFacet(); }
    void init()
    {
        HebrewInterface = true;
        m_ui = BudgetTestUi();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',1,'1000','Alpha'),('P1',2,'1050','Beta')"));
        m_dm->Projects->OpenProjects();
        QVERIFY(m_dm->Tb_Pr->Locate(QStringLiteral("Pr"), QStringLiteral("P1")));
        DM_tkz->OpenDiziduProjectLists();
        DM_tkz->RefreshBdgSa(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
    }
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    void typedTransfer()
    {
        QString shownCost, target;
        bool fits = false, labelsRight = false;
        showFormWith([&](THaavaraForm &form) {
            const QRect screen = QApplication::primaryScreen()->availableGeometry();
            fits = screen.contains(form.frameGeometry());
            // Right to left: each caption stands right of its box.
            const auto *label = qobject_cast<QLabel *>(form.findChildren<QLabel *>().value(0));
            labelsRight = label && label->mapToGlobal(QPoint(0, 0)).x() > form.NukListBox1->mapToGlobal(QPoint(0, 0)).x();
            target = form.NukListBox2->text();
            typeInto(form.NukListBox1, QStringLiteral("Alpha"));
            typeInto(form.DBEdit3, QStringLiteral("10"));
            typeInto(form.DBEdit4, QStringLiteral("100"));
            shownCost = form.DBEdit5->text();
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        DM_tkz->NewTransfer();
        QVERIFY(fits);
        QVERIFY(labelsRight);
        QCOMPARE(target, QStringLiteral("Beta"));
        QCOMPARE(shownCost, QStringLiteral("1,000"));
        QCOMPARE(rows(), QStringLiteral("1:1:-10:-1000 2:1:10:1000"));

        // Edited from the source row: the clauses cannot change, the amounts
        // are shown as entered.
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 1));
        QVERIFY(m_dm->Tb_bdgShinuyim->Locate(QStringLiteral("Shinuy"), 1));
        QString shownKam;
        bool clausesLocked = false;
        showFormWith([&](THaavaraForm &form) {
            clausesLocked = !form.NukListBox1->isEnabled() && !form.NukListBox2->isEnabled();
            shownKam = form.DBEdit3->text();
            form.DBEdit3->selectAll();
            typeInto(form.DBEdit3, QStringLiteral("12"));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
        QVERIFY(clausesLocked);
        QCOMPARE(shownKam.remove(QLatin1Char(',')).toDouble(), 10.0);
        QCOMPARE(rows(), QStringLiteral("1:1:-12:-1200 2:1:12:1200"));

        // Cancel writes nothing.
        showFormWith([](THaavaraForm &form) {
            typeInto(form.DBEdit3, QStringLiteral("99"));
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        QVERIFY_THROWS_EXCEPTION(NukAbort, m_dm->Tb_bdgShinuyim->Edit());
        QCOMPARE(rows(), QStringLiteral("1:1:-12:-1200 2:1:12:1200"));
    }

    // OK with no source clause: the form says why and stays open with what
    // was typed; the source then picked, the typed total alone is written
    // as the whole transfer, after the warning on the source's balance.
    void refusalKeepsTheFormOpen()
    {
        bool openAfterRefusal = false, openAfterWarning = true;
        QStringList messagesWhileOpen, questionsWhileOpen;
        QString keptTotal;
        showFormWith([&](THaavaraForm &form) {
            typeInto(form.DBEdit5, QStringLiteral("100000"));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            openAfterRefusal = form.isVisible();
            messagesWhileOpen = m_ui.messages;
            keptTotal = form.DBEdit5->text();
            m_ui.answers = {false};
            typeInto(form.NukListBox1, QStringLiteral("Alpha"));
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            openAfterWarning = form.isVisible();
            questionsWhileOpen = m_ui.questions;
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        });
        DM_tkz->NewTransfer();
        QVERIFY(openAfterRefusal);
        QCOMPARE(messagesWhileOpen, QStringList{QStringLiteral("יש לבחור סעיף מקור וסעיף יעד.")});
        QCOMPARE(keptTotal, QStringLiteral("100,000"));
        // The warning names the source clause and its balance after it;
        // refused, the form stays.
        QVERIFY(openAfterWarning);
        QCOMPARE(questionsWhileOpen, QStringList{QStringLiteral("ההעברה גדולה ממה שנותר בסעיף 1000 Alpha: לאחריה יעמוד "
                                                                "התקציב המעודכן של הסעיף על -100,000. לבצע את ההעברה?")});
        QCOMPARE(m_ui.questions.size(), 2); // asked once more at the second OK, not again when written
        QCOMPARE(m_ui.errors, QStringList());
        QCOMPARE(rows(), QStringLiteral("1:1:-:-100000 2:1:-:100000"));
    }

    // A transfer being edited that another user deletes is not "saved" into
    // nothing: the save is refused in words, with the form still open and
    // what was typed in it when the delete came before OK.
    void deletedMeanwhile_data()
    {
        QTest::addColumn<bool>("beforeOk");
        QTest::newRow("while the form is open") << true;
        QTest::newRow("after OK, before the write") << false;
    }
    void deletedMeanwhile()
    {
        QFETCH(bool, beforeOk);
        m_db->exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,ToSa,ToShinuy,Kam,Tot) VALUES "
                                  "('P1',1,1,2,1,-10,-1000)"));
        m_db->exec(QStringLiteral("INSERT INTO bdgShinuyim (Pr,Sa,Shinuy,FromSa,FromShinuy,Kam,Tot) VALUES "
                                  "('P1',2,1,1,1,10,1000)"));
        m_dm->Tb_bdgShinuyim->Close();
        m_dm->Tb_bdgShinuyim->Open();
        QVERIFY(m_dm->Tb_bdgShinuyim->Locate(QStringLiteral("Shinuy"), 1));
        const auto deleteIt = [this] {
            // The other user's delete: both rows, in one transaction.
            m_db->exec(QStringLiteral("DELETE FROM bdgShinuyim WHERE Pr='P1'"));
        };
        bool openAfterOk = false;
        QString kept;
        QStringList messagesWhileOpen;
        showFormWith([&](THaavaraForm &form) {
            form.DBEdit3->selectAll();
            typeInto(form.DBEdit3, QStringLiteral("12"));
            if (beforeOk)
                deleteIt();
            else
                connect(&form, &QDialog::accepted, &form, deleteIt);
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            openAfterOk = form.isVisible();
            messagesWhileOpen = m_ui.messages;
            kept = form.DBEdit3->text();
            if (openAfterOk)
                QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        const QString refusal = QStringLiteral("ההעברה נמחקה על ידי משתמש אחר ולא ניתן לשמור אותה. יש לבטל ולהזין "
                                               "אותה מחדש אם היא עדיין נדרשת.");
        if (beforeOk) {
            DM_tkz->EditTransfer();
            QVERIFY(openAfterOk);
            QCOMPARE(messagesWhileOpen, QStringList{refusal});
            QCOMPARE(kept.remove(QLatin1Char(',')).toDouble(), 12.0);
        } else {
            // The form has closed: the refusal reaches the window's guard.
            bool refused = false;
            try {
                DM_tkz->EditTransfer();
            } catch (const NukError &e) {
                refused = true;
                QCOMPARE(QString::fromUtf8(e.what()), refusal);
            }
            QVERIFY(refused);
            QVERIFY(!openAfterOk);
        }
        QCOMPARE(rows(), QString());
        // The clause's changes no longer show the transfer.
        QVERIFY(m_dm->Tb_bdgShinuyim->Active());
        QVERIFY(m_dm->Tb_bdgShinuyim->IsEmpty());
    }

    // The clause pick list: Hebrew column titles, and the clause's name as
    // it stands now, renamed after the budget window's last refresh.
    void clauseListCurrentAndHebrew()
    {
        m_db->exec(QStringLiteral("UPDATE bdgSa SET Teur='Alpha renamed',SaDisp='1010' WHERE Pr='P1' AND Sa=1"));
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',3,'1100','Gamma')"));
        QStringList titles, codes;
        showFormWith([&](THaavaraForm &form) {
            QTimer::singleShot(50, &form, [&] {
                auto *list = qobject_cast<THlp *>(QApplication::activeModalWidget());
                if (!list)
                    return;
                QAbstractItemModel *model = list->grd->model();
                QList<int> shown;
                for (int c = 0; c < model->columnCount(); ++c)
                    if (!list->grd->isColumnHidden(c)) {
                        shown << c;
                        titles << model->headerData(c, Qt::Horizontal).toString();
                    }
                for (int r = 0; r < model->rowCount() && shown.size() > 1; ++r)
                    codes << model->index(r, shown[0]).data().toString() + QLatin1Char(' ')
                                 + model->index(r, shown[1]).data().toString();
                QTest::keyClick(list, Qt::Key_Escape);
            });
            QApplication::setActiveWindow(&form);
            form.NukListBox1->setFocus();
            QTest::keyClick(form.NukListBox1, Qt::Key_Alt);
            QTest::keyClick(form.NukListBox1, Qt::Key_Down, Qt::AltModifier);
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        DM_tkz->NewTransfer();
        QCOMPARE(titles, (QStringList{QStringLiteral("קוד"), QStringLiteral("תאור"), QStringLiteral("בסיס"),
                                      QStringLiteral("מעודכן"), QStringLiteral("חוזים")}));
        QCOMPARE(codes, (QStringList{QStringLiteral("1010 Alpha renamed"), QStringLiteral("1050 Beta"),
                                     QStringLiteral("1100 Gamma")}));
    }

    // The clause list shows 7-digit and negative amounts whole: a cut
    // amount reads as another one.
    void clauseListShowsAmountsWhole()
    {
        m_db->exec(QStringLiteral("INSERT INTO bdgTahshiv (Pr,Sa,Num,Teur,Kam,Prc,Tot) VALUES "
                                  "('P1',1,1,'Walls',1,3000000,3000000),('P1',2,1,'Roof',1,-1250000,-1250000)"));
        DM_tkz->RefreshBdgSa(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QVERIFY(m_dm->Tb_bdgSa->Locate(QStringLiteral("Sa"), 2));
        QStringList cut, shown;
        showFormWith([&](THaavaraForm &form) {
            QTimer::singleShot(50, &form, [&] {
                auto *list = qobject_cast<THlp *>(QApplication::activeModalWidget());
                if (!list)
                    return;
                TNukGrid *grid = list->grd;
                const QFontMetrics metrics(grid->font());
                for (int c = 0; c < grid->ColumnCount(); ++c) {
                    if (!grid->Columns(c).Visible || grid->Columns(c).Width <= 0)
                        continue;
                    for (int row = 0; row < grid->model()->rowCount(); ++row) {
                        const QString text = grid->PaintedText(row, c);
                        if (text.isEmpty() || !text.contains(QRegularExpression(QStringLiteral("\\d{3}"))))
                            continue;
                        shown << text;
                        const int width = grid->visualRect(grid->model()->index(row, c)).width();
                        if (metrics.horizontalAdvance(text) + 5 > width)
                            cut << QStringLiteral("%1: \"%2\" needs %3, cell %4")
                                       .arg(grid->Columns(c).FieldName, text)
                                       .arg(metrics.horizontalAdvance(text) + 5)
                                       .arg(width);
                    }
                }
                QTest::keyClick(grid, Qt::Key_Escape);
            });
            QApplication::setActiveWindow(&form);
            form.NukListBox1->setFocus();
            QTest::keyClick(form.NukListBox1, Qt::Key_Alt);
            QTest::keyClick(form.NukListBox1, Qt::Key_Down, Qt::AltModifier);
            QTest::qWait(100);
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        DM_tkz->NewTransfer();
        QVERIFY2(shown.contains(QStringLiteral("3,000,000")), qPrintable(shown.join(QLatin1Char(' '))));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // Enter on a row of the clause list chooses that clause and nothing
    // more: the form stays open and nothing is written until OK.
    void enterInClauseListChoosesOnly()
    {
        bool openAfterChoice = false;
        QString chosen;
        showFormWith([&](THaavaraForm &form) {
            QTimer::singleShot(50, &form, [&] {
                auto *list = qobject_cast<THlp *>(QApplication::activeModalWidget());
                if (!list)
                    return;
                QTest::keyClick(list->grd, Qt::Key_Home);
                QTest::keyClick(list->grd, Qt::Key_Return);
            });
            QApplication::setActiveWindow(&form);
            form.NukListBox1->setFocus();
            QTest::keyClick(form.NukListBox1, Qt::Key_Alt);
            QTest::keyClick(form.NukListBox1, Qt::Key_Down, Qt::AltModifier);
            QTest::qWait(100);
            openAfterChoice = form.isVisible();
            chosen = form.NukListBox1->text();
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        DM_tkz->NewTransfer();
        QVERIFY(openAfterChoice);
        QCOMPARE(chosen, QStringLiteral("Alpha"));
        QCOMPARE(rows(), QString());
    }

    // In the English interface the form and its captions are English and
    // it reads left to right.
    void englishCaptions()
    {
        HebrewInterface = false;
        THaavaraForm form(*m_dm);
        HebrewInterface = true;
        QCOMPARE(form.windowTitle(), QStringLiteral("Transference Between Items"));
        QStringList captions;
        for (const QLabel *label : form.findChildren<QLabel *>())
            captions << label->text();
        QVERIFY2(captions.contains(QStringLiteral("From Item")) && captions.contains(QStringLiteral("To Item"))
                     && captions.contains(QStringLiteral("Quantity")),
                 qPrintable(captions.join(QLatin1Char('|'))));
        QCOMPARE(form.BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
    }
};

QTEST_MAIN(tst_HaavaraForm)
#include "tst_HaavaraForm.moc"
