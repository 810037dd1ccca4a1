// TCompanyCashFlowView: the company's flow by project and month.
#include "CompanyCashFlowView.h"

#include "CompanyDiziduView.h"
#include "DM_tkz.h"
#include "DiziduMain.h"
#include "MonthColours.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"
#include "platform/forms/DataSetModel.h"
#include "platform/forms/ExceptionGuard.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

// Shows the company's monthly flow in a main grid with a one-row totals grid beneath it, and keeps
// the two alike column for column. Rebuild fills the tables for the work month and ends in Reopen,
// which opens the flow by year and filter, writes the year's total into the window and lays the
// columns out. A new month in the window leads to Rebuild, a new year or filter only to Reopen.
// Both go through the global DM_tkz, which must exist by then. The constructor loads nothing, so
// whoever makes the view calls Rebuild once afterwards.
TCompanyCashFlowView::TCompanyCashFlowView(TDiziduMain &main, QWidget *parent) : QWidget(parent), m_main(main)
{
    setObjectName(QStringLiteral("P_Comp_Tazrim"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    TDM &dm = main.Data();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_model = new TDataSetModel(dm.Ds_TazEirgun, this);
    m_totalsModel = new TDataSetModel(dm.Ds_TazTotEirgun, this);
    // Only the totals go through the colour model; the main grid reads its data model directly.
    m_totalsColours = new TMonthColours(m_totalsModel, this);
    NukGrid9 = new QTableView(this);
    NukGrid9->setObjectName(QStringLiteral("NukGrid9"));
    NukGrid9->setModel(m_model);
    NukGrid11 = new QTableView(this);
    NukGrid11->setObjectName(QStringLiteral("NukGrid11"));
    NukGrid11->setModel(m_totalsColours);
    for (QTableView *v : {NukGrid9, NukGrid11}) {
        v->verticalHeader()->hide();
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    NukGrid11->horizontalHeader()->hide();
    NukGrid11->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NukGrid11->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on the totals must leave the focus in NukGrid9, because the navy cell shows only
    // while that grid has it.
    NukGrid11->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(NukGrid9, 1);
    layout->addWidget(NukGrid11);
    connect(NukGrid9->horizontalScrollBar(), &QScrollBar::valueChanged, NukGrid11->horizontalScrollBar(),
            &QScrollBar::setValue);
    // Widths are copied by column index, so both datasets must list their fields in the same
    // order.
    connect(NukGrid9->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int i, int, int w) { NukGrid11->setColumnWidth(i, w); });
    // The totals' cell under the main grid's column is navy while the main
    // grid has the focus.
    QTableView *grid = NukGrid9;
    m_totalsColours->FocusColumn = [grid] {
        return QApplication::focusWidget() == grid && grid->currentIndex().isValid() ? grid->currentIndex().column()
                                                                                        : -1;
    };
    auto repaint = [this] { NukGrid11->viewport()->update(); };
    // NukGrid11 is the context object, so Qt drops both connections when it is destroyed.
    connect(qApp, &QApplication::focusChanged, NukGrid11, repaint);
    connect(NukGrid9->selectionModel(), &QItemSelectionModel::currentChanged, NukGrid11, repaint);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { layColumns(); });
    connect(&main, &TDiziduMain::CompanyYearChanged, this, [this] { Reopen(); });
    connect(&main, &TDiziduMain::CompanyMonthChanged, this, [this] { Rebuild(); });
    connect(&main, &TDiziduMain::CompanyFilterChanged, this, [this] { Reopen(); });
}

void TCompanyCashFlowView::Rebuild()
{
    GuardedCall(
        [this] {
            // Both tables are built at the same work month; if the first build throws, the second
            // is skipped.
            DM_tkz->BuildCompanyDiziduTable(m_main.CompanyWorkMonth());
            DM_tkz->BuildCompanyCashFlowTable(m_main.CompanyWorkMonth());
        },
        QStringLiteral("Tb_TazEirgun"));
    Reopen();
}

void TCompanyCashFlowView::Reopen()
{
    GuardedCall(
        [this] {
            // When the open throws, the box keeps its earlier total.
            const double total = DM_tkz->OpenCompanyCashFlow(m_main.CompanyYear(), CompanyFilterOf(m_main));
            m_main.YearTotal->setText(FormatFloatPattern(QStringLiteral("#,##0"), total));
        },
        QStringLiteral("Tb_TazEirgun"));
    layColumns();
}

void TCompanyCashFlowView::layColumns()
{
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const TField *f = m_model->FieldOfColumn(c);
        // A DisplayWidth of 12 with digits 7 pixels wide gives 12 * 7 + 12 = 96; a missing or zero
        // width counts as 10 characters, giving 82.
        const int w = (f && f->DisplayWidth > 0 ? f->DisplayWidth : 10) * charWidth + 12;
        NukGrid9->setColumnWidth(c, w);
        NukGrid11->setColumnWidth(c, w);
    }
    // One row plus the frame above and below: a 30 pixel row with a 1 pixel frame gives 32.
    NukGrid11->setFixedHeight(NukGrid11->verticalHeader()->defaultSectionSize() + 2 * NukGrid11->frameWidth());
}
