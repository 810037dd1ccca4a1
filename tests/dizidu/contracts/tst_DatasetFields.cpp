// The persistent field lists of the data module: each dataset declares the
// number of fields the module's form gives it, and a grid over a dataset
// shows the declared labels in either language.
#include "dizidu/contracts/DM.h"
#include "dizidu/contracts/DatasetDecl.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "tests/support/QuietContractsUi.h"
#include "tests/support/TestDatabase.h"
#include "ui/grid/NukGrid.h"

#include <QDir>
#include <QHeaderView>
#include <QSet>
#include <QTest>
#include <memory>

namespace {

struct Count
{
    const char *dataset;
    int fields;
};

// The field counts of the module's form. Two settings fields (the older
// system's login) and the users' password are never read into a dataset.
const Count kCounts[] = {
        {"Tb_Pr", 32},
        {"Tb_Tpr", 117},
        {"Tb_Mivnim", 5},
        {"Tb_Prk", 6},
        {"Tb_TatPrk", 7},
        {"Tb_KK", 37},
        {"Tb_Ym", 2},
        {"Tb_SpKK", 10},
        {"Tb_Sp", 8},
        {"Tb_SugSa", 2},
        {"Tb_SknYm", 4},
        {"Tb_Mikdamot", 17},
        {"Tb_Hafhatot", 6},
        {"Tb_Div", 47},
        {"Tb_DivDet", 22},
        {"Tb_Mdd", 4},
        {"Tb_MddVal", 3},
        {"Tb_StatusHoz", 2},
        {"Tb_Mash", 6},
        {"Tb_SugSaWA", 2},
        {"Tb_MddSalDet", 4},
        {"Tb_MddNotSal", 3},
        {"Tb_MddAverage", 4},
        {"Tb_SugMam", 3},
        {"Tb_Mam", 3},
        {"Tb_Kablanim", 20},
        {"Tb_SugSp", 2},
        {"Tb_SugSpWA", 2},
        {"Tb_DegemSp", 3},
        {"Tb_SelectSugSa", 2},
        {"Tb_Kbl", 2},
        {"Tb_PakalPrk", 2},
        {"Tb_PakalTatPrk", 3},
        {"Tb_BprazDet", 15},
        {"Tb_Bpraz", 42},
        {"Tb_Prk2", 7},
        {"Tb_Mivnim2", 6},
        {"Tb_TatPrk2", 8},
        {"Tb_Setup", 76},
        {"Tb_pcKblList", 8},
        {"Tb_pcPrc", 38},
        {"Tb_Users", 10},
        {"Tb_PrUsers", 3},
        {"Tb_Bp", 15},
        {"Tb_BpSa", 18},
        {"Tb_MehirHaser", 3},
        {"Tb_Param", 3},
        {"Tb_Pr2", 3},
        {"Tb_Spk", 3},
        {"Tb_Sugim", 2},
        {"Tb_SpWA", 3},
        {"Tb_Havarot", 4},
        {"Tb_Mehozot", 2},
        {"Tb_PrGrps", 2},
        {"Tb_HavarotAll", 2},
        {"Tb_MehozotAll", 2},
        {"Tb_PrGrpsAll", 2},
        {"Tb_SpWA2", 3},
        {"Tb_TprFW_Sp", 5},
        {"Tb_100Ahuz", 3},
        {"Tb_DegemSpWA", 2},
        {"Tb_ctHashvaaSaList", 4},
        {"Tb_ctHashvaaSaListDet", 5},
        {"Tb_B2B", 8},
        {"Tb_Setup_Ext1", 5},
        {"Tb_SikumKK", 13},
        {"Tb_Arvut", 9},
        {"Tb_FileSugim", 2},
        {"Tb_bdgSa", 31},
        {"Tb_bdgGrp", 3},
        {"Tb_bdgShinuyim", 19},
        {"Tb_bdgTahshiv", 13},
        {"Tb_bdgGrpWA", 2},
        {"Tb_Matbeot", 4},
        {"Tb_HHFW", 58},
        {"Tb_HHFWDet", 12},
        {"Tb_HHFWHelp", 3},
        {"Tb_bdgSaList", 17},
        {"Tb_Haavara", 15},
        {"Tb_Hitkabel", 10},
        {"Tb_bdgEirgun", 16},
        {"Tb_bdgEirgunTot", 16},
        {"Tb_ShiyuhHelki", 7},
        {"Tb_Files", 8},
        {"Tb_SugSevev", 3},
        {"Tb_bdgUpdatedTahshiv", 10},
        {"Tb_bdgSaFiles", 5},
        {"Tb_HHFiles", 5},
        {"Tb_Log", 9},
        // As the Parts of their screens list them: the bills list's own and
        // derived columns with the round type's name; the totals row and
        // group totals as their SQL selects them; the contracts of a clause.
        {"Tb_HH", 120},
        {"Tb_bdgShk", 22},
        {"Tb_bdgTkzGrp", 20},
        {"Tb_bdgHozim", 10},
        {"Tb_SaTkzForPr", 4},
        {"Tb_MashHH", 5},
};

const TDatasetDecl *declaration(const QString &name)
{
    for (const TDatasetDecl *d : TDM::Declarations())
        if (name == QLatin1String(d->name))
            return d;
    return nullptr;
}

} // namespace

