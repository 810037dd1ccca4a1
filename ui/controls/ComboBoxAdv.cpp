/*
 * Fills the list once, when it first drops down, and calls OnCloseUp after the list has been
 * hidden.
 */
#include "ComboBoxAdv.h"

TComboBoxAdv::TComboBoxAdv(QWidget *parent)
    : QComboBox(parent)
{
}

void TComboBoxAdv::showPopup()
{
    // With no deferred items the present ones stay and m_loaded remains false.
    if (!DeferredItems.isEmpty() && !m_loaded) {
        setUpdatesEnabled(false);
        clear();
        addItems(DeferredItems);
        setUpdatesEnabled(true);
        m_loaded = true;
    }
    QComboBox::showPopup();
}

void TComboBoxAdv::hidePopup()
{
    QComboBox::hidePopup();
    if (OnCloseUp)
        OnCloseUp(*this);
}
