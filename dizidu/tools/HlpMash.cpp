/*
 * Supplies the top panel of the resource pick list and turns its clicks and key presses into calls
 * of two callbacks set by the opener. The search state is held nowhere but in the widgets, so the
 * checked buttons and the text box are what the view methods report. The window registers itself
 * as the resources facet's MashHelpList when constructed and again whenever Instance() is called,
 * and withdraws when destroyed. The callbacks may be empty, so they are tested before each call.
 */
#include "HlpMash.h"

#include "core/data/NukDatabase.h"
#include "core/lib/MultiLanguage.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/Resources.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>

namespace {
// QPointer turns null when the window is destroyed, so the next Instance() builds a fresh list
// instead of returning a dangling pointer.
QPointer<THlpMash> g_instance;
}

THlpMash::THlpMash(QWidget *parent)
    : THlp(parent)
{
    setObjectName(QStringLiteral("HlpMash"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The background shape fills the panel behind the other controls.
    Shape2 = new QFrame(Panel1);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setFrameShape(QFrame::Box);
    Shape2->lower();
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(5, 4, 5, 4);
    row->setSpacing(5);
    Label1 = new QLabel(QStringLiteral("חיפוש"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    FilterText = new QLineEdit(Panel1);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    // Key presses in the box reach eventFilter before the line edit handles them.
    FilterText->installEventFilter(this);
    FilterBtn = new QToolButton(Panel1);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    FilterBtn->setText(QStringLiteral("חפש"));
    // The down state is the "filter on" flag. A mouse click toggles it before clicked is emitted,
    // so OnFindClick already sees the new state through SearchDown().
    FilterBtn->setCheckable(true);
    RadioGroup1 = new QGroupBox(QStringLiteral("הצג"), Panel1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *radioRow = new QHBoxLayout(RadioGroup1);
    radioRow->setContentsMargins(4, 0, 4, 0);
    RadioItem0 = new QRadioButton(QStringLiteral("מתקציב"), RadioGroup1);
    RadioItem1 = new QRadioButton(QStringLiteral("הכל"), RadioGroup1);
    radioRow->addWidget(RadioItem0);
    radioRow->addWidget(RadioItem1);
    m_radio = new QButtonGroup(this);
    m_radio->addButton(RadioItem0, 0);
    m_radio->addButton(RadioItem1, 1);
    RadioItem0->setChecked(true);
    row->addWidget(FilterBtn);
    row->addWidget(Label1);
    row->addWidget(FilterText, 1);
    row->addWidget(RadioGroup1);
    if (!HebrewInterface) {
        RadioGroup1->setTitle(QStringLiteral("Display"));
        RadioItem0->setText(QStringLiteral("Dizidu"));
        RadioItem1->setText(QStringLiteral("All"));
        SetLabelCaptionKeepRight(Label1, QStringLiteral("Search"));
        FilterBtn->setText(QStringLiteral("search"));
    }
    SetTopPanel(Panel1);
    MinClientWidth = 335;
    // Measured after the captions have been set for the language, so the height fits the text that
    // is shown.
    ExtraHeight = Panel1->sizeHint().height();
    connect(FilterBtn, &QToolButton::clicked, this, Guarded([this] {
        if (OnFindClick)
            OnFindClick();
    }));
    // idClicked follows user clicks and not setChecked, which is why SetRadioIndex has to call
    // OnRadioClick itself.
    connect(m_radio, &QButtonGroup::idClicked, this, Guarded([this] {
        if (OnRadioClick)
            OnRadioClick();
    }));
    ChosenMash.clear();
    if (DM)
        DM->Resources->MashHelpList = this;
}

THlpMash::~THlpMash()
{
    // Cleared only while it still points here, because another list may have registered since.
    if (DM && DM->Resources->MashHelpList == this)
        DM->Resources->MashHelpList = nullptr;
}

THlpMash *THlpMash::Instance()
{
    if (!g_instance)
        g_instance = new THlpMash;
    // Registers again even for an existing window, in case another instance took the place or
    // cleared it.
    if (DM)
        DM->Resources->MashHelpList = g_instance;
    return g_instance;
}

int THlpMash::RadioIndex() const { return RadioItem1->isChecked() ? 1 : 0; }

void THlpMash::SetRadioIndex(int index, bool silent)
{
    (index == 1 ? RadioItem1 : RadioItem0)->setChecked(true);
    // With silent set, the opener can preset the choice without running its handler; an index
    // other than 1 selects the first button.
    if (!silent && OnRadioClick)
        OnRadioClick();
}

bool THlpMash::SearchDown() const { return FilterBtn->isChecked(); }

QString THlpMash::SearchText() const { return FilterText->text(); }

void THlpMash::FocusGrid()
{
    if (grd && isVisible())
        grd->setFocus();
}

bool THlpMash::FilterTextKeyPress(int key)
{
    const auto click = [this] {
        if (OnFindClick)
            OnFindClick();
    };
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // setChecked emits no clicked signal, so the callback is called by hand. Enter sets the
        // button instead of toggling it, so a second Enter searches again with the filter still
        // on.
        FilterBtn->setChecked(true);
        click();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // The first Esc only lifts the filter and keeps the list open; the next one finds the
        // button up and goes on to close.
        if (FilterBtn->isChecked()) {
            FilterBtn->setChecked(false);
            click();
        } else {
            // Esc with no text filter closes the list as the grid's Esc does.
            grdKeyDown(Qt::Key_Escape, Qt::NoModifier);
            click();
        }
        return true;
    }
    return false;
}

bool THlpMash::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FilterText && event->type() == QEvent::KeyPress) {
        bool used = false;
        // The flag is set only if the handler returns normally; true stops the key from reaching
        // the line edit.
        GuardedCall([&] { used = FilterTextKeyPress(static_cast<QKeyEvent *>(event)->key()); }, objectName());
        return used;
    }
    return THlp::eventFilter(watched, event);
}

void THlpMash::resizeEvent(QResizeEvent *event)
{
    THlp::resizeEvent(event);
    // Shape2 is not in the panel's layout, so it must be resized by hand after the base class has
    // handled the new size.
    Shape2->setGeometry(Panel1->rect());
}
