/*
 * Drives a real grid in a shown window with synthetic keys and mouse clicks, then checks the
 * in-place editor against the row in the data set. Tests usually call build() for two in-memory
 * data sets and a five-column grid, put the editor on a column with editAt(), send keys with
 * press() and compare the editor's text, the painted cell and the fields. typedCodesComplete()
 * fills the same members with data of its own. The window has to be shown, activated and focused
 * before any key is sent, because press() picks its target from the application's popup and focus
 * state.
 */
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukInplaceEdit.h"
#include "ui/grid/PopupListbox.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

// The grid's in-place editor and its drop-down: which columns get a button,
// where it stands, what the list shows and what choosing from it (by keys or
// mouse) writes into the row.
class tst_NukInplaceEdit : public QObject
{
    Q_OBJECT
private:
    // Owns the layout and the grid through Qt's parent link, so resetting it removes them too.
    std::unique_ptr<QWidget> m_form;
    // The lookup fields in m_rows hold a raw pointer to this set, so it must outlive m_rows.
    std::unique_ptr<TDataSet> m_codes;
    std::unique_ptr<TDataSet> m_rows;
    // Not owned: a child of m_form, usable only until cleanup() resets the form.
    TNukGrid *m_grid = nullptr;
    // Counts calls of the handler that build() installs; editButtonChoiceShows() replaces that
    // handler, so the count stands still there.
    int m_editButtonClicks = 0;

    // The values are column positions, so their order must match the AddColumn() calls in build().
    // ColUnit and ColLockedUnit show the same field, Unit.
    enum Col { ColId, ColUnit, ColCode, ColNote, ColLockedUnit };

    void build(bool rtl)
    {
        m_form = std::make_unique<QWidget>();
        m_form->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        m_form->resize(600, 300);
        m_codes = std::make_unique<TDataSet>();
        m_codes->AddField(QStringLiteral("Id"), TFieldType::ftInteger);
        m_codes->AddField(QStringLiteral("Name"), TFieldType::ftString, 20);
        m_codes->Open();
        const QStringList names{QStringLiteral("Concrete"), QStringLiteral("Steel"), QStringLiteral("Glass")};
        // Ids run from 1, one above the index: Concrete is 1, Steel 2 and Glass 3. The lookup
        // tests count on these numbers.
        for (int i = 0; i < names.size(); ++i) {
            m_codes->Append();
            m_codes->FieldByName("Id").SetAsInteger(i + 1);
            m_codes->FieldByName("Name").SetAsString(names[i]);
            m_codes->Post();
        }
        m_rows = std::make_unique<TDataSet>();
        m_rows->AddField(QStringLiteral("Id"), TFieldType::ftInteger);
        m_rows->AddField(QStringLiteral("Unit"), TFieldType::ftString, 10);
        m_rows->AddField(QStringLiteral("CodeId"), TFieldType::ftInteger);
        // A lookup field takes its text from the other set: the row's CodeId is sought in Id there
        // and Name comes back, so CodeId 2 shows "Steel".
        TField &code = m_rows->AddField(QStringLiteral("Code"), TFieldType::ftString, 20, TFieldKind::fkLookup);
        code.LookupDataSet = m_codes.get();
        code.LookupKeyFields = QStringLiteral("Id");
        code.LookupResultField = QStringLiteral("Name");
        code.KeyFields = QStringLiteral("CodeId");
        m_rows->AddField(QStringLiteral("Note"), TFieldType::ftString, 40);
        m_rows->Open();
        m_rows->Append();
        m_rows->FieldByName("Id").SetAsInteger(1);
        // "Ton" stands second in the pick list, with an item before and after it, so a test can
        // tell the current value from the first item and from the next one.
        m_rows->FieldByName("Unit").SetAsString(QStringLiteral("Ton"));
        m_rows->FieldByName("CodeId").SetAsInteger(2);
        // Posting leaves the row out of edit state; the "browse state" case of
        // noListOutsideEditing() starts from that.
        m_rows->Post();

        auto *layout = new QVBoxLayout(m_form.get());
        m_grid = new TNukGrid(m_form.get());
        m_grid->SaveUserLayout = false;
        m_grid->AddColumn(QStringLiteral("Id"), QStringLiteral("Id"), 40);
        // This reference is read again below, after more AddColumn() calls, so it needs columns to
        // keep their address while others are added.
        TnukColumn &unit = m_grid->AddColumn(QStringLiteral("Unit"), QStringLiteral("Unit"), 70);
        // "Ton" is a prefix of "Tonne", which the typing tests use, and the last item is far wider
        // than the 70-pixel column, which pickListLooks() uses.
        unit.PickList = QStringList{QStringLiteral("Meter"), QStringLiteral("Ton"), QStringLiteral("Tonne"),
                                    QStringLiteral("Kilogram of reinforcement steel")};
        // One row fewer than the four items, so the list's height must come from this number and
        // not from the item count.
        unit.DropDownRows = 3;
        m_grid->AddColumn(QStringLiteral("Code"), QStringLiteral("Code"), 90);
        m_grid->AddColumn(QStringLiteral("Note"), QStringLiteral("Note"), 120).ButtonStyle =
            TColumnButtonStyle::cbsEllipsis;
        // Same field and same list as the Unit column; only ReadOnly differs, so a missing button
        // or list here can be due to nothing else.
        TnukColumn &locked = m_grid->AddColumn(QStringLiteral("Unit"), QStringLiteral("Unit (fixed)"), 70);
        locked.PickList = unit.PickList;
        locked.ReadOnly = true;
        m_grid->SetDataSource(new TDataSource(m_form.get(), m_rows.get()));
        // One test object serves all test functions and data rows, so the count has to start again
        // with each new grid.
        m_editButtonClicks = 0;
        m_grid->OnEditButtonClick = [this](TNukGrid &) { ++m_editButtonClicks; };
        layout->addWidget(m_grid);
        m_form->show();
        // Focus can only be given to a widget of the active window. Without the two waits
        // focusWidget() could still be null when the first key is sent.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_grid->setFocus();
        QApplication::processEvents();
    }

