// TCompanyDiziduView: the company budget grid and its totals row.
#include "CompanyDiziduView.h"

#include "CompanyFilterBar.h"
#include "DM_tkz.h"
#include "MonthColours.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/forms/DataSetModel.h"
#include "platform/forms/ExceptionGuard.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

struct TColumn
{
    const char *name, *en, *he;
};
const TColumn kColumns[] = {
    {"Pr", "Code", "קוד"},           {"Teur", "Description", "תאור"}, {"Basis", "Base", "בסיס"},
    {"Shinuyim", "Changes", "שינויים"}, {"Meudkan", "Updated", "מעודכן"}, {"HozMekori", "Original", "מקורי"},
    {"Hoz", "Updated", "מעודכן"},     {"LeloKisuy", "Signed", "נחתם"},  {"Allocation", "So Far", "עד כה"},
    {"BtzBasis", "Base", "בסיס"},     {"AhuzBtz", "% Completion", "% ביצוע"}, {"BtzHit", "Increase", "התיקרות"},
    {"BtzTash", "Payment", "ערך תשלום"}, {"HozNotar", "Left", "יתרת חוזה"}, {"StiatHoz", "All", "לפרויקט"},
    {"StiatBtz", "So far", "עד כה"}};

} // namespace

TCompanyDiziduView::TCompanyDiziduView(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("P_Comp_Tkz"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    Filters = new TCompanyFilterBar(dm, this);
    layout->addWidget(Filters);
    m_model = new TDataSetModel(dm.Ds_bdgEirgun, this);
    m_totalsModel = new TDataSetModel(dm.Ds_bdgEirgunTot, this);
    auto *colours = new TMonthColours(m_model, this);
    colours->RowColour = [this](int row) {
        TDataSet *ds = m_dm.Tb_bdgEirgun;
        QColor c;
        GuardedCall([&] {
            const int keep = ds->RecNo();
            ds->SetRecNo(row + 1);
            auto v = [&](const char *n) { return ds->FieldByName(QLatin1String(n)).AsFloat(); };
            if (v("Meudkan") < v("Hoz") + v("LeloKisuy"))
                c = QColor(0xFF, 0xD9, 0xC6);
            ds->SetRecNo(keep);
        });
        return c;
    };
    NukGrid7 = new QTableView(this);
    NukGrid7->setObjectName(QStringLiteral("NukGrid7"));
    NukGrid7->setModel(colours);
    NukGrid8 = new QTableView(this);
    NukGrid8->setObjectName(QStringLiteral("NukGrid8"));
    NukGrid8->setModel(m_totalsModel);
    for (QTableView *v : {NukGrid7, NukGrid8}) {
        v->verticalHeader()->hide();
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    NukGrid8->horizontalHeader()->hide();
    NukGrid8->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NukGrid8->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(NukGrid7, 1);
    layout->addWidget(NukGrid8);
    connect(NukGrid7->horizontalScrollBar(), &QScrollBar::valueChanged, NukGrid8->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(NukGrid7->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int i, int, int w) { NukGrid8->setColumnWidth(i, w); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { layColumns(); });
    Filters->OnMonthChange = [this] { Rebuild(); };
    Filters->OnFilterChange = [this] { Reopen(); };
}

void TCompanyDiziduView::Rebuild()
{
    GuardedCall([this] { DM_tkz->BuildCompanyDiziduTable(Filters->WorkMonth()); }, QStringLiteral("Tb_bdgEirgun"));
    Reopen();
}

void TCompanyDiziduView::Reopen()
{
    GuardedCall(
        [this] {
            DM_tkz->OpenCompanyDizidu(Filters->Filter());
            DM_tkz->OpenCompanyDiziduTotals(Filters->Filter());
        },
        QStringLiteral("Tb_bdgEirgun"));
    layColumns();
}

void TCompanyDiziduView::layColumns()
{
    for (TDataSet *ds : {static_cast<TDataSet *>(m_dm.Tb_bdgEirgun), static_cast<TDataSet *>(m_dm.Tb_bdgEirgunTot)})
        for (const TColumn &c : kColumns)
            if (TField *f = ds->FindField(QLatin1String(c.name))) {
                f->DisplayLabel = LangText(c.en, c.he);
                if (f->IsNumeric())
                    f->DisplayFormat = QStringLiteral("#,###");
            }
    const int w = fontMetrics().horizontalAdvance(QLatin1Char('0')) * 11;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        NukGrid7->setColumnWidth(c, c == 1 ? 2 * w : w);
        NukGrid8->setColumnWidth(c, c == 1 ? 2 * w : w);
    }
    NukGrid8->setFixedHeight(NukGrid8->verticalHeader()->defaultSectionSize() + 2 * NukGrid8->frameWidth());
    NukGrid7->horizontalHeader()->viewport()->update();
}
