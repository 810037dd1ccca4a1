/*
 * Drives the pick-list boxes with simulated keys and clicks over two database tables, one of codes
 * and one of items that refer to them through a lookup field. Before each test the item rows are
 * rewritten and a new form is built, holding an unbound box that fills a second box, a bound box
 * on the lookup field and a plain edit that takes the focus away. Input goes from the boxes into
 * the datasets, and the tests read back box text, dataset state and stored rows. Whatever has to
 * happen inside an open list or message is arranged before the key that opens it.
 */
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "PickListWait.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/Hlp.h"
#include "ui/controls/NukListBox.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Closes the next modal message box and keeps the texts it showed.
void answerNextBox(QStringList *texts)
{
    // Has to be called before the action that opens the box, because that action blocks until the
    // box closes. It fires once, after 50 ms; if no modal widget is up by then, nothing is closed
    // and the list stays empty. The list passed in must live until the timer has fired.
    QTimer::singleShot(50, [texts] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            for (QObject *o : modal->findChildren<QObject *>()) {
                // property() gives an invalid value for an object without that property, so all
                // children can be scanned without knowing the dialog's class. Labels and buttons
                // offer "text", while multi-line text edits offer "plainText".
                const QVariant t = o->property("text");
                if (t.isValid() && !t.toString().isEmpty())
                    *texts << t.toString();
                const QVariant p = o->property("plainText");
                if (p.isValid() && !p.toString().isEmpty())
                    *texts << p.toString();
            }
            // A dialog is ended with result 1, so its exec() returns that to the caller; another
            // kind of window can only be closed.
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->done(1);
            else
                modal->close();
        }
    });
}

} // namespace

// The code boxes over small real tables: completion with the rest of the
// match selected, Esc, Delete, lookup mode, Circular, the list dropping
// under the box and the list button.
class tst_NukListBox : public QObject
{
    Q_OBJECT
private:
    // Made once for all tests, unlike the form, which init() builds anew each time.
    std::unique_ptr<TestDatabase> m_db;
    // Owns the tables, the data source and the boxes below as their parent. The raw pointers are
    // valid only between init() and cleanup().
    std::unique_ptr<QWidget> m_form;
    TNukTable *m_codes = nullptr;
    TNukTable *m_items = nullptr;
    TDataSource *m_source = nullptr;
    TNukListBoxNoDb *m_noDb = nullptr;
    TNukListBoxNoDb *m_name = nullptr;
    TNukListBox *m_box = nullptr;
    QLineEdit *m_after = nullptr;