    // Opens the editor on the column in edit state.
    TNukInplaceEdit *editAt(int column)
    {
        // The column is selected first, as F2 and ShowEditor() name no column themselves.
        m_grid->SetSelectedIndex(column);
        QTest::keyClick(m_grid, Qt::Key_F2);
        m_grid->ShowEditor();
        return m_grid->InplaceEditor();
    }

    // Keys go where the user's keys would: the open list, else the focus.
    void press(const QString &keys)
    {
        // Words are separated by blanks, so "a b" is two key presses. A word that is none of the
        // names below sends just its first character: "Tab" would type a T, so a new named key
        // needs its own branch.
        for (const QString &word : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Looked up anew for each word, because a key can move the target. In "Alt+Down Down
            // Enter" the first key goes to the focus widget and opens the list, and the other two
            // go to the list.
            QWidget *target = QApplication::activePopupWidget();
            if (!target)
                target = QApplication::focusWidget() ? QApplication::focusWidget() : m_grid;
            if (word == QLatin1String("Alt+Down"))
                QTest::keyClick(target, Qt::Key_Down, Qt::AltModifier);
            else if (word == QLatin1String("Alt+Up"))
                QTest::keyClick(target, Qt::Key_Up, Qt::AltModifier);
            else if (word == QLatin1String("Down"))
                QTest::keyClick(target, Qt::Key_Down);
            else if (word == QLatin1String("Enter"))
                QTest::keyClick(target, Qt::Key_Return);
            else if (word == QLatin1String("Ctrl+Enter"))
                QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
            else if (word == QLatin1String("Esc"))
                QTest::keyClick(target, Qt::Key_Escape);
            else if (word == QLatin1String("Backspace"))
                QTest::keyClick(target, Qt::Key_Backspace);
            else
                QTest::keyClick(target, word[0].toLatin1());
            // Lets pending events run, so that a popup or focus change caused by this key is in
            // place before the next word looks for its target.
            QApplication::processEvents();
        }
    }

