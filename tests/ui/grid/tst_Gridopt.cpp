#include "ui/grid/Gridopt.h"

#include "core/data/NukTable.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"
#include "platform/db/Field.h"
#include "platform/report/QRPrinter.h"
#include "platform/report/QuickRep.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QtTest>

namespace {

// A preview that keeps the pages it was given: it waits until the report
// finished generating, records the window's state meanwhile and returns.
class KeepingPreview : public TQRPreviewInterface
{
public:
    TReportDocument *pages;
    bool *printingSeen;
    KeepingPreview(TReportDocument *p, bool *seen) : pages(p), printingSeen(seen) {}
    QObject *Show(TQRPrinter *printer) override { return ShowModal(printer); }
    QObject *ShowModal(TQRPrinter *printer) override
    {
        QElapsedTimer t;
        t.start();
        while (printer->Status() != TQRPrinterStatus::mpFinished && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        *pages = printer->Document();
        Tgridopt *w = GridOptionsWindow();
        *printingSeen = w && w->GridPrinting() && w->isMinimized();
        return nullptr;
    }
};

const TReportPrimitive *findText(const TReportPage &page, const QString &text)
{
    for (const TReportPrimitive &p : page.primitives)
        if (p.kind == TReportPrimitive::Text && p.text == text)
            return &p;
    return nullptr;
}

} // namespace

// The grid options window over a real table: filters by selection and by
// picked values, comparisons, the counts the server makes for the grid's
// filter, saved states per grid.
class tst_Gridopt : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QWidget> m_form;
    TNukTable *m_items = nullptr;
    TNukGrid *m_grid = nullptr;

    void build(const QString &formName = QStringLiteral("ItemsForm"), const QStringList &sql = {})
    {
        if (Tgridopt *w = GridOptionsWindow())
            delete w;
        m_form = std::make_unique<QWidget>();
        m_form->setObjectName(formName);
        m_form->resize(700, 300);
        m_items = new TNukTable(m_form.get());
        m_items->SetName(QStringLiteral("items"));
        m_items->DatabaseName = QStringLiteral("DB");
        if (sql.isEmpty())
            m_items->SetTableName(QStringLiteral("go_item"));
        else
            m_items->SetSQL(sql);
        m_items->Open();
        auto *src = new TDataSource(m_form.get());
        src->SetDataSet(m_items);
        m_grid = new TNukGrid(m_form.get());
        m_grid->setObjectName(QStringLiteral("Grid1"));
        m_grid->SetDataSource(src);
        m_grid->ClearColumns();
        m_grid->AddColumn(QStringLiteral("title"), QStringLiteral("כותרת"), 100);
        m_grid->AddColumn(QStringLiteral("qty"), QStringLiteral("כמות"), 50);
        m_grid->AddColumn(QStringLiteral("note"), QStringLiteral("הערה"), 50);
        m_grid->setGeometry(0, 0, 700, 300);
        m_form->show();
    }
    Tgridopt &window()
    {
        Tgridopt &w = GridOptionsFor(*m_grid);
        return w;
    }
    void selectCell(const QString &field, const QString &title)
    {
        QVERIFY(m_items->Locate(QStringLiteral("title"), title));
        for (int i = 0; i < m_grid->ColumnCount(); ++i)
            if (m_grid->Columns(i).FieldName == field)
                m_grid->SetSelectedIndex(i);
    }
    // The user in the grid: the form active, the grid focused (the grid
    // takes its starting filter state then).
    void enterGrid()
    {
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_grid->setFocus();
        QTRY_VERIFY(m_grid->hasFocus());
    }
    int serverCount(const QString &filter)
    {
        return m_db->value(QStringLiteral("SELECT count(*) FROM nuk.go_item WHERE ") + filter).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        HebrewInterface = true;
        m_db = std::make_unique<TestDatabase>();
        m_db->descriptor();
        m_db->exec("CREATE TABLE nuk.go_item (id integer PRIMARY KEY, title varchar(30), qty integer, note text)");
        m_db->exec("INSERT INTO nuk.go_item VALUES (1, 'Concrete', 10, 'a'), (2, 'Con''crete', 20, NULL), "
                   "(3, 'Steel', NULL, 'b\\c'), (4, NULL, 5, 'a'), (5, 'Co%nd_x', 20, 'b\\c'), (6, 'Glass', 7, 'x')");
    }
    void cleanupTestCase()
    {
        if (Tgridopt *w = GridOptionsWindow())
            delete w;
        m_form.reset();
        m_db.reset();
    }

