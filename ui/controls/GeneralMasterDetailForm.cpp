/*
 * Builds a window with a button bar over two stacked grids and keeps the bar in step with the
 * dataset the user is working on. Focus drives it: the application's focusChanged signal is
 * resolved to a registered grid, that grid's data source becomes the active one, and its state
 * notices then switch the buttons between browsing and editing. The edit buttons look up the
 * active source at the moment of the click and act on its dataset. Grids must be registered with
 * AddGrid to take part, and datasets must be assigned before the window is shown if showing it is
 * to open them.
 */
#include "GeneralMasterDetailForm.h"

#include "core/lib/ControlHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

TGeneralMasterDetailForm::TGeneralMasterDetailForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(49);
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QHBoxLayout(Panel1);
    auto button = [](QWidget *parent, const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        // A click has to leave the focus in the grid. If the button took it, focusChanged would
        // see the focus leave the grid for another widget of this form and clear the active source
        // before the click's action ran.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(60, 36);
        return b;
    };
    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *editBar = new QHBoxLayout(Panel2);
    editBar->setContentsMargins(0, 0, 0, 0);
    SpeedButton1 = button(Panel2, "SpeedButton1", QStringLiteral("חדש"), QStringLiteral("חדש"));
    SpeedButton3 = button(Panel2, "SpeedButton3", QStringLiteral("עדכן"), QStringLiteral("עדכן"));
    SpeedButton4 = button(Panel2, "SpeedButton4", QStringLiteral("מחק"), QStringLiteral("מחק"));
    SpeedButton5 = button(Panel2, "SpeedButton5", QStringLiteral("שמור"), QString());
    SpeedButton2 = button(Panel2, "SpeedButton2", QStringLiteral("בטל"), QString());
    for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton2})
        editBar->addWidget(b);
    SpeedButton6 = button(Panel1, "SpeedButton6", QStringLiteral("סגור"), QString());
    // Right to left the first widget stands at the right edge.
    bar->addWidget(Panel2);
    bar->addStretch(1);
    bar->addWidget(SpeedButton6);
    layout->addWidget(Panel1);

    DS = new TDataSource(this);
    DS->setObjectName(QStringLiteral("DS"));
    DS2 = new TDataSource(this);
    DS2->setObjectName(QStringLiteral("DS2"));
    Splitter = new QSplitter(Qt::Vertical, this);
    Grid = new TNukGrid(Splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSource(DS);
    Grid2 = new TNukGrid(Splitter);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->SetDataSource(DS2);
    Splitter->addWidget(Grid);
    Splitter->addWidget(Grid2);
    Splitter->setStretchFactor(0, 1);
    // QSplitter treats the sizes as proportions of the height it really gets: 300 and 164 give the
    // master about 65% and the detail about 35%.
    Splitter->setSizes({300, 164});
    layout->addWidget(Splitter, 1);
    AddGrid(Grid);
    AddGrid(Grid2);
    SetFormGridColors(this);
    connect(DS, &TDataSource::stateChanged, this, [this] { DSStateChange(DS); });

    // This is the size for when the window is no longer maximized. Without a primary screen the
    // default size stays.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(0, 0, screen->geometry().width(), screen->geometry().height());
    setWindowState(Qt::WindowMaximized);
    if (!HebrewInterface) {
        SpeedButton6->setText(QStringLiteral("Close"));
        SpeedButton5->setText(QStringLiteral("OK"));
        SpeedButton2->setText(QStringLiteral("Cancel"));
        SpeedButton1->setText(QStringLiteral("New"));
        SpeedButton3->setText(QStringLiteral("Edit"));
        SpeedButton4->setText(QStringLiteral("Delete"));
        ApplyLeftToRightLayout(this);
    }

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.Insert(); }); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.Edit(); }); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.Delete(); }); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.Post(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.Cancel(); }); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { close(); });
    // The signal reports focus moves of the whole application, other windows included, so the
    // handler has to sort out which ones concern this form.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) { focusChanged(old, now); });
    // Until a grid receives the focus there is nothing to act on: New, Edit and Delete start
    // disabled, Save and Cancel hidden.
    SetActiveDataSource(nullptr);
}

