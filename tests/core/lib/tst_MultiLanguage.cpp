/*
 * Checks the interface language of the program: how it is loaded from a stored setting, how a
 * switch is written and announced, and how widgets are mirrored, captioned and aligned for it.
 * QtTest runs the slots in their declared order, once per row where a _data slot fills a table.
 * They share the global HebrewInterface flag, which is put back to Hebrew after each run, and the
 * IsEngVer setting under Contracts, which the loading and switching tests write for themselves.
 */
#include "core/data/Database.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/Settings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

class tst_MultiLanguage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this after every test function and every data row, also after a failed one, so
    // a row that ends in English does not reach the next test.
    void cleanup() { HebrewInterface = true; }
    void loadLanguage_data();
    void loadLanguage();
    void switchLanguage_data();
    void switchLanguage();
    void leftToRight();
    void captions();
    void alignment_data();
    void alignment();
    void languageDatabase();
};

void tst_MultiLanguage::loadLanguage_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("hebrew");
    // Of the values tried, 1 alone gives English. An empty text, an unknown word and a missing
    // setting fall back to Hebrew.
    QTest::newRow("1") << QVariant(QStringLiteral("1")) << false;
    QTest::newRow("0") << QVariant(QStringLiteral("0")) << true;
    QTest::newRow("empty") << QVariant(QString()) << true;
    QTest::newRow("yes") << QVariant(QStringLiteral("yes")) << true;
    QTest::newRow("none") << QVariant() << true;
}

void tst_MultiLanguage::loadLanguage()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, hebrew);
    // The row "none" carries an invalid QVariant and removes the key, while QVariant(QString()) is
    // valid, so the row "empty" does store an empty text.
    if (stored.isValid())
        NukSettings::setValue(QStringLiteral("Contracts"), QStringLiteral("IsEngVer"), stored);
    else
        NukSettings::remove(QStringLiteral("Contracts"), QStringLiteral("IsEngVer"));
    LoadInterfaceLanguage(QStringLiteral("Contracts"));
    QCOMPARE(HebrewInterface, hebrew);
    QCOMPARE(LangCode(), hebrew ? 1 : 2);
    QCOMPARE(LangText("Yes", "כן"), hebrew ? QStringLiteral("כן") : QStringLiteral("Yes"));
    QCOMPARE(AllItemsText(), hebrew ? QStringLiteral("<כולם>") : QStringLiteral("<All>"));
    QCOMPARE(QGuiApplication::layoutDirection(), hebrew ? Qt::RightToLeft : Qt::LeftToRight);
    // Qt's own buttons and dialogs speak the same language.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    for (QDialogButtonBox::StandardButton b : {QDialogButtonBox::Cancel, QDialogButtonBox::Save}) {
        const QString text = buttons.button(b)->text();
        const bool inHebrew = std::any_of(text.begin(), text.end(), [](QChar c) { return c >= QChar(0x05D0) && c <= QChar(0x05EA); });
        QVERIFY2(inHebrew == hebrew, qPrintable(text));
    }
}

void tst_MultiLanguage::switchLanguage_data()
{
    QTest::addColumn<bool>("hebrew");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("told");
    QTest::newRow("from Hebrew") << true << "1" << "עדכון שפת הממשק דורשת הפעלה חוזרת של היישום";
    QTest::newRow("from English") << false << "0" << "Changes Will Take Place After Restarting The Program";
}

void tst_MultiLanguage::switchLanguage()
{
    QFETCH(bool, hebrew);
    HebrewInterface = hebrew;
    QString told;
    // The timer is set before the switch, because the message box is modal and blocks in its own
    // event loop. The timer fires inside that loop, reads the text and closes the box, which lets
    // the call return.
    QTimer::singleShot(50, [&told] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            told = box->text();
            box->accept();
        }
    });
    SwitchInterfaceLanguage(QStringLiteral("Contracts"));
    QTEST(NukSettings::value(QStringLiteral("Contracts"), QStringLiteral("IsEngVer")).toString(), "written");
    QTEST(told, "told");
    // The running program keeps its language: from Hebrew, 1 is written yet the flag stays true,
    // and the new value counts from the next load.
    QCOMPARE(HebrewInterface, hebrew);
}

