// The contractor by company number: the number required, looked up under
// the installation's company only, confirmed before the contract takes it.
#include "dizidu/tools/SelectKbl.h"

#include "ToolsTestModule.h"
#include "core/lib/Msg.h"
#include "core/lib/MessageBoxes.h"
#include "platform/base/NukError.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

// Runs the contractor dialog's confirm handler against a fresh database for each data row. The
// handler blocks while a message box is open, so a timer shared by all rows closes the box from
// inside the nested event loop, logging its text and taking the next queued answer. Each row then
// compares the logged messages, whether the handler finished or aborted, whether the dialog stayed
// open, and the code on the current contract.
class tst_SelectKbl : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;
    QStringList m_messages;
    // Result codes for the coming boxes, taken from the front: 1 is Yes, 2 is No. An empty queue
    // answers 1, so an unexpected box cannot hang the run but still shows up in m_messages.
    QList<int> m_answers;
    QTimer m_timer;

private Q_SLOTS:
    void initTestCase()
    {
        InstallMessageBoxes();
        // Answers every message box: the recorded text, then Yes or No.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *msg = qobject_cast<TMsg *>(QApplication::activeModalWidget()); msg && msg->isVisible()) {
                m_messages << msg->Text();
                msg->done(m_answers.isEmpty() ? 1 : m_answers.takeFirst());
            }
        });
        m_timer.start(10);
    }
    void init()
    {
        // The test object outlives the rows, so a leftover message or answer would leak into the
        // next one.
        m_messages.clear();
        m_answers.clear();
        m = std::make_unique<ToolsTestModule>();
        m->db->exec(QStringLiteral("UPDATE nuk.Setup SET DfltHevra=3"));
        // Number 512 exists, but under company 4 while Setup names 3, so finding it would mean the
        // company was ignored.
        m->db->exec(QStringLiteral("INSERT INTO dbkbl.Ar_Index_Sapak (Spk,Hev,Name,HP) VALUES (41,3,'בונים','511'),"
                                   "(42,4,'אחרת','512')"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status,Hoz_KblCode) VALUES "
                                   "('P1','T1',0,'A',2,1,7)"));
        m->stand(QStringLiteral("P1"), QStringLiteral("T1"));
    }
    void cleanup() { m.reset(); }

    void confirms_data()
    {
        QTest::addColumn<QString>("hp");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("messages");
        // Also encodes the outcome: 41 means accepted, 7 is the contract's initial code left
        // unchanged.
        QTest::addColumn<int>("code");
        QTest::newRow("no number") << QString() << 1 << QStringLiteral("לא הוזן מספר ח.פ") << 7;
        QTest::newRow("other company only") << QStringLiteral("512") << 1 << QStringLiteral("קבלן לא קיים") << 7;
        QTest::newRow("answered No") << QStringLiteral("511") << 2
                                     << QStringLiteral("האם ברצונך לשייך את: \nבונים\nלחוזה זה?") << 7;
        QTest::newRow("answered Yes") << QStringLiteral("511") << 1
                                      << QStringLiteral("האם ברצונך לשייך את: \nבונים\nלחוזה זה?") << 41;
    }
    void confirms()
    {
        QFETCH(QString, hp);
        QFETCH(int, answer);
        QFETCH(QString, messages);
        QFETCH(int, code);
        TSelectKbl dialog;
        dialog.show();
        dialog.Edit1->setText(hp);
        m_answers << answer;
        bool accepted = false;
        try {
            dialog.BitBtn4Click();
            // Reached only when the handler returns normally; a refusal leaves by NukAbort, and
            // any other exception fails the test.
            accepted = true;
        } catch (const NukAbort &) {
        }
        QCOMPARE(m_messages.join(QLatin1Char('|')), messages);
        QCOMPARE(accepted, code == 41);
        QCOMPARE(dialog.isVisible(), code != 41);
        QCOMPARE(m->dm->Tb_Tpr->FieldByName(QStringLiteral("Hoz_KblCode")).AsInteger(), code);
        // The choice is left for the contract page to post.
        QCOMPARE(m->dm->Tb_Tpr->IsEditing(), code == 41);
    }
};

QTEST_MAIN(tst_SelectKbl)
#include "tst_SelectKbl.moc"
