/*
 * Searches one column of a grid for a text and moves the dataset's current row to the match.
 * findtext opens the dialog modally over the grid's window, and each show refills the list of
 * columns from their captions. The search button steps through the dataset row by row in the
 * chosen direction. The dialog stays open after a hit, so pressing the button again while
 * searching forward goes on from the row found.
 */
#include "GridSearch.h"

#include "NukGrid.h"
#include "platform/db/DataSet.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

Tgridsearch::Tgridsearch(TNukGrid *grid, QWidget *parent)
    : QDialog(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("gridsearch"));
    setWindowTitle(QStringLiteral("חיפוש"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QGridLayout(this);
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("find"));
    m_sadot = new QComboBox(this);
    m_sadot->setObjectName(QStringLiteral("sadot"));
    // The caption may also be typed; one that equals no column's caption makes the search do
    // nothing.
    m_sadot->setEditable(true);
    auto *dir = new QGroupBox(this);
    dir->setObjectName(QStringLiteral("dir"));
    auto *dirLayout = new QHBoxLayout(dir);
    m_forward = new QRadioButton(QStringLiteral("קדימה"), dir);
    m_backward = new QRadioButton(QStringLiteral("אחורה"), dir);
    m_forward->setChecked(true);
    dirLayout->addWidget(m_forward);
    dirLayout->addWidget(m_backward);
    m_search = new QPushButton(QStringLiteral("חפש"), this);
    m_search->setObjectName(QStringLiteral("BitBtn1"));
    QPalette p = m_search->palette();
    p.setColor(QPalette::ButtonText, Qt::red);
    m_search->setPalette(p);
    // Enter in the text box starts the search.
    m_search->setDefault(true);
    m_close = new QPushButton(QStringLiteral("סגור"), this);
    m_close->setObjectName(QStringLiteral("BitBtn2"));
    layout->addWidget(new QLabel(QStringLiteral("את:"), this), 0, 0);
    layout->addWidget(m_find, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("חפש בשדה:"), this), 1, 0);
    layout->addWidget(m_sadot, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("כיוון חיפוש:"), this), 2, 0);
    layout->addWidget(dir, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_search);
    buttons->addWidget(m_close);
    layout->addLayout(buttons, 3, 0, 1, 2);
    connect(m_search, &QPushButton::clicked, this, &Tgridsearch::BitBtn1Click);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void Tgridsearch::findtext(TNukGrid *grid)
{
    // The dialog keeps the bare grid pointer, so the grid must exist until exec returns.
    Tgridsearch dialog(grid, grid->window());
    dialog.exec();
}

void Tgridsearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tgridsearch::FormShow()
{
    m_sadot->clear();
    for (int i = 0; i < m_grid->ColumnCount(); ++i)
        m_sadot->addItem(m_grid->Columns(i).Caption());
    // The search starts out on the column the user stands in.
    if (TnukColumn *c = m_grid->SelectedColumn())
        m_sadot->setCurrentText(c->Caption());
    m_find->setFocus();
}

void Tgridsearch::BitBtn1Click()
{
    TDataSet *ds = m_grid->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    TnukColumn *column = nullptr;
    for (int i = 0; i < m_grid->ColumnCount() && !column; ++i) {
        // The caption must match exactly, case included; of two columns with the same caption the
        // first is taken.
        if (m_grid->Columns(i).Caption() == m_sadot->currentText())
            column = &m_grid->Columns(i);
    }
    TField *field = column ? column->Field() : nullptr;
    if (!field)
        return;
    const bool forward = m_forward->isChecked();
    const QString text = m_find->text();
    const TBookmark keep = ds->GetBookmark();
    // Keeps the grid from following every step. Each way out from here on must enable the controls
    // again, which is why the catch block does it too.
    ds->DisableControls();
    bool found = false;
    try {
        if (ds->CurrentRow() <= 0 && forward == false)
            ds->Next();
        while (true) {
            const int row = ds->CurrentRow();
            // Forward, a list read a page at a time reads on.
            if (forward ? row >= ds->RecordCount() - 1 && !ds->CanFetchMore() : row <= 0)
                break;
            // The step comes before the test, so a forward search passes over the row it starts
            // on. With 5 rows, all read, and row 1 current, it tests rows 2, 3 and 4 and then
            // stops.
            forward ? ds->Next() : ds->Prior();
            // Looks in the text as displayed, not the stored value, and is case-sensitive; a part
            // of the text is enough. An empty search text matches the first row tested.
            if (field->DisplayText().contains(text)) {
                found = true;
                break;
            }
        }
        // A forward search without a hit goes back to the row it started from, provided the
        // bookmark still holds.
        if (!found && forward && ds->BookmarkValid(keep))
            ds->GotoBookmark(keep);
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}
