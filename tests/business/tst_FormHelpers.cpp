/*
 * Checks small helpers for forms: a common grid style, the centring of buttons and labels, and
 * Base64 text in lines. The layout tests build real widgets on a dialog that is not shown, call
 * the helper and compare geometry, above all where halves must be rounded to the even number. The
 * encoding tests read from a buffer and compare line lengths and the decoded bytes.
 */
#include "business/FormHelpers.h"
#include "ui/grid/GridStyle.h"
#include "ui/grid/NukGrid.h"

#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class tst_FormHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void gridStyleOnEveryGridOfAForm();
    void centeredButtons_data();
    void centeredButtons();
    void centeredLabel();
    void base64Lines_data();
    void base64Lines();
    void base64FromCurrentPosition();
};

void tst_FormHelpers::gridStyleOnEveryGridOfAForm()
{
    QDialog form;
    auto *outer = new TNukGrid(&form);
    // This grid sits inside a plain widget, not directly on the form, so the helper has to search
    // all levels below the form.
    auto *inner = new TNukGrid(new QWidget(&form));
    ApplyGridStyleToForm(&form);
    for (TNukGrid *grid : {outer, inner}) {
        QCOMPARE(grid->ColorActiveRec, QColor(0xff, 0xff, 0xcc));
        QCOMPARE(grid->ColorFocus, QColor(0, 0, 0x80));
        QCOMPARE(grid->ColorFocusFont, QColor(Qt::white));
        QCOMPARE(grid->ColorFont, QColor(Qt::black));
        QCOMPARE(grid->ColorIncSrch, QColor(Qt::red));
        QVERIFY(grid->ShowEditorOnEdit);
        QVERIFY(!(grid->Options & dgConfirmDelete));
        // Clearing the delete confirmation must not disturb the other option bits. Editing stands
        // for them here.
        QVERIFY(grid->Options & dgEditing);
    }
}

void tst_FormHelpers::centeredButtons_data()
{
    QTest::addColumn<int>("formWidth");
    QTest::addColumn<int>("buttonWidth");
    QTest::addColumn<int>("confirmLeft");
    QTest::addColumn<int>("cancelLeft");
    // OK starts a quarter of its width right of the middle, Cancel five quarters left of it: 200 +
    // 20 = 220 and 200 - 100 = 100. That leaves half a button's width, 40, between them.
    QTest::newRow("even") << 400 << 80 << 220 << 100;
    // 75/4 = 18.75 -> 19; 75*5/4 = 93.75 -> 94; 301/2 = 150.5 -> 150 (to even).
    QTest::newRow("halves to even") << 301 << 75 << 169 << 56;
    // 10/4 = 2.5 -> 2; 50/4 = 12.5 -> 12.
    QTest::newRow("button halves") << 200 << 10 << 102 << 88;
}

void tst_FormHelpers::centeredButtons()
{
    QFETCH(int, formWidth);
    QFETCH(int, buttonWidth);
    QFETCH(int, confirmLeft);
    QFETCH(int, cancelLeft);
    QDialog form;
    form.resize(formWidth, 120);
    auto *ok = new QPushButton(QStringLiteral("OK"), &form);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &form);
    ok->setGeometry(5, 80, buttonWidth, 25);
    // Cancel starts 30 wider and at another left edge. It must take over the width of OK, while
    // its top and height stay.
    cancel->setGeometry(7, 80, buttonWidth + 30, 25);
    CenterDialogButtons(&form, ok, cancel);
    QCOMPARE(ok->geometry(), QRect(confirmLeft, 80, buttonWidth, 25));
    QCOMPARE(cancel->geometry(), QRect(cancelLeft, 80, buttonWidth, 25));
}

void tst_FormHelpers::centeredLabel()
{
    QDialog form;
    form.resize(300, 100);
    auto *label = new QLabel(&form);
    label->setGeometry(0, 10, 101, 20);
    CenterLabelOnForm(&form, label);
    QCOMPARE(label->geometry(), QRect(100, 10, 101, 20)); // 99.5 -> 100
}

void tst_FormHelpers::base64Lines_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lengths");
    // A full line holds 57 bytes as 76 characters, so 58 bytes need a second line of 4. 5700 bytes
    // fill exactly 100 lines, and one more byte shows that nothing is lost or padded early at that
    // border.
    QTest::newRow("empty") << 0 << QList<int>{};
    QTest::newRow("one byte") << 1 << QList<int>{4};
    QTest::newRow("57 bytes") << 57 << QList<int>{76};
    QTest::newRow("58 bytes") << 58 << QList<int>{76, 4};
    QTest::newRow("one block") << 5700 << QList<int>(100, 76);
    QTest::newRow("across blocks") << 5701 << (QList<int>(100, 76) << 4);
}

void tst_FormHelpers::base64Lines()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lengths);
    QByteArray data;
    // Neighbouring bytes differ, so swapped or repeated pieces would show when the text is
    // decoded.
    for (int i = 0; i < size; ++i)
        data += char(i * 7 + 3);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // A line already in the list must survive: the helper appends and does not clear.
    QStringList lines{QStringLiteral("before")};
    EncodeStreamBase64(buffer, lines);
    QCOMPARE(lines.takeFirst(), QStringLiteral("before"));
    QList<int> got;
    for (const QString &line : std::as_const(lines))
        got << int(line.size());
    QCOMPARE(got, lengths);
    QCOMPARE(QByteArray::fromBase64(lines.join(QString()).toLatin1()), data);
    if (size == 58)
        QVERIFY(lines.last().endsWith(QStringLiteral("==")));
}

void tst_FormHelpers::base64FromCurrentPosition()
{
    QByteArray data("skip:abc");
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Reading starts where the device stands, after the 5 characters of "skip:", so only "abc" is
    // encoded.
    buffer.seek(5);
    QStringList lines;
    EncodeStreamBase64(buffer, lines);
    QCOMPARE(lines, QStringList{QStringLiteral("YWJj")});
}

QTEST_MAIN(tst_FormHelpers)
#include "tst_FormHelpers.moc"