TGeneralMasterDetailForm::~TGeneralMasterDetailForm()
{
    // The window still hides (and gives up the focus) after this body has
    // run: its notices must not reach the members already gone.
    disconnect(qApp, nullptr, this, nullptr);
    if (m_activeLink)
        disconnect(m_activeLink);
}

// The list holds QPointers, so a grid deleted later turns to null there and simply stops matching
// in gridOf.
void TGeneralMasterDetailForm::AddGrid(TNukGrid *grid) { m_grids << grid; }

// Runs again whenever the window is shown. The master opens before the detail, and both share one
// guard: when the master's Open throws, the detail is not opened. A source without a dataset is
// skipped.
void TGeneralMasterDetailForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    GuardedCall([this] {
        if (DS->DataSet())
            DS->DataSet()->Open();
        if (DS2->DataSet())
            DS2->DataSet()->Open();
    }, objectName());
}

// Climbs the parent chain, because the focus may rest on a child of the grid, such as a cell
// editor, instead of the grid itself. A null widget, or one outside the registered grids, gives
// nullptr.
TNukGrid *TGeneralMasterDetailForm::gridOf(QWidget *w) const
{
    for (; w; w = w->parentWidget()) {
        for (const auto &g : m_grids) {
            if (g == w)
                return g;
        }
    }
    return nullptr;
}

// Works on grids, not widgets: a move inside one grid, or between two widgets that belong to none,
// changes nothing. Going from Grid to Grid2 first clears the active source through GridExit and
// then sets DS2 through GridEnter. The leave must come first, or it would wipe out the source just
// entered.
void TGeneralMasterDetailForm::focusChanged(QWidget *old, QWidget *now)
{
    TNukGrid *to = gridOf(now);
    TNukGrid *from = gridOf(old);
    if (to == from)
        return;
    // Focus moving outside the form (a message box, another window) keeps
    // the active data source.
    if (!to && now && now->window() != this)
        return;
    if (from)
        GridExit();
    if (to)
        GridEnter(to);
}

// A grid that has no data source leaves the active one untouched; after a move from another grid
// that is none, since GridExit has just cleared it.
void TGeneralMasterDetailForm::GridEnter(TNukGrid *grid)
{
    if (grid && grid->DataSource())
        SetActiveDataSource(grid->DataSource());
}

void TGeneralMasterDetailForm::GridExit() { SetActiveDataSource(nullptr); }

// Moves the single state connection from the previous source to the new one. The old link is cut
// first, so that a source no longer active stops driving the buttons through it. A null source
// leaves the buttons in their idle look.
void TGeneralMasterDetailForm::SetActiveDataSource(TDataSource *source)
{
    if (m_activeLink)
        disconnect(m_activeLink);
    m_activeLink = {};
    m_active = source;
    if (source) {
        m_activeLink = connect(source, &TDataSource::stateChanged, this, [this, source] { DSStateChange(source); });
        // The signal tells of later changes only, so the buttons are brought to the source's
        // present state here.
        DSStateChange(source);
        return;
    }
    for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4})
        b->setEnabled(false);
    SpeedButton5->hide();
    SpeedButton2->hide();
}

// A missing source or dataset counts as browsing. During an edit New, Edit and Delete are greyed
// and Save and Cancel appear; after a post or a cancel it is the other way round.
void TGeneralMasterDetailForm::DSStateChange(TDataSource *source)
{
    TDataSet *ds = source ? source->DataSet() : nullptr;
    const bool browse = !ds || !ds->IsEditing();
    for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4}) {
        b->setEnabled(browse);
        b->setVisible(true);
    }
    SpeedButton5->setVisible(!browse);
    SpeedButton2->setVisible(!browse);
}

// Resolves the dataset at the click, not when the button is connected. The active source is a
// QPointer, so a deleted source reads as null and the click does nothing, as it does with a source
// that has no dataset.
void TGeneralMasterDetailForm::act(const std::function<void(TDataSet &)> &fn)
{
    GuardedCall([&] {
        TDataSet *ds = m_active ? m_active->DataSet() : nullptr;
        if (ds)
            fn(*ds);
    }, objectName());
}