    // Builds the form with its datasets before its boxes, because the boxes are wired to tables
    // that are already open.
    void build()
    {
        m_form = std::make_unique<QWidget>();
        m_form->setObjectName(QStringLiteral("CodesForm"));
        m_form->setLayoutDirection(Qt::RightToLeft);
        m_form->setGeometry(200, 100, 360, 160);
        auto *layout = new QFormLayout(m_form.get());
        m_codes = new TNukTable(m_form.get());
        m_codes->SetName(QStringLiteral("codes"));
        m_codes->DatabaseName = QStringLiteral("DB");
        m_codes->SetTableName(QStringLiteral("lb_code"));
        // Sorted by code the rows run 120, 125, 300. The tests count on this order: First() is
        // 120, Last() is 300, and one Down from 120 is 125.
        m_codes->SetIndexFieldNames(QStringLiteral("code"));
        // A list the programs could write (one that cannot refuses edits).
        m_codes->SetManualUpdateObj(false);
        m_codes->Open();
        m_items = new TNukTable(m_form.get());
        m_items->SetName(QStringLiteral("items"));
        m_items->DatabaseName = QStringLiteral("DB");
        m_items->SetTableName(QStringLiteral("lb_item"));
        m_items->SetIndexFieldNames(QStringLiteral("id"));
        m_items->UpdateKeyFields = QStringLiteral("id");
        m_items->SetManualUpdateObj(false);
        m_items->AddField(QStringLiteral("id"), TFieldType::ftInteger);
        m_items->AddField(QStringLiteral("title"), TFieldType::ftString, 30);
        m_items->AddField(QStringLiteral("code_id"), TFieldType::ftInteger);
        // This field is not stored: it shows the name of the lb_code row whose code_id equals the
        // item's code_id. Item 1 with code_id 3 therefore reads "Glass", and choosing another name
        // means changing code_id.
        TField &name = m_items->AddField(QStringLiteral("code_name"), TFieldType::ftString, 30, TFieldKind::fkLookup);
        name.LookupDataSet = m_codes;
        name.LookupKeyFields = QStringLiteral("code_id");
        name.LookupResultField = QStringLiteral("name");
        name.KeyFields = QStringLiteral("code_id");
        m_items->Open();
        m_source = new TDataSource(m_form.get(), m_items);

        m_noDb = new TNukListBoxNoDb(m_form.get());
        m_noDb->setObjectName(QStringLiteral("CodeBox"));
        m_name = new TNukListBoxNoDb(m_form.get());
        m_name->setObjectName(QStringLiteral("NameBox"));
        // The box searches the code column, keeps the matching code_id in CodeText and passes the
        // name on to the second box. Completing to 120 thus gives CodeText "1" and "Concrete" in
        // the name box.
        m_noDb->SetLookupDataset(m_codes);
        m_noDb->SetLookupField(QStringLiteral("code"));
        m_noDb->LookupCod = QStringLiteral("code_id");
        m_noDb->LookupTeur = QStringLiteral("name");
        m_noDb->ListBoxToUpdate = m_name;
        m_noDb->ListBoxToUpdateField = QStringLiteral("name");
        // The tests start from an empty box; the Esc check, for one, expects to get empty text
        // back.
        m_noDb->clear();
        m_box = new TNukListBox(m_form.get());
        m_box->setObjectName(QStringLiteral("ItemCode"));
        m_box->SetDataSource(m_source);
        m_box->SetDataField(QStringLiteral("code_name"));
        // Takes the focus away from a box, so that a test can leave it before posting.
        m_after = new QLineEdit(m_form.get());
        layout->addRow(QStringLiteral("קוד"), m_noDb);
        layout->addRow(QStringLiteral("תאור"), m_name);
        layout->addRow(QStringLiteral("סעיף"), m_box);
        layout->addRow(QStringLiteral("הערה"), m_after);
        m_form->show();
        // Key handling here depends on focus, which a widget gets only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->descriptor();
        // The code rows are inserted once and not refilled between tests, so a test must leave
        // them as they were; init() rewrites only the items.
        m_db->exec("CREATE TABLE nuk.lb_code (code_id integer PRIMARY KEY, code varchar(10), name varchar(30))");
        m_db->exec("INSERT INTO nuk.lb_code VALUES (1, '120', 'Concrete'), (2, '125', 'Steel'), (3, '300', 'Glass')");
        m_db->exec("CREATE TABLE nuk.lb_item (id integer PRIMARY KEY, title varchar(30), code_id integer)");
        qApp->setLayoutDirection(Qt::RightToLeft);
    }
    void cleanupTestCase()
    {
        // The form goes first, because its tables are open on this database.
        m_form.reset();
        m_db.reset();
    }
    void init()
    {
        HebrewInterface = true;
        m_db->exec("DELETE FROM nuk.lb_item");
        // Item 1 starts on code_id 3, "Glass", which the bound box tests take for granted.
        m_db->exec("INSERT INTO nuk.lb_item VALUES (1, 'Wall', 3), (2, 'Floor', NULL)");
        build();
    }
    void cleanup() { m_form.reset(); }

