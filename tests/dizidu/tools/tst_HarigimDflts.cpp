// The new items' defaults as a pivot over the item kinds: an empty table
// shows every box cleared, the kind's name once per block, and saving a row
// writes that property for every item kind of its sub-project kind in one
// transaction (a failure on any kind writes none).
#include "dizidu/tools/HarigimDflts.h"

#include "ToolsTestModule.h"

#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"

#include <QTest>
#include <QToolButton>

#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

class tst_HarigimDflts : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ToolsTestModule> m;
    QString stored()
    {
        return m->db->value(QStringLiteral("SELECT string_agg(SugTpr||'/'||SugSa||':'||DoHit||DoEikavon||DoMik||DoHaf||DoHan||"
                                           "DoSikum||IsMeushar,',' ORDER BY SugTpr,SugSa) FROM nuk.ctSaDflts"))
            .toString();
    }
    // Stands the pivot on kind's property row.
    static void row(THarigimDflts &form, int kind, const QString &par)
    {
        TDataSet &q = *form.Query;
        for (q.First(); !q.Eof(); q.Next())
            if (q.FieldByName(QStringLiteral("SugTpr")).AsInteger() == kind
                && q.FieldByName(QStringLiteral("Par")).AsString() == par)
                return;
        QFAIL("no such row");
    }

private Q_SLOTS:
    void init()
    {
        HebrewInterface = true;
        m = std::make_unique<ToolsTestModule>();
        m->db->exec(QStringLiteral("DELETE FROM nuk.ctSugSa"));
        m->db->exec(QStringLiteral("INSERT INTO nuk.ctSugSa (Sug,LengCode,Teur) VALUES (1,%1,'רגיל'),(2,%1,'חריג'),"
                                   "(3,%1,'תוספת'),(4,%1,'דיירים')").arg(LangCode()));
    }
    void cleanup() { m.reset(); }

    void emptyTableShowsAllCleared()
    {
        THarigimDflts form(*m->dm);
        form.resize(1366, 768);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TDataSet &q = *form.Query;
        QCOMPARE(q.RecordCount(), 21);
        QStringList names, captions;
        int on = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            names << q.FieldByName(QStringLiteral("TeurSugTpr")).DisplayText();
            captions << q.FieldByName(QStringLiteral("TeurPar")).AsString();
            for (int k = 1; k <= 4; ++k)
                on += q.FieldByName(QStringLiteral("SugSa%1").arg(k)).AsBoolean() ? 1 : 0;
        }
        QCOMPARE(on, 0);
        QCOMPARE(names.join(QLatin1Char('|')), QStringLiteral("הכנסות||||||") + QStringLiteral("|הוצאות||||||")
                                                   + QStringLiteral("|כללי||||||"));
        QCOMPARE(captions.mid(0, 7).join(QLatin1Char(',')),
                 QStringLiteral("התיקרות,עכבון,מקדמות,הפחתות,הנחות,לסיכום,מאושר לדיווח"));
        QCOMPARE(q.FieldByName(QStringLiteral("SugSa2")).DisplayLabel, QStringLiteral("חריג"));
        QVERIFY(!form.SpeedButton1->isVisible() && !form.SpeedButton4->isVisible());
        // The kind and the stored column name are the rows' keys, not shown.
        QStringList shown;
        for (int i = 0; i < form.Grid->ColumnCount(); ++i)
            if (!form.Grid->isColumnHidden(i))
                shown << form.Grid->Columns(i).FieldName.toLower();
        QCOMPARE(shown.mid(0, 3), (QStringList{QStringLiteral("teursugtpr"), QStringLiteral("teurpar"),
                                               QStringLiteral("sugsa1")}));
    }

    // One box of expenses' "מקדמות" ticked: a row per item kind of expenses,
    // DoMik on only for kind 2; then the box cleared again keeps the rows.
    void savedRowWritesEveryKind()
    {
        THarigimDflts form(*m->dm);
        form.OpenDefaults();
        row(form, 2, QStringLiteral("DoMik"));
        form.Query->Edit();
        form.Query->FieldByName(QStringLiteral("SugSa2")).SetAsBoolean(true);
        form.Query->Post();
        QCOMPARE(stored(), QStringLiteral("2/1:0000000,2/2:0010000,2/3:0000000,2/4:0000000"));
        row(form, 2, QStringLiteral("IsMeushar"));
        form.Query->Edit();
        form.Query->FieldByName(QStringLiteral("SugSa4")).SetAsBoolean(true);
        form.Query->Post();
        QCOMPARE(stored(), QStringLiteral("2/1:0000000,2/2:0010000,2/3:0000000,2/4:0000001"));
        form.OpenDefaults();
        row(form, 2, QStringLiteral("DoMik"));
        QVERIFY(form.Query->FieldByName(QStringLiteral("SugSa2")).AsBoolean());
        QVERIFY(!form.Query->FieldByName(QStringLiteral("SugSa1")).AsBoolean());
    }

    // The fourth kind fails: the three before it are not written either, and
    // the row shows the stored (cleared) box again.
    void failureWritesNone()
    {
        m->db->exec(QStringLiteral(
            "CREATE FUNCTION nuk.no_kind4() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.SugSa=4 THEN RAISE "
            "EXCEPTION 'kind 4 refused'; END IF; RETURN NEW; END $$;"
            "CREATE TRIGGER no_kind4 BEFORE INSERT OR UPDATE ON nuk.ctSaDflts FOR EACH ROW EXECUTE FUNCTION nuk.no_kind4()"));
        THarigimDflts form(*m->dm);
        form.OpenDefaults();
        row(form, 1, QStringLiteral("DoHit"));
        form.Query->Edit();
        form.Query->FieldByName(QStringLiteral("SugSa1")).SetAsBoolean(true);
        QVERIFY_THROWS_EXCEPTION(NukError, form.Query->Post());
        QCOMPARE(stored(), QString());
        row(form, 1, QStringLiteral("DoHit"));
        QVERIFY(!form.Query->FieldByName(QStringLiteral("SugSa1")).AsBoolean());
    }

    void onlyKnownProperties()
    {
        QVERIFY_THROWS_EXCEPTION(NukError, THarigimDflts::WriteProperty(m->dm->DB, 1, QStringLiteral("DoHit=1,IsMeushar"),
                                                                       {{1, true}}));
        QCOMPARE(stored(), QString());
    }
};

QTEST_MAIN(tst_HarigimDflts)
#include "tst_HarigimDflts.moc"
