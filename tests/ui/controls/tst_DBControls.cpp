// The bound check box, radio group and memo over a small real table: no
// write into a dataset without a record, a refused choice put back, the
// stored values of the items, the items' columns, and the memo's typing
// written when it is left.
#include "core/data/NukTable.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "tests/support/TestDatabase.h"
#include "ui/controls/DBCheckBox.h"
#include "ui/controls/DBMemo.h"
#include "ui/controls/DBRadioGroup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Hebrew letters come from the keyboard as text.
void typeText(QWidget *w, const QString &text)
{
    // Each character goes out as its own press and release with key code 0, so the widget has only
    // the text to go by. sendEvent() delivers before it returns: when the loop ends the whole text
    // has been handled.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// A click on the item's round mark, which stands at the reading start.
void clickItem(QRadioButton *item)
{
    // The mark is hit 8 pixels in from the start edge: an item 100 wide is clicked at x = 92 right
    // to left, at x = 8 left to right.
    const int x = item->isRightToLeft() ? item->width() - 8 : 8;
    QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, QPoint(x, item->height() / 2));
}

} // namespace

// One database table serves the whole run, its rows renewed by init(). Each test calls build() for
// a fresh form, and cleanup() drops that form; the raw pointers below are for use only between the
// two.
class tst_DBControls : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QWidget> m_form;
    TNukTable *m_rows = nullptr;
    TDataSource *m_source = nullptr;
    TDBCheckBox *m_check = nullptr;
    TDBRadioGroup *m_radio = nullptr;
    TDBMemo *m_memo = nullptr;
    QLineEdit *m_other = nullptr;
    // Filled by the exception hook: what a control's handler throws during a click ends up here,
    // not in the test method.
    QStringList m_errors;
    // The byUser flag of each OnClick, in order. It is a member because the handler stays on the
    // radio group until cleanup(), longer than the locals of the test that set it.
    QList<bool> m_clicks;

    // Opens the table on the rows that match where and binds the three controls to it. An empty
    // string sets no condition, so both rows come; "1=0" gives an open table without a record.
    void build(const QString &where)
    {
        m_form = std::make_unique<QWidget>();
        m_form->setGeometry(200, 100, 420, 320);
        auto *layout = new QVBoxLayout(m_form.get());
        m_rows = new TNukTable(m_form.get());
        m_rows->SetName(QStringLiteral("rows"));
        m_rows->DatabaseName = QStringLiteral("DB");
        m_rows->SetTableName(QStringLiteral("dbc_row"));
        // The order by id makes row 1 the current record after Open() and row 2 the one Next()
        // reaches; the tests count on both.
        m_rows->SetIndexFieldNames(QStringLiteral("id"));
        m_rows->UpdateKeyFields = QStringLiteral("id");
        m_rows->SetManualUpdateObj(false);
        m_rows->SetWhereFilter(where);
        m_rows->Open();
        m_source = new TDataSource(m_form.get(), m_rows);
        m_check = new TDBCheckBox(QStringLiteral("סגור"), m_form.get());
        m_check->SetDataSource(m_source);
        m_check->SetDataField(QStringLiteral("flag"));
        // Stored as 0, 1, 2: not the items' numbers.
        m_radio = new TDBRadioGroup(QStringLiteral("הגבלה"),
                                    {QStringLiteral("ללא"), QStringLiteral("חוזה"), QStringLiteral("בקרה")}, m_form.get());
        m_radio->Values = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
        m_radio->SetDataSource(m_source);
        m_radio->SetDataField(QStringLiteral("kind"));
        m_memo = new TDBMemo(m_form.get());
        m_memo->SetDataSource(m_source);
        m_memo->SetDataField(QStringLiteral("note"));
        // Not bound to the source: it only gives the focus somewhere to go, which is how the tests
        // leave the memo.
        m_other = new QLineEdit(m_form.get());
        for (QWidget *w : {static_cast<QWidget *>(m_check), static_cast<QWidget *>(m_radio),
                           static_cast<QWidget *>(m_memo), static_cast<QWidget *>(m_other)})
            layout->addWidget(w);
        m_form->show();
        // Active, not merely exposed: the memo tests move the focus, and focus changes reach the
        // widgets only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->descriptor();
        m_db->exec("CREATE TABLE nuk.dbc_row (id integer PRIMARY KEY, flag smallint, kind smallint, note varchar(200))");
        // Holds for the whole run: the column test and the memo's ink test expect the reading
        // start at the right.
        qApp->setLayoutDirection(Qt::RightToLeft);
        // The messages are Hebrew, so what() is read as UTF-8. The hook keeps this, which is why
        // cleanupTestCase() takes it away again.
        SetExceptionHook([this](const QString &, const std::exception &e) { m_errors << QString::fromUtf8(e.what()); });
    }
    void cleanupTestCase()
    {
        SetExceptionHook(nullptr);
        // The form goes before the database, since its table works on that database.
        m_form.reset();
        m_db.reset();
    }
    void init()
    {
        m_errors.clear();
        m_clicks.clear();
        m_db->exec("DELETE FROM nuk.dbc_row");
        // Row 1 has kind 2 and a note, row 2 has kind 0 and a NULL note. init() runs before each
        // data row too, so a posted change never reaches the next case.
        m_db->exec("INSERT INTO nuk.dbc_row VALUES (1, 0, 2, 'ישן'), (2, 1, 0, NULL)");
    }
    void cleanup() { m_form.reset(); }

    // A dataset without a record: a click on either control would otherwise
    // start a new row through the edit.
    void noRecordTakesNoWrite_data()
    {
        QTest::addColumn<int>("control"); // 0 check box, 1 radio item, 2 memo
        QTest::newRow("check box") << 0;
        QTest::newRow("radio group") << 1;
        QTest::newRow("memo") << 2;
    }
    void noRecordTakesNoWrite()
    {
        QFETCH(int, control);
        build(QStringLiteral("1=0"));
        QVERIFY(m_rows->IsEmpty());
        if (control == 0) {
            QTest::mouseClick(m_check, Qt::LeftButton);
        } else if (control == 1) {
            clickItem(m_radio->Item(1));
        } else {
            // The memo writes when it is left, so typing alone would prove nothing here; moving
            // the focus to m_other is the attempt to write.
            m_memo->setFocus();
            typeText(m_memo, QStringLiteral("חדש"));
            m_other->setFocus();
        }
        // A started insert would show as another state and an added row in the count; -1 is the
        // radio group with no item chosen.
        QCOMPARE(m_rows->State(), TDataSetState::dsBrowse);
        QCOMPARE(m_rows->RecordCount(), 0);
        QVERIFY(!m_check->isChecked());
        QCOMPARE(m_radio->ItemIndex(), -1);
        QVERIFY(m_memo->toPlainText().isEmpty());
    }

    void radioChoiceWritesItsValueOrIsPutBack_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("allowed") << false;
        QTest::newRow("refused before the write") << true;
    }
    void radioChoiceWritesItsValueOrIsPutBack()
    {
        QFETCH(bool, refused);
        build(QString());
        // Row 1 holds kind 2, which is the value of the third item.
        QCOMPARE(m_radio->ItemIndex(), 2);
        QList<bool> &clicks = m_clicks;
        m_radio->OnClick = [this](TDBRadioGroup &, bool byUser) { m_clicks << byUser; };
        // Thrown while the click is being handled, before the dataset is touched: the hook notes
        // the message, the click returns normally, and the state is still dsBrowse below.
        m_radio->BeforeChange = [refused] {
            if (refused)
                throw NukError(QStringLiteral("החוזה חתום"));
        };
        clickItem(m_radio->Item(0));
        if (refused) {
            QCOMPARE(m_errors, QStringList{QStringLiteral("החוזה חתום")});
            QCOMPARE(m_rows->State(), TDataSetState::dsBrowse);
            QCOMPARE(m_rows->FieldByName(QStringLiteral("kind")).AsInteger(), 2);
            QCOMPARE(m_radio->ItemIndex(), 2);
            // The index and the marks are checked apart: the click has already moved the mark, so
            // putting the choice back must restore the buttons as well.
            QVERIFY(m_radio->Item(2)->isChecked() && !m_radio->Item(0)->isChecked());
            QVERIFY(clicks.isEmpty());
            return;
        }
        // The choice starts the edit and sets the field from 2 to 0, but the table in the database
        // changes only with Post().
        QCOMPARE(m_rows->State(), TDataSetState::dsEdit);
        QCOMPARE(m_rows->FieldByName(QStringLiteral("kind")).AsInteger(), 0);
        QCOMPARE(clicks, QList<bool>{true});
        m_rows->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT kind FROM nuk.dbc_row WHERE id=1")).toInt(), 0);
        // The next record's value moves the choice, and says it came from
        // the record.
        m_rows->Next();
        // Row 2 also holds kind 0, the item just chosen, so the index stays at 0 here; the move
        // that shows comes with the reopening below.
        QCOMPARE(m_radio->ItemIndex(), 0);
        // Changed behind the dataset's back, so it must be closed and opened to see it. That
        // returns to row 1, now with kind 1: the choice goes from item 0 to item 1 and OnClick
        // reports false.
        m_db->exec("UPDATE nuk.dbc_row SET kind=1 WHERE id=1");
        m_rows->Close();
        m_rows->Open();
        QCOMPARE(m_radio->ItemIndex(), 1);
        QCOMPARE(clicks.last(), false);
    }

    void radioItemsStandInColumns_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("rowOfItem"); // grid row of items 0, 1, 2
        QTest::newRow("one column") << 1 << QStringLiteral("012");
        QTest::newRow("one row") << 3 << QStringLiteral("000");
        // Three items in two columns need two rows: items 0 and 1 fill the first column at rows 0
        // and 1, item 2 starts the second at row 0.
        QTest::newRow("two columns, filled downwards") << 2 << QStringLiteral("010");
    }
    void radioItemsStandInColumns()
    {
        QFETCH(int, columns);
        QFETCH(QString, rowOfItem);
        build(QString());
        m_radio->SetColumns(columns);
        // The new layout is applied through the event loop, so the positions are read only after
        // the wait and one more round of events.
        QTRY_VERIFY(m_radio->Item(2)->geometry().isValid());
        QApplication::processEvents();
        QString rows;
        const int top = m_radio->Item(0)->geometry().top();
        // The item's height serves as the row step, and adding half of it rounds to the nearest
        // row. With height 20 and a gap of 4, item 2 of one column lies at 48: (48 + 10) / 20 = 2.
        // The gap must stay under a quarter of the height, or row 2 would count as 3.
        const int step = m_radio->Item(0)->geometry().height();
        for (int i = 0; i < 3; ++i)
            rows += QString::number((m_radio->Item(i)->geometry().top() - top + step / 2) / step);
        QCOMPARE(rows, rowOfItem);
        // Items of one row stand side by side, the first at the reading start
        // (the right in Hebrew).
        if (columns > 1)
            QVERIFY(m_radio->Item(0)->geometry().left() > m_radio->Item(columns == 2 ? 2 : 1)->geometry().left());
    }

    void memoKeepsTypingUntilLeft()
    {
        build(QString());
        QCOMPARE(m_memo->toPlainText(), QStringLiteral("ישן"));
        m_memo->setFocus();
        m_memo->selectAll();
        typeText(m_memo, QStringLiteral("חדש"));
        // The record's own notices while the user types do not undo it.
        m_check->ResetToField();
        Q_EMIT m_source->dataSetChanged();
        QCOMPARE(m_memo->toPlainText(), QStringLiteral("חדש"));
        // Typing alone leaves the dataset in browse; only leaving the memo, next, starts the edit
        // and sets the field.
        QCOMPARE(m_rows->State(), TDataSetState::dsBrowse);
        m_other->setFocus();
        QCOMPARE(m_rows->State(), TDataSetState::dsEdit);
        QCOMPARE(m_rows->FieldByName(QStringLiteral("note")).AsString(), QStringLiteral("חדש"));
        // An emptied memo clears the field.
        m_memo->setFocus();
        // The dataset is still in the edit begun above, so this second change joins it and the
        // single Post() below saves the end result.
        m_memo->selectAll();
        QTest::keyClick(m_memo, Qt::Key_Delete);
        m_other->setFocus();
        // Emptied means NULL, not an empty string, both in the field and, after the post, in the
        // database.
        QVERIFY(m_rows->FieldByName(QStringLiteral("note")).IsNull());
        m_rows->Post();
        QVERIFY(m_db->value(QStringLiteral("SELECT note FROM nuk.dbc_row WHERE id=1")).isNull());
    }
    // A Hebrew memo reads from the right; typing not yet left goes with a
    // post of its record.
    void memoReadsFromTheRightAndPostsItsTyping()
    {
        build(QString());
        QGuiApplication::processEvents();
        // Only the viewport is grabbed, as a dark frame line at the left would count as ink.
        const QImage image = m_memo->viewport()->grab().toImage();
        int leftmostInk = image.width();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    leftmostInk = std::min(leftmostInk, x);
        // A pixel with a grey value under 128 is ink. In a viewport 400 wide the leftmost one must
        // lie beyond x = 200, which the short note of row 1 allows when it starts at the right.
        QVERIFY2(leftmostInk > image.width() / 2, qPrintable(QString::number(leftmostInk)));
        m_memo->setFocus();
        m_memo->selectAll();
        typeText(m_memo, QStringLiteral("חדש"));
        // The memo still has the focus and has written nothing yet. Post() itself must fetch the
        // typing before it saves, or the old note would be stored.
        m_rows->Edit();
        m_rows->Post();
        QCOMPARE(m_rows->FieldByName(QStringLiteral("note")).AsString(), QStringLiteral("חדש"));
        QCOMPARE(m_db->value(QStringLiteral("SELECT note FROM nuk.dbc_row WHERE id=1")).toString(), QStringLiteral("חדש"));
    }
};

QTEST_MAIN(tst_DBControls)
#include "tst_DBControls.moc"
