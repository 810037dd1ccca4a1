// The item catalogue search on a real database: which rows each search
// state lists (types, the project's contract price over the company's, the
// price index, the age of contract prices, groups, hidden items, frozen
// suppliers, a quoted project code), the direct lookup of a typed code, and
// the keys of the search box.
#include "ui/orders/FindItemNuk.h"

#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"
#include "ui/grid/NukInplaceEdit.h"
#include "ui/login/SecurityForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using OrdersProgram::TFindItemNuk;

namespace {

// Sets up one case for each rule of the search. The contract price dates count from
// LOCALTIMESTAMP, so an age such as 25 months holds whenever the tests run. The expected lists and
// counts further down rest on these rows: a row added here can change them, for example the 8 rows
// of the unfiltered list.
void fill(TestDatabase &db)
{
    // C1 costs 100 x 110 / 100 = 110, by the index value of 2021 and not the 105 of 2020. C3 has a
    // second price, 999, dated ten days ahead, which must not be taken yet. C1 is also a favourite
    // of supplier 10 but is expected once, as a contract row. The doubled quote in P''1 is only
    // SQL quoting: the stored code has a single one.
    db.exec(QStringLiteral(
        "INSERT INTO nuk.YmNuk (Ym,Teur) VALUES (1,'kg');"
        "INSERT INTO nuk.ItemsNuk (Item,Teur,Ym) VALUES ('N1','Cement',1),('N2','Hidden bolt',1);"
        "INSERT INTO nuk.ItemsNukFile (Item,Haster) VALUES ('N2',1);"
        "INSERT INTO nuk.Kinuyim (Kinuy,Item,Teur) VALUES ('cem','N1','Portland');"
        "INSERT INTO dbkbl.Spk (Spk,Name) VALUES (10,'Sands Ltd'),(11,'Fav Co'),(12,'Bricks'),(13,'Frozen');"
        "INSERT INTO dbkbl.SpkToSpkHH (Spk,Mukpe) VALUES (13,1);"
        // C1: price 100 on an index whose base is 100 and latest value 110.
        "INSERT INTO nuk.HozComp (Spk,Item,Teur,InKblList,Mdd,MddVal) VALUES (10,'C1','Sand',1,5,100),"
        "(10,'C2','Gravel',1,NULL,NULL),(10,'C3','Stone',1,NULL,NULL),(10,'C4','Tile',1,6,0);"
        "INSERT INTO nuk.MddVal (Mdd,Tar,Val) VALUES (5,'2020-01-01',105),(5,'2021-01-01',110),(6,'2021-01-01',3);"
        "INSERT INTO nuk.HozCompPrc (Spk,Item,Tar,Prc,TimeUpdated) VALUES "
        "(10,'C1',LOCALTIMESTAMP - interval '40 days',100,LOCALTIMESTAMP - interval '1 month'),"
        "(10,'C2',LOCALTIMESTAMP - interval '800 days',50,LOCALTIMESTAMP - interval '25 months'),"
        "(10,'C3',LOCALTIMESTAMP - interval '10 days',100,LOCALTIMESTAMP - interval '1 month'),"
        "(10,'C3',LOCALTIMESTAMP + interval '10 days',999,LOCALTIMESTAMP),"
        // C4's index has no base value: listed without a price.
        "(10,'C4',LOCALTIMESTAMP - interval '10 days',7,LOCALTIMESTAMP - interval '1 month');"
        // The project P'1 has its own price for C3.
        "INSERT INTO nuk.HozPr (Spk,Item,Pr,Teur,InKblList) VALUES (10,'C3','P''1','Stone',1);"
        "INSERT INTO nuk.HozPrPrc (Spk,Item,Pr,Tar,Prc,TimeUpdated) VALUES "
        "(10,'C3','P''1',LOCALTIMESTAMP - interval '5 days',90,LOCALTIMESTAMP - interval '1 month');"
        "INSERT INTO nuk.Moadafim (Spk,Item,Teur,InKblList) VALUES (11,'F1','Fav nails',1),(10,'C1','Sand',1);"
        "INSERT INTO nuk.YmSpk (Spk,Ym,Teur) VALUES (12,'-1','unit');"
        "INSERT INTO nuk.ItemsSpk (Spk,Item,Teur,Ym,Prc) VALUES (12,'S1','Brick','-1',2.5),(13,'S9','Cold',NULL,1);"
        "INSERT INTO nuk.ItemsSpkFile (Spk,Item,InKblList) VALUES (12,'S1',1),(13,'S9',1);"
        "INSERT INTO nuk.PerekNoseKvuza (Perek,Nose,Kvuza) VALUES (1,2,7);"
        "INSERT INTO nuk.KvuzaItems (Kvuza,Item) VALUES (7,'N1');"));
}

// "Sug:Item:Price" of every listed row, in the list's order.
QStringList rows(TQuery &q)
{
    QStringList out;
    // Walks the query itself, so the cursor ends past the last row; a caller that needs a current
    // row afterwards has to move it again.
    for (q.First(); !q.Eof(); q.Next()) {
        QString row = q.FieldByName(QStringLiteral("Sug")).AsString() + QLatin1Char(':')
                      + q.FieldByName(QStringLiteral("Item")).AsString();
        // A null price adds no third part, so C4 reads "1:C4", while a real price of zero would
        // read "1:C4:0".
        if (!q.FieldByName(QStringLiteral("Prc")).IsNull())
            row += QLatin1Char(':') + QString::number(q.FieldByName(QStringLiteral("Prc")).AsFloat());
        out << row;
    }
    return out;
}

} // namespace