class tst_DatasetFields : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fieldCounts_data();
    void fieldCounts();
    void everyFieldIsWellFormed();
    void gridShowsLabels_data();
    void gridShowsLabels();
};

void tst_DatasetFields::fieldCounts_data()
{
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<int>("count");
    for (const Count &c : kCounts)
        QTest::newRow(c.dataset) << QString::fromLatin1(c.dataset) << c.fields;
}

void tst_DatasetFields::fieldCounts()
{
    QFETCH(QString, dataset);
    QFETCH(int, count);
    const TDatasetDecl *d = declaration(dataset);
    QVERIFY(d);
    QCOMPARE(int(PersistentFields(*d).size()), count);
}

// Names unique within a dataset; every lookup names an existing dataset and
// its keys; strings have a size; labels are never empty strings.
void tst_DatasetFields::everyFieldIsWellFormed()
{
    int total = 0;
    for (const TDatasetDecl *d : TDM::Declarations()) {
        QSet<QString> names;
        for (const TFieldDecl &f : PersistentFields(*d)) {
            ++total;
            const QString what = QLatin1String(d->name) + QLatin1Char('.') + QLatin1String(f.name);
            QVERIFY2(!names.contains(QString::fromLatin1(f.name).toLower()), qPrintable(what));
            names.insert(QString::fromLatin1(f.name).toLower());
            QVERIFY2(!f.label || *f.label, qPrintable(what));
            if (f.kind == TFieldKind::fkLookup && f.lookupDataset) {
                QVERIFY2(declaration(QLatin1String(f.lookupDataset)), qPrintable(what));
                QVERIFY2(f.keyFields && f.lookupKeyFields && f.lookupResultField, qPrintable(what));
            }
        }
    }
    int expected = 0;
    for (const Count &c : kCounts)
        expected += c.fields;
    QCOMPARE(total, expected);
}

void tst_DatasetFields::gridShowsLabels_data()
{
    QTest::addColumn<bool>("hebrew");
    QTest::newRow("he") << true;
    QTest::newRow("en") << false;
}