    void unboundBoxCompletes_data()
    {
        QTest::addColumn<bool>("returnToStart");
        QTest::addColumn<QString>("listStandsOn");
        // Both cases begin on 300 and complete to 120. The codes table either stays on the match
        // or goes back to 300.
        QTest::newRow("list follows the box") << false << "120";
        QTest::newRow("return to starting position") << true << "300";
    }
    void unboundBoxCompletes()
    {
        QFETCH(bool, returnToStart);
        QFETCH(QString, listStandsOn);
        m_noDb->ReturnToStartingPosition = returnToStart;
        // Starts away from the match, otherwise the two cases could not be told apart.
        m_codes->Last();
        m_noDb->setFocus();
        QTest::keyClicks(m_noDb, QStringLiteral("12"));
        // "1" completes to 120 with "20" selected; "2" replaces that selection and completes
        // again, leaving "0" selected. 125 matches as well, but 120 comes first in the index.
        QCOMPARE(m_noDb->text(), QStringLiteral("120"));
        QCOMPARE(m_noDb->selectedText(), QStringLiteral("0"));
        // The cursor stands before the selected rest, so the next key typed replaces it.
        QCOMPARE(m_noDb->cursorPosition(), 2);
        QCOMPARE(m_codes->FieldByName("code").AsString(), listStandsOn);
        // An unmatched character is refused.
        QTest::keyClicks(m_noDb, QStringLiteral("4"));
        // "4" would make 124, which begins no code, so the completed text stays.
        QCOMPARE(m_noDb->text(), QStringLiteral("120"));
        QVERIFY(m_noDb->BoxModified());
        // The name and the key are checked only where the list stays on the match.
        if (!returnToStart) {
            QCOMPARE(m_name->text(), QStringLiteral("Concrete"));
            QCOMPARE(m_noDb->CodeText, QStringLiteral("1"));
            QVERIFY(!m_noDb->CodeIsNull);
        }
        // Esc: the text before the first typed character.
        QTest::keyClick(m_noDb, Qt::Key_Escape);
        // The box was empty before the first key, so Esc empties it, takes back its modified mark
        // and clears the name box too.
        QCOMPARE(m_noDb->text(), QString());
        QVERIFY(!m_noDb->BoxModified());
        QCOMPARE(m_name->text(), QString());
    }

    // Types in a second box between the first box's typing and its Esc. If the boxes shared one
    // saved text, Esc in the first would bring back 300 in place of 125. Losing the focus must not
    // drop the saved text either.
    void eachBoxKeepsItsOwnEscText()
    {
        auto *second = new TNukListBoxNoDb(m_form.get());
        second->SetLookupDataset(m_codes);
        second->SetLookupField(QStringLiteral("code"));
        second->setText(QStringLiteral("300"));
        second->show();
        m_noDb->setText(QStringLiteral("125"));
        m_noDb->setFocus();
        m_noDb->setCursorPosition(0);
        QTest::keyClicks(m_noDb, QStringLiteral("1"));
        second->setFocus();
        second->setCursorPosition(0);
        QTest::keyClicks(second, QStringLiteral("3"));
        m_noDb->setFocus();
        QTest::keyClick(m_noDb, Qt::Key_Escape);
        QCOMPARE(m_noDb->text(), QStringLiteral("125"));
    }

