#include <memory>

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/ErrorTranslation.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/CanvasPanel.h"
#include "ui/grid/InplaceMemo.h"
#include "ui/grid/GridStyle.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukGridHeader.h"
#include "ui/grid/NukInplaceEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// The data grid over a real table: what a user sees (painted texts, colours,
// the totals row) and what the keys do to the rows in the database.
class tst_NukGrid : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QWidget> m_form;
    TNukGrid *m_grid = nullptr;
    QWidget *m_totals = nullptr;
    TNukTable *m_items = nullptr;
    TNukTable *m_codes = nullptr;
    TDataSource *m_source = nullptr;

    void build(bool rtl)
    {
        m_form = std::make_unique<QWidget>();
        m_form->setObjectName(QStringLiteral("ItemsForm"));
        m_form->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        m_form->resize(700, 260);
        auto *layout = new QVBoxLayout(m_form.get());
        m_codes = new TNukTable(m_form.get());
        m_codes->SetName(QStringLiteral("codes"));
        m_codes->DatabaseName = QStringLiteral("DB");
        m_codes->SetTableName(QStringLiteral("gt_code"));
        m_codes->SetIndexFieldNames(QStringLiteral("code_id"));
        m_codes->Open();
        m_items = new TNukTable(m_form.get());
        m_items->SetName(QStringLiteral("items"));
        m_items->DatabaseName = QStringLiteral("DB");
        m_items->SetTableName(QStringLiteral("gt_item"));
        m_items->SetIndexFieldNames(QStringLiteral("id"));
        m_items->UpdateKeyFields = QStringLiteral("id");
        m_items->SetManualUpdateObj(false);
        m_items->AddField(QStringLiteral("id"), TFieldType::ftInteger);
        m_items->AddField(QStringLiteral("title"), TFieldType::ftString, 30).Required = true;
        m_items->AddField(QStringLiteral("code_id"), TFieldType::ftInteger);
        TField &code = m_items->AddField(QStringLiteral("code"), TFieldType::ftString, 10, TFieldKind::fkLookup);
        code.LookupDataSet = m_codes;
        code.LookupKeyFields = QStringLiteral("code_id");
        code.LookupResultField = QStringLiteral("code");
        code.KeyFields = QStringLiteral("code_id");
        m_items->AddField(QStringLiteral("note"), TFieldType::ftMemo);
        m_items->AddField(QStringLiteral("done"), TFieldType::ftSmallint);
        m_items->AddField(QStringLiteral("amount"), TFieldType::ftFloat);
        m_items->Open();
        m_source = new TDataSource(m_form.get(), m_items);
        m_grid = new TNukGrid(m_form.get());
        m_grid->setObjectName(QStringLiteral("ItemsGrid"));
        m_grid->AddColumn(QStringLiteral("id"), QStringLiteral("Id"), 50);
        m_grid->AddColumn(QStringLiteral("title"), QStringLiteral("Title"), 120);
        m_grid->AddColumn(QStringLiteral("code"), QStringLiteral("Code"), 80);
        m_grid->AddColumn(QStringLiteral("note"), QStringLiteral("Note"), 120);
        m_grid->AddColumn(QStringLiteral("done"), QStringLiteral("Done"), 50).BooleanDisp = true;
        m_grid->AddColumn(QStringLiteral("amount"), QStringLiteral("Amount"), 90);
        m_grid->SetDataSource(m_source);
        layout->addWidget(m_grid);
        m_totals = new QWidget(m_form.get());
        layout->addWidget(m_totals);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->activateWindow();
        // Exposed is not active: the keys below need the form active and the
        // grid holding the focus, or a late activation moves the focus (and
        // enters or leaves the grid) in the middle of a row.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_grid->setFocus();
        QApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_grid));
    }

    QVariant dbValue(const QString &sql) { return m_db->value(sql); }

    // Answers the next message box with its confirming or cancelling button.
    void answerNextBox(bool yes, QString *text = nullptr)
    {
        QTimer::singleShot(50, [yes, text] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(w);
                if (!dialog || !dialog->isVisible() || dialog->inherits("Tgridsearch"))
                    continue;
                if (text) {
                    for (auto *edit : dialog->findChildren<QWidget *>()) {
                        const QVariant t = edit->property("plainText");
                        if (t.isValid())
                            *text = t.toString();
                    }
                }
                yes ? dialog->accept() : dialog->reject();
                dialog->done(yes ? 1 : 2);
            }
        });
    }

    QColor pixelOfCell(int row, int col, QPoint offset = {3, 3})
    {
        const QRect r = m_grid->visualRect(m_grid->model()->index(row, col));
        const QImage image = m_grid->viewport()->grab().toImage();
        return image.pixelColor(r.topLeft() + offset);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->descriptor();
        m_db->exec("CREATE TABLE nuk.gt_code (code_id integer PRIMARY KEY, code varchar(10), name varchar(30))");
        m_db->exec("INSERT INTO nuk.gt_code VALUES (1, '1200', 'Concrete'), (2, '1250', 'Steel'), (3, '3000', 'Glass')");
        m_db->exec("CREATE TABLE nuk.gt_item (id integer PRIMARY KEY, title varchar(30) NOT NULL, code_id integer, "
                   "note text, done smallint DEFAULT 0, amount double precision, due timestamp(0))");
    }
    void cleanupTestCase()
    {
        m_form.reset();
        m_db.reset();
    }
    void init()
    {
        HebrewInterface = true;
        m_db->exec("DELETE FROM nuk.gt_item");
        m_db->exec("INSERT INTO nuk.gt_item VALUES (1, 'Alpha', 1, E'first\\nsecond', 1, -12.5), "
                   "(2, 'Beta', 2, NULL, 0, 30), (3, 'Gamma', NULL, 'memo', 0, 0)");
        build(true);
    }
    void cleanup() { m_form.reset(); }

    void paintsWhatUsersSee()
    {
        // Right to left the minus follows the digits; memos show on one line.
        QCOMPARE(m_grid->PaintedText(0, 5), QStringLiteral("12.5-"));
        QCOMPARE(m_grid->PaintedText(0, 3), QStringLiteral("first second"));
        QCOMPARE(m_grid->PaintedText(0, 2), QStringLiteral("1200"));
        QCOMPARE(m_grid->PaintedText(0, 4), QString()); // a check box, no text
        QCOMPARE(m_grid->model()->data(m_grid->model()->index(1, 1)).toString(), QStringLiteral("Beta"));
        // Browse: the current row in ColorActiveRec, the focused cell in ColorFocus.
        m_grid->SetSelectedIndex(1);
        QCOMPARE(pixelOfCell(0, 1), m_grid->ColorFocus);
        QCOMPARE(pixelOfCell(0, 2), m_grid->ColorActiveRec);
        QCOMPARE(pixelOfCell(1, 2), QColor(Qt::white));
        // Edit: the edit colours.
        m_items->Edit();
        QApplication::processEvents();
        QCOMPARE(pixelOfCell(0, 2), m_grid->ColorActiveRecEdit);
        QCOMPARE(pixelOfCell(0, 1), m_grid->ColorFocusEdit);
        m_items->Cancel();
        // A negative float is red on a plain row.
        m_items->SetRecNo(2);
        const QRect r = m_grid->visualRect(m_grid->model()->index(0, 5));
        const QImage image = m_grid->viewport()->grab().toImage();
        bool red = false;
        for (int x = r.left(); x <= r.right() && !red; ++x)
            for (int y = r.top(); y <= r.bottom() && !red; ++y)
                red = image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80;
        QVERIFY(red);
        // Left to right the number keeps its minus in front.
        m_grid->setLayoutDirection(Qt::LeftToRight);
        QCOMPARE(m_grid->PaintedText(0, 5), QStringLiteral("-12.5"));
    }

    // Right to left a code kept as text ("-AB1") is painted as it was typed;
    // a number kept as text reads as the grid's numbers do, its minus after
    // the digits. The stored text is not touched.
    void textCellsReadAsTyped_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("painted");
        QTest::newRow("code with a leading minus") << "-AB1" << "-AB1";
        QTest::newRow("code starting with a digit") << "1-AB" << "1-AB";
        QTest::newRow("number kept as text") << "-000042" << "000042-";
    }
    void textCellsReadAsTyped()
    {
        QFETCH(QString, title);
        m_db->exec(QStringLiteral("UPDATE nuk.gt_item SET title = '%1' WHERE id = 1").arg(title));
        build(true);
        QTEST(m_grid->PaintedText(0, 1), "painted");
        // Edited, the cell's editor shows the text as typed too: the caret
        // steps from left to right through it.
        m_grid->SetSelectedIndex(1);
        QTest::keyClick(m_grid, Qt::Key_F2);
        TNukInplaceEdit *editor = m_grid->InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        QList<int> xs;
        for (int i = 0; i <= title.size(); ++i) {
            editor->setCursorPosition(i);
            xs << editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        }
        for (int i = 1; i < xs.size(); ++i)
            QVERIFY2(xs[i - 1] < xs[i], qPrintable(QStringLiteral("caret %1 at x %2, %3 at x %4").arg(i - 1).arg(xs[i - 1]).arg(i).arg(xs[i])));
        m_items->Cancel();
        QCOMPARE(dbValue(QStringLiteral("SELECT title FROM nuk.gt_item WHERE id = 1")).toString(), title);
    }

    void totalsRowFollowsColumns()
    {
        m_grid->StartSummaryFields(QStringLiteral("A"));
        m_grid->SetSummaryColumnTitle(QStringLiteral("id"), QStringLiteral("Id"));
        m_grid->SetSummaryColumnTitle(QStringLiteral("title"), QStringLiteral("Title"));
        m_grid->SetSummaryColumnTitle(QStringLiteral("code"), QStringLiteral("Code"));
        m_grid->AddSummaryField(QStringLiteral("B"));
        m_grid->SetSummaryColumnTitle(QStringLiteral("note"), QStringLiteral("Note"));
        m_grid->SetSummaryColumnTitle(QStringLiteral("done"), QStringLiteral("Done"));
        m_grid->AddSummaryField(QStringLiteral("C"));
        m_grid->ShowSummaryPanels(m_totals);
        QApplication::processEvents();
        QCOMPARE(m_grid->ColumnGroupStarts(), QStringLiteral("0;3;5"));
        QCOMPARE(m_grid->ColumnGroupCaptions(), QStringLiteral("A;B;C"));
        auto width = [&](int from, int to) {
            int w = 0;
            for (int c = from; c <= to; ++c)
                w += m_grid->horizontalHeader()->sectionSize(c);
            return w;
        };
        auto panel = [&](int n) {
            return m_totals->findChild<TCanvasPanel *>(QStringLiteral("ItemsGrid_Panel_") + QString::number(n));
        };
        QVERIFY(panel(1) && panel(2) && panel(3));
        QCOMPARE(panel(1)->width(), width(0, 2) + 1);
        QCOMPARE(panel(2)->width(), width(3, 4) + 1);
        QCOMPARE(panel(3)->width(), width(5, 5) + 1);
        QCOMPARE(panel(2)->Caption(), QStringLiteral("B"));
        // Right to left the first group stands at the right end.
        QVERIFY(panel(1)->x() > panel(2)->x());
        // Widening a column widens its group's panel.
        m_grid->horizontalHeader()->resizeSection(3, 200);
        QApplication::processEvents();
        QCOMPARE(panel(2)->width(), width(3, 4) + 1);
    }

    void keys_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("editFirst");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("checkSql");
        QTest::addColumn<QString>("expected");
        // keys: words separated by blanks; a word of one character is typed.
        QTest::newRow("F2 edits") << 1 << false << "F2" << "edit" << "" << "";
        QTest::newRow("Enter in browse edits") << 1 << false << "Enter" << "edit" << "" << "";
        QTest::newRow("typing in edit replaces, Tab moves on")
            << 1 << true << "Z e d Tab" << "edit" << "" << "";
        QTest::newRow("Down posts first") << 1 << true << "Z Down" << "browse"
                                          << "SELECT title FROM nuk.gt_item WHERE id=1" << "Z";
        QTest::newRow("Up posts first") << 5 << true << "7 Up" << "browse"
                                        << "SELECT amount FROM nuk.gt_item WHERE id=1" << "7";
        QTest::newRow("Tab past last column posts") << 5 << true << "8 Tab" << "browse"
                                                   << "SELECT amount FROM nuk.gt_item WHERE id=1" << "8";
        QTest::newRow("Esc cancels") << 1 << true << "Q Esc Esc" << "browse"
                                     << "SELECT title FROM nuk.gt_item WHERE id=1" << "Alpha";
        QTest::newRow("Insert in edit posts") << 1 << true << "W Insert" << "browse"
                                              << "SELECT title FROM nuk.gt_item WHERE id=1" << "W";
        QTest::newRow("Insert in browse inserts") << 1 << false << "Insert" << "insert" << "" << "";
        QTest::newRow("Delete clears, F9 posts") << 5 << false << "Delete F9" << "browse"
                                                 << "SELECT count(*) FROM nuk.gt_item WHERE id=1 AND amount IS NULL"
                                                 << "1";
        QTest::newRow("space toggles a check box") << 4 << true << "Space Insert" << "browse"
                                                    << "SELECT done FROM nuk.gt_item WHERE id=1" << "0";
        QTest::newRow("Ctrl+Click toggles and posts") << 4 << false << "CtrlClick" << "browse"
                                                      << "SELECT done FROM nuk.gt_item WHERE id=1" << "0";
        QTest::newRow("Ctrl+Delete deletes") << 1 << false << "Down Ctrl+Delete" << "browse"
                                             << "SELECT count(*) FROM nuk.gt_item" << "2";
        QTest::newRow("Down at the end appends") << 1 << false << "Down Down Down" << "insert" << "" << "";
        QTest::newRow("a new row needs its required title")
            << 0 << false << "Insert 9 Insert" << "insert" << "SELECT count(*) FROM nuk.gt_item" << "3";
        QTest::newRow("a new row posts at the last column")
            << 0 << false << "Insert 9 Tab N Tab Tab Tab Tab Tab" << "insert"
            << "SELECT title FROM nuk.gt_item WHERE id=9" << "N";
    }

    void keys()
    {
        QFETCH(int, column);
        QFETCH(bool, editFirst);
        QFETCH(QString, keys);
        QFETCH(QString, state);
        QFETCH(QString, checkSql);
        QFETCH(QString, expected);
        m_grid->SetSelectedIndex(column);
        if (editFirst)
            m_items->Edit();
        QWidget *target = m_grid;
        for (const QString &word : keys.split(QLatin1Char(' '))) {
            // The form's own focus widget (the grid or its editor), whether or
            // not the application counts the form as active just now.
            target = m_form->focusWidget() ? m_form->focusWidget() : m_grid;
            if (word == QLatin1String("CtrlClick")) {
                const QRect r = m_grid->visualRect(m_grid->model()->index(m_items->CurrentRow(), column));
                QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
            } else if (word == QLatin1String("Ctrl+Delete")) {
                answerNextBox(true);
                QTest::keyClick(target, Qt::Key_Delete, Qt::ControlModifier);
            } else if (word.length() == 1) {
                QTest::keyClick(target, word[0].toLatin1());
            } else {
                static const QHash<QString, Qt::Key> named{
                    {"F2", Qt::Key_F2},         {"F9", Qt::Key_F9},         {"Enter", Qt::Key_Return},
                    {"Tab", Qt::Key_Tab},       {"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},
                    {"Esc", Qt::Key_Escape},    {"Insert", Qt::Key_Insert}, {"Delete", Qt::Key_Delete},
                    {"Space", Qt::Key_Space}};
                QVERIFY2(named.contains(word), qPrintable(word));
                QTest::keyClick(target, named[word]);
            }
            QApplication::processEvents();
        }
        const QString actual = m_items->State() == TDataSetState::dsBrowse ? QStringLiteral("browse")
                               : m_items->State() == TDataSetState::dsEdit  ? QStringLiteral("edit")
                                                                             : QStringLiteral("insert");
        QCOMPARE(actual, state);
        if (!checkSql.isEmpty())
            QCOMPARE(dbValue(checkSql).toString(), expected);
    }

    // A form that binds its grid before its source has the dataset: the
    // cell still open when the row is saved reaches the database.
    void lateDataSetWritesOpenCell()
    {
        auto *source = new TDataSource(m_form.get());
        auto *grid = new TNukGrid(m_form.get());
        grid->AddColumn(QStringLiteral("id"), QStringLiteral("Id"), 50);
        grid->AddColumn(QStringLiteral("title"), QStringLiteral("Title"), 120);
        grid->SetDataSource(source);
        m_form->layout()->addWidget(grid);
        source->SetDataSet(m_items);
        grid->setFocus();
        QApplication::processEvents();
        grid->SetSelectedIndex(1);
        QTest::keyClick(grid, Qt::Key_F2);
        QCOMPARE(m_items->State(), TDataSetState::dsEdit);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid);
        QTest::keyPress(editor, Qt::Key_Control);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyRelease(editor, Qt::Key_Control);
        QTest::keyClicks(editor, QStringLiteral("Zeta"));
        m_items->Post();
        QCOMPARE(dbValue(QStringLiteral("SELECT title FROM nuk.gt_item WHERE id=1")).toString(), QStringLiteral("Zeta"));
    }

    // A grid owning its source (as a grid made for one export does): the
    // source's last notice while it is destroyed among the grid's children
    // must not reach the grid whose own members are already gone. The test
    // runs under the allocator's checks, which abort on the corruption.
    void gridOwningItsSourceIsDestroyedCleanly()
    {
        for (int i = 0; i < 20; ++i) {
            auto grid = std::make_unique<TNukGrid>();
            grid->SetDataSource(new TDataSource(grid.get(), m_items));
            grid->AddColumn(QStringLiteral("title"), QStringLiteral("Title"), 120);
            grid.reset();
        }
        QVERIFY(m_items->Active());
    }

    void keysGoingOnToTheBaseGrid()
    {
        // Insert in browse spends the key on the new row; a key reaching the
        // grid leaves the grid's options as the form set them.
        QVERIFY(m_grid->Options & dgConfirmDelete);
        QTest::keyClick(m_grid, Qt::Key_Insert);
        QCOMPARE(m_items->State(), TDataSetState::dsInsert);
        QVERIFY(m_grid->Options & dgConfirmDelete);
        m_items->Cancel();
        // F2 starts editing, and the grid's editing follows the new state.
        QTest::keyClick(m_grid, Qt::Key_Home);
        QVERIFY(!(m_grid->Options & dgEditing));
        QTest::keyClick(m_grid, Qt::Key_F2);
        QCOMPARE(m_items->State(), TDataSetState::dsEdit);
        QVERIFY(m_grid->Options & dgEditing);
        m_items->Cancel();
        // Down with Shift in edit state checks the row first like plain
        // Down: the empty required title is pointed at, the row stays.
        m_grid->SetSelectedIndex(1);
        QTest::keyClick(m_grid, Qt::Key_F2);
        QTest::keyClick(m_grid, Qt::Key_Delete);
        m_grid->SetSelectedIndex(5);
        QTest::keyClick(m_grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(m_items->State(), TDataSetState::dsEdit);
        QCOMPARE(m_grid->SelectedIndex(), 1);
        QCOMPARE(m_items->CurrentRow(), 0);
        m_items->Cancel();
        // Down on an empty table starts its first row.
        m_db->exec("DELETE FROM nuk.gt_item");
        m_items->Close();
        m_items->Open();
        QVERIFY(m_items->IsEmpty());
        QTest::keyClick(m_grid, Qt::Key_Down);
        QCOMPARE(m_items->State(), TDataSetState::dsInsert);
    }

    void memoInsertKeepsTheGridFilter()
    {
        // Posting from the memo editor is not leaving the grid: a filter
        // set while in the grid stays.
        m_items->SetFilter(QStringLiteral("id<3"));
        m_items->SetFiltered(true);
        m_grid->SetSelectedIndex(3);
        m_items->Edit();
        m_grid->ShowEditor();
        QApplication::processEvents();
        QVERIFY(m_grid->InplaceMemo() && m_grid->InplaceMemo()->hasFocus());
        QTest::keyClick(m_grid->InplaceMemo(), Qt::Key_Insert);
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QVERIFY(m_items->Filtered());
        QCOMPARE(m_items->RecordCount(), 2);
    }

    void multiSelectClicks_data()
    {
        QTest::addColumn<QString>("clicks"); // row numbers; S: with Shift, C: with Ctrl
        QTest::addColumn<QString>("selected");
        QTest::newRow("a click selects its row") << "1" << "Beta";
        QTest::newRow("Shift fills down to the clicked row") << "0 S2" << "Alpha,Beta,Gamma";
        QTest::newRow("and up") << "2 S0" << "Alpha,Beta,Gamma";
        QTest::newRow("Shift on a selected row unselects it") << "0 S2 S1" << "Alpha,Gamma";
        QTest::newRow("Shift with nothing selected clicks plainly") << "S1" << "Beta";
        QTest::newRow("Ctrl adds one row") << "0 C2" << "Alpha,Gamma";
        QTest::newRow("a plain click starts again") << "0 S2 1" << "Beta";
    }
    void multiSelectClicks()
    {
        QFETCH(QString, clicks);
        QFETCH(QString, selected);
        m_grid->Options |= dgMultiSelect;
        for (const QString &click : clicks.split(QLatin1Char(' '))) {
            Qt::KeyboardModifiers mods;
            if (click.startsWith(QLatin1Char('S')))
                mods = Qt::ShiftModifier;
            else if (click.startsWith(QLatin1Char('C')))
                mods = Qt::ControlModifier;
            const int row = click.right(1).toInt();
            const QRect r = m_grid->visualRect(m_grid->model()->index(row, 1));
            QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, mods, r.center());
            QCOMPARE(m_items->CurrentRow(), row);
        }
        QStringList titles;
        const int current = m_items->CurrentRow();
        for (int row = 0; row < m_items->RecordCount(); ++row) {
            m_items->SetRecNo(row + 1);
            if (m_grid->SelectedRows().contains(m_items->GetBookmark()))
                titles << m_items->FieldByName("title").AsString();
        }
        m_items->SetRecNo(current + 1);
        QCOMPARE(titles.join(QLatin1Char(',')), selected);
        // What the user sees: the other selected rows in the selection colour.
        QApplication::processEvents();
        for (int row = 0; row < m_items->RecordCount(); ++row) {
            if (row == current)
                continue;
            m_items->SetRecNo(row + 1);
            const bool isSelected = m_grid->SelectedRows().contains(m_items->GetBookmark());
            m_items->SetRecNo(current + 1);
            QApplication::processEvents();
            QCOMPARE(pixelOfCell(row, 2), isSelected ? m_grid->palette().color(QPalette::Highlight) : QColor(Qt::white));
        }
    }

    void lookupCompletionAndEsc()
    {
        m_grid->SetSelectedIndex(2);
        m_items->SetRecNo(3); // Gamma, no code
        m_items->Edit();
        QTest::keyClick(m_grid, '1');
        QTest::keyClick(QApplication::focusWidget(), '2');
        TNukInplaceEdit *editor = m_grid->InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("1200"));
        QCOMPARE(editor->selectedText(), QStringLiteral("00"));
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 1);
        QTest::keyClick(editor, '5');
        QCOMPARE(editor->text(), QStringLiteral("1250"));
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 2);
        // Esc gives the row its keys back.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(m_items->FieldByName("code_id").IsNull());
    }

    void incrementalSearchAndSort()
    {
        m_grid->SetSelectedIndex(1);
        QTest::keyClick(m_grid, 'g');
        QCOMPARE(m_items->FieldByName("title").AsString(), QStringLiteral("Gamma"));
        QCOMPARE(m_grid->SearchText(), QStringLiteral("g"));
        QTest::keyClick(m_grid, Qt::Key_Backspace);
        QCOMPARE(m_grid->SearchText(), QString());
        QCOMPARE(m_items->FieldByName("title").AsString(), QStringLiteral("Gamma"));
        // A float column is searched by the server in a grid that searches
        // its value cells (a pick list's).
        m_grid->TypeIntoValueCells = false;
        m_grid->SetSelectedIndex(5);
        QTest::keyClick(m_grid, '3');
        m_grid->TypeIntoValueCells = true;
        QCOMPARE(m_items->FieldByName("title").AsString(), QStringLiteral("Beta"));
        // Title clicks: ascending, then descending.
        const int x = m_grid->horizontalHeader()->sectionViewportPosition(5) + 40;
        QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        QCOMPARE(m_items->IndexFieldNames(), QStringLiteral("amount"));
        m_items->First();
        QCOMPARE(m_items->FieldByName("title").AsString(), QStringLiteral("Alpha"));
        QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        m_items->First();
        QCOMPARE(m_items->FieldByName("title").AsString(), QStringLiteral("Beta"));
        // Shift adds a column to the order.
        const int x1 = m_grid->horizontalHeader()->sectionViewportPosition(1) + 40;
        QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(x1, 5));
        QCOMPARE(m_items->IndexFieldNames(), QStringLiteral("amount;title"));
    }

    void titleFilterAndRestoreOnExit()
    {
        QStringList shown;
        TNukGrid::ShowHelpList = [&](TNukGrid &, TDataSet &list, const QString &, const QString &, QPoint, bool) {
            list.First();
            while (!list.Eof()) {
                shown << list.FieldByName("DisplayField").AsString();
                list.Next();
            }
            return list.Locate("DisplayField", "Beta");
        };
        const int x = m_grid->horizontalHeader()->sectionViewportPosition(1);
        QTest::mouseClick(m_grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x + 8, 5));
        QVERIFY(shown.contains(QStringLiteral("<כולם>")));
        QVERIFY(shown.contains(QStringLiteral("Alpha")));
        QCOMPARE(m_items->RecordCount(), 1);
        QVERIFY(m_grid->GridFiltered());
        // Leaving the grid brings back every row.
        auto *other = new QLabel(m_form.get());
        other->setFocusPolicy(Qt::StrongFocus);
        other->show();
        other->setFocus();
        QApplication::processEvents();
        QCOMPARE(m_items->RecordCount(), 3);
        TNukGrid::ShowHelpList = nullptr;
    }

    // The focus goes from the grid to another window (a pick list), and
    // when its window comes back it lands on another control of the form:
    // the grid was left, and a click into it enters it again.
    void leftThroughAnotherWindow()
    {
        int entered = 0, left = 0;
        m_grid->OnEnter = [&](TNukGrid &) { ++entered; };
        m_grid->OnExit = [&](TNukGrid &) { ++left; };
        auto *box = new QLineEdit(m_form.get());
        box->show();
        QWidget list;
        auto *listBox = new QLineEdit(&list);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QApplication::setActiveWindow(&list);
        listBox->setFocus();
        QTRY_VERIFY(listBox->hasFocus());
        QCOMPARE(left, 0); // another window does not leave the grid
        // Chosen: the form's own code puts the focus on its box meanwhile.
        box->setFocus();
        list.hide();
        QApplication::setActiveWindow(m_form.get());
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(left, 1);
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, m_grid->viewport()->rect().center());
        QTRY_VERIFY(m_grid->hasFocus());
        QCOMPARE(entered, 1);
        m_grid->OnEnter = nullptr;
        m_grid->OnExit = nullptr;
    }

    void layoutsAreKeptPerGrid()
    {
        m_grid->SaveUserLayout = true;
        QCOMPARE(m_grid->LayoutKey(), QGuiApplication::applicationDisplayName() + QStringLiteral("/ItemsForm/ItemsGrid"));
        m_grid->Columns(1).Width = 200;
        m_grid->MoveColumn(1, 3);
        m_grid->Columns(0).Visible = false;
        m_grid->SaveColumnWidths();
        m_grid->SaveColumnPositions();
        m_grid->SaveColumnVisibility();
        build(true);
        QCOMPARE(m_grid->Columns(3).FieldName, QStringLiteral("title"));
        QCOMPARE(m_grid->Columns(3).Width, 200);
        QVERIFY(!m_grid->Columns(0).Visible);
        m_grid->RestoreColumns();
        QCOMPARE(m_grid->Columns(1).FieldName, QStringLiteral("title"));
        QCOMPARE(m_grid->Columns(1).Width, 120);
        QVERIFY(m_grid->Columns(0).Visible);
        build(true);
        QCOMPARE(m_grid->Columns(1).FieldName, QStringLiteral("title"));
    }

    void copyAndPasteRows()
    {
        m_grid->CopyAllRowsToClipboard();
        const QString copied = QApplication::clipboard()->text();
        QVERIFY(copied.startsWith(QStringLiteral("1\tAlpha\t1\t")));
        QCOMPARE(copied.count(QStringLiteral("\r\n")), 3);
        QString paste;
        for (int i = 0; i < 3; ++i)
            paste += QStringLiteral("%1\tRow%1\t2\t\t0\t1.5\t\r\n").arg(100 + i);
        // Long texts paste whole: no row is cut.
        paste += QStringLiteral("200\t") + QString(40, QLatin1Char('x')).left(30) + QStringLiteral("\t\t")
                 + QString(120000, QLatin1Char('n')) + QStringLiteral("\t0\t1\t\r\n");
        QApplication::clipboard()->setText(paste);
        m_grid->PasteGridData();
        QCOMPARE(dbValue("SELECT count(*) FROM nuk.gt_item WHERE id >= 100").toInt(), 4);
        QCOMPARE(dbValue("SELECT length(note) FROM nuk.gt_item WHERE id = 200").toInt(), 120000);
        QCOMPARE(dbValue("SELECT code_id FROM nuk.gt_item WHERE id = 101").toInt(), 2);
    }

    // The rectangle a widget covers on the screen, to compare widgets of
    // different parents.
    static QRect screenRect(QWidget *w, const QRect &r)
    {
        return QRect(w->mapToGlobal(r.topLeft()), r.size());
    }

    void editorOpensOverItsCell_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QString>("way");
        for (bool rtl : {true, false}) {
            for (const char *way : {"F2", "F3", "typing", "Enter"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(rtl ? "rtl" : "ltr", way)))
                    << rtl << QString::fromLatin1(way);
        }
    }
    void editorOpensOverItsCell()
    {
        QFETCH(bool, rtl);
        QFETCH(QString, way);
        build(rtl);
        // A cell away from the grid's corner: the second row, the amount.
        m_items->SetRecNo(2);
        m_grid->SetSelectedIndex(5);
        QApplication::processEvents();
        if (way == QLatin1String("F2")) {
            QTest::keyClick(m_grid, Qt::Key_F2);
        } else if (way == QLatin1String("F3")) {
            QTest::keyClick(m_grid, Qt::Key_F3);
        } else if (way == QLatin1String("typing")) {
            m_items->Edit();
            QTest::keyClick(m_grid, '7');
        } else {
            // Enter starts the edit; the grid shows its editor at once.
            m_grid->ShowEditorOnEdit = true;
            QTest::keyClick(m_grid, Qt::Key_Return);
        }
        QCOMPARE(m_items->State(), TDataSetState::dsEdit);
        TNukInplaceEdit *editor = m_grid->InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        const QRect cell = screenRect(m_grid->viewport(), m_grid->visualRect(m_grid->model()->index(1, 5)));
        const QRect placed = screenRect(editor, editor->rect());
        QVERIFY2(cell.contains(placed), qPrintable(QStringLiteral("editor at %1,%2 %3x%4, cell at %5,%6 %7x%8")
                                                       .arg(placed.x()).arg(placed.y()).arg(placed.width())
                                                       .arg(placed.height()).arg(cell.x()).arg(cell.y())
                                                       .arg(cell.width()).arg(cell.height())));
        QVERIFY(placed.width() >= cell.width() - 4 && placed.height() >= cell.height() - 4);
        QVERIFY(editor->hasFocus());
        if (way == QLatin1String("F2")) {
            const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath()) + QStringLiteral("/grid");
            QDir().mkpath(out);
            QVERIFY(m_form->grab().save(out + (rtl ? QStringLiteral("/editor_rtl.png") : QStringLiteral("/editor_ltr.png"))));
        }
    }

    void ctrlDeleteAlwaysAsks_data()
    {
        QTest::addColumn<QString>("before"); // keys pressed before Ctrl+Delete
        QTest::addColumn<bool>("formOptions"); // the form's standard grid settings
        QTest::newRow("first key") << "" << false;
        QTest::newRow("after moving") << "Down Home" << false;
        QTest::newRow("after an edit") << "F2 Esc" << false;
        QTest::newRow("form without the delete option") << "Down" << true;
    }
    void ctrlDeleteAlwaysAsks()
    {
        QFETCH(QString, before);
        QFETCH(bool, formOptions);
        if (formOptions) {
            m_grid->Options &= ~dgConfirmDelete;
        }
        static const QHash<QString, Qt::Key> named{
            {"Down", Qt::Key_Down}, {"Home", Qt::Key_Home}, {"F2", Qt::Key_F2}, {"Esc", Qt::Key_Escape}};
        for (const QString &word : before.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QTest::keyClick(m_grid, named[word]);
        // What a keyboard sends: Ctrl goes down (a key of its own), then
        // Delete with Ctrl held, then both come up.
        auto ctrlDelete = [this] {
            QTest::keyPress(m_grid, Qt::Key_Control);
            QTest::keyPress(m_grid, Qt::Key_Delete, Qt::ControlModifier);
            QTest::keyRelease(m_grid, Qt::Key_Delete, Qt::ControlModifier);
            QTest::keyRelease(m_grid, Qt::Key_Control, Qt::ControlModifier);
        };
        QString asked;
        answerNextBox(false, &asked);
        ctrlDelete();
        QCOMPARE(asked, QStringLiteral("אשר מחיקה"));
        QCOMPARE(dbValue("SELECT count(*) FROM nuk.gt_item").toInt(), 3);
        QCOMPARE(m_items->RecordCount(), 3);
        // Asked again and answered Yes, the row goes.
        const QString title = m_items->FieldByName("title").AsString();
        asked.clear();
        answerNextBox(true, &asked);
        ctrlDelete();
        QCOMPARE(asked, QStringLiteral("אשר מחיקה"));
        QCOMPARE(dbValue("SELECT count(*) FROM nuk.gt_item").toInt(), 2);
        QCOMPARE(dbValue(QStringLiteral("SELECT count(*) FROM nuk.gt_item WHERE title='%1'").arg(title)).toInt(), 0);
    }

    // A dataset that asks its own question, naming the row, is asked
    // alone: Ctrl+Delete adds no question of the grid's.
    void ctrlDeleteLeavesTheQuestionToTheDataSet()
    {
        m_grid->DataSetConfirmsDelete = true;
        int asks = 0;
        m_items->BeforeDelete = [&](TDataSet &) { ++asks; };
        QString gridAsked;
        answerNextBox(false, &gridAsked);
        QTest::keyPress(m_grid, Qt::Key_Control);
        QTest::keyPress(m_grid, Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyRelease(m_grid, Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyRelease(m_grid, Qt::Key_Control, Qt::ControlModifier);
        QTest::qWait(100);
        QCOMPARE(gridAsked, QString());
        QCOMPARE(asks, 1);
        QCOMPARE(dbValue("SELECT count(*) FROM nuk.gt_item").toInt(), 2);
    }

    // A required code filled through a pick-list column: a row without it
    // names that column, by its title, and stands on it.
    void missingCodeNamesItsColumn()
    {
        QStringList shown;
        SetErrorShower([&](const QString &message, const QString &) { shown << message; });
        m_items->FieldByName("code_id").Required = true;
        QTest::keyClick(m_grid, Qt::Key_Insert);
        QVERIFY(m_items->State() == TDataSetState::dsInsert);
        m_items->FieldByName("id").SetAsInteger(9);
        m_items->FieldByName("title").SetAsString("Delta");
        m_grid->SetSelectedIndex(1);
        QTest::keyClick(m_grid, Qt::Key_Down);
        SetErrorShower({});
        QCOMPARE(shown, QStringList{QStringLiteral("חלה חובת הזנה על שדה \"code\"")});
        QCOMPARE(m_grid->SelectedIndex(), 2);
        QVERIFY(m_items->State() == TDataSetState::dsInsert);
        m_items->Cancel();
    }

    // The titles show what the rows are narrowed and ordered by: the filter
    // marker red on the filtered column, an arrow on the sorted one.
    void titlesMarkFilterAndSort()
    {
        TNukGrid::ShowHelpList = [&](TNukGrid &, TDataSet &list, const QString &, const QString &, QPoint, bool) {
            return list.Locate("DisplayField", "Beta");
        };
        QHeaderView *header = m_grid->horizontalHeader();
        const auto left = [header](int section) {
            const int x = header->sectionViewportPosition(section);
            return x;
        };
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(left(1) + 8, 5));
        TNukGrid::ShowHelpList = nullptr;
        QCOMPARE(m_items->RecordCount(), 1);
        // Then a title click sorts by the amount, twice: descending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(left(5) + 60, 5));
        QApplication::processEvents();
        QImage titles = header->viewport()->grab().toImage();
        const qreal ratio = titles.devicePixelRatio();
        const auto at = [&](int x, int y) { return titles.pixelColor(QPoint(int(x * ratio), int(y * ratio))); };
        QCOMPARE(at(left(1) + 6, 6), QColor(0xff, 0, 0));
        QCOMPARE(at(left(2) + 6, 6), QColor(Qt::white));
        QCOMPARE(at(left(5) + 24, 10), QColor(Qt::black));
        QVERIFY(at(left(1) + 24, 10) != QColor(Qt::black));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(left(5) + 60, 5));
        QApplication::processEvents();
        titles = header->viewport()->grab().toImage();
        // Descending: the arrow points down, wide at its top.
        QCOMPARE(at(left(5) + 21, 5), QColor(Qt::black));
        QVERIFY(at(left(5) + 21, 11) != QColor(Qt::black));
    }

    // A narrow column's title stands beside its filter marker (and its sort
    // arrow), never under it: no text pixel in the marks' room, in either
    // reading direction.
    void narrowTitleClearOfItsMarks_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<bool>("sorted");
        QTest::newRow("right to left") << true << false;
        QTest::newRow("right to left, sorted") << true << true;
        QTest::newRow("left to right") << false << false;
        QTest::newRow("left to right, sorted") << false << true;
    }
    void narrowTitleClearOfItsMarks()
    {
        QFETCH(bool, rtl);
        QFETCH(bool, sorted);
        if (!rtl) {
            cleanup();
            build(false);
        }
        auto *header = static_cast<TNukGridHeader *>(m_grid->horizontalHeader());
        // The title's text in pure blue, to tell it from the marks.
        QPalette palette = header->palette();
        palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
        header->setPalette(palette);
        const int section = 2;
        if (sorted)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, 5));
        header->resizeSection(section, 50);
        QApplication::processEvents();
        const int zone = header->MarkZone(section);
        QCOMPARE(zone, sorted ? (rtl ? 30 : 22) : 12);
        const QImage image = header->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const int x0 = header->sectionViewportPosition(section);
        const int w = header->sectionSize(section);
        const auto blueAt = [&](int x) {
            for (int y = 0; y < header->height(); ++y) {
                const QColor c = image.pixelColor(QPoint(int(x * ratio), int(y * ratio)));
                if (c.blue() > c.red() + 60 && c.blue() > c.green() + 60)
                    return true;
            }
            return false;
        };
        int textPixels = 0, underMarks = 0;
        for (int x = x0; x < x0 + w; ++x) {
            if (!blueAt(x))
                continue;
            ++textPixels;
            const bool inZone = rtl ? x < x0 + zone : x >= x0 + w - zone;
            underMarks += inZone ? 1 : 0;
        }
        QVERIFY(textPixels > 0);
        QCOMPARE(underMarks, 0);
    }

    // Numbers, dates and codes are never clipped on screen: a cut amount or
    // item code reads as another one. Their columns open at least as wide
    // as their widest value and their title, whatever width the window
    // gave them; a description of several words may still be cut.
    void wholeValuesNeverClipped_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("hebrew") << true;
        QTest::newRow("english") << false;
    }
    void wholeValuesNeverClipped()
    {
        QFETCH(bool, rtl);
        m_form.reset();
        m_db->exec("DELETE FROM nuk.gt_item");
        m_db->exec("INSERT INTO nuk.gt_item VALUES (123456789, '01.01.01.0010', 1, 'a long note of words', 0, "
                   "-123456789.25), (2, '1200-0001', 2, NULL, 0, 987654321), (3, '', NULL, NULL, 0, 3000000)");
        // A number column with no value yet still shows its title whole.
        const bool emptyAmounts = rtl;
        if (emptyAmounts)
            m_db->exec("UPDATE nuk.gt_item SET amount = NULL");
        build(rtl);
        ApplyGridStyle(m_grid);
        const QString amountTitle = QStringLiteral("סכום לתשלום כולל מע\"מ");
        {
            TNukGrid::ColumnBatch batch(*m_grid);
            m_grid->Columns(5).TitleCaption = amountTitle;
            // A check box column's title reads whole too.
            m_grid->Columns(4).TitleCaption = QStringLiteral("סומן לתשלום");
            m_grid->SetColumnWidth(4, 15);
            m_grid->SetColumnWidth(0, 20);
            m_grid->SetColumnWidth(1, 30);
            m_grid->SetColumnWidth(3, 30);
            m_grid->SetColumnWidth(5, 25);
        }
        // The data reopened (a refresh), and a row added with a wider
        // amount, keep every value whole as well.
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 1) {
                m_items->Close();
                m_items->Open();
            }
            if (pass == 2) {
                m_items->Append();
                m_items->FieldByName(QStringLiteral("id")).SetAsInteger(4);
                m_items->FieldByName(QStringLiteral("title")).SetAsString(QStringLiteral("01.01.01.0010.1"));
                m_items->FieldByName(QStringLiteral("amount")).SetAsFloat(-9876543210.5);
                m_items->Post();
            }
            QApplication::processEvents();
            auto *header = static_cast<TNukGridHeader *>(m_grid->horizontalHeader());
            const QFontMetrics metrics(m_grid->font());
            for (int col : {0, 1, 5}) {
                for (int row = 0; row < m_grid->model()->rowCount(); ++row) {
                    const QString text = m_grid->PaintedText(row, col);
                    const QRect cell = m_grid->visualRect(m_grid->model()->index(row, col));
                    QVERIFY2(cell.width() >= metrics.horizontalAdvance(text) + 5,
                             qPrintable(QStringLiteral("column %1 row %2: \"%3\" needs %4, cell %5")
                                            .arg(col).arg(row).arg(text)
                                            .arg(metrics.horizontalAdvance(text) + 5).arg(cell.width())));
                }
                QCOMPARE(header->ShownTitle(col), m_grid->model()->headerData(col, Qt::Horizontal).toString());
            }
            QCOMPARE(header->ShownTitle(4), QStringLiteral("סומן לתשלום"));
            QVERIFY(m_grid->model()->rowCount() >= 3);
            // Several words: a description, left as the window made it.
            QCOMPARE(header->sectionSize(3), 30);
        }
    }

    // A title wider than its column shows its start and an ellipsis: a
    // Hebrew space name keeps its first words.
    void longTitlesKeepTheirStart()
    {
        const QString title = QStringLiteral("דירה 1 קומה ראשונה צפון");
        m_grid->SetSummaryColumnTitle(QStringLiteral("done"), title);
        m_grid->ApplyColumns();
        auto *header = static_cast<TNukGridHeader *>(m_grid->horizontalHeader());
        header->resizeSection(4, 70);
        const QString shown = header->ShownTitle(4);
        QVERIFY2(shown.startsWith(QStringLiteral("דירה")) && shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QCOMPARE(header->ShownTitle(1), QStringLiteral("Title"));
    }

    void untouchedNewRowGoesOnUpDown_data()
    {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("landsOn"); // the title of the current row afterwards
        QTest::newRow("Down past the end, Up") << 2 << "Down Up" << "Gamma";
        QTest::newRow("Down past the end, Down") << 2 << "Down Down" << "Gamma";
        QTest::newRow("Insert, Up") << 1 << "Insert Up" << "Alpha";
        QTest::newRow("Insert, Down") << 1 << "Insert Down" << "Beta";
        QTest::newRow("Insert on the first row, Up") << 0 << "Insert Up" << "Alpha";
    }
    void untouchedNewRowGoesOnUpDown()
    {
        QFETCH(int, startRow);
        QFETCH(QString, keys);
        QFETCH(QString, landsOn);
        m_items->SetRecNo(startRow + 1);
        m_grid->SetSelectedIndex(1);
        static const QHash<QString, Qt::Key> named{
            {"Down", Qt::Key_Down}, {"Up", Qt::Key_Up}, {"Insert", Qt::Key_Insert}};
        QString message;
        answerNextBox(false, &message); // a required-field error would show here
        for (const QString &word : keys.split(QLatin1Char(' ')))
            QTest::keyClick(m_form->focusWidget() ? m_form->focusWidget() : m_grid, named[word]);
        QApplication::processEvents();
        QCOMPARE(message, QString());
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_items->RecordCount(), 3);
        QCOMPARE(m_items->FieldByName("title").AsString(), landsOn);
        QCOMPARE(dbValue("SELECT count(*) FROM nuk.gt_item").toInt(), 3);
        // A new row the user typed into still posts on Up.
        m_items->Last();
        QTest::keyClick(m_grid, Qt::Key_Down);
        QCOMPARE(m_items->State(), TDataSetState::dsInsert);
        m_items->FieldByName("id").SetAsInteger(4);
        m_items->FieldByName("title").SetAsString(QStringLiteral("Delta"));
        QTest::keyClick(m_grid, Qt::Key_Up);
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QCOMPARE(dbValue("SELECT title FROM nuk.gt_item WHERE id=4").toString(), QStringLiteral("Delta"));
    }

    // As the programs style their grids (the editor shown while a row is
    // edited): a cell reached by the keyboard takes what is typed; a cell
    // opened with F2 or a click keeps its text and the typing goes after it.
    void typedValueReplacesAWalkedToCell_data()
    {
        QTest::addColumn<QString>("reach");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Tab") << "Tab" << "45";
        QTest::newRow("Enter") << "Enter" << "45";
        QTest::newRow("arrow") << "arrow" << "45";
        QTest::newRow("F2") << "F2" << "3045";
        QTest::newRow("click") << "click" << "3045";
    }
    void typedValueReplacesAWalkedToCell()
    {
        QFETCH(QString, reach);
        QFETCH(QString, expected);
        m_grid->ShowEditorOnEdit = true;
        m_items->SetRecNo(2); // Beta, amount 30
        const int amount = 5;
        const auto focused = [this] { return m_form->focusWidget() ? m_form->focusWidget() : m_grid; };
        if (reach == QLatin1String("F2")) {
            m_grid->SetSelectedIndex(amount);
            QTest::keyClick(focused(), Qt::Key_F2);
        } else if (reach == QLatin1String("click")) {
            // The row is in edit already (a value typed in its title).
            m_grid->SetSelectedIndex(1);
            QTest::keyClick(focused(), Qt::Key_F2);
            QTest::keyClick(focused(), 'X');
            const QRect r = m_grid->visualRect(m_grid->model()->index(1, amount));
            QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, r.center());
        } else {
            // The title typed, then the keyboard walks to the amount (the
            // check box between is passed by its own key).
            m_grid->SetSelectedIndex(4);
            QTest::keyClick(focused(), Qt::Key_F2);
            QCOMPARE(m_items->State(), TDataSetState::dsEdit);
            if (reach == QLatin1String("Tab"))
                QTest::keyClick(focused(), Qt::Key_Tab);
            else if (reach == QLatin1String("Enter"))
                QTest::keyClick(focused(), Qt::Key_Return);
            else
                QTest::keyClick(focused(), Qt::Key_Left); // right to left: the next column
        }
        QApplication::processEvents();
        QCOMPARE(m_grid->SelectedIndex(), amount);
        TNukInplaceEdit *editor = m_grid->InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("30"));
        QTest::keyClicks(focused(), QStringLiteral("45"));
        QTest::keyClick(focused(), Qt::Key_F9);
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QCOMPARE(dbValue("SELECT amount FROM nuk.gt_item WHERE id=2").toString(), expected);
    }

    // The first key typed is the cell's first character however the cell
    // was reached (after Tab, on a new row), on a grid styled as the
    // programs style theirs. On a code column the keys
    // complete a code of its list: a letter no code begins with is not
    // taken, the digit after it finds the code.
    void firstTypedKeyIsKept_data()
    {
        QTest::addColumn<QString>("reach");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text, after Tab") << "Tab" << 1 << "SELECT title FROM nuk.gt_item WHERE id=2" << "m2";
        QTest::newRow("text, new row") << "new" << 1 << "SELECT title FROM nuk.gt_item WHERE id=5" << "m2";
        QTest::newRow("code, after Tab") << "Tab" << 2 << "SELECT code_id FROM nuk.gt_item WHERE id=2" << "1";
        QTest::newRow("code, new row") << "new" << 2 << "SELECT code_id FROM nuk.gt_item WHERE id=5" << "1";
    }
    void firstTypedKeyIsKept()
    {
        QFETCH(QString, reach);
        QFETCH(int, column);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        m_grid->ShowEditorOnEdit = true;
        const auto focused = [this] { return m_form->focusWidget() ? m_form->focusWidget() : m_grid; };
        if (reach == QLatin1String("new")) {
            m_items->Last();
            QTest::keyClick(focused(), Qt::Key_Down);
            QCOMPARE(m_items->State(), TDataSetState::dsInsert);
            m_grid->SetSelectedIndex(0);
            QTest::keyClicks(focused(), QStringLiteral("5"));
            QTest::keyClick(focused(), Qt::Key_Tab);
            if (column == 2) {
                // The title is required: typed before the code.
                QTest::keyClicks(focused(), QStringLiteral("Five"));
                QTest::keyClick(focused(), Qt::Key_Tab);
            }
        } else {
            m_items->SetRecNo(2);
            m_grid->SetSelectedIndex(column - 1);
            QTest::keyClick(focused(), Qt::Key_F2);
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        QApplication::processEvents();
        QCOMPARE(m_grid->SelectedIndex(), column);
        QTest::keyClicks(focused(), column == 2 ? QStringLiteral("m1") : QStringLiteral("m2"));
        QTest::keyClick(focused(), Qt::Key_F9);
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QCOMPARE(dbValue(sql).toString(), expected);
    }

    // A text typed into a cell that its field cannot take is refused naming
    // the column by the title the user reads, in the program's language;
    // the row keeps its stored value.
    void typedRefusalNamesItsColumn_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole number, Hebrew") << true << "id" << "7-7" << "מספר: יש להזין מספר שלם בלבד";
        QTest::newRow("whole number, English") << false << "id" << "7-7" << "No.: enter a whole number only";
        QTest::newRow("decimal comma, Hebrew") << true << "amount" << "1,5" << "סכום: יש להזין מספר בלבד";
        QTest::newRow("letters, English") << false << "amount" << "abc" << "Amount: enter a number only";
        QTest::newRow("date, Hebrew") << true << "due" << "31/02/2025" << "מועד: פורמט שגוי";
        QTest::newRow("date, English") << false << "due" << "31/02/2025" << "Due: wrong date format";
        QTest::newRow("past the bound, Hebrew")
            << true << "amount" << "1e20" << "סכום: 1e20 גדול מדי: מספר מכיל עד 15 ספרות לפני הנקודה";
    }
    void typedRefusalNamesItsColumn()
    {
        QFETCH(bool, hebrew);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        HebrewInterface = hebrew;
        m_items->Close();
        m_items->AddField(QStringLiteral("due"), TFieldType::ftDateTime);
        m_items->Open();
        ApplyGridStyle(m_grid);
        m_grid->ShowEditorOnEdit = true;
        {
            TNukGrid::ColumnBatch batch(*m_grid);
            m_grid->AddColumn(QStringLiteral("due"), QString(), 90);
            // Titled as a window titles its columns; the fields keep their
            // database names.
            m_grid->Columns(0).TitleCaption = LangText("No.", "מספר");
            m_grid->Columns(5).TitleCaption = LangText("Amount", "סכום");
            m_grid->Columns(6).TitleCaption = LangText("Due", "מועד");
        }
        QStringList said;
        SetErrorShower([&said](const QString &m, const QString &) { said << m; });
        SetInputErrorShower([&said](const QString &m, const QString &) { said << m; });
        const auto unhook = qScopeGuard([] {
            SetErrorShower({});
            SetInputErrorShower({});
        });
        const int column = m_grid->ColumnByField(field)->Index();
        m_items->SetRecNo(2); // Beta: id 2, amount 30, no date
        m_grid->setFocus();
        m_grid->SetSelectedIndex(column == 0 ? 1 : column - 1);
        const auto focused = [this] { return m_form->focusWidget() ? m_form->focusWidget() : m_grid; };
        QTest::keyClick(focused(), Qt::Key_F2);
        // Reached by the keyboard, as a user walks to the cell.
        QTest::keyClick(focused(), column == 0 ? Qt::Key_Backtab : Qt::Key_Tab, column == 0 ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(m_grid->SelectedIndex(), column);
        QTest::keyClicks(focused(), typed);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QApplication::processEvents();
        QCOMPARE(said, QStringList{shown});
        // The typed text stays in its cell to be corrected or dropped.
        QCOMPARE(m_grid->SelectedIndex(), column);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QCOMPARE(dbValue("SELECT concat_ws('|', id, amount, due) FROM nuk.gt_item WHERE title='Beta'").toString(),
                 QStringLiteral("2|30"));
    }

    // A row typed and saved by Tab past the last column, the new row that
    // Tab opened cancelled: the saved row is changed as it stands in the
    // database (an UPDATE), not written a second time.
    void savedRowChangesAfterTheNextRowIsCancelled()
    {
        QStringList errors;
        SetErrorShower([&errors](const QString &m, const QString &) { errors << m; });
        SetInputErrorShower([&errors](const QString &m, const QString &) { errors << m; });
        m_grid->ShowEditorOnEdit = true;
        m_items->Last();
        const auto focused = [this] { return m_form->focusWidget() ? m_form->focusWidget() : m_grid; };
        QTest::keyClick(focused(), Qt::Key_Down);
        QCOMPARE(m_items->State(), TDataSetState::dsInsert);
        m_grid->SetSelectedIndex(0);
        for (const char *word : {"9", "\t", "Nine", "\t", "\t", "\t", "\t", "12", "\t"})
            word[0] == '\t' ? QTest::keyClick(focused(), Qt::Key_Tab) : QTest::keyClicks(focused(), QLatin1String(word));
        QCOMPARE(dbValue("SELECT title || ' ' || amount FROM nuk.gt_item WHERE id=9").toString(), QStringLiteral("Nine 12"));
        QCOMPARE(m_items->State(), TDataSetState::dsInsert);
        QCOMPARE(m_items->RecordCount(), 5);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QTest::keyClick(focused(), Qt::Key_Escape);
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_items->RecordCount(), 4);
        QCOMPARE(m_items->FieldByName("id").AsInteger(), 9);
        m_grid->SetSelectedIndex(1);
        QTest::keyClick(focused(), Qt::Key_F2);
        QTest::keyClicks(focused(), QStringLiteral("ty"));
        QTest::keyClick(focused(), Qt::Key_F9);
        SetErrorShower({});
        SetInputErrorShower({});
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QCOMPARE(dbValue("SELECT title FROM nuk.gt_item WHERE id=9").toString(), QStringLiteral("Ninety"));
        QCOMPARE(dbValue("SELECT count(*) FROM nuk.gt_item").toInt(), 4);
    }

    void showEditorOnEditFollowsTheDataSet()
    {
        m_grid->ShowEditorOnEdit = true;
        m_items->SetRecNo(2);
        m_grid->SetSelectedIndex(1);
        QApplication::processEvents();
        // The form's code starts the edit: the editor opens over the cell.
        m_items->Edit();
        QApplication::processEvents();
        TNukInplaceEdit *editor = m_grid->InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("Beta"));
        QRect cell = screenRect(m_grid->viewport(), m_grid->visualRect(m_grid->model()->index(1, 1)));
        QVERIFY(cell.contains(screenRect(editor, editor->rect())));
        m_items->Cancel();
        QVERIFY(!editor->isVisible());
        // A new row from code: the editor stands on the new row.
        m_items->Append();
        QApplication::processEvents();
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->text(), QString());
        cell = screenRect(m_grid->viewport(), m_grid->visualRect(m_grid->model()->index(3, 1)));
        QVERIFY(cell.contains(screenRect(editor, editor->rect())));
        m_items->Cancel();
        // Started from a button of the form, the edit leaves the focus on it.
        auto *button = new QPushButton(QStringLiteral("Edit"), m_form.get());
        button->show();
        button->setFocus();
        QApplication::processEvents();
        m_items->Edit();
        QApplication::processEvents();
        QVERIFY(editor->isVisible());
        QVERIFY(button->hasFocus());
        m_items->Cancel();
    }

    void screenshots()
    {
        const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath());
        QDir().mkpath(out);
        for (bool hebrew : {true, false}) {
            HebrewInterface = hebrew;
            build(hebrew);
            m_grid->StartSummaryFields(hebrew ? QStringLiteral("סה\"כ") : QStringLiteral("Total"));
            m_grid->SetSummaryColumnTitle("id", hebrew ? QStringLiteral("מספר") : QStringLiteral("Id"));
            m_grid->SetSummaryColumnTitle("title", hebrew ? QStringLiteral("תיאור") : QStringLiteral("Title"));
            m_grid->SetSummaryColumnTitle("code", hebrew ? QStringLiteral("קוד") : QStringLiteral("Code"));
            m_grid->AddSummaryField(hebrew ? QStringLiteral("הערות") : QStringLiteral("Notes"));
            m_grid->SetSummaryColumnTitle("note", hebrew ? QStringLiteral("הערה") : QStringLiteral("Note"));
            m_grid->SetSummaryColumnTitle("done", hebrew ? QStringLiteral("בוצע") : QStringLiteral("Done"));
            m_grid->AddSummaryField(QStringLiteral("17.5"));
            m_grid->ShowSummaryPanels(m_totals);
            m_grid->SetSelectedIndex(1);
            QApplication::processEvents();
            const QString file = out + (hebrew ? QStringLiteral("/grid_he.png") : QStringLiteral("/grid_en.png"));
            QVERIFY(m_form->grab().save(file));
            QVERIFY(QFileInfo(file).size() > 1000);
        }
    }
};

QTEST_MAIN(tst_NukGrid)
#include "tst_NukGrid.moc"
