// The data module's datasets opened from their declarations on a fresh
// database, the record toolbar, the customer switches, the code-table
// language filters and the English captions.
#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/RecordToolbarBinding.h"
#include "dizidu/contracts/DatasetDecl.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukParam.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/OtherUserTransaction.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/QuietContractsUi.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <map>
#include <memory>

namespace {

// Records the last state given to each action: "ve" visible and enabled,
// "v-" visible only, "-e", "--".
class RecordingToolbar : public TRecordToolbar
{
public:
    // Holds only the latest call per action, so a check made after several state changes sees the
    // end result and not the steps between.
    std::map<Action, QString> state;
    void SetActionState(Action a, bool visible, bool enabled) override
    {
        // Visibility comes first and enablement second, so visible true with enabled false gives
        // "v-".
        state[a] = QString(visible ? QLatin1Char('v') : QLatin1Char('-')) + (enabled ? QLatin1Char('e') : QLatin1Char('-'));
    }
    // Joins the five states in the order in which the tests write their expected strings: New,
    // Update, Delete, Save, Cancel. The lookup with at() throws std::out_of_range for an action
    // that was never reported, so the toolbar must have been bound before this is called.
    QString all() const
    {
        QStringList s;
        for (Action a : {Action::New, Action::Update, Action::Delete, Action::Save, Action::Cancel})
            s << state.at(a);
        return s.join(QLatin1Char(' '));
    }
};

// Every parameter of the dataset: the project and contract of the fixture,
// Null for the others.
void setParams(TQuery &q)
{
    // The lookbehind rejects a colon that follows another colon or a word character, so a cast is
    // not taken for a parameter: "a.Pr=:Pr AND x::int" yields only "Pr". The expression is static
    // and thus compiled once for the many datasets it scans.
    static const QRegularExpression param(QStringLiteral("(?<![:\\w]):([A-Za-z_]\\w*)"));
    for (const auto &m : param.globalMatch(q.SQL.Text())) {
        TNukParam &p = q.ParamByName(m.captured(1));
        // Names are compared without regard to case. Everything but these two, Num included,
        // becomes Null, so a test that needs another parameter must set it after calling
        // setParams, or its value is cleared again.
        if (p.Name().compare(QLatin1String("Pr"), Qt::CaseInsensitive) == 0)
            p.SetValue(QStringLiteral("P1"));
        else if (p.Name().compare(QLatin1String("Tpr"), Qt::CaseInsensitive) == 0)
            p.SetValue(QStringLiteral("T1"));
        else
            p.Clear();
    }
}

// Exact, case-sensitive search by name that gives null when nothing matches. openWith dereferences
// the result directly, so it relies on the object name of a dataset being equal to its declared
// name.
const TDatasetDecl *declarationOf(const QString &name)
{
    for (const TDatasetDecl *d : TDM::Declarations())
        if (name == QLatin1String(d->name))
            return d;
    return nullptr;
}

// The bills list as its screen selects it: the bill's own columns, and the
// derived columns (here constants) of the list.
QString billListSql()
{
    QString sql = QStringLiteral("SELECT a.*");
    // Each name becomes a constant column of 1.5; the cast fixes its type as double precision.
    // None of these columns is read from ctHH, which is what the posting test depends on.
    for (const char *f : {"MddVal", "TotMiztaber_Mon", "Hit_Mon", "BtzBasis_Mon", "BtzBasisHarigWithHit_Mon",
                          "BtzBasisHarigSofi_Mon", "BtzBasisHiyuvim_Mon", "Mik_Mon", "Eikavon_Mon", "Haf_Mon",
                          "ForHit_Mon", "AhuzHit_Mon", "NotHarig", "NotHarig_Mon", "HitkabelTotal", "Hefresh",
                          "ThisMonTash"})
        sql += QStringLiteral(", CAST(1.5 AS double precision) AS ") + QLatin1String(f);
    // The inner join needs the project row, while the outer join keeps a bill whose contract
    // version has no match. Num is part of the second join, so the fixture's bill of version 1
    // takes the text 'a1' and not 'a'.
    sql += QStringLiteral(", a.Tar AS LastHatima, 3 AS HatimaDays, p.Teur AS TeurPr, b.Teur AS TeurTpr,"
                          " b.Hoz_KblName AS Hoz_KblName FROM ctHH a INNER JOIN Pr p ON (a.Pr=p.Pr)"
                          " LEFT OUTER JOIN Tpr b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr AND a.Num=b.Num) WHERE a.Pr=:Pr");
    return sql;
}

} // namespace

