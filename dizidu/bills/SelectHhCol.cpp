/*
 * Builds a dialog of six check boxes and copies their states into a six-flag array that the caller
 * owns. Every toggle runs store, which rewrites the whole array from the boxes. The array is held
 * by reference, so it must outlive the dialog.
 */
#include "SelectHhCol.h"

#include "business/CustomerNumber.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TSelectHhCol::TSelectHhCol(TDatabase *database, std::array<bool, 6> &columns, QWidget *parent)
    : QDialog(parent), m_database(database), m_columns(columns)
{
    setObjectName(QStringLiteral("SelectHhCol"));
    setWindowTitle(QStringLiteral("בחירת עמודות להדפסה"));
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    const char *const captions[] = {"מצטבר קודם", "ביצוע חלקי קודם", "כמות חוזה", "עלות חוזה", "אחוז ביצוע", "כמות בחשבון זה"};
    // The designed state of the boxes.
    const bool designed[] = {false, false, true, false, true, true};
    for (int i = 0; i < 6; ++i) {
        CheckBox[size_t(i)] = new QCheckBox(QString::fromUtf8(captions[i]), this);
        CheckBox[size_t(i)]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        CheckBox[size_t(i)]->setChecked(designed[i]);
        // Connected after setChecked, so store cannot run while later entries of CheckBox are
        // still null pointers.
        connect(CheckBox[size_t(i)], &QCheckBox::toggled, this, [this] { store(); });
        layout->addWidget(CheckBox[size_t(i)]);
    }
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("אישור"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    FormCreate();
    // The initial ticks were set before the signals were connected, so the array needs this copy
    // even when FormCreate changes nothing.
    store();
}

void TSelectHhCol::SetDefaults()
{
    // From the designed state this clears boxes 2 and 4, and each change runs store.
    for (int i = 0; i < 6; ++i)
        CheckBox[size_t(i)]->setChecked(i == 5);
}

void TSelectHhCol::FormCreate()
{
    if (IsCustomer1270(m_database))
        SetDefaults();
}

void TSelectHhCol::store()
{
    for (int i = 0; i < 6; ++i)
        m_columns[size_t(i)] = CheckBox[size_t(i)]->isChecked();
}
