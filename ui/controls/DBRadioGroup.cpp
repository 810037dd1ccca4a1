/*
 * Keeps a set of radio buttons and one field in step, in both directions. Notices from the data
 * link reach ResetToField, which looks the field's text up among the items; a click reaches
 * ClickItem, which writes the item's text into the field. Both then go through showIndex and
 * OnClick. m_shown holds the index last read from or written to the record, and a refused click
 * falls back to it.
 */
#include "DBRadioGroup.h"

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QGridLayout>

TDBRadioGroup::TDBRadioGroup(const QString &title, const QStringList &items, QWidget *parent)
    : QGroupBox(title, parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(6, 2, 6, 2);
    m_layout->setSpacing(2);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items.at(i), this);
        item->setObjectName(QStringLiteral("Item") + QString::number(i));
        m_group->addButton(item, i);
        m_items << item;
    }
    placeItems();
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { ClickItem(id); });
}

void TDBRadioGroup::SetColumns(int columns)
{
    m_columns = qMax(1, columns);
    placeItems();
}

void TDBRadioGroup::placeItems()
{
    for (QRadioButton *item : std::as_const(m_items))
        m_layout->removeWidget(item);
    // Rounds up: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3 rows, so items 0 to 2 fill the
    // first column and items 3 and 4 the second.
    const int rows = qMax(1, int((m_items.size() + m_columns - 1) / m_columns));
    for (int i = 0; i < m_items.size(); ++i)
        m_layout->addWidget(m_items.at(i), i % rows, i / rows);
}

QString TDBRadioGroup::valueOf(int index) const
{
    // Values may be shorter than the item list: with a single entry, item 0 uses it and item 1
    // stands for "2".
    return index < Values.size() ? Values.at(index) : QString::number(index + 1);
}

int TDBRadioGroup::ItemIndex() const { return m_group->checkedId(); }

QRadioButton *TDBRadioGroup::Item(int index) const { return m_items.value(index); }

void TDBRadioGroup::showIndex(int index)
{
    const QSignalBlocker block(m_group);
    if (index < 0) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted while the buttons are cleared.
        m_group->setExclusive(false);
        for (QRadioButton *b : m_items)
            b->setChecked(false);
        m_group->setExclusive(true);
    } else {
        m_items.at(index)->setChecked(true);
    }
}

void TDBRadioGroup::ResetToField()
{
    if (m_writing)
        return;
    TField *field = Field();
    int index = -1;
    if (field && !field->IsNull()) {
        const QString value = field->AsString();
        for (int i = 0; i < m_items.size(); ++i) {
            if (valueOf(i) == value)
                index = i;
        }
    }
    // m_shown starts at -2, which the search above cannot yield, so the first reset gets past this
    // test even when no item matches (-1).
    if (index == m_shown)
        return;
    m_shown = index;
    showIndex(index);
    if (OnClick)
        GuardedCall([this] { OnClick(*this, false); }, objectName());
}

void TDBRadioGroup::ClickItem(int index)
{
    TDataSet *ds = DataSet();
    TField *field = Field();
    if (index < 0 || index >= m_items.size())
        return;
    bool written = false;
    // An empty dataset has no record to write into (an edit there would
    // start a new row).
    if (ds && field && !field->ReadOnly && (!ds->IsEmpty() || ds->IsEditing())) {
        GuardedCall([&] {
            if (BeforeChange)
                BeforeChange();
            // The record's own notices of this write are not a second click.
            m_writing = true;
            // Clears the flag on an exception too; left set, it would make ResetToField ignore the
            // record from then on.
            struct Reset { bool &flag; ~Reset() { flag = false; } } reset{m_writing};
            if (!ds->IsEditing())
                ds->Edit();
            field->SetAsString(valueOf(index));
            written = true;
        }, objectName());
    }
    if (!written) {
        // On a real click Qt has already checked the new button, so the former choice must be put
        // back here.
        showIndex(m_shown);
        return;
    }
    m_shown = index;
    showIndex(index);
    if (OnClick)
        GuardedCall([this] { OnClick(*this, true); }, objectName());
}
