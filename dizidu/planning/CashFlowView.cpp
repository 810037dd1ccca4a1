// TCashFlowView: two views over one model for the rows (the clause columns
// and the months) and two for the totals row, kept in step: rows, widths
// and the sideways scroll of the months.
#include "CashFlowView.h"

#include "CompanyCashFlowView.h"
#include "CompanyDiziduView.h"
#include "DM_tkz.h"
#include "DiziduMain.h"
#include "MonthColours.h"
#include "ui/controls/NukMonth.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/NukQuickRep.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/DataSetModel.h"
#include "platform/forms/ExceptionGuard.h"

#include <QAbstractItemDelegate>
#include <cmath>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QTableView *newGrid(QWidget *parent, const QString &name)
{
    auto *v = new QTableView(parent);
    v->setObjectName(name);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 6);
    v->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                       | QAbstractItemView::AnyKeyPressed);
    return v;
}

bool isHiddenField(const TField *f)
{
    return !f || !f->Visible || f->FieldName().compare(QLatin1String("Pr"), Qt::CaseInsensitive) == 0
           || f->FieldName().compare(QLatin1String("Sa"), Qt::CaseInsensitive) == 0;
}

} // namespace

TCashFlowView::TCashFlowView(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("P_Proj_Tazrim"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *show = new QGroupBox(LangText("Display", "הצג"), this);
    auto *showLayout = new QHBoxLayout(show);
    RadioGroup2 = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        auto *b = new QRadioButton(i == 0 ? LangText("Actual", "בפועל") : LangText("Forecast", "תחזית"), show);
        b->setObjectName(i == 0 ? QStringLiteral("Actual") : QStringLiteral("Forecast"));
        RadioGroup2->addButton(b, i);
        showLayout->addWidget(b);
    }
    RadioGroup2->button(0)->setChecked(true);
    top->addWidget(show);
    SpreadButton = new QPushButton(LangText("Update", "עדכן") + QLatin1Char('\n') + LangText("Forecast", "תחזית"), this);
    SpreadButton->setObjectName(QStringLiteral("SpreadButton"));
    top->addWidget(SpreadButton);
    top->addStretch();
    layout->addLayout(top);

    m_model = new TDataSetModel(dm.Ds_bdgTaz, this);
    m_totalsModel = new TDataSetModel(dm.Ds_bdgSikumTaz, this);
    m_colours = new TMonthColours(m_model, this);
    m_totalsColours = new TMonthColours(m_totalsModel, this);
    auto workMonth = [] { return DM_tkz ? DM_tkz->DiziduWorkMonth().date() : QDate(); };
    m_colours->WorkMonth = workMonth;
    m_totalsColours->WorkMonth = workMonth;
    m_totalsColours->TintCurrentRow = true;

    FixedGrid = newGrid(this, QStringLiteral("NukGrid3"));
    MonthGrid = newGrid(this, QStringLiteral("NukGrid3B"));
    FixedTotals = newGrid(this, QStringLiteral("NukGrid4"));
    MonthTotals = newGrid(this, QStringLiteral("NukGrid4B"));
    FixedGrid->setModel(m_colours);
    MonthGrid->setModel(m_colours);
    MonthGrid->setSelectionModel(FixedGrid->selectionModel());
    FixedTotals->setModel(m_totalsColours);
    MonthTotals->setModel(m_totalsColours);
    for (QTableView *v : {FixedGrid, FixedTotals}) {
        v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    for (QTableView *v : {FixedTotals, MonthTotals}) {
        v->horizontalHeader()->hide();
        v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    MonthTotals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FixedGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *rows = new QHBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(FixedGrid);
    rows->addWidget(MonthGrid, 1);
    auto *totals = new QHBoxLayout;
    totals->setSpacing(0);
    totals->addWidget(FixedTotals);
    totals->addWidget(MonthTotals, 1);
    layout->addLayout(rows, 1);
    layout->addLayout(totals);

    // Rows scroll together; the totals row scrolls sideways with the months.
    connect(MonthGrid->verticalScrollBar(), &QScrollBar::valueChanged, FixedGrid->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(FixedGrid->verticalScrollBar(), &QScrollBar::valueChanged, MonthGrid->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(MonthGrid->horizontalScrollBar(), &QScrollBar::valueChanged, MonthTotals->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(MonthTotals->horizontalScrollBar(), &QScrollBar::valueChanged, MonthGrid->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(MonthGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int i, int, int w) {
        MonthTotals->setColumnWidth(i, w);
    });
    connect(FixedGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int i, int, int w) {
        FixedTotals->setColumnWidth(i, w);
    });
    // The selected row is the dataset's current clause; a row left while
    // typed is written back.
    connect(FixedGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now, const QModelIndex &) {
                if (m_syncing || !now.isValid())
                    return;
                TDataSet *ds = m_dm.Tb_bdgTaz;
                // Only a row really left is written (a model reset puts the
                // selection back on the row being typed).
                if (ds->Active() && ds->RecNo() != now.row() + 1) {
                    postIfEditing();
                    GuardedCall([&] { ds->SetRecNo(now.row() + 1); }, ds->Name());
                }
                FixedGrid->viewport()->update();
                MonthGrid->viewport()->update();
            });
    // A typed month waits in the row until the row is left or the window's
    // navigator posts or cancels it.
    connect(m_colours, &QAbstractItemModel::modelReset, this, [this] { layColumns(); });
    connect(m_totalsColours, &QAbstractItemModel::modelReset, this, [this] { layColumns(); });

    connect(RadioGroup2, &QButtonGroup::idClicked, this, [this](int id) {
        if (DM_tkz)
            DM_tkz->CashFlowShowsActual = id == 0;
        Refresh();
    });
    connect(SpreadButton, &QPushButton::clicked, this, [this] { Spread(); });
    connect(FixedGrid, &QTableView::doubleClicked, this, [this] { Spread(); });
    connect(MonthGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        // A month that takes typing is edited; elsewhere a double click spreads.
        if (!(i.flags() & Qt::ItemIsEditable))
            Spread();
    });
    FixedGrid->installEventFilter(this);
    // While the clause grid has the focus, the totals row's cell under its
    // selected column is navy with white text.
    m_totalsColours->FocusColumn = [this] {
        QWidget *focus = QApplication::focusWidget();
        if (focus != FixedGrid && focus != MonthGrid)
            return -1;
        const QModelIndex current = FixedGrid->currentIndex();
        return current.isValid() ? current.column() : -1;
    };
    auto repaintTotals = [this] {
        FixedTotals->viewport()->update();
        MonthTotals->viewport()->update();
    };
    connect(qApp, &QApplication::focusChanged, this, repaintTotals);
    connect(FixedGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, repaintTotals);
    if (DM_tkz)
        DM_tkz->ProgramDialogs().CashFlowView = this;
}

TCashFlowView::~TCashFlowView()
{
    // The grids go before this object: no focus change may repaint them.
    disconnect(qApp, nullptr, this, nullptr);
    if (DM_tkz)
        DM_tkz->ProgramDialogs().CashFlowView = nullptr;
}

void TCashFlowView::hideEvent(QHideEvent *event)
{
    // Leaving the view writes the row being typed.
    postIfEditing();
    QWidget::hideEvent(event);
}

void TCashFlowView::postIfEditing()
{
    TDataSet *ds = m_dm.Tb_bdgTaz;
    if (ds->IsEditing())
        GuardedCall([&] { ds->Post(); }, ds->Name());
}

void TCashFlowView::Refresh()
{
    if (!DM_tkz)
        return;
    postIfEditing();
    GuardedCall([] { DM_tkz->RefreshCashFlow(); }, QStringLiteral("Tb_bdgTaz"));
    layColumns();
}

void TCashFlowView::Spread()
{
    if (!DM_tkz)
        return;
    postIfEditing();
    GuardedCall([] { DM_tkz->SpreadCashFlow(); }, QStringLiteral("Tb_bdgTaz"));
    layColumns();
}

void TCashFlowView::layColumns()
{
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    int fixedWidth = 0;
    int workColumn = -1;
    const QDate work = DM_tkz ? DM_tkz->DiziduWorkMonth().date() : QDate();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const TField *f = m_model->FieldOfColumn(c);
        const bool month = f && TDM_tkz::MonthOfField(*f).isValid();
        const bool hidden = isHiddenField(f);
        FixedGrid->setColumnHidden(c, hidden || month);
        MonthGrid->setColumnHidden(c, hidden || !month);
        const int width = (f && f->DisplayWidth > 0 ? f->DisplayWidth : 10) * charWidth + 12;
        FixedGrid->setColumnWidth(c, width);
        MonthGrid->setColumnWidth(c, width);
        if (!hidden && !month)
            fixedWidth += width;
        if (month && workColumn < 0 && TDM_tkz::MonthOfField(*f) >= work)
            workColumn = c;
    }
    for (int c = 0; c < m_totalsModel->columnCount(); ++c) {
        const TField *f = m_totalsModel->FieldOfColumn(c);
        const bool month = f && TDM_tkz::MonthOfField(*f).isValid();
        const bool hidden = isHiddenField(f);
        FixedTotals->setColumnHidden(c, hidden || month);
        MonthTotals->setColumnHidden(c, hidden || !month);
        // The totals row has the same columns by name.
        const int main = f ? m_model->ColumnOfField(m_dm.Tb_bdgTaz->FindField(f->FieldName())) : -1;
        // A grid gives a hidden column no width: ask the one that shows it.
        const int width = main >= 0 ? (month ? MonthGrid : FixedGrid)->columnWidth(main)
                                    : (f && f->DisplayWidth > 0 ? f->DisplayWidth : 10) * charWidth + 12;
        FixedTotals->setColumnWidth(c, width);
        MonthTotals->setColumnWidth(c, width);
    }
    FixedGrid->setFixedWidth(fixedWidth + 2 * FixedGrid->frameWidth());
    FixedTotals->setFixedWidth(fixedWidth + 2 * FixedTotals->frameWidth());
    const int rowHeight = FixedTotals->verticalHeader()->defaultSectionSize();
    FixedTotals->setFixedHeight(rowHeight + 2 * FixedTotals->frameWidth());
    MonthTotals->setFixedHeight(rowHeight + 2 * MonthTotals->frameWidth());
    // The month grid opens on the work month.
    m_syncing = true;
    TDataSet *ds = m_dm.Tb_bdgTaz;
    if (ds->Active() && !ds->IsEmpty()) {
        const int row = ds->RecNo() - 1;
        const int col = workColumn >= 0 ? workColumn : 0;
        MonthGrid->setCurrentIndex(m_colours->index(row, col));
        // Hidden columns take no width: the position is the months before
        // it. The scroll range follows the new columns only once the view
        // has laid them out.
        const int position = workColumn >= 0 ? MonthGrid->horizontalHeader()->sectionPosition(workColumn) : 0;
        QTimer::singleShot(0, MonthGrid, [grid = MonthGrid, position] {
            grid->horizontalScrollBar()->setValue(position);
        });
    }
    m_syncing = false;
}

bool TCashFlowView::eventFilter(QObject *watched, QEvent *event)
{
    // Sideways and page keys in the clause columns move the months instead.
    if (watched == FixedGrid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: {
            MonthGrid->setFocus();
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(MonthGrid, &copy);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TCashFlowView::UseWindowChoice(QAbstractButton *actual, QAbstractButton *forecast)
{
    RadioGroup2->button(0)->parentWidget()->hide();
    for (QAbstractButton *b : {actual, forecast}) {
        if (!b)
            continue;
        connect(b, &QAbstractButton::toggled, this, [this, actual](bool on) {
            if (!on)
                return;
            if (DM_tkz)
                DM_tkz->CashFlowShowsActual = actual && actual->isChecked();
            Refresh();
        });
    }
    if (DM_tkz)
        DM_tkz->CashFlowShowsActual = !actual || actual->isChecked();
}

std::unique_ptr<TNukQuickRep> TCashFlowView::ListingReport(TDiziduMain &main)
{
    if (!m_listing) {
        auto *holder = new QWidget(this);
        holder->hide();
        m_listing = new TNukGrid(holder);
        m_listing->setObjectName(QStringLiteral("NukGrid3Listing"));
        m_listing->SaveUserLayout = false;
        m_listing->SetDataSource(m_dm.Ds_bdgTaz);
    }
    // The columns the view shows, in their order; each as wide as its
    // widest text (its total's included) in the listing's font, so that no
    // amount is cut.
    const QFont font(QStringLiteral("Tahoma"), 8);
    TDataSet &ds = *m_dm.Tb_bdgTaz;
    QList<TField *> fields;
    QList<int> shownWidths;
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (TField *f = const_cast<TField *>(m_model->FieldOfColumn(c)); !isHiddenField(f)) {
            fields << f;
            shownWidths << (TDM_tkz::MonthOfField(*f).isValid() ? MonthGrid : FixedGrid)->columnWidth(c);
        }
    QList<double> widest(fields.size(), 0.0);
    QList<double> sums(fields.size(), 0.0);
    const bool thousands = main.ThousandsShown();
    if (ds.Active() && !ds.IsEmpty()) {
        const TBookmark back = ds.GetBookmark();
        ds.DisableControls();
        try {
            for (ds.First(); !ds.Eof(); ds.Next())
                for (int i = 0; i < fields.size(); ++i) {
                    widest[i] = qMax(widest[i], TQuickRep::MeasureTextWidth(font, fields[i]->DisplayText()));
                    if (fields[i]->IsNumeric())
                        sums[i] += fields[i]->AsFloat();
                }
            ds.GotoBookmark(back);
        } catch (...) {
            ds.EnableControls();
            throw;
        }
        ds.EnableControls();
    }
    QString totals;
    {
        TNukGrid::ColumnBatch batch(*m_listing);
        m_listing->ClearColumns();
        for (int i = 0; i < fields.size(); ++i) {
            const TField *f = fields[i];
            // A description wraps in the width the view gives it; amounts never.
            double width = qMax(f->IsNumeric() ? widest[i] : qMin(widest[i], double(shownWidths[i])),
                                TQuickRep::MeasureTextWidth(font, f->DisplayLabel));
            if (f->IsNumeric()) {
                totals += QString::number(i) + QLatin1Char(';');
                const QString total =
                    FormatFloatPattern(QStringLiteral("#,###"), thousands ? sums[i] / 1000 : sums[i]);
                width = qMax(width, TQuickRep::MeasureTextWidth(font, total));
            }
            // The cell's air on both sides and its lines.
            m_listing->AddColumn(f->FieldName(), f->DisplayLabel, int(std::ceil(width)) + 8);
        }
    }
    // A totals row under the amounts, in thousands while the window shows
    // thousands.
    if (!totals.isEmpty())
        totals += thousands ? QStringLiteral("#/1000") : QStringLiteral("#");
    std::unique_ptr<TNukQuickRep> report =
        GridReport(m_listing, main.ReportTitleWithMonth(), main.ReportSubtitle(), totals, QString(), true);
    // Months that do not fit the page across are printed smaller rather
    // than cut: the columns shrink to the page, the font with them.
    double sum = 0;
    for (int i = 0; i < m_listing->ColumnCount(); ++i)
        sum += m_listing->Columns(i).Width;
    if (sum > report->BandWidth()) {
        QFont smaller = report->Font;
        smaller.setPointSizeF(qMax(3.0, font.pointSizeF() * report->BandWidth() / sum * 0.95));
        report->Font = smaller;
    }
    return report;
}

void InstallCashFlowViews()
{
    if (DM_tkz)
        DM_tkz->ProgramDialogs().SpreadDialog = true;
    // The facet is made with each data module: the dialog and the window's
    // work month reach it when a window shows a view.
    auto bind = [](TDiziduMain &main) {
        DM_tkz->ProgramDialogs().Window = &main;
        DM_tkz->ProgramDialogs().SpreadDialog = true;
    };
    TDiziduMain::SetButtonHandler(QStringLiteral("Btn_Proj_Tazrim"), [bind](TDiziduMain &main) {
        bind(main);
        main.SetTitle(QStringLiteral("Project's Cash Flow"), QStringLiteral("תזרים לפרויקט"));
        main.ShowTopRows(TDiziduMain::RowProject | TDiziduMain::RowNavigator | TDiziduMain::RowWorkMonth
                         | TDiziduMain::RowGroup | TDiziduMain::RowCashFlow);
        // The project row's navigator saves or cancels the typed row.
        main.NavigatorProj->SetDataSource(main.Data().Ds_bdgTaz);
        main.NavigatorProj->SetVisibleButtons(
            {TNukNavigator::nbEdit, TNukNavigator::nbPost, TNukNavigator::nbCancel});
        auto *view = new TCashFlowView(main.Data());
        view->UseWindowChoice(main.RadioActual, main.RadioForecast);
        // View 3: the reports button lists the flow.
        main.SetCurrentView(TDiziduMain::ViewCashFlow);
        main.ShowWorkForm(view);
        view->Refresh();
    });
    TDiziduMain::RefreshCashFlow = [](TDiziduMain &main) {
        if (auto *view = qobject_cast<TCashFlowView *>(main.WorkForm()))
            view->Refresh();
    };
    TDiziduMain::SetButtonHandler(QStringLiteral("Rep_Tazrim"), [](TDiziduMain &main) {
        auto *view = qobject_cast<TCashFlowView *>(main.WorkForm());
        if (!view)
            return;
        GuardedCall(
            [&] {
                std::unique_ptr<TNukQuickRep> report = view->ListingReport(main);
                report->PreviewModal();
            },
            QStringLiteral("Rep_Tazrim"));
    });
    // The company views work under the window's company row: its work
    // month, its company, district and top-project pickers, and (for the
    // flow) its year box with the year's total.
    TDiziduMain::SetButtonHandler(QStringLiteral("Btn_Comp_Tkz"), [bind](TDiziduMain &main) {
        bind(main);
        main.SetTitle(QStringLiteral("Company Dizidu"), QStringLiteral("תקציב ארגון"));
        main.ShowTopRows(TDiziduMain::RowCompany);
        main.SetCurrentView(TDiziduMain::ViewNone);
        main.SetCompanyView(4);
        GuardedCall([&] { main.RefreshCompanyPickers(); }, QStringLiteral("NukListBoxNoDb3"));
        auto *view = new TCompanyDiziduView(main);
        main.ShowWorkForm(view);
        view->Rebuild();
    });
    TDiziduMain::SetButtonHandler(QStringLiteral("Btn_Comp_Tazrim"), [bind](TDiziduMain &main) {
        bind(main);
        main.SetTitle(QStringLiteral("Company cash flow"), QStringLiteral("תזרים ארגון"));
        main.ShowTopRows(TDiziduMain::RowCompany | TDiziduMain::RowYear);
        main.SetCurrentView(TDiziduMain::ViewNone);
        main.SetCompanyView(3);
        GuardedCall([&] { main.RefreshCompanyPickers(); }, QStringLiteral("NukListBoxNoDb3"));
        auto *view = new TCompanyCashFlowView(main);
        main.ShowWorkForm(view);
        view->Rebuild();
    });
}
