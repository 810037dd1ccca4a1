/*
 * Counts, per user and date range, the records typed, approved, passed on and signed, and shows
 * them in a read-only grid. The constructor wires query, data source, grid and date editors but
 * opens nothing; BuildQuery binds the two dates and reopens the query, and it runs on showing and
 * on a change of either date. Sql puts the statement together from count blocks of one shape. The
 * grid columns and the formatted fields are found by the aliases that statement selects, so the
 * names have to change together.
 */
#include "TfukotForm.h"

#include "dunra/documents/DM.h"

#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/ControlHelpers.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Dunra {

TTfukotForm::TTfukotForm(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfukotForm"));
    setWindowTitle(QStringLiteral("תפוקות"));
    setLayoutDirection(Qt::RightToLeft);
    // Maximised, also where no window manager places it.
    FillAvailableScreen(this);
    setWindowState(windowState() | Qt::WindowMaximized);
    Query = new TQuery(this);
    Query->setObjectName(QStringLiteral("Query"));
    Query->DatabaseName = dm.DB->DatabaseName;
    Query->SessionName = dm.DB->SessionName;
    Query->SQL.SetText(Sql());
    DataSource1 = new TDataSource(this, Query);

    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Tar1 = new QDateEdit(QDate::currentDate(), this);
    Tar1->setObjectName(QStringLiteral("Tar1"));
    Tar2 = new QDateEdit(QDate::currentDate(), this);
    Tar2->setObjectName(QStringLiteral("Tar2"));
    for (QDateEdit *d : {Tar1, Tar2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    top->addWidget(new QLabel(QStringLiteral("מיום"), this));
    top->addWidget(Tar1);
    top->addWidget(new QLabel(QStringLiteral("עד יום"), this));
    top->addWidget(Tar2);
    top->addStretch(1);
    root->addLayout(top);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(DataSource1);
    NukGrid1->ReadOnly = true;
    NukGrid1->AddColumn(QStringLiteral("UserName"), QStringLiteral("שם משתמש"), 120);
    NukGrid1->AddColumn(QStringLiteral("FullName"), QStringLiteral("שם"), 180);
    NukGrid1->AddColumn(QStringLiteral("CntMazin2"), QStringLiteral("סה\"כ תעודות"), 90);
    NukGrid1->AddColumn(QStringLiteral("CntMazin"), QStringLiteral("סה\"כ חשבוניות"), 90);
    NukGrid1->AddColumn(QStringLiteral("CntMeasher"), QStringLiteral("סה\"כ אישורים"), 90);
    NukGrid1->AddColumn(QStringLiteral("CntMaavirToHH"), QStringLiteral("סה\"כ הועבר להנהח\"ש"), 120);
    NukGrid1->AddColumn(QStringLiteral("CntHatimot"), QStringLiteral("סה\"כ חתימות"), 90);
    NukGrid1->ApplyColumns();
    root->addWidget(NukGrid1, 1);
    SetFormGridColors(this);
    // Connected after the editors got their initial dates, so setting up runs no query. Moving
    // both ends of the range runs the statement twice, once for each editor.
    connect(Tar1, &QDateEdit::dateChanged, this, [this] { BuildQuery(); });
    connect(Tar2, &QDateEdit::dateChanged, this, [this] { BuildQuery(); });
}

// Each block yields at most one row per user, and UNION leaves each name once in n, so the joins
// cannot multiply rows. A user with 3 rows in x and 2 in h1 gets CntMazin 3 and CntHatimot 2,
// while the counts from x2, y and z stay Null.
QString TTfukotForm::Sql()
{
    // Each count is its own block; the users are every name any block
    // brought, so the users table is joined on that one name and a user who
    // only typed notes or only signed is still named.
    auto block = [](const QString &name, const QString &user, const QString &table, const QString &date) -> QString {
        // The upper bound is exclusive, so :Tar2 must be the start of the day after the last one
        // wanted. A row whose date is Null fails both comparisons and is not counted.
        return name + QStringLiteral(" AS (SELECT ") + user + QStringLiteral(" AS UserName,COUNT(*) AS Cnt FROM ") + table +
               QStringLiteral(" WHERE ") + date + QStringLiteral(">=:Tar1 AND ") + date + QStringLiteral("<:Tar2 GROUP BY ") +
               user + QStringLiteral(")");
    };
    QStringList blocks{block(QStringLiteral("x"), QStringLiteral("UserMazin"), QStringLiteral("Hm"), QStringLiteral("TarInsert")),
                       block(QStringLiteral("x2"), QStringLiteral("UserMazin"), QStringLiteral("Tm"), QStringLiteral("TarInsert")),
                       block(QStringLiteral("y"), QStringLiteral("UserMeasher"), QStringLiteral("Hm"), QStringLiteral("TarEishur")),
                       block(QStringLiteral("z"), QStringLiteral("UserMaavirToHHKizuz"), QStringLiteral("Hm"),
                             QStringLiteral("TarMaavirToHHKizuz"))};
    QStringList names{QStringLiteral("SELECT UserName FROM x"), QStringLiteral("SELECT UserName FROM x2"),
                      QStringLiteral("SELECT UserName FROM y"), QStringLiteral("SELECT UserName FROM z")};
    // Starts as a literal 0 so that each station can append its own "+" term. Without COALESCE a
    // single station where the user signed nothing would turn the whole sum Null.
    QString hatimot = QStringLiteral("0");
    QString joins;
    for (int n = 1; n <= 9; ++n) {
        const QString h = QStringLiteral("h") + QString::number(n);
        blocks << block(h, QStringLiteral("User_htm") + QString::number(n), QStringLiteral("Hm"),
                        QStringLiteral("Tar_htm") + QString::number(n));
        names << QStringLiteral("SELECT UserName FROM ") + h;
        hatimot += QStringLiteral("+COALESCE(") + h + QStringLiteral(".Cnt,0)");
        // Rows without a user name form one Null group, which UNION keeps as one Null in n. A
        // plain "=" would not match Null and would lose their counts; the Users join does use "=",
        // so that row appears without a full name.
        joins += QStringLiteral("\nLEFT OUTER JOIN ") + h + QStringLiteral(" ON (") + h +
                 QStringLiteral(".UserName IS NOT DISTINCT FROM n.UserName)");
    }
    return QStringLiteral("WITH ") + blocks.join(QStringLiteral(",\n")) + QStringLiteral(",\nn AS (") +
           names.join(QStringLiteral(" UNION ")) + QStringLiteral(")\n") +
           QStringLiteral("SELECT n.UserName AS UserName,b.FullName AS FullName,x2.Cnt AS CntMazin2,x.Cnt AS CntMazin,"
                          "y.Cnt AS CntMeasher,z.Cnt AS CntMaavirToHH,") +
           hatimot + QStringLiteral(" AS CntHatimot\nFROM n") +
           QStringLiteral("\nLEFT OUTER JOIN x ON (x.UserName IS NOT DISTINCT FROM n.UserName)"
                          "\nLEFT OUTER JOIN x2 ON (x2.UserName IS NOT DISTINCT FROM n.UserName)"
                          "\nLEFT OUTER JOIN y ON (y.UserName IS NOT DISTINCT FROM n.UserName)"
                          "\nLEFT OUTER JOIN z ON (z.UserName IS NOT DISTINCT FROM n.UserName)") +
           joins + QStringLiteral("\nLEFT OUTER JOIN Users b ON (b.UserName=n.UserName)\nORDER BY n.UserName");
}

void TTfukotForm::BuildQuery()
{
    Query->Close();
    Query->SQL.SetText(Sql());
    // Whole days: work done during the last day counts.
    Query->ParamByName(QStringLiteral("Tar1")).SetAsDateTime(Tar1->date().startOfDay());
    // With 5 March chosen the bound is 6 March 00:00, so a record of 5 March 17:30 is still
    // counted.
    Query->ParamByName(QStringLiteral("Tar2")).SetAsDateTime(Tar2->date().addDays(1).startOfDay());
    Query->Open();
    // Done after each Open, on the fields of the freshly opened query; a name that is not found is
    // skipped.
    for (const char *f : {"CntMazin2", "CntMazin", "CntMeasher", "CntMaavirToHH", "CntHatimot"})
        if (TField *field = Query->FindField(QLatin1String(f)))
            field->DisplayFormat = QStringLiteral("#,###");
}

void TTfukotForm::showEvent(QShowEvent *event)
{
    // Queries on each showing, so a window opened again has current counts.
    BuildQuery();
    QDialog::showEvent(event);
}

} // namespace Dunra
