#include "TmFrame.h"

#include "DM.h"
#include "Main.h"

#include "core/data/NukTable.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/SqlLiterals.h"
#include "platform/db/DataSource.h"
#include "ui/grid/NukGrid.h"

#include <QVBoxLayout>

namespace Dunra {

namespace {

// The line of the notes list's SQL that carries the filters.
constexpr int kFilterLine = 12;

} // namespace

TTmFrame::TTmFrame(TDM &dm, TMain &main, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_main(main)
{
    setObjectName(QStringLiteral("TmFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_Tm")));
    NukGrid1->ReadOnly = true;
    NukGrid1->AddColumn(QStringLiteral("Pr"), LangText("Project", "פרויקט"), 60);
    NukGrid1->AddColumn(QStringLiteral("TeurPr"), LangText("Project name", "תאור פרויקט"), 140);
    NukGrid1->AddColumn(QStringLiteral("Spk"), LangText("Supplier", "ספק"), 60);
    NukGrid1->AddColumn(QStringLiteral("SpkName"), LangText("Supplier name", "שם ספק"), 140);
    NukGrid1->AddColumn(QStringLiteral("Tm"), LangText("Note", "ת.מ."), 90);
    NukGrid1->AddColumn(QStringLiteral("Tar"), LangText("Date", "תאריך"), 90);
    NukGrid1->AddColumn(QStringLiteral("Kisuy"), LangText("Coverage", "כיסוי"), 60);
    NukGrid1->AddColumn(QStringLiteral("Rem"), LangText("Remarks", "הערות"), 200);
    NukGrid1->ApplyColumns();
    NukGrid1->OnDblClick = [this](TNukGrid &) { m_main.OpenCurrentDocument(); };
    layout->addWidget(NukGrid1, 1);

    NukGrid2 = new TNukGrid(this);
    NukGrid2->setObjectName(QStringLiteral("NukGrid2"));
    NukGrid2->SetDataSource(m_dm.DataSource(QStringLiteral("Ds_TmDet")));
    NukGrid2->ReadOnly = true;
    NukGrid2->AddColumn(QStringLiteral("Ln"), LangText("Line", "שורה"), 40);
    NukGrid2->AddColumn(QStringLiteral("Item"), LangText("Item", "פריט"), 80);
    NukGrid2->AddColumn(QStringLiteral("Teur"), LangText("Description", "תאור"), 200);
    NukGrid2->AddColumn(QStringLiteral("TeurYm"), LangText("Unit", "יח'"), 50);
    NukGrid2->AddColumn(QStringLiteral("Kam"), LangText("Quantity", "כמות"), 70);
    NukGrid2->AddColumn(QStringLiteral("Prc"), LangText("Price", "מחיר"), 70);
    NukGrid2->AddColumn(QStringLiteral("Mash"), LangText("Resource", "משאב"), 60);
    NukGrid2->AddColumn(QStringLiteral("Kisuy"), LangText("Coverage", "כיסוי"), 60);
    NukGrid2->ApplyColumns();
    layout->addWidget(NukGrid2);
    ShowDetails(true);
}

QString TTmFrame::FilterCondition() const
{
    if (m_main.Blocked)
        return QStringLiteral("WHERE 1=2");
    QStringList parts;
    const QString pr = m_main.CurrentProject();
    if (!pr.isEmpty())
        parts << QStringLiteral("a.Pr=") + SqlQuoted(pr);
    if (!m_main.AllSuppliers())
        parts << QStringLiteral("a.Spk=") + QString::number(m_main.CurrentSupplier());
    const QDate from = m_main.FromMonth, to = m_main.ToMonth;
    if (from.isValid() && from != MaxDate())
        parts << QStringLiteral("a.Tar>=") + SqlDateTime(QDateTime(QDate(from.year(), from.month(), 1), QTime(0, 0)));
    if (to.isValid() && to != MaxDate())
        parts << QStringLiteral("a.Tar<") +
                     SqlDateTime(QDateTime(QDate(to.year(), to.month(), 1).addMonths(1), QTime(0, 0)));
    return parts.isEmpty() ? QString() : QStringLiteral("WHERE ") + parts.join(QStringLiteral(" AND "));
}

void TTmFrame::RefreshList()
{
    TNukTable &list = *m_dm.Tb_Tm;
    list.Close();
    list.SQL.Put(kFilterLine, FilterCondition());
    list.Open();
    m_dm.Tb_TmDet->Close();
    m_dm.Tb_TmDet->Open();
}

void TTmFrame::ShowDetails(bool on)
{
    NukGrid2->setFixedHeight(on ? 149 : 0);
    NukGrid2->setVisible(on);
}

} // namespace Dunra
