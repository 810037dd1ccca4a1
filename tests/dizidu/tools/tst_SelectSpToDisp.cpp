// The matrix view's spaces: shown and hidden per contract, moved by the
// arrows in one transaction each, a failed move changing nothing.
#include "dizidu/tools/SelectSpToDisp.h"

#include "ToolsTestModule.h"
#include "ui/grid/NukGrid.h"

#include <QTest>

class tst_SelectSpToDisp : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;
    std::unique_ptr<TSelectSpToDisp> m_form;

private Q_SLOTS:
    void init()
    {
        m = std::make_unique<ToolsTestModule>();
        m->db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P1','Tower')"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Teur,Sug,Status) VALUES ('P1','T1',0,'A',2,1),"
                                   "('P1','T2',0,'B',2,1)"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.tkzSp (Pr,Sp,Teur) VALUES ('P1','1','one'),('P1','2','two'),"
                                   "('P1','3','three'),('P1','4','four'),('P1','5','five')"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctDispSp (Pr,Tpr,Sp) VALUES ('P1','T1','2'),('P1','T1','4')"));
        m->stand(QStringLiteral("P1"), QStringLiteral("T1"));
        m_form = std::make_unique<TSelectSpToDisp>();
        m_form->OpenLists();
    }
    void cleanup()
    {
        m_form.reset();
        m.reset();
    }

    // Each contract has its own hidden spaces.
    void listsPerContract()
    {
        QCOMPARE(column(*m_form->Tb_AllSp, "Sp"), QStringLiteral("1,3,5"));
        QCOMPARE(column(*m_form->Tb_OutSp, "Sp"), QStringLiteral("2,4"));
        m->dm->Tb_Tpr->Locate(QStringLiteral("Tpr"), QStringLiteral("T2"));
        m_form->OpenLists();
        QCOMPARE(column(*m_form->Tb_AllSp, "Sp"), QStringLiteral("1,2,3,4,5"));
        QCOMPARE(column(*m_form->Tb_OutSp, "Sp"), QString());
    }

    // Three selected spaces are hidden together and shown again; the shown
    // list stands on the space after the moved one.
    void movesSelectedRows()
    {
        TNukTable &shown = *m_form->Tb_AllSp;
        for (const char *sp : {"1", "3", "5"}) {
            QVERIFY(shown.Locate(QStringLiteral("Sp"), QLatin1String(sp)));
            m_form->NukGrid2->SelectCurrentRow();
        }
        QVERIFY(shown.Locate(QStringLiteral("Sp"), QStringLiteral("1")));
        m_form->SpeedButton2->click();
        QCOMPARE(column(*m_form->Tb_OutSp, "Sp"), QStringLiteral("1,2,3,4,5"));
        QCOMPARE(column(shown, "Sp"), QString());
        QCOMPARE(m->db->value(QStringLiteral("SELECT count(*) FROM nuk.ctDispSp WHERE Tpr='T1'")).toInt(), 5);
        // No selection: the current row moves.
        QVERIFY(m_form->Tb_OutSp->Locate(QStringLiteral("Sp"), QStringLiteral("4")));
        m_form->SpeedButton1->click();
        QCOMPARE(column(shown, "Sp"), QStringLiteral("4"));
        QCOMPARE(m_form->Tb_OutSp->FieldByName(QStringLiteral("Sp")).AsString(), QStringLiteral("5"));
    }

    // A move that fails at its second row writes none of them.
    void failedMoveWritesNothing()
    {
        m->db->exec(QStringLiteral("CREATE FUNCTION nuk.refuse_sp5() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN IF NEW.Sp='5' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END$$"));
        m->db->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON nuk.ctDispSp FOR EACH ROW "
                                   "EXECUTE FUNCTION nuk.refuse_sp5()"));
        for (const char *sp : {"1", "5"}) {
            QVERIFY(m_form->Tb_AllSp->Locate(QStringLiteral("Sp"), QLatin1String(sp)));
            m_form->NukGrid2->SelectCurrentRow();
        }
        QVERIFY_THROWS_EXCEPTION(std::exception, m_form->SpeedButton2Click());
        QCOMPARE(m->db->value(QStringLiteral("SELECT count(*) FROM nuk.ctDispSp WHERE Tpr='T1'")).toInt(), 2);
        QCOMPARE(column(*m_form->Tb_AllSp, "Sp"), QStringLiteral("1,3,5"));
    }

    // The space table button is on when its opener gives the space table;
    // afterwards both lists are reopened (a space hidden meanwhile moves),
    // each on the space it stood on.
    void spaceTableWaitsForItsWindow()
    {
        m_form->show();
        QVERIFY(!m_form->SpeedButton3->isEnabled());
        m_form->hide();
        int shown = 0;
        m_form->ShowSpaceTable = [&] {
            ++shown;
            m->db->exec(QStringLiteral("INSERT INTO nuk.ctDispSp (Pr,Tpr,Sp) VALUES ('P1','T1','1')"));
        };
        m_form->show();
        QVERIFY(m_form->SpeedButton3->isEnabled());
        QVERIFY(m_form->Tb_AllSp->Locate(QStringLiteral("Sp"), QStringLiteral("3")));
        QTest::mouseClick(m_form->SpeedButton3, Qt::LeftButton);
        QCOMPARE(shown, 1);
        QCOMPARE(m_form->Tb_AllSp->FieldByName(QStringLiteral("Sp")).AsString(), QStringLiteral("3"));
        QCOMPARE(column(*m_form->Tb_AllSp, "Sp"), QStringLiteral("3,5"));
        QCOMPARE(column(*m_form->Tb_OutSp, "Sp"), QStringLiteral("1,2,4"));
        m_form->hide();
    }
};

QTEST_MAIN(tst_SelectSpToDisp)
#include "tst_SelectSpToDisp.moc"