    // For every condition the window builds, the rows the grid keeps are the
    // rows the server counts for the same condition.
    void clientAndServerAgree_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("action");
        QTest::newRow("by selection") << "title" << "Concrete" << "by";
        QTest::newRow("by selection, quote") << "title" << "Con'crete" << "by";
        QTest::newRow("by selection, null") << "qty" << "Steel" << "by";
        QTest::newRow("except selection") << "note" << "Concrete" << "except";
        QTest::newRow("except null") << "qty" << "Steel" << "except";
        QTest::newRow("except backslash") << "note" << "Steel" << "except";
        QTest::newRow("by backslash") << "note" << "Steel" << "by";
        QTest::newRow("starts with") << "title" << "Concrete" << "start:Co";
        QTest::newRow("starts with wildcards") << "title" << "Concrete" << "start:Co%";
        QTest::newRow("bigger or smaller") << "qty" << "Concrete" << "range";
    }
    void clientAndServerAgree()
    {
        QFETCH(QString, field);
        QFETCH(QString, row);
        QFETCH(QString, action);
        build();
        selectCell(field, row);
        Tgridopt &w = window();
        w.PageControl->setCurrentIndex(6);
        if (action == QLatin1String("by")) {
            w.BitBtn4Click();
        } else if (action == QLatin1String("except")) {
            w.BitBtn5Click();
        } else if (action.startsWith(QLatin1String("start:"))) {
            w.StartCheck->setChecked(true);
            w.StartEdit->setText(action.mid(6));
            w.FilterByComparisons();
        } else {
            w.BiggerCheck->setChecked(true);
            w.BiggerEdit->setText(QStringLiteral("15"));
            w.SmallerCheck->setChecked(true);
            w.SmallerEdit->setText(QStringLiteral("6"));
            w.FilterByComparisons();
        }
        QVERIFY(m_items->Filtered());
        const int shown = m_items->RecordCount();
        QVERIFY2(shown > 0 && shown < 6, qPrintable(m_items->Filter()));
        QCOMPARE(w.RecordsEdit->text().toInt(), shown);
        QCOMPARE(w.TotalEdit->text().toInt(), 6);
        QVERIFY(w.isHidden());
    }

    void conditionsAsWritten()
    {
        build();
        selectCell(QStringLiteral("title"), QStringLiteral("Con'crete"));
        Tgridopt &w = window();
        w.BitBtn4Click();
        QCOMPARE(m_items->Filter(), QStringLiteral("title='Con''crete' AND title<>null"));
        selectCell(QStringLiteral("qty"), QStringLiteral("Con'crete"));
        w.ResetCol();
        w.SetMode(2);
        w.BitBtn4Click();
        QCOMPARE(m_items->Filter(), QStringLiteral("(title='Con''crete' AND title<>null) or (qty='20' AND qty<>null)"));
        QCOMPARE(m_items->RecordCount(), 2);
    }

    // A grid that started filtered keeps that filter under a "new" condition.
    void newKeepsStartingFilter()
    {
        build();
        m_items->SetFilter(QStringLiteral("qty>6"));
        m_items->SetFiltered(true);
        selectCell(QStringLiteral("note"), QStringLiteral("Concrete"));
        Tgridopt &w = window();
        w.SetMode(0);
        w.BitBtn5Click();
        QCOMPARE(m_items->Filter(), QStringLiteral("(qty>6) and (note<>'a')"));
        QCOMPARE(m_items->RecordCount(), 3);
    }

    // Picked values of the column's distinct values, the dataset's ORDER BY
    // left out of the list's query.
    void advancedValues()
    {
        build(QStringLiteral("ItemsForm"), {QStringLiteral("SELECT * FROM go_item"), QStringLiteral("ORDER BY title DESC")});
        selectCell(QStringLiteral("note"), QStringLiteral("Concrete"));
        Tgridopt &w = window();
        w.show();
        w.PageControl->setCurrentIndex(1);
        QTest::mouseClick(w.AdvancedBtn, Qt::LeftButton);
        QVERIFY(w.ValuesList->isVisible());
        QCOMPARE(w.ValuesList->count(), 4); // a, b\c, x, null
        for (int i = 0; i < w.ValuesList->count(); ++i) {
            const QString t = w.ValuesList->item(i)->text();
            w.ValuesList->item(i)->setSelected(t == QLatin1String("a") || t == QLatin1String("x"));
        }
        w.BitBtn4Click();
        QCOMPARE(m_items->RecordCount(), 3);
        QVERIFY(m_items->Filter().endsWith(QLatin1String(" AND note<>null")));
        w.close();
    }

    void printColumns()
    {
        const auto cols = GridPrintColumns({100, 50, 50}, 200);
        QCOMPARE(cols.size(), size_t(3));
        QCOMPARE(cols[0].Width, 90.0);
        QCOMPARE(cols[1].Width, 45.0);
        QCOMPARE(cols[0].Left, 90.0);
        QCOMPARE(cols[1].Left, 45.0);
        QCOMPARE(cols[2].Left, 0.0);
    }

    // A state saved under a name comes back (sort, filter, print choices);
    // the same name again is refused for that grid only.
    void savedStates()
    {
        build();
        Tgridopt &w = window();
        m_items->SetIndexFieldNames(QStringLiteral("qty"));
        m_items->SetFilter(QStringLiteral("qty>6"));
        m_items->SetFiltered(true);
        w.TitleEdit->setText(QStringLiteral("דוח"));
        w.LandscapeCheck->setChecked(true);
        w.selected->setCurrentRow(2);
        QTest::mouseClick(w.FromSelectedBtn, Qt::LeftButton);
        w.all2->setCurrentRow(1);
        QTest::mouseClick(w.ToSikumBtn, Qt::LeftButton);
        w.NameEdit->setText(QStringLiteral("מצב 1"));
        QVERIFY(w.SaveState());
        QCOMPARE(m_db->value("SELECT fields || '|' || sikumfields || '|' || owner || '|' || nukgrid FROM nuk.customrep").toString(),
                 QStringLiteral("כותרת;כמות|כמות|ItemsForm|items"));
        // The same name again: "קיים כבר".
        QString shown;
        QTimer::singleShot(0, [&] {
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<TMsg *>(t); m && m->isVisible()) {
                    shown = m->Text();
                    m->reject();
                }
        });
        QVERIFY(!w.SaveState());
        QCOMPARE(shown, QStringLiteral("קיים כבר"));

        build(QStringLiteral("OtherForm"));
        Tgridopt &other = window();
        QVERIFY(other.SavedStateNames().isEmpty());
        other.NameEdit->setText(QStringLiteral("מצב 1"));
        QVERIFY(other.SaveState());

        build();
        Tgridopt &again = window();
        QCOMPARE(again.SavedStateNames(), QStringList{"מצב 1"});
        QVERIFY(!m_items->Filtered());
        QVERIFY(again.RestoreState(QStringLiteral("מצב 1")));
        QCOMPARE(m_items->Filter(), QStringLiteral("qty>6"));
        QVERIFY(m_items->Filtered());
        QCOMPARE(m_items->IndexFieldNames(), QStringLiteral("qty"));
        QCOMPARE(m_items->RecordCount(), 4);
        QCOMPARE(again.TitleEdit->text(), QStringLiteral("דוח"));
        QVERIFY(again.LandscapeCheck->isChecked());
        QCOMPARE(again.selected->count(), 2);
        QCOMPARE(again.all->item(0)->text(), QStringLiteral("הערה"));
        QCOMPARE(again.sikum->item(0)->text(), QStringLiteral("כמות"));
        again.DeleteState(QStringLiteral("מצב 1"));
        QVERIFY(again.SavedStateNames().isEmpty());
    }

    // The window stays while the user moves between it and its grid; it
    // closes when the user leaves the grid for another control of the form
    // (the filter goes back) and when the grid is entered afresh.
    void closedWhenGridEnteredAfreshOrLeft()
    {
        build();
        auto *other = new QLineEdit(m_form.get());
        other->setGeometry(0, 0, 100, 20);
        m_grid->setGeometry(0, 30, 700, 270);
        other->show();
        enterGrid();
        selectCell(QStringLiteral("title"), QStringLiteral("Steel"));

        ShowGridOptions(*m_grid);
        QPointer<Tgridopt> w = GridOptionsWindow();
        QVERIFY(w && w->isVisible());
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->ContainsEdit->setFocus();
        QTRY_VERIFY(w->ContainsEdit->hasFocus());
        // Working in the window does not leave the grid.
        w->SetMode(0);
        w->BitBtn4Click();
        QCOMPARE(m_items->RecordCount(), 1);
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_grid->setFocus();
        QTRY_VERIFY(m_grid->hasFocus());
        QVERIFY(w && w->isVisible());
        QCOMPARE(m_items->RecordCount(), 1);

        // Another control of the form: the window closes, the filter goes.
        QTest::mouseClick(other, Qt::LeftButton);
        QTRY_VERIFY(other->hasFocus());
        QTRY_VERIFY(w.isNull());
        QVERIFY(!m_items->Filtered());

        // Opened while the grid is not entered: entering the grid closes it.
        ShowGridOptions(*m_grid);
        w = GridOptionsWindow();
        QVERIFY(w && w->isVisible());
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_VERIFY(m_grid->hasFocus());
        QTRY_VERIFY(w.isNull());
    }

    // The print tab's report: the chosen columns in their order from the
    // right, widths by the grid's, every record once over the pages, the
    // headers on every page and the sum of the summed column once, at the
    // end.
    void printPreviewLayout()
    {
        build(QStringLiteral("ItemsForm"),
              {QStringLiteral("SELECT g AS id, 'Item ' || g AS title, g AS qty, CAST('n' AS text) AS note"),
               QStringLiteral("FROM generate_series(1,120) g"), QStringLiteral("")});
        m_items->FieldByName(QStringLiteral("qty")).DisplayFormat = QStringLiteral("#,##0");
        enterGrid();
        Tgridopt &w = window();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.PageControl->setCurrentIndex(3);
        // Print "כותרת" and "כמות" (not "הערה"); sum "כמות".
        QCOMPARE(w.selected->count(), 3);
        w.selected->setCurrentRow(2);
        QTest::mouseClick(w.FromSelectedBtn, Qt::LeftButton);
        w.all2->setCurrentRow(1);
        QTest::mouseClick(w.ToSikumBtn, Qt::LeftButton);
        QCOMPARE(w.sikum->item(0)->text(), QStringLiteral("כמות"));
        w.TitleEdit->setText(QStringLiteral("רשימת פריטים"));
        m_items->Locate(QStringLiteral("id"), 17);

        TReportDocument doc;
        bool printingSeen = false;
        RegisterPreviewInterface(std::make_unique<KeepingPreview>(&doc, &printingSeen));
        w.PrintGrid();
        QVERIFY(printingSeen);
        QVERIFY(!w.GridPrinting());
        QVERIFY(!w.isMinimized());
        // The dataset is back where it was.
        QCOMPARE(m_items->FieldByName(QStringLiteral("id")).AsInteger(), 17);

        QVERIFY2(doc.PageCount() >= 3, qPrintable(QString::number(doc.PageCount())));
        QCOMPARE(doc.orientation(), QPageLayout::Portrait);
        int items = 0;
        for (int p = 0; p < doc.PageCount(); ++p) {
            const TReportPage &page = doc.pages[size_t(p)];
            const TReportPrimitive *title = findText(page, QStringLiteral("כותרת"));
            const TReportPrimitive *qty = findText(page, QStringLiteral("כמות"));
            QVERIFY2(title && qty, qPrintable(QStringLiteral("headers on page %1").arg(p + 1)));
            QVERIFY(!findText(page, QStringLiteral("הערה")));
            // The first printed column at the right, twice the second's width
            // (grid widths 100 and 50), 90 % of the page between them.
            QVERIFY(title->rect.left() > qty->rect.left());
            QCOMPARE(qRound(title->rect.width()), qRound(2 * qty->rect.width()));
            QCOMPARE(qRound(title->rect.width() + qty->rect.width()), qRound(0.9 * page.size.width()));
            QVERIFY(qAbs(qty->rect.right() - title->rect.left()) < 1);
            for (const QString &t : page.Texts())
                if (t.startsWith(QStringLiteral("Item ")))
                    ++items;
            // The sum only once, under its column on the last page.
            const TReportPrimitive *sum = findText(page, QStringLiteral("7,260"));
            QCOMPARE(sum != nullptr, p == doc.PageCount() - 1);
            if (sum)
                QCOMPARE(qRound(sum->rect.left()), qRound(qty->rect.left()));
        }
        QCOMPARE(items, 120);
        QVERIFY(doc.pages[0].Texts().contains(QStringLiteral("רשימת פריטים")));

        // Landscape: wider, shorter pages, so more of them.
        const int portraitPages = doc.PageCount();
        w.LandscapeCheck->setChecked(true);
        w.PrintGrid();
        QCOMPARE(doc.orientation(), QPageLayout::Landscape);
        QVERIFY(doc.pages[0].size.width() > doc.pages[0].size.height());
        QVERIFY(doc.PageCount() > portraitPages);
        w.close();
    }

    // The English window: English captions, left to right.
    void englishWindow()
    {
        HebrewInterface = false;
        build();
        enterGrid();
        ShowGridOptions(*m_grid);
        Tgridopt *w = GridOptionsWindow();
        HebrewInterface = true;
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Grid Options"));
        QCOMPARE(w->layoutDirection(), Qt::LeftToRight);
        QStringList tabs;
        for (int i = 0; i < w->PageControl->count(); ++i)
            tabs << w->PageControl->tabText(i);
        QCOMPARE(tabs, (QStringList{"Find", "Filter", "Sort", "Print", "Save", "Restore", "Statistics"}));
        const QString out = QString::fromLocal8Bit(qgetenv("NUK_TEST_OUT")) + QStringLiteral("/grid");
        QDir().mkpath(out);
        for (int tab : {1, 3, 6}) {
            w->PageControl->setCurrentIndex(tab);
            QVERIFY(w->grab().save(out + QStringLiteral("/gridopt_en_%1.png").arg(tab)));
        }
        w->close();
    }

    // The window stands above or below its grid, 560 wide; a second call
    // closes it.
    void placement()
    {
        build();
        m_form->move(100, 400);
        // Opened from the grid the user is in (a grid entered afresh closes
        // the window).
        enterGrid();
        ShowGridOptions(*m_grid);
        Tgridopt *w = GridOptionsWindow();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->width(), 560);
        const int gridTop = m_grid->viewport()->mapToGlobal(QPoint(0, 0)).y();
        QCOMPARE(w->frameGeometry().bottom() + 1, gridTop);
        const QString out = QString::fromLocal8Bit(qgetenv("NUK_TEST_OUT")) + QStringLiteral("/grid");
        QDir().mkpath(out);
        // The window follows the grid's current column.
        m_grid->setCurrentIndex(m_grid->model()->index(0, 1));
        QTRY_COMPARE(w->CurrentField()->FieldName(), QStringLiteral("qty"));
        QCOMPARE(w->EqualEdit->text(), QStringLiteral("10"));
        w->PageControl->setCurrentIndex(1);
        w->grab().save(out + QStringLiteral("/gridopt_he.png"));
        ShowGridOptions(*m_grid);
        QTRY_VERIFY(!GridOptionsWindow());
    }
};

QTEST_MAIN(tst_Gridopt)
#include "tst_Gridopt.moc"
