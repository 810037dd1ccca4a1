/*
 * Puts a search row above the pick list and turns clicks and keys into one call, FilterBtnClick,
 * which runs OnFilter if it is assigned. The button's checked state is the only record of whether
 * the filter is on, so it has to be set before that call.
 */
#include "HlpWithFind.h"

#include "core/lib/MultiLanguage.h"
#include "platform/forms/ExceptionGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

THlpWithFind::THlpWithFind(QWidget *parent)
    : THlp(parent)
{
    FindPanel = new QFrame(this);
    FindPanel->setObjectName(QStringLiteral("FindPanel"));
    auto *row = new QHBoxLayout(FindPanel);
    row->setContentsMargins(5, 4, 5, 4);
    row->setSpacing(5);
    FindLabel = new QLabel(LangText("Search", "חיפוש"), FindPanel);
    FilterText = new QLineEdit(FindPanel);
    FilterText->setObjectName(QStringLiteral("FilterText"));
    FilterBtn = new QToolButton(FindPanel);
    FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
    FilterBtn->setText(LangText("Search", "חפש"));
    FilterBtn->setCheckable(true);
    row->addWidget(FindLabel);
    row->addWidget(FilterText, 1);
    row->addWidget(FilterBtn);
    SetTopPanel(FindPanel);
    ExtraHeight = 30;
    // A click has already toggled the button when this runs, so the search reads the new state.
    connect(FilterBtn, &QToolButton::clicked, this, Guarded([this] { FilterBtnClick(); }));
}

void THlpWithFind::FilterBtnClick()
{
    if (OnFilter)
        OnFilter();
}

void THlpWithFind::showEvent(QShowEvent *event)
{
    // Measured at each showing, before the base class handles the event, so that the width is
    // already there for it.
    MinClientWidth = FindPanel->sizeHint().width() + 5;
    THlp::showEvent(event);
}

bool THlpWithFind::eventFilter(QObject *watched, QEvent *event)
{
    // The find box's keys are its own; the grid's keys do not apply there.
    if (watched != FilterText || event->type() != QEvent::KeyPress)
        return THlp::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    bool used = false;
    GuardedCall([&] {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Setting the state in code does not emit clicked, so the search has to be called here
            // as well.
            FilterBtn->setChecked(true);
            FilterBtnClick();
            used = true;
        } else if (key == Qt::Key_Escape) {
            if (FilterBtn->isChecked() || !EscapeClosesList) {
                FilterBtn->setChecked(false);
                FilterBtnClick();
            } else {
                Finish(2);
            }
            used = true;
        }
    }, objectName());
    // Other keys return false and go on to the line edit as ordinary typing.
    return used;
}
