// The missing-value dialog as the index look-ups open it: the text, the
// value typed, the check box that keeps it, Cancel, English captions.
#include "core/data/NukDatabase.h"
#include "core/lib/GetMddValForm.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// Runs fn on the dialog once it is shown; the label's text is kept.
void whenShown(QString &label, const std::function<void(TGetMddValForm &)> &fn)
{
    // The timer fires inside the dialog's own event loop, so whenShown() must be called before the
    // look-up that blocks. label is held by reference and must outlive the timer; fn is copied.
    QTimer::singleShot(50, [&label, fn] {
        auto *form = qobject_cast<TGetMddValForm *>(QApplication::activeModalWidget());
        // With no such dialog open nothing is run and label stays empty, which the caller's
        // comparison then reports.
        if (!form)
            return;
        label = form->Label1->text();
        fn(*form);
    });
}

} // namespace

class tst_GetMddValForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test and data row, so the language that captions() switches
    // does not reach the next one.
    void init()
    {
        HebrewInterface = true;
        AskForMissingIndexValue = true;
        InstallGetMddValForm();
    }

    void typedValue_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("not kept") << false;
    }
    void typedValue()
    {
        QFETCH(bool, keep);
        TestDatabase db;
        // A monthly index with no row in MddVal, so the look-up must ask.
        db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (7,'בנייה',1,0)"));
        QString label;
        bool checkedAtStart = false;
        whenShown(label, [&](TGetMddValForm &form) {
            // Read before any key is pressed, since Space may clear the box. It is checked after
            // the look-up, because a failing QVERIFY in here would leave only the lambda.
            checkedAtStart = form.CheckBox1->isChecked();
            QTest::keyClicks(form.Edit1, QStringLiteral("104.5"));
            // Space clears the check box; Return is OK (the default button).
            if (!keep)
                QTest::keyClick(form.CheckBox1, Qt::Key_Space);
            QTest::keyClick(form.Edit1, Qt::Key_Return);
        });
        // The typed value is returned whether or not it is kept; the check box decides only about
        // the stored row.
        QCOMPARE(IndexValue(db.descriptor(), 7, true, day(2025, 3, 15), day(2025, 3, 15)), 104.5);
        // A monthly index is named by month and year, without the day.
        QCOMPARE(label, QStringLiteral("חסר ערך מדד בנייה לחודש 3/25"));
        QVERIFY(checkedAtStart);
        // The row carries the date that was asked for; unkept, the count must be 0.
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.MddVal WHERE Mdd=7 AND Tar='2025-03-15' AND Val=104.5"))
                     .toInt(),
                 keep ? 1 : 0);
    }

    void cancelled()
    {
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO nuk.Mdd (Mdd,Teur,IsHodshi,IsSal) VALUES (7,'בנייה',1,0)"));
        QString label;
        whenShown(label, [](TGetMddValForm &form) {
            // Something is typed first, so that Cancel has a value to throw away.
            QTest::keyClicks(form.Edit1, QStringLiteral("99"));
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        try {
            IndexValue(db.descriptor(), 7, true, day(2025, 3, 15), day(2025, 3, 15));
            // Reached only if the look-up returned normally; without it a missing error would pass
            // unnoticed.
            QFAIL("no error");
        } catch (const NukError &e) {
            QCOMPARE(e.message(), QStringLiteral("Index Value Required."));
        }
        QCOMPARE(db.value(QStringLiteral("SELECT COUNT(*) FROM nuk.MddVal")).toInt(), 0);
    }

    void captions_data()
    {
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("hebrew") << true
                                << QStringList{"נתוני מדד", "ערך מדד", "עדכן טבלאת מדדים", "אישור", "ביטול"};
        QTest::newRow("english") << false
                                 << QStringList{"Index Info", "Index Value", "Update Database Index Table", "OK", "Cancel"};
    }
    void captions()
    {
        QFETCH(bool, hebrew);
        QFETCH(QStringList, texts);
        // Set before the form is built, because its captions are read straight after construction.
        HebrewInterface = hebrew;
        TGetMddValForm form;
        // Title, value label, check box, OK and Cancel, in the order of the texts in
        // captions_data().
        QCOMPARE((QStringList{form.windowTitle(), form.Label2->text(), form.CheckBox1->text(), form.BitBtn1->text(),
                              form.BitBtn2->text()}),
                 texts);
        QVERIFY(form.BitBtn1->isDefault());
        // Hebrew reads from the right: the label stands right of the value.
        QCOMPARE(form.Label2->geometry().center().x() > form.Edit1->geometry().center().x(), hebrew);
    }
};

// The dialog is a widget, so a full QApplication is needed.
QTEST_MAIN(tst_GetMddValForm)
#include "tst_GetMddValForm.moc"
