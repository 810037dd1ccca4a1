// The contract pick list of a project: expense contracts that are not
// framework contracts, the search on description and contractor together,
// the report mode's "all" row, and the charged contract's look-ups.
#include "ui/controls/HlpTpr.h"

#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/Msg.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// Joins the whole dataset into one string such as "B:...,D:...", in the current index order, so a
// single comparison checks the filter, the order and the descriptions together. A null Tpr is
// written as "-", which tells the "all" row apart from a row with an empty code. The dataset is
// left at its end.
QString rows(TDataSet &ds)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << (ds.FieldByName(QStringLiteral("Tpr")).IsNull() ? QStringLiteral("-")
                                                                 : ds.FieldByName(QStringLiteral("Tpr")).AsString())
                   + QLatin1Char(':') + ds.FieldByName(QStringLiteral("Teur")).AsString();
    return out.join(QLatin1Char(','));
}
} // namespace

class tst_HlpTpr : public QObject
{
    Q_OBJECT
private:
    // Declared before the list, so the list is destroyed first and its table never outlives the
    // database; cleanup() keeps the same order.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<THlpTpr> m_list;
    QStringList m_messages;
    QTimer m_timer;

private Q_SLOTS:
    void initTestCase()
    {
        InstallMessageBoxes();
        // A modal message blocks the test function in its own event loop, where this timer still
        // fires. It keeps the text and ends the box, so the call that showed it can return.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget()); msg && msg->isVisible()) {
                m_messages << msg->Text();
                msg->done(1);
            }
        });
        m_timer.start(10);
    }
    void init()
    {
        HebrewInterface = true;
        m_messages.clear();
        m_db = std::make_unique<TestDatabase>();
        m_db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        // Each row left out of the expected list differs in one respect: A has Misgeret 1, C has
        // Sug 1, and the second B has Num 1. That leaves B and D with Num 0.
        m_db->exec(QStringLiteral(
            "INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Hoz_KblName,Sug,Misgeret,Status) VALUES "
            "('P1','A',0,'מסגרת','אלון',2,1,1),('P1','B',0,'טיח','בונים',2,0,1),('P1','C',0,'הכנסות','יזם',1,0,1),"
            "('P1','D',0,'צבע','אלון',2,0,1),('P1','B',1,'טיח ישן','בונים',2,0,1)"));
        // Only D gets a row with Sofi set, and this is what makes WarnFinalBill() speak in
        // chargedContract().
        m_db->exec(QStringLiteral("INSERT INTO nuk.ctHH (Pr,Tpr,Num,Sofi) VALUES ('P1','D',1,1)"));
        m_list = std::make_unique<THlpTpr>();
        m_list->Tb_Tpr->DatabaseName = m_db->descriptor()->DatabaseName;
    }
    void cleanup()
    {
        m_list.reset();
        m_db.reset();
        HebrewInterface = true;
    }

    void lists_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("report");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("expected");
        QTest::newRow("expense contracts") << QString() << false << false << QStringLiteral("B:טיח,D:צבע");
        QTest::newRow("contractor's name") << QStringLiteral("אלון") << false << false << QStringLiteral("D:צבע");
        // B has the word before the hyphen, and its contractor is not the one after it, so it
        // stays. D has that contractor and lacks the word.
        QTest::newRow("description and not name") << QStringLiteral("טיח-אלון") << false << false
                                                  << QStringLiteral("B:טיח");
        // The added row has a null Tpr, hence the "-", and it sorts before B and D.
        QTest::newRow("report mode") << QString() << true << false << QStringLiteral("-:<כולם>,B:טיח,D:צבע");
        QTest::newRow("report mode, English") << QString() << true << true << QStringLiteral("-:<All>,B:טיח,D:צבע");
    }
    void lists()
    {
        QFETCH(QString, search);
        QFETCH(bool, report);
        QFETCH(bool, english);
        QFETCH(QString, expected);
        // Set before the list is filled, since the text of the "all" row depends on it.
        HebrewInterface = !english;
        m_list->ReportMode = report;
        m_list->FilterText->setText(search);
        // With an empty search the button stays up, so those cases run unfiltered.
        m_list->FilterBtn->setChecked(!search.isEmpty());
        m_list->SelectExpenseContract(QStringLiteral("P1"));
        // Fixes the order by contract code, so the expected strings do not depend on the order the
        // list chose for itself.
        m_list->Tb_Tpr->SetIndexFieldNames(QStringLiteral("Pr;Tpr"));
        QCOMPARE(rows(*m_list->Tb_Tpr), expected);
    }

    // A row charging contract D: its description, its contractor and the
    // notice of its final bill; a row charging B gives no notice.
    void chargedContract()
    {
        // An in-memory row stands in for the caller's record; its fields have to be added before
        // Open().
        TDataSet row;
        row.AddField(QStringLiteral("Pr"), TFieldType::ftString, 10);
        row.AddField(QStringLiteral("TprLeHiyuv"), TFieldType::ftString, 10);
        row.Open();
        row.Append();
        row.FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        row.FieldByName(QStringLiteral("TprLeHiyuv")).SetAsString(QStringLiteral("D"));
        row.Post();
        QString text;
        m_list->GetChargedContractTeur(row, text);
        QCOMPARE(text, QStringLiteral("צבע"));
        m_list->GetChargedContractKblName(row, text);
        QCOMPARE(text, QStringLiteral("אלון"));
        m_list->WarnFinalBill(row);
        QCOMPARE(m_messages, QStringList{QStringLiteral("שים לב, יצא לקבלן חשבון סופי.")});
        row.Edit();
        // No contract X was inserted. At this point text still holds D's contractor, so the
        // look-up has to empty it and not merely leave it alone.
        row.FieldByName(QStringLiteral("TprLeHiyuv")).SetAsString(QStringLiteral("X"));
        row.Post();
        m_list->GetChargedContractTeur(row, text);
        QVERIFY(text.isEmpty());
        m_list->WarnFinalBill(row);
        // Still the one message from D: the unknown contract added none.
        QCOMPARE(m_messages.size(), 1);
    }
};

QTEST_MAIN(tst_HlpTpr)
#include "tst_HlpTpr.moc"