// Each test fills its own TestDatabase and opens its own form on it, so no test sees what another
// one wrote. The database is declared before the form and is therefore destroyed after it, which
// keeps it alive while the form still holds its queries.
class tst_FindItemNuk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected lists are compared in order as well as content: by type first, then by
    // description within a type. That is why C2 (Gravel) stands before C1 (Sand), C3 (Stone) and
    // C4 (Tile).
    void search_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("catalogueOnly");
        QTest::addColumn<QString>("months"); // '' unticked
        QTest::addColumn<QList<int>>("perekNoseKvuza");
        QTest::addColumn<QString>("text");   // '' no text search
        QTest::addColumn<int>("spk");
        QTest::addColumn<QStringList>("expected");
        // -1 stands for "no choice" in each of the three places: chapter, subject and group. In
        // the supplier column the same role falls to 0.
        const QList<int> all{-1, -1, -1};
        // N1 is expected twice, once through its alias (type 3) and once as the item itself (type
        // 4). N2 is missing because its Haster is 1.
        QTest::newRow("catalogue only: aliases and items, hidden left out")
            << "" << true << "" << all << "" << 0 << QStringList{"3:N1", "4:N1"};
        // S9 is in no expected list, since its supplier 13 is frozen. F1 is a favourite without a
        // price, so it shows none.
        QTest::newRow("no project: company prices, index applied")
            << "" << false << "" << all << "" << 0
            << QStringList{"1:C2:50", "1:C1:110", "1:C3:100", "1:C4", "2:F1", "3:N1", "4:N1", "6:S1:2.5"};
        // Only C3 has a project price, so it alone changes, from 100 to 90; the other contract
        // rows fall back to the company's price. The quote in the code also proves that the
        // project reaches the statement intact.
        QTest::newRow("project P'1: its price wins, listed once")
            << "P'1" << false << "" << all << "" << 0
            << QStringList{"1:C2:50", "1:C1:110", "1:C3:90", "1:C4", "2:F1", "3:N1", "4:N1", "6:S1:2.5"};
        // C2 drops out, as its price is dated 800 days back and was updated 25 months ago. Rows
        // that have no contract price at all, such as F1 and N1, are not touched by the condition.
        QTest::newRow("24 months: the price 25 months old is missing")
            << "" << false << "24" << all << "" << 0 << QStringList{"1:C1:110", "1:C3:100", "1:C4", "2:F1", "3:N1", "4:N1", "6:S1:2.5"};
        // The text is not empty, so search() still ticks OnlyUpdated. The list must equal the one
        // without a months condition instead of being empty or failing.
        QTest::newRow("months not a number: no condition")
            << "" << false << "x" << all << "" << 0
            << QStringList{"1:C2:50", "1:C1:110", "1:C3:100", "1:C4", "2:F1", "3:N1", "4:N1", "6:S1:2.5"};
        // Group 7 holds only N1, whose alias row comes along with it. Contract, favourite and
        // supplier rows belong to no group here and disappear.
        QTest::newRow("group alone: its item list") << "" << false << "" << QList<int>{-1, -1, 7} << "" << 0
                                                    << QStringList{"3:N1", "4:N1"};
        // Chapter 1 is tied to group 7 by the row (1,2,7) of PerekNoseKvuza, so adding the chapter
        // narrows nothing.
        QTest::newRow("group through the chapter") << "" << false << "" << QList<int>{1, -1, 7} << "" << 0
                                                   << QStringList{"3:N1", "4:N1"};
        // No group is tied to chapter 2. The choice must then give an empty list, not fall back to
        // an unfiltered one.
        QTest::newRow("another chapter: nothing") << "" << false << "" << QList<int>{2, -1, -1} << "" << 0
                                                  << QStringList();
        // Upper case finds "Sand". C2, C3 and C4 belong to "Sands Ltd" as well but are not
        // expected, so a supplier's name alone is no match.
        QTest::newRow("words: sand") << "" << false << "" << all << "SAND" << 0 << QStringList{"1:C1:110"};
        // The quote must not end the string inside the statement: the search has to run and find
        // nothing.
        QTest::newRow("words: quote and minus") << "" << false << "" << all << "o'x-y" << 0 << QStringList();
        // Choosing a supplier also removes the catalogue rows, which have none.
        QTest::newRow("one supplier") << "" << false << "" << all << "" << 12 << QStringList{"6:S1:2.5"};
    }
    void search()
    {
        QFETCH(QString, project);
        QFETCH(bool, catalogueOnly);
        QFETCH(QString, months);
        QFETCH(QList<int>, perekNoseKvuza);
        QFETCH(QString, text);
        QFETCH(int, spk);
        QFETCH(QStringList, expected);
        TestDatabase db;
        fill(db);
        // The form is never shown here. The state is written straight into its fields, so the test
        // covers the statement that RunSearch builds and not the reading of the controls.
        TFindItemNuk form(db.descriptor()->DatabaseName);
        form.Project = project;
        form.CatalogueOnly = catalogueOnly;
        // One column drives both fields: an empty text leaves the box unticked, while any other
        // text, even one that is not a number, ticks it.
        form.OnlyUpdated = !months.isEmpty();
        form.MonthsText = months;
        form.Perek = perekNoseKvuza[0];
        form.Nose = perekNoseKvuza[1];
        form.Kvuza = perekNoseKvuza[2];
        form.SearchText = text;
        form.SearchOn = !text.isEmpty();
        form.ChosenSpk = spk;
        form.RunSearch();
        QCOMPARE(rows(*form.Tb_ItemsNuk), expected);
        // Searching must only read: the catalogue still holds the two items that fill() put there.
        QVERIFY(db.value(QStringLiteral("SELECT count(*) FROM nuk.ItemsNuk")).toInt() == 2);
    }

    // The statement runs again only when its text or a value changed.
    void rerunsOnlyOnChange()
    {
        TestDatabase db;
        fill(db);
        TFindItemNuk form(db.descriptor()->DatabaseName);
        form.SearchOn = true;
        form.SearchText = QStringLiteral("sand");
        form.RunSearch();
        // The second call has the same text and the same values, so the open result is kept and
        // the count stays at 1.
        form.RunSearch();
        QCOMPARE(form.OpenCount(), 1);
        form.SearchText = QStringLiteral("cement"); // same text, another value
        form.RunSearch();
        QCOMPARE(form.OpenCount(), 2);
        // Only the item row is found. The alias row of N1 carries the description Portland, which
        // does not contain the word.
        QCOMPARE(rows(*form.Tb_ItemsNuk), QStringList{"4:N1"});
        // With SlowNet set and no words to search for, RunSearch leaves the query closed instead
        // of fetching the whole list.
        form.SlowNet = true;
        form.SearchOn = false;
        form.RunSearch();
        QVERIFY(!form.Tb_ItemsNuk->Active());
    }

    // The expected text is built by lookup() from the result; a missing price is written as "-" to
    // tell it from a price of 0.
    void lookup_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("expected"); // Sug:Spk:Prc:Teur, '' when empty
        // Being hidden keeps an item out of the list only: a user who types its code still gets
        // it. Supplier 0 marks a catalogue row.
        QTest::newRow("hidden item still found") << "N2" << "" << "4:0:-:Hidden bolt";
        QTest::newRow("project price") << "C3" << "P'1" << "1:10:90:Stone";
        QTest::newRow("company price, index") << "C1" << "" << "1:10:110:Sand";
        QTest::newRow("index without base: no price") << "C4" << "" << "1:10:-:Tile";
        // P'1 has no price of its own for C1, so the company's indexed 110 is used. C1 is a
        // favourite too, yet the contract row (type 1) comes before the favourite (type 2).
        QTest::newRow("contract before favourite") << "C1" << "P'1" << "1:10:110:Sand";
        QTest::newRow("supplier item") << "S1" << "" << "6:12:2.5:Brick";
        // The code holds quotes and a condition that is true for every row. It must be compared as
        // plain text, so no item is found.
        QTest::newRow("unknown") << "x' OR '1'='1" << "" << "";
    }
    void lookup()
    {
        QFETCH(QString, item);
        QFETCH(QString, project);
        QFETCH(QString, expected);
        TestDatabase db;
        fill(db);
        TFindItemNuk form(db.descriptor()->DatabaseName);
        // The lookup takes the code and project as arguments and needs neither RunSearch nor a
        // shown window.
        const TItemKbl r = form.LookupItem(item, project);
        const QString got = r.IsEmpty ? QString()
                                      : QStringLiteral("%1:%2:%3:%4")
                                            .arg(r.Sug)
                                            .arg(r.Spk)
                                            .arg(r.HasPrc ? QString::number(r.Prc) : QStringLiteral("-"), r.Teur);
        QCOMPARE(got, expected);
    }

    // Enter in the search box searches and Escape drops the words, neither
    // closes the window; Escape in the list closes it.
    void searchBoxKeys()
    {
        TestDatabase db;
        fill(db);
        TFindItemNuk form(db.descriptor()->DatabaseName);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Showing the window runs the search by itself: these are the 8 rows expected in
        // search_data() when no project and no filter are set.
        QCOMPARE(form.NukGrid1->model()->rowCount(), 8);
        form.Edit1->setFocus();
        QTest::keyClicks(form.Edit1, QStringLiteral("brick"));
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        // Return in a dialog normally presses its default button, so the box has to keep the key
        // to itself for the window to stay open.
        QVERIFY(form.isVisible());
        QVERIFY(form.FilterBtn->isChecked());
        QCOMPARE(form.NukGrid1->model()->rowCount(), 1);
        QVERIFY(form.Edit2->isVisible());
        QCOMPARE(form.Edit2->text(), QStringLiteral("(12) Bricks"));
        // The single row found became the current one, and GetResult reads from it, so no click in
        // the list is needed before choosing.
        QCOMPARE(form.GetResult().Item, QStringLiteral("S1"));
        // The same key has two meanings, decided by the focus: here it only drops the filter and
        // brings the 8 rows back, while in the grid below it rejects the dialog.
        QTest::keyClick(form.Edit1, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QVERIFY(!form.FilterBtn->isChecked());
        QCOMPARE(form.NukGrid1->model()->rowCount(), 8);
        form.NukGrid1->setFocus();
        QTest::keyClick(form.NukGrid1, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }

    // Contract (1), favourite (2) and supplier (6) rows are painted in
    // their colours; catalogue rows and the current row keep the grid's.
    void rowColours()
    {
        TestDatabase db;
        fill(db);
        TFindItemNuk form(db.descriptor()->DatabaseName);
        // The size leaves room for enough rows to show the types demanded at the end; rows outside
        // the viewport would have no valid cell and go unchecked.
        form.resize(900, 560);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TQuery &list = *form.Tb_ItemsNuk;
        QVERIFY(list.RecordCount() >= 4);
        form.NukGrid1->setFocus();
        QTest::keyClick(form.NukGrid1, Qt::Key_Home); // the current row: the first
        QApplication::processEvents();
        // The picture is taken once, while the first row is current. The loop below moves the
        // cursor with SetRecNo, which would otherwise repaint the row being measured as the
        // current one.
        const QImage shot = form.NukGrid1->viewport()->grab().toImage();
        QStringList seen;
        // Starts at 1 because row 0 is the current row and is checked separately. Model rows count
        // from 0 and record numbers from 1, hence SetRecNo(row + 1).
        for (int row = 1; row < list.RecordCount(); ++row) {
            list.SetRecNo(row + 1);
            const int sug = int(list.FieldByName(QStringLiteral("Sug")).AsInteger());
            const QRect cell = form.NukGrid1->visualRect(form.NukGrid1->model()->index(row, 1));
            if (!cell.isValid())
                continue;
            // A point close to the cell's corner shows the background, clear of the grid line and
            // of the text.
            const QColor pixel = shot.pixelColor(cell.left() + 3, cell.top() + 2);
            // An invalid colour means the type has none of its own. Such a row is only required
            // not to have either of the two special colours, since the grid's own background
            // depends on the style.
            const QColor expected = TFindItemNuk::RowColor(sug);
            if (expected.isValid())
                QCOMPARE(pixel.rgb(), expected.rgb());
            else
                QVERIFY2(pixel != QColor(0xCA, 0xFF, 0xCA) && pixel != QColor(0xCA, 0xFF, 0xFF), qPrintable(pixel.name()));
            seen << QString::number(sug);
        }
        // The current row keeps the grid's look.
        const QRect first = form.NukGrid1->visualRect(form.NukGrid1->model()->index(0, 1));
        QVERIFY(shot.pixelColor(first.left() + 3, first.top() + 2) != TFindItemNuk::RowColor(1));
        // Every kind was on the screen.
        for (const char *sug : {"1", "2", "4", "6"})
            QVERIFY2(seen.contains(QLatin1String(sug)), qPrintable(seen.join(QLatin1Char(','))));
    }

    // The item-sheet button ("מפרט") shows only on a row with a file and opens
    // that file; the months of recent prices are the user's own: read at
    // the showing, written at the closing (a months text that is not a
    // number is not kept).
    void itemSheetAndMonths()
    {
        TestDatabase db;
        fill(db);
        // The months settings start as ticked with 6 months. The item sheet is given to S1 alone,
        // so N1 can serve as the row without a file.
        db.exec(QStringLiteral("UPDATE nuk.ItemsSpkFile SET FileName='/specs/brick 1.pdf' WHERE Item='S1';"
                               "INSERT INTO dbkbl.Users (UserName,OnlyUpdatedLocal,OnlyUpdatedTkufaLocal) VALUES ('dana',1,6)"));
        TFindItemNuk form(db.descriptor()->DatabaseName);
        // Must be set before show(), because the user's settings are read when the window is
        // shown.
        form.UserName = QStringLiteral("dana");
        QStringList opened;
        // Replaces the opening of the file, so that the test records the path and starts no
        // outside program.
        form.OpenFile = [&](const QString &path) { opened << path; };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.CheckBox1B->isChecked());
        QCOMPARE(form.Edit5B->text(), QStringLiteral("6"));
        TQuery &list = *form.Tb_ItemsNuk;
        // Moving the query's cursor is enough: the button follows the current record, with no
        // click in the grid.
        QVERIFY(list.Locate(QStringLiteral("Item"), QStringLiteral("N1")));
        QVERIFY(!form.SpeedButton1->isVisible());
        QVERIFY(list.Locate(QStringLiteral("Item"), QStringLiteral("S1")));
        QVERIFY(form.SpeedButton1->isVisible());
        QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("/specs/brick 1.pdf")});

        form.Edit5B->setText(QStringLiteral("9"));
        form.CheckBox1B->setChecked(false);
        // Cancelling saves the settings too; accept() further down shows the same for the other
        // way out.
        form.reject();
        QCOMPARE(db.value(QStringLiteral("SELECT OnlyUpdatedLocal||'/'||OnlyUpdatedTkufaLocal FROM dbkbl.Users WHERE UserName='dana'"))
                     .toString(),
                 QStringLiteral("0/9"));
        // The same form is shown again and must read the values just written, 0 and 9, from the
        // database.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.CheckBox1B->isChecked());
        QCOMPARE(form.Edit5B->text(), QStringLiteral("9"));
        // The two settings are saved independently: the tick becomes 1, while "abc" is refused and
        // the stored 9 stays, giving "1/9".
        form.Edit5B->setText(QStringLiteral("abc"));
        form.CheckBox1B->setChecked(true);
        form.accept();
        QCOMPARE(db.value(QStringLiteral("SELECT OnlyUpdatedLocal||'/'||OnlyUpdatedTkufaLocal FROM dbkbl.Users WHERE UserName='dana'"))
                     .toString(),
                 QStringLiteral("1/9"));
    }

    // Only back-office users who may edit add catalogue items: for the others
    // Insert in the search box adds no row and the list stays read-only.
    void catalogueRights_data()
    {
        QTest::addColumn<bool>("backOffice");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("editable");
        QTest::newRow("back office") << true << false << true;
        QTest::newRow("back office, read only") << true << true << false;
        QTest::newRow("no back office") << false << false << false;
    }
    void catalogueRights()
    {
        QFETCH(bool, backOffice);
        QFETCH(bool, readOnly);
        QFETCH(bool, editable);
        TestDatabase db;
        fill(db);
        // SecurityForm is a global, and a failed check returns from the function at once. The
        // destructor removes it on that path as well. As login is declared before the form, the
        // form is gone before the login is.
        struct Login
        {
            Login() { CreateSecurityForm(); }
            ~Login() { DestroySecurityForm(); }
        } login;
        // The rights are set before the form is built and shown, so that it starts with them.
        SecurityForm->BackOffice = backOffice;
        SecurityForm->BackOfficeReadonly = readOnly;
        TFindItemNuk form(db.descriptor()->DatabaseName);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.NukGrid1->ReadOnly, !editable);
        form.Edit1->setFocus();
        QTest::keyClick(form.Edit1, Qt::Key_Insert);
        // The key is pressed in all three cases; the query may enter insert state only for the
        // user who has the right, and must stay out of it for the others.
        QCOMPARE(form.Tb_ItemsNuk->State() == TDataSetState::dsInsert, editable);
        form.reject();
    }

    // A back-office user types a new catalogue item into the list: Insert in
    // the search box opens a row with the next customer code, the editor on
    // its description; the unit is chosen by typing its name; Insert writes
    // code, description and unit. Only catalogue rows may be edited; a row
    // left without a description is dropped unwritten.
    void catalogueEditing()
    {
        TestDatabase db;
        fill(db);
        struct Login
        {
            Login() { CreateSecurityForm(); }
            ~Login() { DestroySecurityForm(); }
        } login;
        SecurityForm->BackOffice = true;
        // Collects the texts of message boxes in messages, so the test can check both that a
        // message came and that no further one did.
        ModalDriver driver;
        TFindItemNuk form(db.descriptor()->DatabaseName);
        form.resize(900, 560);
        form.show();
        form.activateWindow();
        // An exposed window is not enough here: QApplication::focusWidget() gives a widget only
        // while a window of the application is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        TNukGrid &grid = *form.NukGrid1;
        TQuery &list = *form.Tb_ItemsNuk;
        // Whole-row selection is the resting state. It is switched off while a row is edited, so
        // that single cells can be entered, and must be back after each edit.
        QVERIFY(grid.Options & dgRowSelect);
        // Asked anew for each key, since Tab moves the focus to another cell and a kept pointer
        // could be the wrong widget.
        auto typed = [] { return QApplication::focusWidget(); };

        form.Edit1->setFocus();
        QTest::keyClick(form.Edit1, Qt::Key_Insert);
        QCOMPARE(list.State(), TDataSetState::dsInsert);
        // No catalogue code starts with a minus yet, so the first one is 1, padded to nine digits
        // behind the minus.
        QCOMPARE(list.FieldByName(QStringLiteral("Item")).AsString(), QStringLiteral("-000000001"));
        QCOMPARE(list.FieldByName(QStringLiteral("Sug")).AsInteger(), 4);
        QVERIFY(!(grid.Options & dgRowSelect));
        TNukInplaceEdit *editor = grid.InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(typed(), editor);
        // The editor stands on the new row's description cell.
        const QRect cell = grid.visualRect(grid.model()->index(list.CurrentRow(), 1));
        QVERIFY2(cell.contains(editor->geometry().center()), qPrintable(QStringLiteral("%1,%2 in %3,%4 %5x%6")
                                                                           .arg(editor->geometry().center().x())
                                                                           .arg(editor->geometry().center().y())
                                                                           .arg(cell.x())
                                                                           .arg(cell.y())
                                                                           .arg(cell.width())
                                                                           .arg(cell.height())));
        QTest::keyClicks(typed(), QStringLiteral("Rebar 12"));
        QTest::keyClick(typed(), Qt::Key_Tab);
        // One letter is enough to complete the unit: "k" matches "kg", the only unit in YmNuk.
        QTest::keyClicks(typed(), QStringLiteral("k"));
        QCOMPARE(list.FieldByName(QStringLiteral("TeurYm")).AsString(), QStringLiteral("kg"));
        // Insert has a second meaning inside the editor: it posts the row instead of opening
        // another one.
        QTest::keyClick(typed(), Qt::Key_Insert);
        QCOMPARE(list.State(), TDataSetState::dsBrowse);
        // The unit is stored by its code, 1, although the user typed its name.
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(Item||':'||Teur||':'||Ym, ',') FROM nuk.ItemsNuk "
                                         "WHERE Item LIKE '-%'"))
                     .toString(),
                 QStringLiteral("-000000001:Rebar 12:1"));
        QVERIFY(grid.Options & dgRowSelect);
        QVERIFY(!editor->isVisible());

        // A contract row is not the catalogue's.
        QVERIFY(list.Locate(QStringLiteral("Item"), QStringLiteral("C1")));
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_F2);
        QCOMPARE(list.State(), TDataSetState::dsBrowse);
        QCOMPARE(driver.messages, QStringList{QStringLiteral("ניתן לעדכן פרטי נוק בלבד")});

        // A catalogue row's description is edited in place (N1's alias row,
        // type 3, stands before it).
        QVERIFY(list.Locate(QStringLiteral("Item;Sug"), QVariantList{QStringLiteral("N1"), 4}));
        form.activateWindow(); // back from the message box
        QVERIFY(QTest::qWaitForWindowActive(&form));
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_F2);
        QCOMPARE(list.State(), TDataSetState::dsEdit);
        QCOMPARE(typed(), grid.InplaceEditor());
        // The editor opens with the caret behind the existing text, so the typed words are added
        // to "Cement" and do not replace it.
        QTest::keyClicks(typed(), QStringLiteral(" grey"));
        QTest::keyClick(typed(), Qt::Key_Insert);
        QCOMPARE(list.State(), TDataSetState::dsBrowse);
        QCOMPARE(db.value(QStringLiteral("SELECT Teur||':'||Ym FROM nuk.ItemsNuk WHERE Item='N1'")).toString(),
                 QStringLiteral("Cement grey:1"));

        // A new row left without a description is dropped, unasked.
        const int rows = list.RecordCount();
        form.Edit1->setFocus();
        QTest::keyClick(form.Edit1, Qt::Key_Insert);
        QCOMPARE(list.State(), TDataSetState::dsInsert);
        // Nothing was typed in between, so the key that would post the row discards it and the
        // record count returns to what it was.
        QTest::keyClick(typed(), Qt::Key_Insert);
        QCOMPARE(list.State(), TDataSetState::dsBrowse);
        QCOMPARE(list.RecordCount(), rows);
        // The three items are the two from fill() and the "Rebar 12" written above. The message
        // count stays at 1, so dropping the row showed no box.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM nuk.ItemsNuk")).toInt(), 3);
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY(grid.Options & dgRowSelect);
        form.reject();
    }
};

// Supplies main() with an application object and runs the private slots; a slot named like another
// with "_data" added supplies its rows. The .moc include below is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(tst_FindItemNuk)
#include "tst_FindItemNuk.moc"
