/*
 * Builds a window that edits one table through a grid and a bar of buttons. The editing buttons go
 * through act(), which runs one dataset operation on whatever ButtonSource() returns; the change
 * of state comes back as the stateChanged signal of DS, and DSStateChange then swaps the two
 * groups of buttons. The constructor opens no dataset: showEvent does, so a descendant can attach
 * its own to DS after the base is built. ShowModal waits in a local event loop that closeEvent
 * ends.
 */
#include "GeneralTableForm.h"

#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

TGeneralTableForm::TGeneralTableForm(QWidget *parent) : QWidget(parent, Qt::Window)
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
    const auto button = [](QWidget *parent, const char *name, const QString &text) {
        auto *b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(text);
        // A click on the bar leaves the keyboard focus where it was, in the grid.
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(60, 36);
        return b;
    };
    PanelRight = new QFrame(Panel1);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    auto *editBar = new QHBoxLayout(PanelRight);
    editBar->setContentsMargins(0, 0, 0, 0);
    SpeedButton1 = button(PanelRight, "SpeedButton1", QStringLiteral("חדש"));
    SpeedButton3 = button(PanelRight, "SpeedButton3", QStringLiteral("עדכן"));
    SpeedButton4 = button(PanelRight, "SpeedButton4", QStringLiteral("מחק"));
    SpeedButton5 = button(PanelRight, "SpeedButton5", QStringLiteral("שמור"));
    SpeedButton2 = button(PanelRight, "SpeedButton2", QStringLiteral("בטל"));
    for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton2})
        editBar->addWidget(b);
    SpeedButton6 = button(Panel1, "SpeedButton6", QStringLiteral("סגור"));
    // Right to left the first widget stands at the right edge.
    bar->addWidget(PanelRight);
    bar->addStretch(1);
    bar->addWidget(SpeedButton6);
    layout->addWidget(Panel1);

    DS = new TDataSource(this);
    DS->setObjectName(QStringLiteral("DS"));
    Grid = new TNukGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSource(DS);
    layout->addWidget(Grid, 1);
    // Colours only the grids that exist by now, so it has to follow the creation of Grid; a grid
    // that a descendant adds later needs its own call.
    SetFormGridColors(this);
    // Only DS is connected here. A descendant whose ButtonSource returns another source has to
    // call DSStateChange itself when that source changes state.
    connect(DS, &TDataSource::stateChanged, this, [this] { DSStateChange(); });

    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(0, 0, screen->geometry().width(), screen->geometry().height());
    setWindowState(Qt::WindowMaximized);
    // Runs after all the buttons exist, since it writes to each of them.
    if (!HebrewInterface)
        SetEnglishCaptions();

    // A new row starts at its first cell, whichever column the grid stood
    // on (a form's own insert rule may choose another after).
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        TDataSource *source = ButtonSource();
        for (TNukGrid *g : findChildren<TNukGrid *>())
            if (source && g->DataSource() == source) {
                g->FocusFirstWritableColumn();
                break;
            }
        act([](TDataSet &d) { d.Insert(); });
    });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.Edit(); }); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.Delete(); }); });
    // Tab past the last column saved the row and opened a blank one: Save
    // drops that blank row rather than posting it.
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.SaveRecord(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { act([](TDataSet &d) { d.Cancel(); }); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { close(); });
    // Sets the first state of the buttons. Inside the constructor the virtual ButtonSource
    // resolves to this class's version, so DS is asked, and without a dataset the form starts in
    // browse state.
    DSStateChange();
}

TGeneralTableForm::~TGeneralTableForm()
{
    // A dataset owned by a descendant closes after the buttons are gone.
    disconnect(DS, nullptr, this, nullptr);
}

void TGeneralTableForm::SetEnglishCaptions()
{
    // Turns round the right-to-left direction that the constructor has set.
    ApplyLeftToRightLayout(this);
    SpeedButton6->setText(QStringLiteral("Close"));
    const struct
    {
        QToolButton *button;
        const char *text;
    } hints[] = {{SpeedButton5, "OK"}, {SpeedButton2, "Cancel"}, {SpeedButton1, "New"}, {SpeedButton3, "Edit"},
                 {SpeedButton4, "Delete"}};
    for (const auto &h : hints) {
        h.button->setText(QLatin1String(h.text));
        h.button->setToolTip(QLatin1String(h.text));
    }
}

void TGeneralTableForm::DSStateChange()
{
    const TDataSource *source = ButtonSource();
    const TDataSet *ds = source ? source->DataSet() : nullptr;
    // A missing source or dataset counts as browsing, so New, Update and Delete stay visible even
    // when there is nothing to act on; act() then does nothing.
    const bool browse = !ds || !ds->IsEditing();
    for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4}) {
        b->setVisible(browse);
        b->setEnabled(browse);
    }
    for (QToolButton *b : {SpeedButton5, SpeedButton2}) {
        b->setVisible(!browse);
        b->setEnabled(!browse);
    }
}

// Takes a plain function pointer, so the lambdas passed in can capture nothing and get the dataset
// as their argument. The source is looked up at each click, so a descendant may change its choice
// while the window is open.
void TGeneralTableForm::act(void (*fn)(TDataSet &))
{
    GuardedCall([&] {
        TDataSource *source = ButtonSource();
        if (TDataSet *ds = source ? source->DataSet() : nullptr)
            fn(*ds);
    }, objectName());
}

void TGeneralTableForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    GuardedCall([this] {
        // Runs at every show event, not just the first, so Open may be called on a dataset that is
        // already open.
        if (DS->DataSet())
            DS->DataSet()->Open();
    }, objectName());
}

void TGeneralTableForm::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The pointer is null when the window was opened with show() instead of ShowModal; closing
    // then has no loop to end.
    if (m_loop)
        m_loop->quit();
}

void TGeneralTableForm::ShowModal()
{
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    // The loop lives in this stack frame. The pointer is set just before it runs and cleared after
    // it, so that a later close does not reach a loop that is gone.
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}
