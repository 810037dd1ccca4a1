/*
 * Builds a form with one grid over a three-row dataset in memory before each test and applies the
 * grid helpers to it. Results are read where a user would meet them: painted pixels, header texts,
 * tooltips, the selected column and a modal window. Tests refer to columns by position, so the
 * order in build() matters: Pr, Teur, Rem, Amount, Tar and a column without a field are 0 to 5.
 * The dataset is owned apart from the form and has to outlive it, since the grid reads from it.
 */
#include "core/lib/ControlHelpers.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

// The grid helpers of the forms, on grids over a small local dataset: what a
// user sees after them (colours, alignment, titles, hidden columns, hints)
// and where the required-value check leaves the grid.
class tst_GridHelpers : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QWidget> m_form;
    std::unique_ptr<TDataSet> m_ds;
    // Owned by m_form as a child widget, so it dangles once cleanup has run.
    TNukGrid *m_grid = nullptr;

    // Runs from init, so a failed check in here keeps the test function itself from running.
    void build()
    {
        m_form = std::make_unique<QWidget>();
        m_form->setObjectName(QStringLiteral("HelpersForm"));
        m_form->resize(640, 220);
        m_ds = std::make_unique<TDataSet>();
        m_ds->AddField(QStringLiteral("Pr"), TFieldType::ftInteger);
        // The only field given a display label here; untitledColumnsHide relies on the others
        // having none.
        m_ds->AddField(QStringLiteral("Teur"), TFieldType::ftString, 60).DisplayLabel = QStringLiteral("תאור");
        m_ds->AddField(QStringLiteral("Rem"), TFieldType::ftMemo);
        m_ds->AddField(QStringLiteral("Amount"), TFieldType::ftFloat);
        m_ds->AddField(QStringLiteral("Tar"), TFieldType::ftDateTime);
        m_ds->Open();
        // The null string marks the row whose Teur is left unset, which gives the hint test an
        // empty description.
        const QString teur[] = {QStringLiteral("Concrete works for the north wing, level three"),
                                QStringLiteral("Steel"), QString()};
        for (int i = 0; i < 3; ++i) {
            m_ds->Append();
            m_ds->FieldByName("Pr").SetAsInteger(i + 1);
            if (!teur[i].isNull())
                m_ds->FieldByName("Teur").SetAsString(teur[i]);
            m_ds->FieldByName("Rem").SetAsString(QStringLiteral("line one\nline two %1").arg(i));
            m_ds->FieldByName("Amount").SetAsFloat(10.5 * i);
            m_ds->Post();
        }
        // Appending leaves the last row current. Going back to the first makes row 0 the active
        // one, which the colour and hint tests expect.
        m_ds->First();
        auto *layout = new QVBoxLayout(m_form.get());
        m_grid = new TNukGrid(m_form.get());
        m_grid->setObjectName(QStringLiteral("Grid1"));
        m_grid->SaveUserLayout = false;
        m_grid->AddColumn(QStringLiteral("Pr"), QStringLiteral("Project"), 60);
        m_grid->AddColumn(QStringLiteral("Teur"), {}, 120);
        m_grid->AddColumn(QStringLiteral("Rem"), QStringLiteral("Remark"), 120);
        m_grid->AddColumn(QStringLiteral("Amount"), QStringLiteral("Amount"), 80);
        m_grid->AddColumn(QStringLiteral("Tar"), QStringLiteral("Date"), 80);
        // No field has this name. The column shows how the helpers treat one without a field.
        m_grid->AddColumn(QStringLiteral("NoSuchField"), QStringLiteral("Free"), 60);
        // The form is the parent, so the data source is freed together with the grid.
        m_grid->SetDataSource(new TDataSource(m_form.get(), m_ds.get()));
        layout->addWidget(m_grid);
        m_form->show();
        // Pixel and mouse tests need cells that are laid out, so the window must really be on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    // Asks the model, so it returns the text the header shows, wherever that title came from.
    QString header(TNukGrid &grid, int column)
    {
        return grid.model()->headerData(column, Qt::Horizontal).toString();
    }

    // The point is in viewport coordinates, which is what moveMouse and the grid's mouse handler
    // expect.
    QPoint cellCentre(int row, int column)
    {
        return m_grid->visualRect(m_grid->model()->index(row, column)).center();
    }

    // sendEvent delivers the move before it returns, so the tooltip can be checked at once and the
    // real pointer plays no part.
    void moveMouse(const QPoint &pos)
    {
        QMouseEvent move(QEvent::MouseMove, pos, m_grid->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(m_grid->viewport(), &move);
    }

private Q_SLOTS:
    void init() { build(); }
    void cleanup()
    {
        // The form goes first because its grid and data source still refer to the dataset.
        m_form.reset();
        m_ds.reset();
    }

    void formColoursReachEveryGrid()
    {
        // A second grid deeper in the form gets them too.
        auto *panel = new QWidget(m_form.get());
        // Its parent is the panel, so a helper that looked only at the form's direct children
        // would miss it.
        auto *inner = new TNukGrid(panel);
        // Set beforehand so that the check below proves the helper clears it.
        m_grid->Options |= dgConfirmDelete;
        SetFormGridColors(m_form.get());
        const TNukGridColors standard = StandardGridColors();
        for (TNukGrid *grid : {m_grid, inner}) {
            QCOMPARE(grid->ColorActiveRec, standard.ColorActiveRec);
            QCOMPARE(grid->ColorFocus, standard.ColorFocus);
            QCOMPARE(grid->ColorFocusFont, standard.ColorFocusFont);
            QCOMPARE(grid->ColorFont, standard.ColorFont);
            QCOMPARE(grid->ColorIncSrch, standard.ColorIncSrch);
            QVERIFY(grid->ShowEditorOnEdit);
            QVERIFY(!(grid->Options & dgConfirmDelete));
        }
        // What the user sees: the current row in pale yellow, the focused
        // cell in navy.
        m_grid->SetSelectedIndex(0);
        QApplication::processEvents();
        const QImage image = m_grid->viewport()->grab().toImage();
        // Both cells lie in the current row, but only column 0 has the focus, so one row shows
        // both colours.
        const QRect focused = m_grid->visualRect(m_grid->model()->index(0, 0));
        const QRect other = m_grid->visualRect(m_grid->model()->index(0, 3));
        // Two pixels in from the corner keeps clear of the border and the text. The numbers hold
        // blue in the high byte and red in the low one: 0x800000 is half blue, navy, and 0xCCFFFF
        // is full red and green with less blue, pale yellow.
        QCOMPARE(image.pixelColor(focused.topLeft() + QPoint(2, 2)), TColorToQColor(0x800000));
        QCOMPARE(image.pixelColor(other.topLeft() + QPoint(2, 2)), TColorToQColor(0xCCFFFF));
    }

    void alignmentFollowsFieldType_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("left");
        // Text and memo columns go left, numbers and dates right, and a column without a field
        // counts as text.
        QTest::newRow("integer") << 0 << false;
        QTest::newRow("string") << 1 << true;
        QTest::newRow("memo") << 2 << true;
        QTest::newRow("float") << 3 << false;
        QTest::newRow("date") << 4 << false;
        QTest::newRow("no field") << 5 << true;
    }
    void alignmentFollowsFieldType()
    {
        QFETCH(int, column);
        QFETCH(bool, left);
        // A fixed direction keeps left and right from being mirrored by a right-to-left layout.
        m_grid->setLayoutDirection(Qt::LeftToRight);
        AlignGridColumns(m_form.get());
        QCOMPARE(m_grid->Columns(column).EffectiveAlignment(), left ? Qt::AlignLeft : Qt::AlignRight);
        // The painted check runs for one column only; the other rows compare just the alignment
        // value.
        if (column == 3) {
            // The painted number of row 2 hugs the right edge of its cell.
            m_grid->SetSelectedIndex(0);
            // Selecting row 0 keeps the dark focus colour out of row 2, where it would be taken
            // for ink.
            QApplication::processEvents();
            const QRect r = m_grid->visualRect(m_grid->model()->index(2, 3));
            const QImage image = m_grid->viewport()->grab().toImage();
            // Scans pixel columns from the left and stops at the first dark pixel. In a cell 80
            // wide, ink has to start beyond 40. If nothing is painted the value stays -1 and the
            // check fails as well.
            int firstInk = -1;
            for (int x = r.left(); x <= r.right() && firstInk < 0; ++x)
                for (int y = r.top(); y < r.bottom(); ++y)
                    if (image.pixelColor(x, y).lightness() < 128) {
                        firstInk = x;
                        break;
                    }
            QVERIFY(firstInk > r.left() + r.width() / 2);
        }
    }

    void columnsByField()
    {
        // A field shown twice: the first column is the one found.
        m_grid->AddColumn(QStringLiteral("Teur"), QStringLiteral("Again"), 50);
        QCOMPARE(GridColumnByField(*m_grid, QStringLiteral("Teur")), &m_grid->Columns(1));
        // The lookup ignores case, and a field that no column shows gives nullptr.
        QCOMPARE(GridColumnByField(*m_grid, QStringLiteral("teur")), &m_grid->Columns(1));
        QCOMPARE(GridColumnByField(*m_grid, QStringLiteral("Missing")), nullptr);
        // Controls a form left disabled come back.
        m_ds->DisableControls();
        GridColumnByField(*m_grid, QStringLiteral("Pr"));
        QVERIFY(!m_ds->ControlsDisabled());

        SetGridColumnTitle(*m_grid, QStringLiteral("Amount"), QStringLiteral("Sum"));
        QCOMPARE(header(*m_grid, 3), QStringLiteral("Sum"));
        // A title for an unknown field is dropped without an error. Column 5 also lacks a real
        // field, so its unchanged title shows it wasn't picked by mistake.
        SetGridColumnTitle(*m_grid, QStringLiteral("Missing"), QStringLiteral("X"));
        QCOMPARE(header(*m_grid, 5), QStringLiteral("Free"));

        QCOMPARE(FirstVisibleColumn(*m_grid), 0);
        m_grid->SetColumnVisible(0, false);
        m_grid->SetColumnVisible(1, false);
        QCOMPARE(FirstVisibleColumn(*m_grid), 2);
        for (int i = 0; i < m_grid->ColumnCount(); ++i)
            m_grid->SetColumnVisible(i, false);
        // With every column hidden the result equals the column count, one past the last index, so
        // callers must test for that before using it.
        QCOMPARE(FirstVisibleColumn(*m_grid), m_grid->ColumnCount());
    }

    void untitledColumnsHide()
    {
        // A grid that shows every field, titled only where the form set it.
        TNukGrid grid;
        grid.SaveUserLayout = false;
        TDataSource source(nullptr, m_ds.get());
        grid.SetDataSource(&source);
        // No columns were added by hand, so the grid makes one for each of the five fields.
        QCOMPARE(grid.ColumnCount(), 5);
        // A title may come from the field's label, as here, or from the column itself, as on the
        // next line. Either one keeps the column visible.
        m_ds->FieldByName("Pr").DisplayLabel = QStringLiteral("פרויקט");
        grid.Columns(3).TitleCaption = QStringLiteral("סכום");
        HideUntitledGridColumns(grid);
        QStringList shown;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (!grid.isColumnHidden(i))
                shown << header(grid, i);
        // Teur keeps its label; Rem and Tar were never titled.
        QCOMPARE(shown, QStringList({QStringLiteral("פרויקט"), QStringLiteral("תאור"), QStringLiteral("סכום")}));
    }

    void newGridForShowsTheQuery()
    {
        std::unique_ptr<TNukGrid> grid = NewGridFor(*m_ds);
        QVERIFY(grid);
        // Without a parent the returned pointer is the sole owner, so the caller must keep it or
        // hand the grid to a form.
        QVERIFY(!grid->parent());
        QCOMPARE(grid->DataSet(), m_ds.get());
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->PaintedText(1, 1), QStringLiteral("Steel"));
        // A QPointer turns null when its object is destroyed, which makes the release of the data
        // source visible below.
        QPointer<TDataSource> source = grid->DataSource();
        grid.reset();
        // Freeing the grid freed its data source; the query is the caller's.
        QVERIFY(source.isNull());
        QVERIFY(m_ds->Active());
        QCOMPARE(m_ds->RecordCount(), 3);
    }

    void descriptionHint_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("hint");
        // The bound column says which field the grid still offers as a description, and row and
        // column say where the mouse points.
        QTest::newRow("whole description") << "Teur" << 0 << 1 << "Concrete works for the north wing, level three";
        QTest::newRow("another row") << "Teur" << 1 << 1 << "Steel";
        // An empty description and a foreign column both replace "kept" with an empty tooltip, so
        // no stale hint stays behind.
        QTest::newRow("empty description") << "Teur" << 2 << 1 << "";
        QTest::newRow("another column") << "Teur" << 0 << 0 << "";
        QTest::newRow("remark when no description") << "Rem" << 1 << 2 << "line one\nline two 1";
        // With neither Teur nor Rem in the grid the helper leaves the tooltip alone, so a hint set
        // by the form survives.
        QTest::newRow("neither: hint untouched") << "" << 0 << 1 << "kept";
    }
    void descriptionHint()
    {
        QFETCH(QString, bound);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, hint);
        // Pointing a column at Pr takes its own field out of the grid. For "Rem" only Teur
        // disappears, and for the empty text both do.
        if (bound != QLatin1String("Teur"))
            m_grid->Columns(1).FieldName = QStringLiteral("Pr");
        if (bound.isEmpty())
            m_grid->Columns(2).FieldName = QStringLiteral("Pr");
        m_grid->setToolTip(QStringLiteral("kept"));
        // The helper is hooked up through the grid's mouse event, so the test also covers the
        // position the grid passes on.
        m_grid->OnMouseMove = [](TNukGrid &grid, Qt::KeyboardModifiers, QPoint pos) { GridDescriptionHint(grid, pos); };
        moveMouse(cellCentre(row, column));
        QCOMPARE(m_grid->toolTip(), hint);
        // The popup is compared only when there is a hint to show; otherwise the tooltip property
        // checked above is all there is.
        if (!bound.isEmpty() && !hint.isEmpty())
            QCOMPARE(QToolTip::text(), hint);
        // The hint reads the row under the mouse; the current row stays.
        QCOMPARE(m_ds->RecNo(), 1);
    }

    void dataControls()
    {
        QLineEdit edit;
        QVERIFY(IsNukDataControl(m_grid));
        QVERIFY(!IsNukDataControl(&edit));
        QVERIFY(!IsNukDataControl(m_form.get()));
        // A null pointer is accepted and is simply not a data control.
        QVERIFY(!IsNukDataControl(nullptr));
    }

    void requiredValueSelectsColumn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("withGrid");
        QTest::addColumn<int>("selected"); // -1: no error
        // The selected value is the column the grid must stand on afterwards. An empty string
        // counts as missing just like null, while a blank or a zero counts as filled.
        QTest::newRow("null text") << "Teur" << QVariant() << true << 1;
        QTest::newRow("empty text") << "Teur" << QVariant(QString()) << true << 1;
        QTest::newRow("a blank is a value") << "Teur" << QVariant(QStringLiteral(" ")) << true << -1;
        QTest::newRow("null number") << "Amount" << QVariant() << true << 3;
        QTest::newRow("zero is a value") << "Amount" << QVariant(0.0) << true << -1;
        // Without a grid the error is still raised, but the selection stays at 0.
        QTest::newRow("no grid") << "Teur" << QVariant() << false << 0;
        // Rem is shown by columns 2 and 6. Column 2 is hidden, so the selection must land on 6,
        // where the user can type.
        QTest::newRow("hidden column skipped") << "Rem" << QVariant() << true << 6;
    }
    void requiredValueSelectsColumn()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, withGrid);
        QFETCH(int, selected);
        // Rem also shows in a last column; its first one is hidden.
        m_grid->AddColumn(QStringLiteral("Rem"), QStringLiteral("Remark again"), 80);
        m_grid->SetColumnVisible(2, false);
        // Starts at 0 so that a move to another column can be told from no move at all.
        m_grid->SetSelectedIndex(0);
        // The dataset has to be in edit before a field value can be set.
        m_ds->Edit();
        m_ds->FieldByName(field).SetValue(value);
        QString message;
        try {
            // The exception is caught and its text kept, so one path can check the message, the
            // selection and the dataset state. An empty message means no error was raised.
            CheckFieldHasValue(withGrid ? m_grid : nullptr, m_ds->FieldByName(field));
        } catch (const NukError &e) {
            message = e.message();
        }
        if (selected < 0) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            QCOMPARE(m_grid->SelectedIndex(), 0);
        } else {
            QCOMPARE(message, QStringLiteral("Field '%1' must have a value").arg(m_ds->FieldByName(field).DisplayName()));
            QCOMPARE(m_grid->SelectedIndex(), selected);
        }
        // The row stays in edit for the user to fill it.
        QCOMPARE(m_ds->State(), TDataSetState::dsEdit);
        // Drops the changed value and ends the edit before the form and the dataset are freed.
        m_ds->Cancel();
    }

    void tableInItsOwnWindow()
    {
        // What the window showed, read while it is open; checked after it closed.
        bool maximised = false;
        // This and the other starting values differ from the expected ones, so the checks fail if
        // the timer finds no dialog.
        Qt::LayoutDirection direction = Qt::LeftToRight;
        int rows = -1;
        QColor activeRow;
        QString closeText;
        QPoint closeAt;
        // ShowTableInGrid blocks until its window closes, so the timer is queued first and fires
        // inside the dialog's event loop. It only records values: a failed check in here would
        // leave the lambda with the dialog still open and the test would hang.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            maximised = dialog->windowState() & Qt::WindowMaximized;
            direction = dialog->layoutDirection();
            if (auto *grid = dialog->findChild<TNukGrid *>()) {
                rows = grid->model()->rowCount();
                activeRow = grid->ColorActiveRec;
            }
            auto *close = dialog->findChild<QPushButton *>();
            if (!close) {
                // Without a button to click, the dialog is closed this way so that the test fails
                // instead of waiting forever.
                dialog->reject();
                return;
            }
            closeText = close->text();
            closeAt = close->pos();
            // Comes last because the click closes the dialog, after which its widgets may be gone.
            QTest::mouseClick(close, Qt::LeftButton);
        });
        ShowTableInGrid(*m_ds);
        QVERIFY(maximised);
        QCOMPARE(direction, Qt::RightToLeft);
        QCOMPARE(rows, 3);
        QCOMPARE(activeRow, StandardGridColors().ColorActiveRec);
        QCOMPARE(closeText, QStringLiteral("סגור"));
        QCOMPARE(closeAt, QPoint(10, 10));
        // The table stays open for its owner.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_ds->Active());
    }
};

// Creates a full QApplication, which widgets, painting and modal windows need.
QTEST_MAIN(tst_GridHelpers)
#include "tst_GridHelpers.moc"
