/*
 * A row of tool buttons that moves through and edits the dataset behind a data source. A click
 * goes through GuardedCall to BtnClick, which calls BeforeAction, acts on the dataset, updates the
 * buttons and calls OnClick. The source's signals also lead to updateButtons, so the enabled
 * buttons follow changes made elsewhere. Hints, icons and buttons are indexed by TNavigateBtn, so
 * its order and ButtonCount must change together with them.
 */
#include "NukNavigator.h"

#include "core/data/Query.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/DataSource.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/NukGrid.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace {

const char *const kHints[TNukNavigator::ButtonCount] = {"ראשון", "הקודם", "הבא", "אחרון", "חדש",
                                                         "מחק",   "עדכן",  "שמור", "בטל",  "רענן נתונים"};

QIcon standardIcon(QStyle *style, int button)
{
    switch (button) {
    case TNukNavigator::nbFirst: return style->standardIcon(QStyle::SP_MediaSkipBackward);
    case TNukNavigator::nbPrior: return style->standardIcon(QStyle::SP_MediaSeekBackward);
    case TNukNavigator::nbNext: return style->standardIcon(QStyle::SP_MediaSeekForward);
    case TNukNavigator::nbLast: return style->standardIcon(QStyle::SP_MediaSkipForward);
    case TNukNavigator::nbInsert: return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    case TNukNavigator::nbDelete: return style->standardIcon(QStyle::SP_TrashIcon);
    case TNukNavigator::nbEdit: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case TNukNavigator::nbPost: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case TNukNavigator::nbCancel: return style->standardIcon(QStyle::SP_DialogCancelButton);
    // Refresh is the one button left for the default.
    default: return style->standardIcon(QStyle::SP_BrowserReload);
    }
}

} // namespace

TNukNavigator::TNukNavigator(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setToolTip(QString::fromUtf8(kHints[i]));
        b->setIcon(standardIcon(style(), i));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
        m_buttons[i] = b;
        // The index is captured by value, so each button keeps its own after the loop has moved
        // on.
        connect(b, &QToolButton::clicked, this, [this, i] {
            GuardedCall([this, i] { BtnClick(TNavigateBtn(i)); }, objectName());
        });
    }
    SetVisibleButtons({nbInsert, nbDelete, nbEdit, nbPost, nbCancel});
    resize(140, 25);
    updateButtons();
}

void TNukNavigator::SetDataSource(TDataSource *source)
{
    // Without this the previous source would go on triggering updates, and setting the same source
    // twice would double them.
    for (const auto &c : m_links)
        disconnect(c);
    m_links.clear();
    m_source = source;
    if (source) {
        m_links << connect(source, &TDataSource::stateChanged, this, [this] { updateButtons(); });
        m_links << connect(source, &TDataSource::dataSetChanged, this, [this] { updateButtons(); });
        m_links << connect(source, &TDataSource::dataChanged, this, [this] { updateButtons(); });
    }
    updateButtons();
}

void TNukNavigator::SetVisibleButtons(const QList<TNavigateBtn> &buttons)
{
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setVisible(buttons.contains(TNavigateBtn(i)));
}

void TNukNavigator::SetImageList(const QList<QIcon> &icons)
{
    m_images = icons;
    // A short list leaves the remaining buttons with their standard icons, and surplus icons are
    // put on no button.
    for (int i = 0; i < ButtonCount && i < icons.size(); ++i) {
        m_buttons[i]->setAutoRaise(false);
        m_buttons[i]->setIcon(icons.at(i));
    }
}

void TNukNavigator::updateButtons()
{
    TDataSet *ds = m_source ? m_source->DataSet() : nullptr;
    const bool active = ds && ds->Active();
    const bool editing = active && ds->IsEditing();
    // During an edit only post and cancel stay enabled; the other buttons need the browse state.
    const bool browse = active && !editing;
    // The test for an inactive dataset comes first, so a missing one is never asked for its
    // position. The record number counts as well as Bof and Eof: on record 5 of 5, next and last
    // are already disabled though Eof may still be false.
    const bool atStart = !active || ds->Bof() || ds->RecNo() <= 1;
    const bool atEnd = !active || ds->Eof() || ds->RecNo() >= ds->RecordCount();
    m_buttons[nbFirst]->setEnabled(browse && !atStart);
    m_buttons[nbPrior]->setEnabled(browse && !atStart);
    m_buttons[nbNext]->setEnabled(browse && !atEnd);
    m_buttons[nbLast]->setEnabled(browse && !atEnd);
    m_buttons[nbInsert]->setEnabled(browse);
    m_buttons[nbDelete]->setEnabled(browse && !ds->IsEmpty());
    m_buttons[nbEdit]->setEnabled(browse && !ds->IsEmpty());
    m_buttons[nbPost]->setEnabled(editing);
    m_buttons[nbCancel]->setEnabled(editing);
    m_buttons[nbRefresh]->setEnabled(browse);
}

void TNukNavigator::BtnClick(TNavigateBtn button)
{
    TDataSet *ds = m_source ? m_source->DataSet() : nullptr;
    // Without an open dataset the click is dropped whole: neither BeforeAction nor OnClick runs.
    if (!ds || !ds->Active())
        return;
    if (BeforeAction)
        BeforeAction(*this, button);
    switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete:
        // Declining skips only the deletion. The button update and OnClick still follow, so
        // OnClick does not prove that a record was deleted.
        if (!ConfirmDelete || AskOkCancel(LangText("Delete record?", "למחוק את הרשומה?")) == 1)
            ds->Delete();
        break;
    case nbEdit: ds->Edit(); break;
    // A new row nobody typed into (Tab past the last column appended it)
    // is dropped rather than refused for its required fields.
    case nbPost: ds->SaveRecord(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh:
        if (auto *query = qobject_cast<TQuery *>(ds))
            query->ReopenKeepPosition();
        else {
            // The number has to be read before Close, since the reopened dataset is positioned
            // from it.
            const int recNo = ds->RecNo();
            ds->Close();
            ds->Open();
            ds->SetRecNo(recNo);
        }
        break;
    }
    // A new row is typed at once: it starts at its first cell in the
    // window's grid of the same rows, not in the column the last row was
    // left on, and the keys go to the grid, not to this bar.
    if (button == nbInsert && ds->State() == TDataSetState::dsInsert)
        for (TNukGrid *grid : window()->findChildren<TNukGrid *>())
            if (grid->DataSource() == m_source && grid->isVisible()) {
                // The search stops at the first visible grid on this source, so the focus moves
                // once.
                grid->FocusFirstWritableColumn();
                break;
            }
    // An exception from the action skips both this update and OnClick.
    updateButtons();
    if (OnClick)
        OnClick(*this, button);
}
