// The bidder-and-file dialog: the bidder box shows the comparison's current
// bidder, the file comes only through "...", and a second opening offers the
// first one's file again.
#include "dizidu/tools/ImportPrc.h"

#include "ToolsTestModule.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukListBtn.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Opens one dialog object twice over a database holding two bidders, with a queued click playing
// the user each time. The first pass picks a file and accepts; the second reads the file box
// before cancelling, so the path must have outlived the first closing.
class tst_ImportPrc : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileKeptBetweenOpenings()
    {
        ToolsTestModule m;
        m.db->exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur) VALUES ('P','P')"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur) VALUES ('P','T',0,1,'C')"));
        m.db->exec(QStringLiteral("INSERT INTO nuk.ctHashvaaKblList (Pr,Tpr,Kbl,Name,Included,UpdateMinMax) VALUES "
                                  "('P','T',1,'Builders',1,1),('P','T',2,'Pavers',1,1)"));
        m.stand(QStringLiteral("P"), QStringLiteral("T"));
        // The list is closed before its parameters change and opened after, so that its rows are
        // those of this contract. Standing on bidder 2 matters: a dialog that took the first row
        // would show Builders.
        m.dm->Tb_pcKblList->Close();
        m.dm->Tb_pcKblList->ParamByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P"));
        m.dm->Tb_pcKblList->ParamByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T"));
        m.dm->Tb_pcKblList->Open();
        QVERIFY(m.dm->Tb_pcKblList->Locate(QStringLiteral("Kbl"), 2));
        // Replaces the file picker with a fixed answer, since a real one would wait for a user.
        TImportPrc::ChooseFile = [](QWidget *) { return QStringLiteral("/tmp/prices.xlsx"); };
        TImportPrc dialog;
        QVERIFY(dialog.Edit1->isReadOnly());
        QString shownBidder;
        // Queued before exec, this runs once the dialog's own event loop turns; exec blocks until
        // one of these clicks closes it.
        QTimer::singleShot(0, &dialog, [&] {
            shownBidder = dialog.NukListBoxNoDb8->text();
            QTest::mouseClick(dialog.NukListBtn1, Qt::LeftButton);
            QTest::mouseClick(dialog.BitBtn4, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(shownBidder, QStringLiteral("Pavers"));
        QCOMPARE(dialog.Edit1->text(), QStringLiteral("/tmp/prices.xlsx"));
        QString again;
        QTimer::singleShot(0, &dialog, [&] {
            again = dialog.Edit1->text();
            QTest::mouseClick(dialog.BitBtn3, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(again, QStringLiteral("/tmp/prices.xlsx"));
    }
};

QTEST_MAIN(tst_ImportPrc)
#include "tst_ImportPrc.moc"
