/*
 * Runs the pick list's SQL against a test database and compares the firm codes it returns. Each
 * data row sets the supplier switch and the search text on a THlpKbl form, BuildKblListSql refills
 * Tb_Kbl, and codes() joins the result in row order. The expected strings therefore check the
 * sorting as well as the filtering.
 */
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "platform/db/Field.h"
#include "tests/support/TestDatabase.h"
#include "ui/firms/HlpKbl.h"

#include <QLineEdit>
#include <QToolButton>
#include <QTest>

// The contractor pick list: firms not yet purchasing suppliers, and the
// search over name, code and company number with the words bound as
// values (quotes and SQL in a search are only text).
class tst_HlpKbl : public QObject
{
    Q_OBJECT
private:
    static QString codes(TQuery &q)
    {
        QStringList out;
        // Moves the query's own cursor to the end; an empty result gives an empty string.
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Kbl")).AsString();
        return out.join(QLatin1Char(','));
    }

private Q_SLOTS:
    void list_data()
    {
        QTest::addColumn<bool>("withoutSupplier");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("codes");
        QTest::newRow("all") << false << "" << "5001,5002,5003,5004";
        QTest::newRow("only without supplier") << true << "" << "5001,5003,5004";
        QTest::newRow("word in the name") << false << "צפון" << "5002,5003";
        // Three names contain the first word, but the minus drops those with the second, which
        // leaves 5001.
        QTest::newRow("word and an excluded one") << false << "בוני -צפון" << "5001";
        QTest::newRow("company number") << false << "5144" << "5004";
        QTest::newRow("code") << false << "5003" << "5003";
        QTest::newRow("a quote is text") << false << "O'Brien" << "5004";
        QTest::newRow("SQL is text") << false << "' OR 1=1 --" << "";
    }
    void list()
    {
        QFETCH(bool, withoutSupplier);
        QFETCH(QString, search);
        QFETCH(QString, codes);
        TestDatabase db;
        db.exec(QStringLiteral(
            "INSERT INTO companydb.Kbl (Kbl, Name, Hp, Spk) VALUES ('5001', 'בוני הדרום', NULL, NULL),"
            " ('5002', 'בוני הצפון', NULL, -95002), ('5003', 'צפון ברזל', NULL, -95003),"
            " ('5004', 'O''Brien Ltd', '514400', NULL)"));
        // Firm 5003 points to a supplier row that does not exist, so it must count as having none,
        // while 5002 drops out.
        db.exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk, Name) VALUES (-95002, 'x')")); // -95003 is gone
        TNukDatabase *d = db.descriptor();
        THlpKbl form;
        form.Tb_Kbl->DatabaseName = d->DatabaseName;
        form.OnlyWithoutSupplier = withoutSupplier;
        form.FilterText->setText(search);
        form.FilterBtn->setChecked(!search.isEmpty());
        form.BuildKblListSql();
        // The class name is needed because the fetched local "codes" hides the method.
        QCOMPARE(tst_HlpKbl::codes(*form.Tb_Kbl), codes);
    }
};

QTEST_MAIN(tst_HlpKbl)
#include "tst_HlpKbl.moc"