    void unboundListDropsUnderTheBox()
    {
        // The two lists run in parallel, separated by semicolons: code is 50 wide and name 150.
        m_noDb->DisplayFields = QStringLiteral("code;name");
        m_noDb->DisplayFieldsWidth = QStringLiteral("50;150");
        // From 120, the single Down sent to the list reaches 125, "Steel".
        m_codes->First();
        int changes = 0;
        m_noDb->OnChange = [&](TNukListBoxNoDb &) { ++changes; };
        QRect placed;
        // Arranged before Alt+Down, and the geometry is taken while the list is still open.
        whenOpen([&](THlp *h) {
            placed = h->geometry();
            QTest::keyClick(h->grd, Qt::Key_Down);
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        m_noDb->setFocus();
        QTest::keyClick(m_noDb, Qt::Key_Alt);
        QTest::keyClick(m_noDb, Qt::Key_Down, Qt::AltModifier);
        // Right to left: the list's right edge under the box's right edge.
        const QPoint boxBottomRight = m_noDb->mapToGlobal(QPoint(m_noDb->width(), m_noDb->height()));
        // QRect::right() is the last column inside the rectangle, one less than left plus width,
        // so 1 is added to get the edge itself. top() needs no such step.
        QCOMPARE(placed.right() + 1, boxBottomRight.x());
        QCOMPARE(placed.top(), boxBottomRight.y());
        QCOMPARE(m_noDb->text(), QStringLiteral("125"));
        QCOMPARE(m_name->text(), QStringLiteral("Steel"));
        // One choice from the list gives one notice, although it also fills the name box.
        QCOMPARE(changes, 1);
    }

    void listButtonOpensTheBoxsList()
    {
        auto *button = new TNukListBtn(m_form.get());
        // Attaching the button lines it up with the box: it takes over the top and the height,
        // even before it is shown.
        button->SetNukboxNoDb(m_noDb);
        QCOMPARE(button->text(), QStringLiteral("..."));
        QCOMPARE(button->geometry().top(), m_noDb->geometry().top());
        QCOMPARE(button->height(), m_noDb->height());
        button->show();
        bool clicked = false;
        button->OnClick = [&](TNukListBtn &) { clicked = true; };
        m_codes->First();
        // End moves the list to 300 before Esc, so the later check for 120 proves that cancelling
        // brings the table back and not that it never moved.
        whenOpen([](THlp *h) {
            QTest::keyClick(h->grd, Qt::Key_End);
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(clicked);
        // Waits, since the focus may return to the box only after further events.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_noDb));
        // Cancelled: the list is back where it stood and the text unchanged.
        QCOMPARE(m_codes->FieldByName("code").AsString(), QStringLiteral("120"));
        QCOMPARE(m_noDb->text(), QString());
    }

    void boundBoxInLookupMode()
    {
        m_items->Locate("id", 1);
        QCOMPARE(m_box->text(), QStringLiteral("Glass"));
        m_box->setFocus();
        // The typed letter replaces the whole of "Glass" and so starts a new search.
        m_box->selectAll();
        QTest::keyClicks(m_box, QStringLiteral("s"));
        // A small "s" finds "Steel", so the search ignores case. The selected rest is "teel".
        QCOMPARE(m_box->text(), QStringLiteral("Steel"));
        QCOMPARE(m_box->selectedText(), QStringLiteral("teel"));
        QCOMPARE(m_items->State(), TDataSetState::dsEdit);
        // Typing a name changes the key behind it at once, from 3 to 2, before anything is posted.
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 2);
        // Esc puts the key back.
        QTest::keyClick(m_box, Qt::Key_Escape);
        // Both the key and the name derived from it have to return to the row's earlier values.
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 3);
        QCOMPARE(m_box->text(), QStringLiteral("Glass"));
        // Delete clears the key fields.
        QTest::keyClick(m_box, Qt::Key_Delete);
        QVERIFY(m_items->FieldByName("code_id").IsNull());
        QCOMPARE(m_box->text(), QString());
        QTest::keyClicks(m_box, QStringLiteral("c"));
        // The box is left before the post, as a user moving on to the next edit would do. The "c"
        // completed to "Concrete", so code_id 1 is what gets stored.
        m_after->setFocus();
        m_items->Post();
        QCOMPARE(m_db->value("SELECT code_id FROM nuk.lb_item WHERE id = 1").toInt(), 1);
    }

    void boundListDropsAndChooses()
    {
        // Room on the left for the list that ends at the box's left edge.
        m_form->move(440, 100);
        QApplication::processEvents();
        m_items->Locate("id", 1);
        QRect placed;
        QString openedOn;
        bool barShown = true;
        // Runs while the list is open. The list opens on the item's present code, 300, and two
        // steps up reach 120, whose code_id is 1.
        whenOpen([&](THlp *h) {
            placed = h->geometry();
            openedOn = m_codes->FieldByName("code").AsString();
            barShown = h->BottomPanel->isVisible();
            QTest::keyClick(h->grd, Qt::Key_Up);
            QTest::keyClick(h->grd, Qt::Key_Up);
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        // Set before the list opens. The name is in capitals while the field is code_name, so the
        // match must ignore case for the bottom panel to stay hidden.
        m_items->ReadOnlyHelpListFields = QStringLiteral("CODE_NAME");
        m_box->setFocus();
        QTest::keyClick(m_box, Qt::Key_Alt);
        QTest::keyClick(m_box, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(openedOn, QStringLiteral("300"));
        QVERIFY(!barShown);
        // Right to left: the list's right edge at the box's left edge.
        const QPoint boxBottomLeft = m_box->mapToGlobal(QPoint(0, m_box->height()));
        // Unlike the unbound box's list, which ends under the box's right edge, this one ends at
        // its left edge. The 1 again turns the last inner column into the edge.
        QCOMPARE(placed.right() + 1, boxBottomLeft.x());
        QCOMPARE(placed.top(), boxBottomLeft.y());
        QCOMPARE(m_items->FieldByName("code_id").AsInteger(), 1);
        QCOMPARE(m_box->text(), QStringLiteral("Concrete"));
        // Once closed, the list window is free again for the next box that asks for one.
        QCOMPARE(THlp::GetFreeHelpForm(), HlpDefault());
    }

    void readOnlyBoxesAndFields()
    {
        m_items->Locate("id", 1);
        // The box read-only, its field writable: a message, no list.
        m_box->setReadOnly(true);
        QStringList texts;
        // Armed first, because the message blocks the key press that shows it.
        answerNextBox(&texts);
        m_box->setFocus();
        QTest::keyClick(m_box, Qt::Key_Alt);
        QTest::keyClick(m_box, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(texts.contains(QStringLiteral("לקריאה בלבד.")));
        QVERIFY(!openList());
        // The field read-only: nothing at all, the list button neither.
        m_box->setReadOnly(false);
        // Now the field refuses changes while the box itself is writable. Alt+Down, the button and
        // typing must all leave the dataset browsing and the text at "Glass".
        m_items->FieldByName("code_name").ReadOnly = true;
        auto *button = new TNukListBtn(m_form.get());
        button->SetNukbox(m_box);
        button->show();
        QTest::keyClick(m_box, Qt::Key_Down, Qt::AltModifier);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(m_box, QStringLiteral("s"));
        QCOMPARE(m_items->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_box->text(), QStringLiteral("Glass"));
        m_items->FieldByName("code_name").ReadOnly = false;
    }

    // A plain bound box: the first key typed starts the edit, which reads
    // the row again (another user changed it meanwhile); the row's new
    // values show and the typed key stays in the box; when the other user
    // changed the box's own field, the save is refused.
    void firstKeyKeptWhenTheRowIsReadAgain()
    {
        // Set before the first key, since starting the edit reads the row again and the save then
        // checks whether the stored values have changed.
        m_items->UpdateWhereReadValues = true;
        m_items->ReadRowAgain = true;
        auto *title = new TNukListBox(m_form.get());
        title->setObjectName(QStringLiteral("ItemTitle"));
        title->SetDataSource(m_source);
        title->SetDataField(QStringLiteral("title"));
        title->show();
        QVERIFY(m_items->Locate("id", 1));
        // Written past the dataset, as another user would do it. The code goes from 3 to 2, so
        // "Steel" in the bound box proves that the row was read again.
        m_db->exec("UPDATE nuk.lb_item SET code_id=2 WHERE id=1");
        title->setFocus();
        // Puts the cursor at the end without selecting, so the key is added to "Wall" and does not
        // replace it.
        title->end(false);
        QTest::keyClicks(title, QStringLiteral("s"));
        QCOMPARE(title->text(), QStringLiteral("Walls"));
        QCOMPARE(m_items->State(), TDataSetState::dsEdit);
        QCOMPARE(m_box->text(), QStringLiteral("Steel"));
        m_after->setFocus();
        m_items->Post();
        // Both changes survive: the title typed here and the code written by the other user.
        QCOMPARE(m_db->value("SELECT title || '/' || code_id FROM nuk.lb_item WHERE id=1").toString(),
                 QStringLiteral("Walls/2"));
        // The other user changed this very field: the text typed over the
        // old value stays, and the save is refused, never written over the
        // other change.
        m_db->exec("UPDATE nuk.lb_item SET title='Roof' WHERE id=1");
        title->setFocus();
        title->end(false);
        QTest::keyClicks(title, QStringLiteral("x"));
        QCOMPARE(m_items->State(), TDataSetState::dsEdit);
        // The box showed "Walls" when the key came, so the result is "Wallsx" and not "Roofx".
        QCOMPARE(title->text(), QStringLiteral("Wallsx"));
        m_after->setFocus();
        // Has to throw, and the next line makes sure the other user's "Roof" was not overwritten.
        QVERIFY_THROWS_EXCEPTION(NukError, m_items->Post());
        QCOMPARE(m_db->value("SELECT title FROM nuk.lb_item WHERE id=1").toString(), QStringLiteral("Roof"));
        // Drops the refused edit, so the dataset is not left with a change it cannot save.
        m_items->Cancel();
    }

    // The box is bound to the very table it searches, so typing has to move to another record.
    // Were it treated as an ordinary bound box, "3" would overwrite the code of record 120.
    void circularBoxMovesItsOwnDataSet()
    {
        auto *source = new TDataSource(m_form.get(), m_codes);
        auto *box = new TNukListBox(m_form.get());
        box->Circular = true;
        box->SetDataSource(source);
        box->SetDataField(QStringLiteral("code"));
        box->show();
        m_codes->First();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("3"));
        QCOMPARE(box->text(), QStringLiteral("300"));
        QCOMPARE(m_codes->FieldByName("code").AsString(), QStringLiteral("300"));
        // Still browsing: the move to 300 started no edit.
        QCOMPARE(m_codes->State(), TDataSetState::dsBrowse);
        // The list leaves the dataset on the chosen record, nothing written.
        whenOpen([](THlp *h) {
            QTest::keyClick(h->grd, Qt::Key_Up);
            QTest::keyClick(h->grd, Qt::Key_Up);
            QTest::keyClick(h->grd, Qt::Key_Return);
        });
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(m_codes->FieldByName("code").AsString(), QStringLiteral("120"));
        m_codes->Cancel();
        // Compares all the codes, because an overwritten one would also spoil the tests that run
        // later on this table.
        QCOMPARE(m_db->value("SELECT string_agg(code, ',' ORDER BY code) FROM nuk.lb_code").toString(),
                 QStringLiteral("120,125,300"));
    }

    // The list a box or a grid cell opens is captioned in the program's
    // language, whichever way it opens, and never keeps the caption of the
    // list its window showed before (a log).
    void listCaptionInTheProgramsLanguage_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("caption");
        // Five openers in two languages make ten rows, named for example "bound box, English".
        for (const char *opener : {"code box", "code box with columns", "bound box", "circular box", "grid cell"}) {
            QTest::addRow("%s, Hebrew", opener) << opener << true << QStringLiteral("רשימת בחירה");
            QTest::addRow("%s, English", opener) << opener << false << QStringLiteral("Selection Window");
        }
    }
    void listCaptionInTheProgramsLanguage()
    {
        QFETCH(QString, opener);
        QFETCH(bool, hebrew);
        QFETCH(QString, caption);
        HebrewInterface = hebrew;
        m_items->Locate("id", 1);
        QWidget *keys = nullptr;
        // The prefix covers both unbound cases; the ending "columns" adds the second column to the
        // list.
        if (opener.startsWith(QLatin1String("code box"))) {
            if (opener.endsWith(QLatin1String("columns")))
                m_noDb->DisplayFields = QStringLiteral("code;name");
            keys = m_noDb;
        } else if (opener == QLatin1String("bound box")) {
            keys = m_box;
        } else if (opener == QLatin1String("circular box")) {
            auto *box = new TNukListBox(m_form.get());
            box->Circular = true;
            box->SetDataSource(new TDataSource(m_form.get(), m_codes));
            box->SetDataField(QStringLiteral("code"));
            box->show();
            keys = box;
        } else {
            // Installed before the grid is used, because the list of a grid cell is opened by way
            // of THlp.
            THlp::InstallGridHook();
            auto *grid = new TNukGrid(m_form.get());
            grid->AddColumn(QStringLiteral("title"), QStringLiteral("Title"), 80);
            TnukColumn &code = grid->AddColumn(QStringLiteral("code_name"), QStringLiteral("Code"), 80);
            code.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
            code.DisplayFields = QStringLiteral("code;name");
            grid->SetDataSource(m_source);
            grid->show();
            // Column 1 is the second one added, code_name, the one with the button and the list.
            grid->SetSelectedIndex(1);
            m_items->Edit();
            keys = grid;
        }
        // Plants a foreign caption on the free list window. An opener that sets no caption of its
        // own would show this one and fail.
        THlp::GetFreeHelpForm()->setWindowTitle(QStringLiteral("Deleted invoices log"));
        QString shown;
        whenOpen([&](THlp *h) {
            shown = h->windowTitle();
            QTest::keyClick(h->grd, Qt::Key_Escape);
        });
        keys->setFocus();
        QTest::keyClick(keys, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(keys, Qt::Key_Down, Qt::AltModifier);
        // Waits for the caption, so an opener that shows its list a little later is covered too.
        QTRY_COMPARE(shown, caption);
        // The grid case starts an edit itself; it is dropped here before the form goes.
        if (m_items->IsEditing())
            m_items->Cancel();
    }
};

QTEST_MAIN(tst_NukListBox)
#include "tst_NukListBox.moc"
