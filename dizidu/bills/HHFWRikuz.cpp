/*
 * Fills a read-only grid from one grouped query and offers it for printing. The constructor wires
 * query, data source and grid together and then calls Refresh, which takes the project and
 * contract keys from the current row of Tb_Tpr. Those keys are bound as plain values, so the rows
 * stay as they are when that row changes, until Refresh runs again. Printing previews the same
 * grid and runs no query of its own.
 */
#include "HHFWRikuz.h"

#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

THHFWRikuz::THHFWRikuz(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("HHFWRikuz"));
    setWindowTitle(LangText("Contractors Summary", "רכוז לקבלנים"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    m_list = NewQueryOnConnection(&RequireConnection(dm.DB));
    m_list->setObjectName(QStringLiteral("Tb_HHFWRikuz"));
    m_source = new TDataSource(this);
    m_source->SetDataSet(m_list.get());
    auto *root = new QVBoxLayout(this);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->ReadOnly = true;
    NukGrid1->SetDataSource(m_source);
    struct TColumn
    {
        const char *field, *english, *hebrew;
        int width;
    };
    // Each field name must match a column alias in the SELECT of Refresh. The widths add up to
    // 670, which fits the 760 wide dialog.
    const TColumn columns[] = {{"Kbl", "Code", "קוד", 70},           {"KblName", "Contractor", "קבלן", 200},
                               {"Bills", "Bills", "חשבונות", 70},    {"Tot", "Total", "סה\"כ", 110},
                               {"Approved", "Approved", "מאושר", 110}, {"Moved", "Trans to Acc", "הועבר להנהח\"ש", 110}};
    for (const TColumn &c : columns)
        NukGrid1->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    NukGrid1->ApplyColumns();
    root->addWidget(NukGrid1, 1);
    auto *buttons = new QHBoxLayout;
    BtnPrint = new QPushButton(LangText("Print", "הדפסה"), this);
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    BtnClose = new QPushButton(LangText("Close", "סגור"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    for (QPushButton *b : {BtnPrint, BtnClose}) {
        // Push buttons in a QDialog are auto-default, so without this Enter pressed in the grid
        // could trigger Print or Close.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    root->addLayout(buttons);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnPrint, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            PreviewGridReport(NukGrid1, LangText("Contractors Summary", "רכוז לקבלנים"),
                              CurrentText(m_dm.Tb_Tpr, "Tpr") + QStringLiteral(" - ") + CurrentText(m_dm.Tb_Tpr, "Teur"),
                              QStringLiteral("3;4;5"), QString(), false, false);
        }, objectName());
    });
    resize(760, 420);
    Refresh();
}

// m_list is destroyed before the base class deletes its child objects, so the query is closed here
// while the data source and the grid are still alive.
THHFWRikuz::~THHFWRikuz()
{
    if (m_list->Active())
        m_list->Close();
}

// Bills numbered 3, 7 and 9 get positions 1, 2 and 3, counted over all contractors of the contract
// before grouping, so bill 7 takes its flags from regular bill 2. A bill without a regular bill
// stays in the total with both flags 0. Bills of 1000 (approved and moved), 500 (approved) and 200
// (neither) give Tot 1700, Approved 1500 and Moved 1000.
void THHFWRikuz::Refresh()
{
    m_list->Close();
    // Each framework bill once, with its lines' total and the regular bill
    // at its position (the rebuild numbers them so).
    m_list->SQL.Assign(
        {QStringLiteral("SELECT b.Kbl,MAX(b.KblName) AS KblName,COUNT(*) AS Bills,SUM(b.Shk) AS Tot,"),
         QStringLiteral("SUM(CASE WHEN COALESCE(h.Meushar,0)=1 THEN b.Shk ELSE 0 END) AS Approved,"),
         QStringLiteral("SUM(CASE WHEN COALESCE(h.MovedToHH,0)=1 THEN b.Shk ELSE 0 END) AS Moved"),
         QStringLiteral("FROM (SELECT a.Pr,a.Tpr,a.Kbl,a.KblName,row_number() OVER (ORDER BY a.Num) AS Pos,"),
         QStringLiteral("COALESCE((SELECT SUM(d.Prc*d.Kam) FROM ctHHFWDet d WHERE d.Pr=a.Pr AND d.Tpr=a.Tpr AND "
                        "d.Num=a.Num),0) AS Shk"),
         QStringLiteral("FROM ctHHFW a WHERE a.Pr=:Pr AND a.Tpr=:Tpr) b"),
         QStringLiteral("LEFT OUTER JOIN ctHH h ON (h.Pr=b.Pr AND h.Tpr=b.Tpr AND h.Num=b.Pos)"),
         QStringLiteral("GROUP BY b.Kbl"), QStringLiteral("ORDER BY 2,1")});
    m_list->ParamByName(QStringLiteral("Pr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Pr"));
    m_list->ParamByName(QStringLiteral("Tpr")).SetAsString(CurrentText(m_dm.Tb_Tpr, "Tpr"));
    m_list->Open();
    for (const char *f : {"Tot", "Approved", "Moved"})
        m_list->FieldByName(QLatin1String(f)).DisplayFormat = m_dm.AmountFormat();
}
