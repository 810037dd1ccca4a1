#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/core/lib/MessageCatcher.h"
#include "tests/support/TestDatabase.h"
#include "tests/ui/controls/PickListWait.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/firms/KblMgrForm.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QPainter>
#include <QTabWidget>
#include <QTest>

namespace {

// Three registrar classes (one without an area cap) and firm 5123 in class
// ג1; the employee "dana" with every right, "nohit" without the contracts
// tab's.
void fixture(TestDatabase &db)
{
    for (const char *statement : {
             "INSERT INTO companydb.SugKbl (Sug, Teur) VALUES (0, 'כללי')",
             "INSERT INTO companydb.KblSivugRasham (Sivug, MaxMoney, MaxShetah) VALUES"
             " ('ג2', 25000000, 30000), ('א1', 500000, 1200), ('ג1', 1000000, NULL)",
             "INSERT INTO companydb.Ovdim (Oved, Name, UserName, EditTabSorvek, EditCodHH, EditBaayati,"
             " EditTabHitkashrut, EditTabShiyuh) VALUES ('1', 'Dana', 'dana', 1, 1, 1, 1, 1),"
             " ('2', 'Rina', 'nohit', 1, 1, 1, 0, 1)",
             "INSERT INTO companydb.Klali (Num, UpdateKblInOutlook, UpdateKblInNuk) VALUES (1, 0, 0)",
             "INSERT INTO companydb.Kbl (Kbl, Name, Tel, Sug, SivugRasham, MaxMoney) VALUES"
             " ('5123', 'בוני הצפון', '04-8000000', 0, 'ג1', 400000)",
         })
        db.exec(QString::fromUtf8(statement));
}

std::unique_ptr<TKblMgrForm> card(const QString &user = QStringLiteral("dana"))
{
    auto form = std::make_unique<TKblMgrForm>();
    form->CardUser = user;
    form->resize(760, 560);
    return form;
}

QString outDir()
{
    const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/firms");
    QDir().mkpath(out);
    return out;
}

// The card with its open pick list drawn where the screen has them.
QImage cardWithList(TKblMgrForm &form, THlp *list)
{
    QImage shot = form.grab().toImage();
    QPainter p(&shot);
    p.drawPixmap(list->mapToGlobal(QPoint(0, 0)) - form.mapToGlobal(QPoint(0, 0)), list->grab());
    return shot;
}

// Characters as a keyboard of their script sends them: a Hebrew letter's
// key code is the letter itself.
void typeInto(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(w, ch.toLatin1());
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key(ch.unicode()), QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key(ch.unicode()), QString(ch), Qt::NoModifier);
    }
}

void altDown(QWidget *w)
{
    QTest::keyPress(w, Qt::Key_Alt);
    QTest::keyClick(w, Qt::Key_Down, Qt::AltModifier);
    QTest::keyRelease(w, Qt::Key_Alt);
}

} // namespace