void tst_MultiLanguage::leftToRight()
{
    QWidget form;
    form.resize(500, 300);
    auto *left = new QPushButton(QStringLiteral("a"), &form);
    left->setGeometry(0, 10, 100, 25);
    auto *full = new QLabel(QStringLiteral("b"), &form);
    full->setGeometry(0, 50, 500, 20);
    auto *panel = new QWidget(&form);
    panel->setGeometry(300, 100, 200, 100);
    auto *inner = new QPushButton(QStringLiteral("c"), panel);
    inner->setGeometry(10, 10, 50, 20);
    auto *laidOut = new QWidget(&form);
    laidOut->setGeometry(0, 220, 500, 60);
    auto *row = new QHBoxLayout(laidOut);
    auto *managed = new QPushButton(QStringLiteral("d"), laidOut);
    row->addWidget(managed);
    row->addStretch();
    form.setLayoutDirection(Qt::RightToLeft);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The layout places the button when the form is shown, so its right-to-left position can be
    // read only after the wait and before the mirroring.
    const int managedRtlX = managed->x();

    ApplyLeftToRightLayout(&form);
    QCoreApplication::processEvents();
    QCOMPARE(form.layoutDirection(), Qt::LeftToRight);
    // A widget placed by hand gets x = parent width - x - width: 500-0-100=400 here, 500-0-500=0
    // for the full label, 500-300-200=0 for the panel. The inner button is mirrored within its
    // panel, 200-10-50=140.
    QCOMPARE(left->x(), 400);
    QCOMPARE(full->x(), 0);
    QCOMPARE(panel->x(), 0);
    QCOMPARE(inner->x(), 140);
    // A layout mirrors what it manages by itself.
    QVERIFY(managedRtlX > 250);
    QVERIFY(managed->x() < 250);
}

void tst_MultiLanguage::captions()
{
    QWidget parent;
    auto *label = new QLabel(QStringLiteral("abc"), &parent);
    label->setGeometry(200, 10, 60, 20);
    SetLabelCaption(label, QStringLiteral("a much longer caption"));
    QCOMPARE(label->x(), 200);
    QVERIFY(label->width() > 60);

    auto *right = new QLabel(QStringLiteral("abc"), &parent);
    right->setGeometry(200, 40, 60, 20);
    SetLabelCaptionKeepRight(right, QStringLiteral("a much longer caption"));
    // The right edge stays at 200+60=260, so the longer text makes the label grow to the left.
    QCOMPARE(right->x() + right->width(), 260);
    QVERIFY(right->x() < 200);
}

void tst_MultiLanguage::alignment_data()
{
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::newRow("right") << int(Qt::AlignRight | Qt::AlignVCenter) << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("left") << int(Qt::AlignLeft) << int(Qt::AlignRight);
    QTest::newRow("centred") << int(Qt::AlignHCenter | Qt::AlignTop) << int(Qt::AlignHCenter | Qt::AlignTop);
}

void tst_MultiLanguage::alignment()
{
    QFETCH(int, in);
    QFETCH(int, out);
    QCOMPARE(int(MirroredAlignment(Qt::Alignment(in))), out);
}

void tst_MultiLanguage::languageDatabase()
{
    QCOMPARE(LanguageDatabase(), nullptr);
    auto *database = new TDatabase();
    SetLanguageDatabase(database);
    QCOMPARE(LanguageDatabase(), database);
    // Not owned: freeing the descriptor leaves none, never a dangling one.
    delete database;
    QCOMPARE(LanguageDatabase(), nullptr);
}

QTEST_MAIN(tst_MultiLanguage)
#include "tst_MultiLanguage.moc"
