// The delivery-note window offscreen on a real database: what closing does
// with a new, half-typed or line-less note, the locked header, the local
// system without orders, the signed-file box and files dropped on it.
#include "dunra/documents/DM.h"
#include "dunra/documents/NoteFiles.h"
#include "dunra/documents/NoteRules.h"
#include "dunra/documents/TmForm.h"

#include "business/CustomerNumber.h"
#include "business/ItemPrices.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/dunra/documents/ScriptedDocumentOpener.h"
#include "tests/dunra/documents/ScriptedDunraUi.h"
#include "tests/dunra/documents/UnansweringCatalogueServer.h"
#include "tests/support/GridWalk.h"
#include "tests/support/ScriptedSupplierItemSearch.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/DateForm.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"
#include "platform/base/NukError.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

// Alt+Down as a keyboard sends it: Alt pressed first.
void altDown(QWidget *w)
{
    QTest::keyPress(w, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(w, Qt::Key_Down, Qt::AltModifier);
    QTest::keyRelease(w, Qt::Key_Alt);
}

// Answers the first window of the type shown while an opener waits in its
// own loop.
template <typename W>
void whenShown(std::function<void(W *)> answer)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *found = qobject_cast<W *>(w);
            if (!found || !found->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            answer(found);
            return;
        }
    });
    timer->start(10);
}