// The registrar class of the contractor card: typing completes from the
// classes, Alt+Down and the list button open them with their caps grouped
// in thousands, a choice lands in the box and OK stores it.
class tst_KblMgrClasses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void cleanup()
    {
        HebrewInterface = true;
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void classTypedPickedAndSaved()
    {
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PageControl1->setCurrentWidget(form->TabHitkashrut);
        TNukListBoxNoDb *box = form->EditSivugRasham;
        QCOMPARE(box->text(), QStringLiteral("ג1"));
        // The button stands at the box's side, on the same line.
        const QRect boxAt(box->mapTo(form.get(), QPoint(0, 0)), box->size());
        const QRect btnAt(form->NukListBtnSivugRasham->mapTo(form.get(), QPoint(0, 0)),
                          form->NukListBtnSivugRasham->size());
        QCOMPARE(btnAt.top(), boxAt.top());
        QCOMPARE(btnAt.right() + 1, boxAt.left()); // right to left: the button on the box's left

        // Typing completes from the classes; a letter of no class is refused.
        box->setFocus();
        box->selectAll();
        typeInto(box, QStringLiteral("ג"));
        QCOMPARE(box->text(), QStringLiteral("ג1"));
        QCOMPARE(box->selectedText(), QStringLiteral("1"));
        typeInto(box, QStringLiteral("2"));
        QCOMPARE(box->text(), QStringLiteral("ג2"));
        typeInto(box, QStringLiteral("x"));
        QCOMPARE(box->text(), QStringLiteral("ג2"));
        // Esc brings back the class the firm had.
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box->text(), QStringLiteral("ג1"));

        // Alt+Down: the list under the box, read-only, in class order, the
        // caps grouped; Up and Enter choose the class above.
        QStringList rows, titles;
        QRect placed;
        bool barShown = true;
        QImage shot;
        whenOpen([&](THlp *h) {
            placed = h->geometry();
            barShown = h->BottomPanel->isVisible();
            TNukGrid &grid = *h->grd;
            for (int c = 0; c < grid.ColumnCount(); ++c)
                titles << grid.model()->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < grid.model()->rowCount(); ++r)
                rows << grid.PaintedText(r, 0) + QLatin1Char('|') + grid.PaintedText(r, 1) + QLatin1Char('|')
                            + grid.PaintedText(r, 2);
            shot = cardWithList(*form, h);
            QTest::keyClick(h->grd, Qt::Key_Up);
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        altDown(box);
        QCOMPARE(rows, (QStringList{QStringLiteral("א1|500,000|1,200"), QStringLiteral("ג1|1,000,000|"),
                                    QStringLiteral("ג2|25,000,000|30,000")}));
        QCOMPARE(titles, (QStringList{QStringLiteral("סיווג"), QStringLiteral("נפח כספי מקסימלי"),
                                      QStringLiteral("שטח מקסימלי")}));
        QVERIFY(!barShown);
        const QPoint boxBottomRight = box->mapToGlobal(QPoint(box->width(), box->height()));
        QCOMPARE(placed.right() + 1, boxBottomRight.x());
        QCOMPARE(placed.top(), boxBottomRight.y());
        QVERIFY(shot.save(outDir() + QStringLiteral("/KblMgrClasses-he.png")));
        // The list opened on the firm's class: the one above it is א1.
        QCOMPARE(box->text(), QStringLiteral("א1"));

        // OK stores the chosen class.
        MessageCatcher catcher([](TMsg *m) { m->done(1); });
        try {
            form->BitBtn2Click();
        } catch (const NukAbort &) {
        }
        QCOMPARE(catcher.texts, QStringList());
        QCOMPARE(db.value(QStringLiteral("SELECT SivugRasham FROM companydb.Kbl WHERE Kbl='5123'")).toString(),
                 QStringLiteral("א1"));
    }

    void buttonOpensListAndCancelKeepsClass()
    {
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PageControl1->setCurrentWidget(form->TabHitkashrut);
        QString openedOn;
        whenOpen([&](THlp *h) {
            openedOn = h->grd->PaintedText(h->grd->currentIndex().row(), 0);
            QTest::keyClick(h->grd, Qt::Key_End);
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        QTest::mouseClick(form->NukListBtnSivugRasham, Qt::LeftButton);
        QCOMPARE(openedOn, QStringLiteral("ג1"));
        QCOMPARE(form->EditSivugRasham->text(), QStringLiteral("ג1"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->EditSivugRasham));
    }

    void noContractsRightNoClassList()
    {
        TestDatabase db;
        fixture(db);
        auto form = card(QStringLiteral("nohit"));
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        QVERIFY(!form->EditSivugRasham->isEnabled());
        QVERIFY(!form->NukListBtnSivugRasham->isEnabled());
    }

    // In English the list's titles are English, the button stands on the
    // box's right and the list opens from the box's left edge.
    void englishList()
    {
        HebrewInterface = false;
        QApplication::setLayoutDirection(Qt::LeftToRight);
        TestDatabase db;
        fixture(db);
        auto form = card();
        QVERIFY(form->PrepareEdit(db.descriptor(), QStringLiteral("5123"), nullptr, nullptr));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->PageControl1->setCurrentWidget(form->TabHitkashrut);
        TNukListBoxNoDb *box = form->EditSivugRasham;
        const QRect boxAt(box->mapTo(form.get(), QPoint(0, 0)), box->size());
        const QRect btnAt(form->NukListBtnSivugRasham->mapTo(form.get(), QPoint(0, 0)),
                          form->NukListBtnSivugRasham->size());
        QCOMPARE(btnAt.left(), boxAt.right() + 1);
        QStringList titles;
        QRect placed;
        QImage shot;
        whenOpen([&](THlp *h) {
            placed = h->geometry();
            for (int c = 0; c < h->grd->ColumnCount(); ++c)
                titles << h->grd->model()->headerData(c, Qt::Horizontal).toString();
            shot = cardWithList(*form, h);
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        box->setFocus();
        altDown(box);
        QCOMPARE(titles, (QStringList{QStringLiteral("Class"), QStringLiteral("Max cash volume"),
                                      QStringLiteral("Max area")}));
        const QPoint boxBottomLeft = box->mapToGlobal(QPoint(0, box->height()));
        QCOMPARE(placed.left(), boxBottomLeft.x());
        QCOMPARE(placed.top(), boxBottomLeft.y());
        QVERIFY(shot.save(outDir() + QStringLiteral("/KblMgrClasses-en.png")));
    }
};

QTEST_MAIN(tst_KblMgrClasses)
#include "tst_KblMgrClasses.moc"