    // No editor counts as no list, so this can be asked before any editor was opened.
    bool listShown() const
    {
        TNukInplaceEdit *editor = m_grid->InplaceEditor();
        return editor && editor->ListVisible();
    }

private Q_SLOTS:
    // The edit button's handler may choose a value (a search window): the
    // open editor shows it and leaving the cell keeps it, over text typed
    // before; a handler that chooses nothing leaves the typed text.
    void editButtonChoiceShows_data()
    {
        // An empty "chosen" stands for a handler that writes nothing.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("kept");
        QTest::newRow("chosen") << "picked" << "picked";
        QTest::newRow("nothing chosen") << "" << "ab";
    }
    void editButtonChoiceShows()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, kept);
        build(false);
        // Takes the place of the counting handler from build(). It holds "chosen" by reference, so
        // it must not run once this function has returned; cleanup() then removes the grid that
        // keeps it.
        m_grid->OnEditButtonClick = [&](TNukGrid &grid) {
            if (!chosen.isEmpty())
                grid.DataSet()->FieldByName(QStringLiteral("Note")).SetAsString(chosen);
        };
        TNukInplaceEdit *editor = editAt(ColNote);
        QVERIFY(editor);
        // The letters come first so that the editor holds "ab" when the handler runs. On this
        // column Alt+Down calls the handler instead of opening a list.
        press(QStringLiteral("a b Alt+Down"));
        QCOMPARE(m_grid->InplaceEditor()->text(), kept);
        // Sent directly, as press() has no word for Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        m_grid->UpdateEditorData();
        // This would read "ab" in the first case if leaving the cell wrote the typed text over the
        // handler's choice.
        QCOMPARE(m_rows->FieldByName(QStringLiteral("Note")).AsString(), kept);
    }

    // Qt Test runs this slot after each test function and each of its data rows. The order
    // matters: the form with the grid goes first, then the rows the grid shows, then the codes
    // that the rows' lookup field points to.
    void cleanup()
    {
        m_form.reset();
        m_rows.reset();
        m_codes.reset();
    }

    void buttonPerColumn_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("button"); // "" none, "v" drop-down, "..." edit button
        QTest::newRow("plain column") << false << int(ColId) << "";
        QTest::newRow("pick list") << false << int(ColUnit) << "v";
        QTest::newRow("pick list, right to left") << true << int(ColUnit) << "v";
        QTest::newRow("lookup field") << false << int(ColCode) << "v";
        QTest::newRow("ellipsis") << true << int(ColNote) << "...";
        QTest::newRow("read-only pick list") << false << int(ColLockedUnit) << "";
    }
    void buttonPerColumn()
    {
        QFETCH(bool, rtl);
        QFETCH(int, column);
        QFETCH(QString, button);
        build(rtl);
        TNukInplaceEdit *editor = editAt(column);
        // The editor opens on the read-only column as well; there it merely has no visible button.
        QVERIFY(editor && editor->isVisible());
        QToolButton *b = editor->Button();
        // The button object must exist for every column, since it is used here even where none
        // should show: "no button" means a hidden one.
        QCOMPARE(b->isVisible(), !button.isEmpty());
        if (button.isEmpty())
            return;
        // The two kinds exclude each other: a drop-down button has an arrow and no text, an edit
        // button has the text "..." and no arrow.
        QCOMPARE(b->text(), button == QLatin1String("...") ? button : QString());
        QCOMPARE(b->arrowType(), button == QLatin1String("v") ? Qt::DownArrow : Qt::NoArrow);
        // The trailing edge: right in a left-to-right grid, left otherwise.
        if (rtl)
            QCOMPARE(b->x(), 0);
        else
            QCOMPARE(b->geometry().right(), editor->width() - 1);
        QCOMPARE(b->height(), editor->height());
    }

    void pickListKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("open");
        // "open" is whether the list still shows after the last key. Here nothing was accepted, so
        // the field keeps "Ton".
        QTest::newRow("opens on the current value") << "Alt+Down" << "Ton" << true;
        // The list opens on "Ton", the second item, and one Down moves to the third, "Tonne",
        // which Enter writes.
        QTest::newRow("Down and Enter take the next") << "Alt+Down Down Enter" << "Tonne" << false;
        // Esc closes the list alone: the row must still be in edit state at the end of the test.
        QTest::newRow("Esc drops") << "Alt+Down Down Esc" << "Ton" << false;
        QTest::newRow("Alt+Up accepts") << "Alt+Down Down Alt+Up" << "Tonne" << false;
        QTest::newRow("Alt+Down again accepts") << "Alt+Down Down Alt+Down" << "Tonne" << false;
        // The match ignores case: a small k finds "Kilogram".
        QTest::newRow("typing finds by the start") << "Alt+Down k Enter" << "Kilogram of reinforcement steel"
                                                   << false;
        // "t", "to" and "ton" all fit "Ton"; the fourth letter leaves only "Tonne". Were each
        // letter sought by itself, n would find no item.
        QTest::newRow("typed letters add up") << "Alt+Down t o n n Enter" << "Tonne" << false;
        // Without the Backspace the search text would be "km", which fits no item; cleared, the m
        // alone finds "Meter".
        QTest::newRow("Backspace starts the typing again") << "Alt+Down k Backspace m Enter" << "Meter" << false;
    }
    void pickListKeys()
    {
        QFETCH(QString, keys);
        QFETCH(QString, unit);
        QFETCH(bool, open);
        build(true);
        editAt(ColUnit);
        press(keys);
        QCOMPARE(listShown(), open);
        QCOMPARE(m_rows->FieldByName("Unit").AsString(), unit);
        if (!open) {
            // The choice must reach three places: the field above, the open editor and the text
            // painted in row 0.
            QCOMPARE(m_grid->InplaceEditor()->text(), unit);
            QCOMPARE(m_grid->PaintedText(0, ColUnit), unit);
        }
        // The row stays in edit until the user posts it.
        QCOMPARE(m_rows->State(), TDataSetState::dsEdit);
        // Posting must not bring an older value back from the editor.
        m_rows->Post();
        QCOMPARE(m_rows->FieldByName("Unit").AsString(), unit);
    }

    void pickListLooks()
    {
        build(false);
        TNukInplaceEdit *editor = editAt(ColUnit);
        press(QStringLiteral("Alt+Down"));
        TPopupListbox *list = editor->ActiveList();
        QVERIFY(list && list->isVisible());
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        QCOMPARE(items, m_grid->Columns(ColUnit).PickList);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("Ton"));
        // Three rows high, under the cell, wide enough for the longest item.
        QCOMPARE(list->height(), 3 * list->sizeHintForRow(0) + 2 * list->frameWidth());
        // The list's geometry is in screen coordinates, so the editor's corner is mapped to the
        // screen first. A y equal to the editor's height is the first pixel below it, so the two
        // touch without a gap.
        QCOMPARE(list->geometry().top(), editor->mapToGlobal(QPoint(0, editor->height())).y());
        QCOMPARE(list->geometry().left(), editor->mapToGlobal(QPoint(0, 0)).x());
        QVERIFY(list->width() > editor->width());
        // Measured on the viewport, because the frame and a scroll bar, if shown, take their room
        // from the list's full width.
        QVERIFY(list->viewport()->width()
                >= list->fontMetrics().horizontalAdvance(QStringLiteral("Kilogram of reinforcement steel")));
    }

    void pickListByMouse()
    {
        build(true);
        TNukInplaceEdit *editor = editAt(ColUnit);
        QTest::mouseClick(editor->Button(), Qt::LeftButton);
        TPopupListbox *list = editor->ActiveList();
        QVERIFY(list && list->isVisible());
        // Right to left the list ends at the cell's right edge.
        QCOMPARE(list->geometry().right(), editor->mapToGlobal(QPoint(editor->width() - 1, 0)).x());
        // Item rectangles are in viewport coordinates, which is why the click below goes to the
        // viewport and not to the list.
        const QRect meter = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, meter.center());
        // The list is hidden and not destroyed: the same pointer is used again below when the
        // button reopens it.
        QVERIFY(!list->isVisible());
        QCOMPARE(m_rows->FieldByName("Unit").AsString(), QStringLiteral("Meter"));
        // A second press on the button closes the list without a choice.
        QTest::mouseClick(editor->Button(), Qt::LeftButton);
        QVERIFY(list->isVisible());
        // PressButton() toggles: with the list open it closes it, and the field keeps "Meter" from
        // the first choice.
        editor->PressButton();
        QVERIFY(!list->isVisible());
        QCOMPARE(m_rows->FieldByName("Unit").AsString(), QStringLiteral("Meter"));
    }

    void noListOutsideEditing_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("edit");
        // "edit" tells whether the row is put in edit state first. Each case lacks one condition
        // for a list: an editing row, a writable column, or a pick list.
        QTest::newRow("browse state") << int(ColUnit) << false;
        QTest::newRow("read-only column") << int(ColLockedUnit) << true;
        QTest::newRow("no pick list") << int(ColId) << true;
    }
    void noListOutsideEditing()
    {
        QFETCH(int, column);
        QFETCH(bool, edit);
        build(false);
        // editAt() is not used here, because it would bring the row into edit state and spoil the
        // browse case.
        m_grid->SetSelectedIndex(column);
        if (edit)
            m_rows->Edit();
        press(QStringLiteral("Alt+Down"));
        QVERIFY(!listShown());
        // Rules out any other popup too, not just the editor's own list.
        QVERIFY(!QApplication::activePopupWidget());
        if (edit)
            QCOMPARE(m_rows->FieldByName("Unit").AsString(), QStringLiteral("Ton"));
    }

    void lookupFieldList()
    {
        build(false);
        TNukInplaceEdit *editor = editAt(ColCode);
        QCOMPARE(editor->EditStyle(), TEditStyle::esDataList);
        press(QStringLiteral("Alt+Down"));
        TPopupListbox *list = editor->ActiveList();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Concrete"));
        // The list opens on the code the row already has, CodeId 2.
        QCOMPARE(list->currentItem()->text(), QStringLiteral("Steel"));
        press(QStringLiteral("g Enter"));
        // Choosing writes the key, 3 for "Glass", into CodeId; the text in the cell and the editor
        // follows from the lookup.
        QCOMPARE(m_rows->FieldByName("CodeId").AsInteger(), 3);
        QCOMPARE(m_grid->PaintedText(0, ColCode), QStringLiteral("Glass"));
        QCOMPARE(editor->text(), QStringLiteral("Glass"));
    }

    // A code typed into a lookup column whose cell shows the description
    // completes by the code as long as the cell shows its match: "1", "2"
    // is unit 12, not unit 1; a key that matches nothing is dropped and the
    // code typed so far stays; a description still completes as typed.
    void typedCodesComplete_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        // No description begins with 3, so only the code can match.
        QTest::newRow("one character") << "3" << "3" << "m3";
        // "1" alone gives unit 1, "m"; the 2 extends the code to "12" although the cell shows "m"
        // by then.
        QTest::newRow("two digits") << "1 2" << "12" << "work day";
        QTest::newRow("letter and digit") << "A 2" << "A2" << "Flat 2";
        QTest::newRow("no such code") << "1 9" << "1" << "m";
        // The 9 is dropped, so the 2 is added to "1" and makes "12", not "192".
        QTest::newRow("dropped, then extended") << "1 9 2" << "12" << "work day";
        // No code begins with F, so the description is searched, and "Fl" stops at the first of
        // the two flats.
        QTest::newRow("by the description") << "F l" << "A1" << "Flat 1";
        QTest::newRow("description, one letter") << "w" << "12" << "work day";
    }
    void typedCodesComplete()
    {
        QFETCH(QString, keys);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        // Uses its own data, since the codes must be strings that begin alike, but keeps it in the
        // shared members so that cleanup() removes it.
        m_form = std::make_unique<QWidget>();
        m_form->resize(400, 200);
        m_codes = std::make_unique<TDataSet>();
        m_codes->AddField(QStringLiteral("Ym"), TFieldType::ftString, 3);
        m_codes->AddField(QStringLiteral("Teur"), TFieldType::ftString, 20);
        m_codes->Open();
        // The order matters: "1" stands before "12" and "A1" before "A2", so the first key lands
        // on the earlier record and the second has to move on.
        for (const auto &[ym, teur] : {std::pair{"1", "m"}, {"12", "work day"}, {"3", "m3"}, {"A1", "Flat 1"},
                                       {"A2", "Flat 2"}}) {
            m_codes->Append();
            m_codes->FieldByName("Ym").SetAsString(QLatin1String(ym));
            m_codes->FieldByName("Teur").SetAsString(QLatin1String(teur));
            m_codes->Post();
        }
        // Appending left the set on its last record; this takes it back to the first before the
        // grid uses it.
        m_codes->First();
        m_rows = std::make_unique<TDataSet>();
        m_rows->AddField(QStringLiteral("Id"), TFieldType::ftInteger);
        m_rows->AddField(QStringLiteral("Ym"), TFieldType::ftString, 3);
        TField &unit = m_rows->AddField(QStringLiteral("LookYm"), TFieldType::ftString, 20, TFieldKind::fkLookup);
        unit.LookupDataSet = m_codes.get();
        unit.LookupKeyFields = QStringLiteral("Ym");
        unit.LookupResultField = QStringLiteral("Teur");
        unit.KeyFields = QStringLiteral("Ym");
        m_rows->Open();
        // Ym stays unset in the new row, so a code found there later can only come from the typed
        // keys.
        m_rows->Append();
        m_rows->FieldByName("Id").SetAsInteger(1);
        m_rows->Post();
        auto *layout = new QVBoxLayout(m_form.get());
        m_grid = new TNukGrid(m_form.get());
        m_grid->SaveUserLayout = false;
        m_grid->AddColumn(QStringLiteral("Id"), QStringLiteral("Id"), 40);
        m_grid->AddColumn(QStringLiteral("LookYm"), QStringLiteral("Unit"), 90);
        m_grid->SetDataSource(new TDataSource(m_form.get(), m_rows.get()));
        layout->addWidget(m_grid);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_grid->setFocus();
        m_grid->SetSelectedIndex(1);
        QTest::keyClick(m_grid, Qt::Key_F2);
        press(keys);
        // The code is in the row while the typing goes on, before Enter is pressed.
        QCOMPARE(m_rows->FieldByName("Ym").AsString(), code);
        QCOMPARE(m_grid->InplaceEditor()->text(), shown);
        press(QStringLiteral("Enter"));
        // Read through the lookup, so it also shows that the stored code leads back to the same
        // description.
        QCOMPARE(m_rows->FieldByName("LookYm").AsString(), shown);
    }

    void ellipsisButton()
    {
        build(false);
        TNukInplaceEdit *editor = editAt(ColNote);
        QCOMPARE(editor->EditStyle(), TEditStyle::esEllipsis);
        // Click, Ctrl+Enter and Alt+Down each call the handler exactly once, so the count goes 1,
        // 2, 3.
        QTest::mouseClick(editor->Button(), Qt::LeftButton);
        QCOMPARE(m_editButtonClicks, 1);
        press(QStringLiteral("Ctrl+Enter"));
        QCOMPARE(m_editButtonClicks, 2);
        press(QStringLiteral("Alt+Down"));
        QCOMPARE(m_editButtonClicks, 3);
        QVERIFY(!QApplication::activePopupWidget());
    }
};

QTEST_MAIN(tst_NukInplaceEdit)
#include "tst_NukInplaceEdit.moc"