class tst_TmForm : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestDatabase> m_db;
    ScriptedDunraUi m_ui;
    ScriptedSupplierItemSearch m_search;
    std::unique_ptr<Dunra::TDM> m_dm;
    std::unique_ptr<Dunra::TTmForm> m_form;

    TNukTable &note() { return *m_dm->Tb_Tm2; }
    int notes() { return m_db->value(QStringLiteral("SELECT COUNT(*) FROM nuk.Tm")).toInt(); }

    void showNew()
    {
        note().Close();
        note().Open();
        m_dm->Tb_TmDet2->Close();
        m_dm->Tb_TmDet2->Open();
        note().Insert();
        showForm();
    }
    void showForm()
    {
        m_form = std::make_unique<Dunra::TTmForm>(*m_dm, m_search);
        m_form->resize(1366, 700);
        m_dm->Notes->View = m_form.get();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void openNote(const QString &tm)
    {
        m_dm->Notes->OpenNote(QStringLiteral("P1"), 7, tm);
        m_dm->Tb_TmDet2->Close();
        m_dm->Tb_TmDet2->Open();
    }
    void type(QWidget *w, const QString &text)
    {
        w->setFocus();
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Tab);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        THlp::InstallGridHook();
    }
    void init()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        ResetCustomerNumberCache();
        m_ui = ScriptedDunraUi();
        m_search = ScriptedSupplierItemSearch();
        m_dm = std::make_unique<Dunra::TDM>(m_ui);
        m_dm->DataModuleCreate();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P1','Tower',1)"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'Cement')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.SpkToSpkHH (Spk,Sug_IsSpk,Mukpe) VALUES (7,1,0)"));
        m_dm->Tb_Tm->Open();
    }
    void cleanup()
    {
        m_form.reset();
        m_dm.reset();
        m_db.reset();
    }

    // A new note closed with nothing typed is dropped.
    void closeEmpty()
    {
        showNew();
        QVERIFY(!m_form->SpeedButton6->isHidden());
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QVERIFY(!m_form->isVisible());
        QVERIFY(note().State() == TDataSetState::dsBrowse);
        QCOMPARE(notes(), 0);
        QVERIFY(m_ui.messages.isEmpty());
    }

    // Only its number typed: the save is refused for the missing fields and
    // the form stays open with the number.
    void closeWithNumberOnly()
    {
        showNew();
        type(m_form->TmEdit, QStringLiteral("77"));
        QCOMPARE(note().FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("77"));
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QVERIFY(m_form->isVisible());
        QVERIFY(m_ui.messages.value(0).startsWith(QStringLiteral("חלה חובת הזנה על שדה")));
        QCOMPARE(notes(), 0);
        QTest::mouseClick(m_form->SpeedButton5, Qt::LeftButton); // cancel
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QVERIFY(!m_form->isVisible());
    }

    // A saved header without lines is removed when the form closes; with a
    // line it stays, and its key boxes are locked.
    void closeWithoutLines_data()
    {
        QTest::addColumn<bool>("withLine");
        QTest::newRow("no line") << false;
        QTest::newRow("one line") << true;
    }
    void closeWithoutLines()
    {
        QFETCH(bool, withLine);
        showNew();
        note().FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        note().FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
        note().FieldByName(QStringLiteral("Tm")).SetAsString(QStringLiteral("88"));
        note().FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        QTest::mouseClick(m_form->SpeedButton6, Qt::LeftButton);
        QCOMPARE(notes(), 1);
        QVERIFY(m_form->SpeedButton6->isHidden());
        QVERIFY(m_form->TmEdit->isEnabled());
        if (withLine) {
            QTest::mouseClick(m_form->SpeedButton2, Qt::LeftButton);
            TNukTable &det = *m_dm->Tb_TmDet2;
            det.FieldByName(QStringLiteral("Teur")).SetAsString(QStringLiteral("Cement"));
            det.FieldByName(QStringLiteral("TeurYm")).SetAsString(QStringLiteral("t"));
            det.FieldByName(QStringLiteral("Kam")).SetAsFloat(2);
            QVERIFY(!m_form->LineSave->isHidden());
            QTest::mouseClick(m_form->LineSave, Qt::LeftButton);
            QVERIFY(!m_form->TmEdit->isEnabled());
            QVERIFY(!m_form->PrBox->isEnabled());
        }
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QVERIFY(!m_form->isVisible());
        QCOMPARE(notes(), withLine ? 1 : 0);
    }

    // A local system links no line to a site order.
    void localSystem_data()
    {
        QTest::addColumn<int>("localSys");
        QTest::newRow("with orders") << 0;
        QTest::newRow("local system") << 1;
    }
    void localSystem()
    {
        QFETCH(int, localSys);
        m_dm->LocalSys = localSys != 0;
        showNew();
        int ord = -1;
        for (int i = 0; i < m_form->NukGrid1->ColumnCount(); ++i)
            if (m_form->NukGrid1->Columns(i).FieldName == QLatin1String("Ord"))
                ord = i;
        QCOMPARE(m_form->NukGrid1->Columns(ord).Visible, !localSys);
        QCOMPARE(m_form->SpeedButton10->isHidden(), bool(localSys));
        note().Cancel();
    }

    // Files dropped on the form are attached in turn; on the lines grid only
    // the last one; the box says so.
    void drops_data()
    {
        QTest::addColumn<bool>("onGrid");
        QTest::addColumn<int>("copies");
        QTest::newRow("on the form") << false << 3;
        QTest::newRow("on the grid") << true << 1;
    }
    void drops()
    {
        QFETCH(bool, onGrid);
        QFETCH(int, copies);
        QTemporaryDir dir;
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET TmFilesDir='%1/notes', FilesDirSaveLink=0").arg(dir.path()));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'5','2026-01-01')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm) VALUES ('P1',7,'5',1,1,'x','u')"));
        openNote(QStringLiteral("5"));
        showForm();
        QCOMPARE(m_form->Edit1->text(), QStringLiteral("לא"));
        QList<QUrl> urls;
        for (const char *name : {"a.pdf", "b.jpg", "c.png"}) {
            QFile f(dir.path() + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            urls << QUrl::fromLocalFile(f.fileName());
        }
        QMimeData mime;
        mime.setUrls(urls);
        QWidget *target = onGrid ? m_form->NukGrid1->viewport() : static_cast<QWidget *>(m_form.get());
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCOMPARE(QDir(dir.path() + QStringLiteral("/notes/P1/7")).entryList(QDir::Files).size(), copies);
        QCOMPARE(m_db->value(QStringLiteral("SELECT FileName2 FROM nuk.Tm")).toString(), QStringLiteral("5.png"));
        QCOMPARE(m_form->Edit1->text(), QStringLiteral("כן"));
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
    }

    // The linked document is chosen inside DocDir: a file elsewhere is
    // refused; a file inside is linked to a saved note without its rules.
    void linkedDocument()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup SET DocDir='/docs/notes'"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'5','2026-01-05')"));
        openNote(QStringLiteral("5"));
        showForm();
        QVERIFY(m_form->NukListBtn8->isVisible());
        QString picked = QStringLiteral("/tmp/other/a.pdf");
        QString folderAsked;
        m_form->PickDocument = [&](const QString &folder) {
            folderAsked = folder;
            return picked;
        };
        QTest::mouseClick(m_form->NukListBtn8, Qt::LeftButton);
        QCOMPARE(folderAsked, QStringLiteral("/docs/notes"));
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("חובה לבחור קובץ בתיקיה: /docs/notes"));
        QVERIFY(m_db->value(QStringLiteral("SELECT FileName FROM nuk.Tm")).isNull());
        picked = QStringLiteral("/docs/notes/2026/a.pdf");
        QTest::mouseClick(m_form->NukListBtn8, Qt::LeftButton);
        QCOMPARE(m_db->value(QStringLiteral("SELECT FileName FROM nuk.Tm")).toString(), picked);
        QVERIFY(note().State() == TDataSetState::dsBrowse);
        QCOMPARE(m_form->FileNameEdit->text(), picked);
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
    }

    // The supplier-item search fills the line without the item rule and
    // stays unposted.
    void supplierItemSearch()
    {
        m_search.choose = true;
        m_search.row = {.Item = QStringLiteral("S-1"), .Teur = QStringLiteral("Sand"), .TeurYm = QStringLiteral("m3"),
                        .Spk = 7, .PrcAfterHan = 12.5, .ItemNuk = QStringLiteral("N1"), .Fac = 2};
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'5','2026-01-05')"));
        openNote(QStringLiteral("5"));
        showForm();
        QVERIFY(m_form->PickSupplierItem());
        QCOMPARE(m_search.asked.size(), 1);
        QCOMPARE(m_search.bound, 1);
        QCOMPARE(m_search.asked.first().Spk, 7);
        QCOMPARE(m_search.asked.first().Pr, QStringLiteral("P1"));
        TNukTable &line = *m_dm->Tb_TmDet2;
        QVERIFY(line.State() == TDataSetState::dsInsert);
        QCOMPARE(line.FieldByName(QStringLiteral("Item")).AsString(), QStringLiteral("S-1"));
        QCOMPARE(line.FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("Sand"));
        QCOMPARE(line.FieldByName(QStringLiteral("Prc")).AsFloat(), 12.5);
        QCOMPARE(line.FieldByName(QStringLiteral("ItemNuk")).AsString(), QStringLiteral("N1"));
        QCOMPARE(line.FieldByName(QStringLiteral("ItemNukFac")).AsFloat(), 2.0);
        line.Cancel();
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
    }

    // The date picker opens from its button and by Alt+Down in the date
    // box, beside the button, on the note's date; the chosen day goes into
    // the note; Cancel changes nothing.
    void noteDate_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("ok");
        QTest::newRow("button, OK") << false << true;
        QTest::newRow("Alt+Down, OK") << true << true;
        QTest::newRow("button, Cancel") << false << false;
    }
    void noteDate()
    {
        QFETCH(bool, byKey);
        QFETCH(bool, ok);
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'5','2026-01-05')"));
        openNote(QStringLiteral("5"));
        showForm();
        QVERIFY(m_form->NukListBtn3->isVisible());
        QDate shown;
        QRect at;
        whenShown<TDateForm>([&](TDateForm *form) {
            shown = form->Calendar->selectedDate();
            at = form->frameGeometry();
            form->Calendar->setSelectedDate(QDate(2026, 1, 3));
            QTest::mouseClick(ok ? form->OkButton : form->CancelButton, Qt::LeftButton);
        });
        if (byKey)
            altDown(m_form->TarEdit);
        else
            QTest::mouseClick(m_form->NukListBtn3, Qt::LeftButton);
        QTRY_VERIFY(shown.isValid());
        QCOMPARE(shown, QDate(2026, 1, 5));
        // Beside the button, at its height: its right edge at the button's
        // left (within the frame's few pixels), the date box left free.
        const QPoint button = m_form->NukListBtn3->mapToGlobal(QPoint(0, 0));
        QCOMPARE(at.top(), button.y());
        QVERIFY2(qAbs(at.right() - button.x()) <= 5, qPrintable(QStringLiteral("%1 / %2").arg(at.right()).arg(button.x())));
        QCOMPARE(note().FieldByName(QStringLiteral("Tar")).AsDateTime().date(), ok ? QDate(2026, 1, 3) : QDate(2026, 1, 5));
        if (ok) {
            QCOMPARE(m_form->TarEdit->text().left(10), QStringLiteral("03/01/2026"));
            QTest::mouseClick(m_form->SpeedButton6, Qt::LeftButton);
            QCOMPARE(m_db->value(QStringLiteral("SELECT Tar::date FROM nuk.Tm")).toDate(), QDate(2026, 1, 3));
        }
        QVERIFY(m_ui.messages.isEmpty());
        note().Cancel();
        m_form->hide();
    }

    // Enter moves through the header: number to date, date to the lines,
    // remarks to the next box without a new line in them.
    // Every grid of a saved note a user types into, walked by the keyboard:
    // a value typed after Tab replaces the cell; Tab past the last column
    // saves; a new row dropped with Esc; the line before changed again is
    // saved as a change of that line.
    void everyGridTakesTypedValues()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'N1','2026-03-01');"
                                  "INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Item,Teur,TeurYm,Kam,Prc) VALUES "
                                  "('P1',7,'N1',1,'A','Sand','t',4,10)"));
        openNote(QStringLiteral("N1"));
        showForm();
        const GridWalkReport r = GridWalk::Walk(m_form.get(), [this](const QString &s) { return m_db->value(s); });
        qInfo("walked: %s", qPrintable(r.walked.join(QStringLiteral(", "))));
        qInfo("skipped: %s", qPrintable(r.skipped.join(QStringLiteral(", "))));
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.join(QLatin1Char('\n'))));
        QVERIFY2(m_ui.messages.isEmpty(), qPrintable(m_ui.messages.join(QLatin1Char('|'))));
        QVERIFY(!r.walked.isEmpty());
        m_form->hide();
    }

    void enterMovesOn()
    {
        showNew();
        m_form->TmEdit->setFocus();
        QTest::keyClicks(m_form->TmEdit, QStringLiteral("12"));
        QTest::keyClick(m_form->TmEdit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_form->TarEdit));
        QTest::keyClick(m_form->TarEdit, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_form->NukGrid1));
        m_form->RemMemo->setFocus();
        QTest::keyClicks(m_form->RemMemo, QStringLiteral("ab"));
        QTest::keyClick(m_form->RemMemo, Qt::Key_Return);
        QVERIFY(QApplication::focusWidget() != m_form->RemMemo);
        QCOMPARE(m_form->RemMemo->toPlainText(), QStringLiteral("ab"));
        QCOMPARE(note().FieldByName(QStringLiteral("Tm")).AsString(), QStringLiteral("12"));
        note().Cancel();
        m_form->hide();
    }

    // A supplier's item code typed into a new line stays on Tab, also when
    // the maker's server does not answer: the keys reach the cell's editor
    // and the code is kept with the local data; the user is told once, and
    // the next line does not wait for the server again.
    // Every title of the note's lines reads whole beside its filter mark.
    void lineTitlesWhole()
    {
        showNew();
        TNukGrid &grid = *m_form->NukGrid1;
        auto *header = qobject_cast<TNukGridHeader *>(grid.horizontalHeader());
        QVERIFY(header);
        QStringList cut;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (!header->isSectionHidden(i) && header->ShownTitle(i) != grid.Columns(i).Caption())
                cut << header->ShownTitle(i);
        note().Cancel();
        m_form->hide();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    }

    void typedItemCodeKept()
    {
        ResetMakerServerState();
        UnansweringCatalogueServer server;
        const int &asked = server.asked;
        m_dm->Notes->CatalogueServer = &server;
        showNew();
        QApplication::setActiveWindow(m_form.get());
        note().FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        note().FieldByName(QStringLiteral("Spk")).SetAsInteger(7);
        note().FieldByName(QStringLiteral("Tar")).SetAsDateTime(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        type(m_form->TmEdit, QStringLiteral("T-9"));
        QTest::mouseClick(m_form->SpeedButton2, Qt::LeftButton);
        QVERIFY2(m_dm->Tb_TmDet2->State() == TDataSetState::dsInsert, qPrintable(m_ui.messages.join(QLatin1Char('|'))));
        TNukGrid &grid = *m_form->NukGrid1;
        grid.SetSelectedIndex(grid.ColumnByField(QStringLiteral("Item"))->Index());
        for (const QChar c : QStringLiteral("B30")) {
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
            QTest::keyClicks(to, QString(c));
        }
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &grid, Qt::Key_Tab);
        QCOMPARE(m_dm->Tb_TmDet2->FieldByName(QStringLiteral("Item")).AsString(), QStringLiteral("B30"));
        QCOMPARE(m_ui.messages.size(), 1);
        QVERIFY2(m_ui.messages[0].startsWith(QStringLiteral("שרת המסמכים של היצרן לא ענה")), qPrintable(m_ui.messages[0]));
        m_dm->Tb_TmDet2->FieldByName(QStringLiteral("Item")).SetAsString(QStringLiteral("B31"));
        QCOMPARE(m_dm->Tb_TmDet2->FieldByName(QStringLiteral("Item")).AsString(), QStringLiteral("B31"));
        QCOMPARE(m_ui.messages.size(), 1);
        QCOMPARE(asked, 1);
        m_dm->Notes->CatalogueServer = nullptr;
        ResetMakerServerState();
        m_dm->Tb_TmDet2->Cancel();
        note().Cancel();
        m_form->hide();
    }

    // The resource pick list on the code (Alt+Down or its button) lists
    // code, name and unit on the line's resource and writes the chosen one
    // with its name; the space list holds the note's project's spaces only.
    void linePickLists_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("resource") << "Mash" << "M2" << 3 << "Mash;Teur;TeurYm" << "LookMash" << "Pump";
        QTest::newRow("resource by name") << "LookMash" << "M3" << 3 << "Mash;Teur;TeurYm" << "Mash" << "M3";
        QTest::newRow("space") << "TeurSp" << "S2" << 2 << "Sp;Teur" << "TeurSp" << "Floor 2";
    }
    void linePickLists()
    {
        QFETCH(QString, column);
        QFETCH(QString, pick);
        QFETCH(int, rows);
        QFETCH(QString, shown);
        QFETCH(QString, field);
        QFETCH(QString, text);
        m_db->exec(QStringLiteral("INSERT INTO nuk.YmMasad (Ym,Teur) VALUES ('T','ton')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur,Ym) VALUES ('M1','Ready mix','T'),('M2','Pump','T'),"
                                  "('M3','Steel','T')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active) VALUES ('P2','Other',1)"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','Floor 1'),('P1','S2','Floor 2'),"
                                  "('P2','S9','Elsewhere')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'5','2026-01-05')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm,Mash) "
                                  "VALUES ('P1',7,'5',1,1,'x','u','M1')"));
        openNote(QStringLiteral("5"));
        showForm();
        m_dm->Notes->ShowSpaces = true;
        m_form->ShowSpaces(true);
        TNukGrid &grid = *m_form->NukGrid1;
        int c = -1;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (grid.Columns(i).FieldName == column)
                c = i;
        QVERIFY(c >= 0);
        grid.setFocus();
        grid.SetSelectedIndex(c);
        TNukTable &line = *m_dm->Tb_TmDet2;
        line.Edit();
        int listed = -1;
        QString columns, standing;
        whenShown<THlp>([&](THlp *list) {
            TDataSet *ds = list->ListDataSet();
            listed = ds->RecordCount();
            standing = ds->FieldByName(ds->FindField(QStringLiteral("Mash")) ? QStringLiteral("Mash") : QStringLiteral("Sp")).AsString();
            if (TField *unit = ds->FindField(QStringLiteral("TeurYm")))
                standing += QLatin1Char('/') + unit->DisplayText();
            QStringList names;
            for (int i = 0; i < list->grd->ColumnCount(); ++i)
                if (list->grd->Columns(i).Visible)
                    names << list->grd->GetGridColumnFieldName(i);
            columns = names.join(QLatin1Char(';'));
            QVERIFY(ds->Locate(ds->FindField(QStringLiteral("Mash")) ? QStringLiteral("Mash") : QStringLiteral("Sp"), pick));
            list->Finish(1);
        });
        altDown(&grid);
        QTRY_VERIFY(listed >= 0);
        QApplication::processEvents();
        QCOMPARE(listed, rows);
        QCOMPARE(columns, shown);
        // On the line's resource, with its unit.
        if (column != QLatin1String("TeurSp"))
            QCOMPARE(standing, QStringLiteral("M1/ton"));
        QCOMPARE(line.FieldByName(column == QLatin1String("TeurSp") ? QStringLiteral("Sp") : QStringLiteral("Mash")).AsString(), pick);
        QCOMPARE(line.FieldByName(field).AsString(), text);
        QVERIFY(m_ui.messages.isEmpty());
        QTest::mouseClick(m_form->LineSave, Qt::LeftButton);
        QCOMPARE(m_db->value(column == QLatin1String("TeurSp") ? QStringLiteral("SELECT Sp FROM nuk.TmDet")
                                                               : QStringLiteral("SELECT Mash FROM nuk.TmDet"))
                     .toString(),
                 pick);
        m_form->hide();
    }

    // A portal source document opens by a double click (its stored path,
    // nothing run); a note without one says so.
    void portalDocuments()
    {
        m_db->exec(QStringLiteral("UPDATE nuk.Setup_Ext1 SET TmFromPortal=1"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar,TM_Makor_Portal) "
                                  "VALUES ('P1',7,'5','2026-01-05','/portal/5; rm -rf x.pdf')"));
        openNote(QStringLiteral("5"));
        showForm();
        QVERIFY(m_form->PortalPanel->isVisible());
        ScriptedDocumentOpener opener;
        const QStringList &opened = opener.desktop;
        m_dm->NoteFiles->Opener = &opener;
        QTest::mouseDClick(m_form->MakorTm, Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("/portal/5; rm -rf x.pdf")});
        QTest::mouseDClick(m_form->MakorTk, Qt::LeftButton);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(m_ui.messages.value(0), QStringLiteral("לא קיים קובץ מקושר"));
        m_form->hide();
    }

    // The form is modal while it shows: a pick list opened from its lines
    // takes the user's click (a list outside the modal form took no key
    // and no click, and the form stood still).
    void pickListInModalForm()
    {
        m_db->exec(QStringLiteral("INSERT INTO nuk.MashMasad (Mash,Teur) VALUES ('M1','Ready mix'),('M2','Pump')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.Tm (Pr,Spk,Tm,Tar) VALUES ('P1',7,'5','2026-01-05')"));
        m_db->exec(QStringLiteral("INSERT INTO nuk.TmDet (Pr,Spk,Tm,Ln,Kam,Teur,TeurYm,Mash) "
                                  "VALUES ('P1',7,'5',1,1,'x','u','M1')"));
        openNote(QStringLiteral("5"));
        m_form = std::make_unique<Dunra::TTmForm>(*m_dm, m_search);
        m_form->resize(1366, 700);
        bool listShown = false;
        QString chosen;
        QTimer::singleShot(0, m_form.get(), [&] {
            TNukGrid &grid = *m_form->NukGrid1;
            TNukTable &line = *m_dm->Tb_TmDet2;
            line.Edit();
            for (int i = 0; i < grid.ColumnCount(); ++i)
                if (grid.Columns(i).FieldName == QLatin1String("Mash"))
                    grid.SetSelectedIndex(i);
            grid.setFocus();
            whenShown<THlp>([&](THlp *list) {
                listShown = true;
                TDataSet *ds = list->ListDataSet();
                int row = -1;
                for (int r = 0; r < ds->RecordCount(); ++r) {
                    ds->SetRecNo(r + 1);
                    if (ds->FieldByName(QStringLiteral("Mash")).AsString() == QLatin1String("M2"))
                        row = r;
                }
                const QRect cell = list->grd->visualRect(list->grd->model()->index(row, 0));
                // Through the window system, as the user's click comes.
                QTest::mouseClick(list->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  list->grd->viewport()->mapTo(list, cell.center()));
                // A list that took no click is closed for the test to end.
                QTimer::singleShot(500, list, [list] {
                    if (list->IsWaiting())
                        list->Finish(2);
                });
            });
            altDown(&grid);
            chosen = line.FieldByName(QStringLiteral("Mash")).AsString();
            line.Cancel();
            m_form->close();
        });
        m_form->Execute();
        QVERIFY(listShown);
        QCOMPARE(chosen, QStringLiteral("M2"));
    }
};

QTEST_MAIN(tst_TmForm)
#include "tst_TmForm.moc"
