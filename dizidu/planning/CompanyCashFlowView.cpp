// TCompanyCashFlowView: the company's flow by project and month.
#include "CompanyCashFlowView.h"

#include "CompanyFilterBar.h"
#include "DM_tkz.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/forms/DataSetModel.h"
#include "platform/forms/ExceptionGuard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

TCompanyCashFlowView::TCompanyCashFlowView(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("P_Comp_Tazrim"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    Filters = new TCompanyFilterBar(dm, this);
    layout->addWidget(Filters);
    auto *yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(LangText("Year", "שנה"), this));
    Year = new QSpinBox(this);
    Year->setObjectName(QStringLiteral("Year"));
    Year->setRange(1990, 2100);
    Year->setValue(QDate::currentDate().year());
    yearRow->addWidget(Year);
    yearRow->addWidget(new QLabel(LangText("Total", "סה\"כ"), this));
    YearTotal = new QLineEdit(this);
    YearTotal->setObjectName(QStringLiteral("YearTotal"));
    YearTotal->setReadOnly(true);
    YearTotal->setMaximumWidth(160);
    yearRow->addWidget(YearTotal);
    yearRow->addStretch();
    layout->addLayout(yearRow);
    m_model = new TDataSetModel(dm.Ds_TazEirgun, this);
    m_totalsModel = new TDataSetModel(dm.Ds_TazTotEirgun, this);
    NukGrid9 = new QTableView(this);
    NukGrid9->setObjectName(QStringLiteral("NukGrid9"));
    NukGrid9->setModel(m_model);
    NukGrid11 = new QTableView(this);
    NukGrid11->setObjectName(QStringLiteral("NukGrid11"));
    NukGrid11->setModel(m_totalsModel);
    for (QTableView *v : {NukGrid9, NukGrid11}) {
        v->verticalHeader()->hide();
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    NukGrid11->horizontalHeader()->hide();
    NukGrid11->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NukGrid11->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(NukGrid9, 1);
    layout->addWidget(NukGrid11);
    connect(NukGrid9->horizontalScrollBar(), &QScrollBar::valueChanged, NukGrid11->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { layColumns(); });
    connect(Year, &QSpinBox::valueChanged, this, [this] { Reopen(); });
    Filters->OnMonthChange = [this] { Rebuild(); };
    Filters->OnFilterChange = [this] { Reopen(); };
}

void TCompanyCashFlowView::Rebuild()
{
    GuardedCall(
        [this] {
            DM_tkz->BuildCompanyDiziduTable(Filters->WorkMonth());
            DM_tkz->BuildCompanyCashFlowTable(Filters->WorkMonth());
        },
        QStringLiteral("Tb_TazEirgun"));
    Reopen();
}

void TCompanyCashFlowView::Reopen()
{
    GuardedCall(
        [this] {
            const double total = DM_tkz->OpenCompanyCashFlow(Year->value(), Filters->Filter());
            YearTotal->setText(QLocale(QLocale::English).toString(total, 'f', 0));
        },
        QStringLiteral("Tb_TazEirgun"));
    layColumns();
}

void TCompanyCashFlowView::layColumns()
{
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const TField *f = m_model->FieldOfColumn(c);
        const int w = (f && f->DisplayWidth > 0 ? f->DisplayWidth : 10) * charWidth + 12;
        NukGrid9->setColumnWidth(c, w);
        NukGrid11->setColumnWidth(c, w);
    }
    NukGrid11->setFixedHeight(NukGrid11->verticalHeader()->defaultSectionSize() + 2 * NukGrid11->frameWidth());
}