// Each test function builds its own database and module, mostly through makeModule and then
// fixture, and cleanup drops both. The tests therefore share no rows, but they do share the
// interface language and the cached customer number, which are global and have to be put back.
class tst_DM : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order of declaration, so the module goes first, then the
    // user interface it was given, then the database. Keep m_dm last.
    std::unique_ptr<TestDatabase> m_db;
    QuietContractsUi m_ui;
    std::unique_ptr<TDM> m_dm;

    // Builds a new database with a module on it. A customer of 0 leaves the number in Setup as the
    // module's creation left it; any other value is written to Setup.Kbl.
    void makeModule(int customer = 0)
    {
        // The old module is dropped before its database is replaced, the same order as in cleanup.
        m_dm.reset();
        m_db = std::make_unique<TestDatabase>();
        m_dm = std::make_unique<TDM>(m_ui);
        // Clears a number cached from an earlier database before the module is created. The second
        // reset below is needed as well, since the UPDATE would otherwise go unnoticed if the
        // number had been read during creation.
        ResetCustomerNumberCache();
        m_dm->DataModuleCreate();
        // The number is written only after DataModuleCreate, so whatever the module decides during
        // creation does not see it. A test of such a decision has to create a second module, as
        // customer2780RequiresBillFileDescription does.
        if (customer != 0)
            m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=%1").arg(customer));
        ResetCustomerNumberCache();
    }
    // A project, two contracts (each with a frozen bill version), three
    // items, two spaces, a bill and an advance.
    void fixture()
    {
        m_db->exec(QStringLiteral("INSERT INTO Pr (Pr,Teur) VALUES ('P1','Project')"));
        // Num 0 is the live version of a contract and Num 1 a frozen one. Tests that count live
        // contracts expect two, T1 and T2; a count of three would mean that the frozen T1 came
        // through too.
        m_db->exec(QStringLiteral("INSERT INTO Tpr (Pr,Tpr,Num,Teur) VALUES ('P1','T1',0,'a'),('P1','T2',0,'b'),"
                                  "('P1','T1',1,'a1')"));
        m_db->exec(QStringLiteral("INSERT INTO ctKK (Pr,Tpr,Num,Sa,Teur,Prc) VALUES ('P1','T1',0,'01','x',10),"
                                  "('P1','T1',0,'02','y',20),('P1','T2',0,'01','z',30)"));
        m_db->exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur) VALUES ('P1','S1','one'),('P1','S2','two')"));
        m_db->exec(QStringLiteral("INSERT INTO ctKam (Pr,Tpr,Num,Sa,Sp,Kam) VALUES ('P1','T1',0,'01','S1',2)"));
        // The bill belongs to version 1 of T1, so checks on ctHH have to ask for Num=1.
        m_db->exec(QStringLiteral("INSERT INTO ctHH (Pr,Tpr,Num) VALUES ('P1','T1',1)"));
        m_db->exec(QStringLiteral("INSERT INTO ctMikdamot (Pr,Tpr,Num,Mik,Tot) VALUES ('P1','T1',0,1,100)"));
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so a test may switch the
    // language without affecting the next one.
    void init() { HebrewInterface = true; }
    void cleanup()
    {
        // Runs even when a failed check has left the test function early, so this is the place to
        // restore global state. The module is released before the database it works on.
        m_dm.reset();
        m_db.reset();
        HebrewInterface = true;
        ResetCustomerNumberCache();
    }

    void declarationsAreComplete()
    {
        // Pins the number of declarations; adding or removing a dataset means changing this figure
        // along with it.
        QCOMPARE(int(TDM::Declarations().size()), 110);
        makeModule();
        for (const TDatasetDecl *d : TDM::Declarations())
            QVERIFY2(m_dm->Dataset(QLatin1String(d->name)), d->name);
        // findChildren searches the whole object tree, so this counts the data sources the module
        // owns as Qt children, at any depth. It is taken before any test adds a source of its own.
        QCOMPARE(m_dm->findChildren<TDataSource *>().size(), qsizetype(56));
        // The master links have to be in place after creation alone, before any dataset is opened.
        QVERIFY(m_dm->Tb_Tpr->MasterSource() == m_dm->Ds_Pr);
        QVERIFY(m_dm->Tb_PrUsers->MasterSource() == m_dm->Ds_Users);
    }

    void openEveryDataset()
    {
        makeModule();
        fixture();
        // Opened ahead of the loop because Tb_Tpr is a detail of Ds_Pr and needs a current project
        // to select its contracts.
        m_dm->Tb_Pr->Open();
        // Their screens give them the SQL that brings the joined and computed
        // columns of their fields; the design-time text lacks those.
        const QStringList screenSql{QStringLiteral("Tb_KK"), QStringLiteral("Tb_BpSa"), QStringLiteral("Tb_pcPrc"),
                                    QStringLiteral("Tb_ctHashvaaSaListDet"), QStringLiteral("Tb_B2B"),
                                    QStringLiteral("Tb_HHFW"), QStringLiteral("Tb_BprazDet"),
                                    QStringLiteral("Tb_bdgHozim")};
        int opened = 0;
        for (const TDatasetDecl *d : TDM::Declarations()) {
            TQuery *q = m_dm->Dataset(QLatin1String(d->name));
            // Taken before parameters are set or the dataset is opened, so a failure message shows
            // the name together with the declared text.
            const QByteArray what = QByteArray(d->name) + ": " + q->SQL.Text().toUtf8();
            // The execution matrix and the BoQ space matrix build their own
            // SQL (and their space lists') as they open: opened after the
            // others.
            if (QLatin1String(d->name) == QLatin1String("Tb_DivSp") || QLatin1String(d->name) == QLatin1String("Tb_KamInSp"))
                continue;
            // For these datasets the refusal itself is the expected result: Open must throw
            // NukError, and they do not add to the count of opened ones. A dataset that gains
            // complete design-time SQL has to leave the list above, or this check fails.
            if (d->sql == TSqlKind::RunTime || d->sql == TSqlKind::Plain || d->sql == TSqlKind::Placeholder
                || screenSql.contains(QLatin1String(d->name))) {
                // Their SQL comes with the operation that opens them.
                QVERIFY_THROWS_EXCEPTION(NukError, q->Open());
                continue;
            }
            setParams(*q);
            // Catching here turns an exception into a failure that names the dataset and its SQL;
            // left uncaught, it would not tell which of the many declarations was at fault.
            try {
                q->Open();
            } catch (const std::exception &e) {
                QFAIL(qPrintable(QString::fromUtf8(what) + QStringLiteral(" -> ") + QString::fromUtf8(e.what())));
            }
            ++opened;
            // Opened, the dataset has exactly its declared fields.
            const std::vector<TFieldDecl> &fields = PersistentFields(*d);
            // A declaration without persistent fields skips only the field comparison; its key,
            // read-only and index settings are still checked below.
            if (!fields.empty()) {
                // The counts must agree before the loop, which indexes both lists with the same i.
                // Fields are compared by position, so the order of the declaration counts as well
                // as its content.
                QVERIFY2(q->FieldCount() == int(fields.size()), what.constData());
                for (int i = 0; i < q->FieldCount(); ++i) {
                    const TField &f = q->Fields(i);
                    QCOMPARE(f.FieldName(), QString::fromLatin1(fields[size_t(i)].name));
                    QCOMPARE(f.DisplayLabel, QString::fromUtf8(fields[size_t(i)].label));
                    // An advance's amounts, a framework contract's totals per
                    // space and the contract list's totals take the contract's
                    // amount format on open.
                    static const QStringList contractTotals{QStringLiteral("TotalMisgeret"), QStringLiteral("Tkz"),
                                                            QStringLiteral("TkzNotar"), QStringLiteral("CalBtz"),
                                                            QStringLiteral("TkzRegilimOnly")};
                    // The dataset and the field name must both match. Tkz takes the amount format
                    // in Tb_TprFW_Sp and Tb_Tpr, for example, while a field of that name in
                    // another dataset opened here must keep its declared format.
                    const bool amount = (QLatin1String(d->name) == QLatin1String("Tb_Mikdamot")
                                         && (f.FieldName() == QLatin1String("Tot") || f.FieldName() == QLatin1String("TotBasis")))
                                        || (QLatin1String(d->name) == QLatin1String("Tb_TprFW_Sp")
                                            && f.FieldName() == QLatin1String("Tkz"))
                                        || (QLatin1String(d->name) == QLatin1String("Tb_Tpr")
                                            && contractTotals.contains(f.FieldName()));
                    QCOMPARE(f.DisplayFormat, amount ? m_dm->AmountFormat() : QString::fromUtf8(fields[size_t(i)].format));
                    QCOMPARE(f.FieldKind(), fields[size_t(i)].kind);
                }
            }
            // Compared after Open, so these also check that opening leaves the declared settings
            // unchanged.
            QCOMPARE(q->UpdateKeyFields, QString::fromUtf8(d->updateKeyFields));
            QCOMPARE(q->UnUpdatebleFields, QString::fromUtf8(d->unUpdatebleFields));
            QCOMPARE(q->IndexFieldNames(), QString::fromUtf8(d->indexFieldNames));
            QCOMPARE(q->ReadOnlySet(), d->readOnlySet);
        }
        // Guards against a loop that passes by skipping: of the 110 declarations, more than 60
        // must really have opened.
        QVERIFY(opened > 60);
        // Only the active state is checked for these two; their fields are not compared with the
        // declaration.
        for (TQuery *matrix : {m_dm->Tb_DivSp, m_dm->Tb_KamInSp}) {
            matrix->Open();
            QVERIFY2(matrix->Active(), qPrintable(matrix->objectName()));
            matrix->Close();
        }
        // Master-detail: the live version only.
        QCOMPARE(m_dm->Tb_Tpr->RecordCount(), 2);
        QCOMPARE(m_dm->Tb_Mikdamot->RecordCount(), 1);
        // A lookup field shows its dataset's text once that dataset is open.
        QCOMPARE(m_dm->Tb_PrUsers->FieldByName(QStringLiteral("LookPr")).LookupDataSet, m_dm->Tb_Pr);
    }

    void postSkipsUnUpdatebleFields()
    {
        makeModule();
        fixture();
        // The bill screens give the bill header its SQL: computed columns
        // beside the table's own.
        TQuery *hh = m_dm->Tb_HH;
        hh->SQL.Put(0, billListSql());
        // The list's own columns of other tables are not written either.
        hh->UnUpdatebleFields += QStringLiteral(";HatimaDays;LastHatima;ThisMonTash;TeurPr;TeurTpr;Hoz_KblName;Eikuv;"
                                                "BtzBasisHiyuvim_Mon");
        hh->ParamByName(QStringLiteral("Pr")).SetValue(QStringLiteral("P1"));
        hh->Open();
        QCOMPARE(hh->RecordCount(), 1);
        hh->Edit();
        // One field of the table itself and one that exists only as a constant of the SELECT are
        // changed in the same edit. If the save tried to write MddVal, the statement would name a
        // column that ctHH does not have, so a Post that succeeds and stores Rem shows that the
        // field was left out.
        hh->FieldByName(QStringLiteral("Rem")).SetAsString(QStringLiteral("checked"));
        hh->FieldByName(QStringLiteral("MddVal")).SetAsFloat(7);
        hh->Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT Rem FROM ctHH WHERE Pr='P1' AND Num=1")).toString(),
                 QStringLiteral("checked"));
    }

    // The lists whose SQL their screens write open with their declared
    // fields over that SQL: the budget's totals row and group totals over
    // the clause totals table, the contracts of a clause, the project's
    // clauses and the accounting resources with their unit.
    void budgetListsOpenOverTheirScreensSql()
    {
        makeModule();
        fixture();
        m_db->exec(QStringLiteral("INSERT INTO bdgSa (Pr,Sa,SaDisp,Teur) VALUES ('P1',1,'1000','Frame'),('P1',2,'1050','Walls')"));
        // T1 has amounts on clauses 1 and 2, T2 only on clause 1. This difference drives the
        // partial-clause flag checked further down.
        m_db->exec(QStringLiteral("INSERT INTO Tpr_Mash (Pr,Tpr,Mash,Tkz,Notar,RegilimOnly) VALUES"
                                  " ('P1','T1','1',100,40,90),('P1','T1','2',50,50,50),('P1','T2','1',30,0,30)"));
        m_db->exec(QStringLiteral("INSERT INTO YmMasad (Ym,Teur) VALUES ('m3','קוב')"));
        m_db->exec(QStringLiteral("INSERT INTO MashHH (Cod,Teur,Ym) VALUES ('10','בטון','m3')"));
        // A temporary table is visible only to the database session that created it, so it is made
        // through the module's own connection and not through m_db.
        ExecSql(m_dm->DB, QStringLiteral(
            "CREATE TEMP TABLE TmpTkzTable (Pr varchar(10) not null,Sa int not null,SaDisp varchar(10),Teur varchar(150),"
            "Rem varchar(250),Basis float,Shinuyim float,Meudkan float,Hoz float,HozNotar float,HozMekori float,"
            "LeloKisuy float,BtzBasis float,BtzHit float,BtzTash float,AhuzBtz float,Allocation float,Grp varchar(10),"
            "MashHH varchar(10),TotHit float,HozWithHityakruyot float,EikavonAdko float,HafhatotAdko float,"
            "SugSevev integer);"
            "INSERT INTO TmpTkzTable (Pr,Sa,Teur,Grp,Basis,Hoz,BtzBasis,Allocation) VALUES"
            " ('P1',1,'Frame','1',100,80,40,50),('P1',2,'Walls','1',60,20,10,0)"));
        // Select list shared by the totals row and the group totals, so both compute their figures
        // in the same way. Each sum keeps the name of its column, because the declared fields are
        // matched to it by name.
        QString sums;
        for (const char *f : {"Basis", "Shinuyim", "Meudkan", "Hoz", "HozNotar", "HozMekori", "LeloKisuy",
                              "HozWithHityakruyot", "BtzBasis", "BtzHit", "BtzTash", "Allocation", "EikavonAdko",
                              "HafhatotAdko"})
            sums += QStringLiteral("SUM(a.%1) AS %1,").arg(QLatin1String(f));
        // AhuzBtz is the billed sum as a percentage of contracts plus uncovered amounts, and Null
        // when that divisor is 0. The COALESCE calls matter here: the rows leave LeloKisuy Null,
        // and Hoz plus Null would be Null and drop out of the sum.
        sums += QStringLiteral(
            "CASE WHEN SUM(COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0))=0 THEN NULL ELSE SUM(a.BtzBasis)/"
            "SUM(COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0)) END*100 AS AhuzBtz,"
            "SUM(COALESCE(a.Hoz,0)+COALESCE(a.LeloKisuy,0)-COALESCE(a.Meudkan,0)) AS StiatHoz,"
            "SUM(COALESCE(a.BtzBasis,0)-COALESCE(a.Allocation,0)) AS StiatBtz");
        // Closes the dataset, replaces its whole SQL and opens it again. A QCOMPARE that fails in
        // here returns from the lambda only: the test is marked as failed, but its following lines
        // still run.
        const auto openWith = [](TQuery *q, const QString &sql) {
            q->Close();
            q->SQL.Assign({sql, QString(), QString()});
            q->Open();
            // Every declared field came from the SQL or is computed.
            QCOMPARE(q->FieldCount(), int(PersistentFields(*declarationOf(q->objectName())).size()));
        };
        // Aggregates without GROUP BY give exactly one row, even over an empty table. The key
        // columns have no meaning in a total, so they are typed Nulls that still supply the
        // declared fields.
        openWith(m_dm->Tb_bdgShk,
                 QStringLiteral("SELECT CAST(NULL AS varchar(10)) AS Pr,CAST(NULL AS integer) AS Sa,CAST('1' AS "
                                "varchar(150)) AS Teur,CAST(NULL AS varchar(250)) AS Rem,CAST(NULL AS varchar(10)) AS "
                                "Grp,") + sums + QStringLiteral(" FROM TmpTkzTable a WHERE 1=1"));
        QCOMPARE(m_dm->Tb_bdgShk->RecordCount(), 1);
        // Basis is 100 + 60 = 160.
        QCOMPARE(m_dm->Tb_bdgShk->FieldByName(QStringLiteral("Basis")).AsFloat(), 160.0);
        // BtzBasis is 40 + 10 = 50 and Hoz is 80 + 20 = 100 with nothing uncovered, so 50 / 100 *
        // 100 = 50.
        QCOMPARE(m_dm->Tb_bdgShk->FieldByName(QStringLiteral("AhuzBtz")).AsFloat(), 50.0);
        // The two clauses cancel out: (40 - 50) + (10 - 0) = 0.
        QCOMPARE(m_dm->Tb_bdgShk->FieldByName(QStringLiteral("StiatBtz")).AsFloat(), 0.0);

        // Both clauses carry group '1', so they fold into one row. The test puts no row in bdgGrp;
        // the outer join keeps the group all the same.
        openWith(m_dm->Tb_bdgTkzGrp,
                 QStringLiteral("SELECT a.Pr AS Pr,a.Grp AS Grp,b.Teur AS Teur,") + sums
                     + QStringLiteral(" FROM TmpTkzTable a LEFT OUTER JOIN bdgGrp b ON (a.Pr=b.Pr AND a.Grp=b.Grp)"
                                      " WHERE 1=1 GROUP BY a.Pr,a.Grp,b.Teur"));
        QCOMPARE(m_dm->Tb_bdgTkzGrp->RecordCount(), 1);
        QCOMPARE(m_dm->Tb_bdgTkzGrp->FieldByName(QStringLiteral("Hoz")).AsFloat(), 100.0);

        TQuery *hozim = m_dm->Tb_bdgHozim;
        // Without the clause list open, the contracts take their clause
        // from the parameters set here.
        hozim->SetMasterSource(nullptr);
        // The flag compares the contract's rows on the asked clause with its rows on all clauses.
        // For clause 1, T1 has 1 of 2 and gets 1, T2 has 1 of 1 and gets 0. Mash is text, hence
        // the cast of :Sa. The condition c.Num=0 keeps T1 from appearing a second time through its
        // frozen version.
        openWith(hozim, QStringLiteral(
            "SELECT a.Pr AS Pr,a.Tpr AS Tpr,c.Teur AS Teur,c.Hoz_KblName AS Hoz_KblName,c.Adish AS Adish"
            ",CAST(CASE WHEN a.Cnt=b.Cnt THEN 0 ELSE 1 END AS smallint) AS TkzSa_ShiyuhHelki"
            ",a.Tkz AS Tkz,a.Notar AS Notar,a.RegilimOnly AS RegilimOnly,c.SugSevev AS SugSevev FROM"
            " (SELECT Pr,Tpr,COUNT(*) AS Cnt,SUM(Tkz) AS Tkz,SUM(Notar) AS Notar,SUM(RegilimOnly) AS RegilimOnly"
            " FROM Tpr_Mash WHERE Mash=CAST(:Sa AS varchar(10)) GROUP BY Pr,Tpr) a"
            " INNER JOIN (SELECT Pr,Tpr,COUNT(*) AS Cnt FROM Tpr_Mash GROUP BY Pr,Tpr) b ON (a.Pr=b.Pr AND a.Tpr=b.Tpr)"
            " INNER JOIN Tpr c ON (a.Pr=c.Pr AND a.Tpr=c.Tpr) WHERE a.Pr=:Pr AND c.Num=0 ORDER BY a.Tpr"));
        // The master's parameters were those of no clause; ask for clause 1.
        hozim->Close();
        hozim->ParamByName(QStringLiteral("Pr")).SetValue(QStringLiteral("P1"));
        hozim->ParamByName(QStringLiteral("Sa")).SetValue(1);
        hozim->Open();
        // ORDER BY a.Tpr puts T1 first, so the flag is read for T1 here and for T2 after Next.
        QCOMPARE(hozim->RecordCount(), 2);
        QVERIFY(hozim->FieldByName(QStringLiteral("TkzSa_ShiyuhHelki")).AsBoolean()); // T1 also on clause 2
        // The caption comes from the field's declaration; the SQL only supplies the column name.
        QCOMPARE(hozim->FieldByName(QStringLiteral("Tpr")).DisplayLabel, QStringLiteral("תת פרויקט"));
        hozim->Next();
        QVERIFY(!hozim->FieldByName(QStringLiteral("TkzSa_ShiyuhHelki")).AsBoolean());

        // Template datasets: the project's clauses and the accounting
        // resources with the unit's name.
        m_dm->Tb_Pr->Open();
        // Opened after Tb_Pr because its clauses are those of the current project.
        m_dm->Tb_SaTkzForPr->Open();
        QCOMPARE(m_dm->Tb_SaTkzForPr->RecordCount(), 2);
        QCOMPARE(m_dm->Tb_SaTkzForPr->FieldByName(QStringLiteral("SaDisp")).AsString(), QStringLiteral("1000"));
        // The unit list has to be open before the resources are read, since the lookup field takes
        // its text from an open dataset: 'm3' then shows as the unit's name.
        m_dm->Tb_Ym->Open();
        m_dm->Tb_MashHH->Open();
        QCOMPARE(m_dm->Tb_MashHH->FieldCount(), 5);
        QCOMPARE(m_dm->Tb_MashHH->FieldByName(QStringLiteral("LookYm")).AsString(), QStringLiteral("קוב"));
    }

    void parameterOnlyDataset()
    {
        makeModule();
        TQuery *q = m_dm->Tb_Haavara;
        // Clears every parameter first, so the two set afterwards are the only ones with a value.
        // FromSa, checked at the end, shows that a Null parameter comes through as a Null field.
        setParams(*q);
        q->ParamByName(QStringLiteral("Kam")).SetValue(2.5);
        q->ParamByName(QStringLiteral("Teur")).SetValue(QStringLiteral("move"));
        q->Open();
        QCOMPARE(q->RecordCount(), 1);
        QCOMPARE(q->FieldByName(QStringLiteral("Kam")).AsFloat(), 2.5);
        QCOMPARE(q->FieldByName(QStringLiteral("Teur")).AsString(), QStringLiteral("move"));
        QVERIFY(q->FieldByName(QStringLiteral("FromSa")).IsNull());
    }

    // Two managers change the same user at once: the other's write holds
    // the row until this save waits behind it; this save is refused and
    // the row keeps the other's change. One manager's own saves follow
    // each other (a new user, then its edits).
    void usersTwoManagers()
    {
        makeModule();
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.users (UserName,FullName) VALUES ('dana','Dana')"));
        TNukTable &users = *m_dm->Tb_Users;
        users.Open();
        QVERIFY(users.Locate(QStringLiteral("UserName"), QStringLiteral("dana")));
        // The edit starts while the row still reads 'Dana', before the other manager's change, so
        // this save is based on values that are out of date by the time it is posted.
        users.Edit();
        users.FieldByName(QStringLiteral("FullName")).SetAsString(QStringLiteral("mine"));
        // Changes the same row in a transaction that stays open, which leaves the row locked when
        // the Post below reaches it.
        OtherUserTransaction other(*m_db, {QStringLiteral("UPDATE dbkbl.users SET FullName='theirs' WHERE UserName='dana'")});
        // Runs the save and keeps the message shown to the user, so the refusal can be compared by
        // its text.
        const QString error = ErrorShownBy([&] { users.Post(); });
        const QString otherError = other.Finish();
        QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
        // Proves that the save really met the held row. Without this check, the same refusal could
        // come from a change that had been committed long before.
        QVERIFY(other.Waited());
        QCOMPARE(error, QStringLiteral("הרשומה עודכנה ע\"י משתמש אחר. רענן נתונים ונסה שנית."));
        QCOMPARE(m_db->value(QStringLiteral("SELECT FullName FROM dbkbl.users WHERE UserName='dana'")).toString(),
                 QStringLiteral("theirs"));
        // Gives up the refused edit, so that the Append below starts on a record of its own.
        users.Cancel();

        // Three saves in a row without reopening the dataset. Each one has to leave the row's
        // known state up to date, or the next would be taken for a conflict with another user and
        // refused like the one above.
        users.Append();
        users.FieldByName(QStringLiteral("UserName")).SetAsString(QStringLiteral("avi"));
        users.Post();
        users.Edit();
        users.FieldByName(QStringLiteral("FullName")).SetAsString(QStringLiteral("Avi"));
        users.Post();
        users.Edit();
        users.FieldByName(QStringLiteral("FullName")).SetAsString(QStringLiteral("Avi Cohen"));
        users.Post();
        QCOMPARE(m_db->value(QStringLiteral("SELECT FullName FROM dbkbl.users WHERE UserName='avi'")).toString(),
                 QStringLiteral("Avi Cohen"));
    }

    void passwordNeverSelected()
    {
        makeModule();
        m_dm->Tb_Users->Open();
        // A missing field is only half of the rule: a star in the SELECT would still fetch the
        // column from the server, so the SQL text is checked too.
        QVERIFY(!m_dm->Tb_Users->FindField(QStringLiteral("Pass")));
        QVERIFY(!m_dm->Tb_Users->SQL.Text().contains(QStringLiteral("*")));
        m_dm->Tb_Setup->Open();
        // Pins the number of declared settings fields; a new setting has to be counted here.
        QCOMPARE(m_dm->Tb_Setup->FieldCount(), 76);
        QVERIFY(!m_dm->Tb_Setup->FindField(QStringLiteral("NukPassword")));
        QVERIFY(!m_dm->Tb_Setup->FindField(QStringLiteral("NukUserName")));
        // Looks at the text itself, without regard to case, because a column can be selected
        // without there being a field for it.
        QVERIFY(!m_dm->Tb_Setup->SQL.Text().contains(QStringLiteral("NukPassword"), Qt::CaseInsensitive));
        // Opening the settings opens their extension too.
        QVERIFY(m_dm->Tb_Setup_Ext1->Active());
        QCOMPARE(m_dm->Tb_Setup_Ext1->FieldCount(), 5);
    }

    void allRowFirst_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("key");
        // The key is the column that must be Null in the first row, the row that stands for all
        // values.
        QTest::newRow("Tb_Mivnim") << QStringLiteral("Tb_Mivnim") << QStringLiteral("Mivne");
        QTest::newRow("Tb_SugSaWA") << QStringLiteral("Tb_SugSaWA") << QStringLiteral("Sug");
        QTest::newRow("Tb_Spk") << QStringLiteral("Tb_Spk") << QStringLiteral("Spk");
        QTest::newRow("Tb_DegemSpWA") << QStringLiteral("Tb_DegemSpWA") << QStringLiteral("Degem");
        QTest::newRow("Tb_SpWA") << QStringLiteral("Tb_SpWA") << QStringLiteral("Sp");
        QTest::newRow("Tb_HavarotAll") << QStringLiteral("Tb_HavarotAll") << QStringLiteral("Hevra");
    }
    void allRowFirst()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, key);
        makeModule();
        fixture();
        // These rows and the fixture's two spaces give the lists at least one real entry beside
        // the Null row. Nothing is inserted for Tb_SugSaWA, whose codes are already in the new
        // database.
        m_db->exec(QStringLiteral("INSERT INTO ctMivnim (Pr,Tpr,Num,Mivne,Teur) VALUES ('P1','T1',0,'1','m')"));
        m_db->exec(QStringLiteral("INSERT INTO tkzSpDegem (Pr,Degem,Teur) VALUES ('P1',3,'d')"));
        m_db->exec(QStringLiteral("INSERT INTO Havarot (Hevra,Name) VALUES (5,'h')"));
        m_db->exec(QStringLiteral("INSERT INTO dbkbl.Spk (Spk,Name) VALUES (7,'s')"));
        TQuery *q = m_dm->Dataset(dataset);
        setParams(*q);
        q->Open();
        // At least two rows are required, so that being first means something: the Null row has to
        // sort ahead of a real one.
        QVERIFY(q->RecordCount() >= 2);
        q->First();
        QVERIFY2(q->FieldByName(key).IsNull(), qPrintable(q->SQL.Text()));
    }

    void constSqlChangesOnlyOrderBy()
    {
        makeModule();
        // A copy of the lines, taken before the index changes, to compare with line by line.
        const QStringList before = m_dm->Tb_KK->SQL.Lines();
        m_dm->Tb_KK->SetIndexFieldNames(QStringLiteral("Sa"));
        const QStringList after = m_dm->Tb_KK->SQL.Lines();
        // The line count must stay the same, as later code addresses lines by their index; it also
        // keeps the loop below within bounds.
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < before.size(); ++i) {
            // Index 6 is the ORDER BY line, the only one allowed to differ. The bare name Sa given
            // above must come out with its table alias and with Nulls first.
            if (i != 6)
                QCOMPARE(after[i], before[i]);
        }
        QCOMPARE(after[6], QStringLiteral("ORDER BY a.Sa NULLS FIRST"));
    }

    void englishCaptions_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::newRow("Tb_KK") << QStringLiteral("Tb_KK");
        QTest::newRow("Tb_SpKK") << QStringLiteral("Tb_SpKK");
        QTest::newRow("Tb_Div") << QStringLiteral("Tb_Div");
        QTest::newRow("Tb_Bpraz") << QStringLiteral("Tb_Bpraz");
    }
    void englishCaptions()
    {
        QFETCH(QString, dataset);
        makeModule();
        // The language flag is still Hebrew here; the captions change through this call alone.
        m_dm->SetEnglishCaptions();
        TQuery *q = m_dm->Dataset(dataset);
        // Declared fields carry their labels before any SQL is set.
        QCOMPARE(q->FieldByName(QStringLiteral("KamM")).DisplayName(), QStringLiteral("Dizidu Qty"));
        // A longer name that begins with a listed one has a caption of its own, so captions must
        // be matched on the whole field name.
        QCOMPARE(q->FieldByName(QStringLiteral("KamM_IsSofi")).DisplayName(), QStringLiteral("Final Dizidu Qty"));
        // Not listed: keeps its Hebrew label.
        QSet<QString> listed;
        // Collects the fields that have an English caption in this dataset. Names are put in lower
        // case here and in the loop below, so a difference in letter case does not count a field
        // as unlisted.
        for (const TEnglishCaption &c : EnglishCaptions())
            if (dataset == QLatin1String(c.dataset))
                listed.insert(QString::fromLatin1(c.field).toLower());
        const TDatasetDecl *decl = nullptr;
        for (const TDatasetDecl *d : TDM::Declarations())
            if (dataset == QLatin1String(d->name))
                decl = d;
        int unlisted = 0;
        for (const TFieldDecl &f : PersistentFields(*decl)) {
            if (listed.contains(QString::fromLatin1(f.name).toLower()))
                continue;
            ++unlisted;
            QCOMPARE(q->FieldByName(QString::fromLatin1(f.name)).DisplayLabel, QString::fromUtf8(f.label));
        }
        // Ensures that the loop compared something; if every field were listed, it would pass
        // without checking a single Hebrew label.
        QVERIFY(unlisted > 0);
    }

    void englishCaptionsOfDeclaredFields()
    {
        makeModule();
        // Read before the switch, so the test shows a change from Hebrew to English and not just
        // the final label.
        const QString hebrew = m_dm->Tb_PakalTatPrk->FieldByName(QStringLiteral("TatPrk")).DisplayLabel;
        QCOMPARE(hebrew, QStringLiteral("תת פרק"));
        m_dm->SetEnglishCaptions();
        QCOMPARE(m_dm->Tb_PakalTatPrk->FieldByName(QStringLiteral("TatPrk")).DisplayLabel, QStringLiteral("Sub Chapter"));
        // Listed nowhere: the Hebrew label stays.
        QCOMPARE(m_dm->Tb_Setup->FieldByName(QStringLiteral("LastHhHatum")).DisplayLabel, QStringLiteral("חתום"));
    }

    void toolbar_data()
    {
        QTest::addColumn<int>("state"); // 0 browse, 1 edit, 2 insert
        QTest::addColumn<bool>("canUpdate");
        QTest::addColumn<bool>("canInsert");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<QString>("expected"); // New Update Delete Save Cancel
        // In browse, New, Update and Delete are visible and each is enabled by its own permission;
        // Save and Cancel are hidden.
        QTest::newRow("browse all") << 0 << true << true << true << QStringLiteral("ve ve ve -- --");
        QTest::newRow("browse no insert") << 0 << true << false << true << QStringLiteral("v- ve ve -- --");
        QTest::newRow("browse update only") << 0 << true << false << false << QStringLiteral("v- ve v- -- --");
        QTest::newRow("edit all") << 1 << true << true << true << QStringLiteral("-- -- -- ve ve");
        // While a record is being edited or inserted, the permissions no longer show: the three
        // record actions are hidden and Save and Cancel are enabled whatever was granted.
        QTest::newRow("edit no insert") << 1 << true << false << true << QStringLiteral("-- -- -- ve ve");
        QTest::newRow("insert all") << 2 << true << true << true << QStringLiteral("-- -- -- ve ve");
        QTest::newRow("insert update only") << 2 << true << false << false << QStringLiteral("-- -- -- ve ve");
    }
    void toolbar()
    {
        QFETCH(int, state);
        QFETCH(bool, canUpdate);
        QFETCH(bool, canInsert);
        QFETCH(bool, canDelete);
        QFETCH(QString, expected);
        makeModule();
        fixture();
        RecordingToolbar bar;
        // The toolbar is set before binding, so that the states given by BindToolbar already reach
        // it. In the browse rows, those states are all that is checked.
        m_dm->Toolbar->SetRecordToolbar(&bar);
        m_dm->Tb_Pr->Open();
        m_dm->Toolbar->BindToolbar(m_dm->Ds_Pr, canUpdate, canInsert, canDelete);
        // The dataset changes state after the binding, so the toolbar has to follow it through
        // Ds_Pr without being bound again.
        if (state == 1)
            m_dm->Tb_Pr->Edit();
        else if (state == 2)
            m_dm->Tb_Pr->Append();
        QCOMPARE(bar.all(), expected);
        m_dm->Tb_Pr->Cancel();
        // Back in browse: a withheld permission stays disabled but visible.
        QCOMPARE(bar.state[TRecordToolbar::Action::New], QString(canInsert ? "ve" : "v-"));
    }

    void rebindDetachesOldSource()
    {
        makeModule();
        fixture();
        RecordingToolbar bar;
        m_dm->Toolbar->SetRecordToolbar(&bar);
        m_dm->Tb_Pr->Open();
        m_dm->Tb_Sp->Open();
        m_dm->Toolbar->BindToolbar(m_dm->Ds_Pr, true, true, true);
        // Owned by the module through its parent argument, so it needs no delete here.
        auto *spSource = new TDataSource(m_dm.get(), m_dm->Tb_Sp);
        m_dm->Toolbar->BindToolbar(spSource, true, true, true);
        // Edits the dataset of the source that was replaced. Were it still being followed, the
        // toolbar would read "-- -- -- ve ve" instead of staying in browse.
        m_dm->Tb_Pr->Edit();
        QCOMPARE(bar.all(), QStringLiteral("ve ve ve -- --"));
        m_dm->Tb_Pr->Cancel();
        // Without a source there is nothing to act on: the three record actions stay visible but
        // disabled, even though every permission is passed as true.
        m_dm->Toolbar->BindToolbar(nullptr, true, true, true);
        QCOMPARE(bar.all(), QStringLiteral("v- v- v- -- --"));
        m_dm->Tb_Sp->Edit();
        QCOMPARE(bar.all(), QStringLiteral("v- v- v- -- --"));
    }

    void itemTypeFilter_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<QString>("kinds");
        // Kind 4 is left out for customer 1270 in both languages, so this filter must not depend
        // on the interface language.
        QTest::newRow("1270 Hebrew") << 1270 << true << QStringLiteral("1,2,3,5,6");
        QTest::newRow("1270 English") << 1270 << false << QStringLiteral("1,2,3,5,6");
        QTest::newRow("other") << 1500 << true << QStringLiteral("1,2,3,4,5,6");
    }
    void itemTypeFilter()
    {
        QFETCH(int, customer);
        QFETCH(bool, hebrew);
        QFETCH(QString, kinds);
        makeModule(customer);
        // Set after the module exists but before the lists open, so the language has to be taken
        // into account at opening and not fixed at creation.
        HebrewInterface = hebrew;
        const int lang = hebrew ? 1 : 2;
        for (TNukTable *t : {m_dm->Tb_SugSa, m_dm->Tb_SelectSugSa, m_dm->Tb_SugSaWA}) {
            t->Open();
            QStringList seen;
            for (t->First(); !t->Eof(); t->Next()) {
                // The Null key is the row for all kinds that Tb_SugSaWA adds; it is no code and is
                // left out of the comparison.
                if (!t->FieldByName(QStringLiteral("Sug")).IsNull())
                    seen << t->FieldByName(QStringLiteral("Sug")).AsString();
            }
            // Comparing the joined text checks the order of the codes as well, and that none
            // appears twice.
            QCOMPARE(seen.join(QLatin1Char(',')), kinds);
            t->Close();
        }
        // The expected count is read straight from the table. The check that it is above zero
        // keeps two empty results from passing as equal.
        const int rowsOfLang = m_db->value(QStringLiteral("SELECT count(*) FROM ctStatusHoz WHERE LengCode=%1").arg(lang)).toInt();
        m_dm->Tb_StatusHoz->Open();
        QCOMPARE(m_dm->Tb_StatusHoz->RecordCount(), rowsOfLang);
        QVERIFY(rowsOfLang > 0);
    }

    void switches_data()
    {
        QTest::addColumn<int>("customer");
        // One digit per switch, in the order of the list in switches(); the two must be changed
        // together.
        QTest::addColumn<QString>("expected"); // 2780 1240 1270 1000/1070 KblMgr Index Locked
        QTest::newRow("2780") << 2780 << QStringLiteral("1000000");
        QTest::newRow("1240") << 1240 << QStringLiteral("0100000");
        QTest::newRow("1270") << 1270 << QStringLiteral("0010000");
        // This number turns on four switches at once: the shared 1000/1070 one, KblMgr and both
        // locks.
        QTest::newRow("1070") << 1070 << QStringLiteral("0001111");
        // The value -1 only marks this row: switches() replaces it with Null in Setup, and a
        // number that cannot be read must turn every switch off.
        QTest::newRow("unreadable") << -1 << QStringLiteral("0000000");
    }
    void switches()
    {
        QFETCH(int, customer);
        QFETCH(QString, expected);
        makeModule(customer);
        if (customer == -1)
            m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=NULL"));
        // Needed again because makeModule's last reset came before the UPDATE to Null.
        ResetCustomerNumberCache();
        QString got;
        for (bool b : {m_dm->IsCustomer2780(), m_dm->IsCustomer1240(), m_dm->IsCustomer1270(),
                       m_dm->IsCustomer1000Or1070(), m_dm->IsKblMgrCustomer(), m_dm->IsIndexUpdateLocked(),
                       m_dm->IsProjectAndResourceLocked()})
            got += b ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, expected);
    }

    // Builds the module by hand, since makeModule writes the customer number only after creation,
    // and here it has to be in Setup when DataModuleCreate runs.
    void customer2780RequiresBillFileDescription()
    {
        m_db = std::make_unique<TestDatabase>();
        {
            // A first module runs its creation on the new database and is gone at the end of this
            // block, before the number is written and the module under test is made.
            TDM first(m_ui);
            first.DataModuleCreate();
        }
        m_db->exec(QStringLiteral("UPDATE Setup SET Kbl=2780"));
        ResetCustomerNumberCache();
        m_dm = std::make_unique<TDM>(m_ui);
        m_dm->DataModuleCreate();
        fixture();
        // These three parameters are the key of the fixture's bill, version 1 of T1.
        m_dm->Tb_Files->ParamByName(QStringLiteral("Pr")).SetValue(QStringLiteral("P1"));
        m_dm->Tb_Files->ParamByName(QStringLiteral("Tpr")).SetValue(QStringLiteral("T1"));
        m_dm->Tb_Files->ParamByName(QStringLiteral("Num")).SetValue(1);
        m_dm->Tb_Files->Open();
        QVERIFY(m_dm->Tb_Files->FieldByName(QStringLiteral("Teur")).Required);
        QVERIFY(m_dm->Tb_Files->FieldByName(QStringLiteral("Sug")).Required);
        // Fills in the key columns but leaves Teur and Sug empty, so the record lacks both
        // required fields.
        m_dm->Tb_Files->Append();
        m_dm->Tb_Files->FieldByName(QStringLiteral("Pr")).SetAsString(QStringLiteral("P1"));
        m_dm->Tb_Files->FieldByName(QStringLiteral("Tpr")).SetAsString(QStringLiteral("T1"));
        m_dm->Tb_Files->FieldByName(QStringLiteral("Num")).SetAsInteger(1);
        m_dm->Tb_Files->FieldByName(QStringLiteral("Mis")).SetAsInteger(1);
        bool refused = false;
        // Any exception counts as a refusal, whatever its type. That the description itself is
        // required is settled by the check on Required above.
        try {
            m_dm->Tb_Files->Post();
        } catch (...) {
            refused = true;
        }
        QVERIFY(refused);
        // The refusal must come without a row being left in the table.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM ctHHFiles")).toInt(), 0);
    }
};

// Runs the tests on a QCoreApplication without a graphical interface, so nothing here may create a
// widget; the module gets QuietContractsUi for its user interface.
QTEST_GUILESS_MAIN(tst_DM)
#include "tst_DM.moc"