// The projects grid: its visible columns are the declared fields, titled
// with their labels (the English ones when the interface is English).
void tst_DatasetFields::gridShowsLabels()
{
    QFETCH(bool, hebrew);
    HebrewInterface = hebrew;
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Pr (Pr,Teur,City,Active) VALUES ('P1','Tower A','Haifa',1),"
                           "('P2','Tower B','Eilat',0)"));
    QuietContractsUi ui;
    TDM dm(ui);
    dm.DataModuleCreate();
    if (!hebrew)
        dm.SetEnglishCaptions();
    dm.Tb_Pr->Open();

    QWidget form;
    form.setLayoutDirection(hebrew ? Qt::RightToLeft : Qt::LeftToRight);
    form.resize(900, 220);
    TNukGrid grid(&form);
    grid.setGeometry(form.rect());
    grid.SetDataSource(dm.Ds_Pr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(grid.model()->rowCount(), 2);
    const QString code = grid.model()->headerData(0, Qt::Horizontal).toString();
    const QString name = grid.model()->headerData(1, Qt::Horizontal).toString();
    QCOMPARE(code, hebrew ? QStringLiteral("פרויקט") : dm.Tb_Pr->FieldByName(QStringLiteral("Pr")).DisplayLabel);
    QCOMPARE(name, hebrew ? QStringLiteral("תאור") : dm.Tb_Pr->FieldByName(QStringLiteral("Teur")).DisplayLabel);
    QVERIFY(!hebrew || code != name);
    if (!hebrew)
        QVERIFY(!code.isEmpty() && code.at(0).unicode() < 0x80);
    // Right to left: the first column stands at the right edge.
    const int x0 = grid.horizontalHeader()->sectionViewportPosition(0);
    const int x1 = grid.horizontalHeader()->sectionViewportPosition(1);
    QVERIFY(hebrew ? x0 > x1 : x0 < x1);

    // The project's spaces: no project code column, and every title a
    // caption, not a field's name ("Pr", "Area").
    db.exec(QStringLiteral("INSERT INTO tkzSp (Pr,Sp,Teur,Area) VALUES ('P1','A1','Flat 1',95)"));
    dm.Tb_Sp->Close();
    dm.Tb_Sp->SetWhereFilter(QStringLiteral("Pr='P1'"));
    dm.Tb_Sp->Open();
    TDataSource spacesSource(&form, dm.Tb_Sp);
    TNukGrid spaces(&form);
    spaces.SetDataSource(&spacesSource);
    QStringList titles;
    for (int c = 0; c < spaces.model()->columnCount(); ++c)
        if (!spaces.isColumnHidden(c))
            titles << spaces.model()->headerData(c, Qt::Horizontal).toString();
    QVERIFY(!titles.isEmpty());
    const QStringList raw = hebrew ? QStringList{"Pr", "Area", "Sp", "Teur"} : QStringList{"Pr"};
    for (const QString &name : raw)
        QVERIFY2(!titles.contains(name), qPrintable(titles.join(QLatin1Char('|'))));
    QVERIFY2(titles.contains(hebrew ? QStringLiteral("שטח") : QStringLiteral("Area")), qPrintable(titles.join(QLatin1Char('|'))));

    // The units' pick list: the code titled, not "Ym".
    dm.Tb_Ym->Open();
    TDataSource unitsSource(&form, dm.Tb_Ym);
    TNukGrid units(&form);
    units.SetDataSource(&unitsSource);
    QStringList unitTitles;
    for (int c = 0; c < units.model()->columnCount(); ++c)
        if (!units.isColumnHidden(c))
            unitTitles << units.model()->headerData(c, Qt::Horizontal).toString();
    QVERIFY2(!unitTitles.contains(QStringLiteral("Ym")), qPrintable(unitTitles.join(QLatin1Char('|'))));
    QVERIFY2(unitTitles.contains(hebrew ? QStringLiteral("קוד") : QStringLiteral("Unit")), qPrintable(unitTitles.join(QLatin1Char('|'))));

    const QString out = qEnvironmentVariable("NUK_TEST_OUT", QDir::tempPath());
    QDir().mkpath(out);
    QVERIFY(form.grab().save(out + QStringLiteral("/projects-grid-%1.png").arg(hebrew ? QLatin1String("he")
                                                                                        : QLatin1String("en"))));
}

QTEST_MAIN(tst_DatasetFields)
#include "tst_DatasetFields.moc"
