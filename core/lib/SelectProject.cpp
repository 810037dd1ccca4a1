/*
 * Lets the user pick one project in a modal dialog. The constructor loads the rows of Pr into an
 * editable box with the code as item data, Project turns the box's text back into a code, and
 * SelectProject hands that code out only after the dialog was accepted.
 */
#include "SelectProject.h"

#include "QueryFactory.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TSelectProjectForm::TSelectProjectForm(TDatabase *database, QWidget *parent)
    : QDialog(parent)
    , m_box(new QComboBox(this))
{
    setObjectName(QStringLiteral("SelectProjectForm"));
    setWindowTitle(QStringLiteral("בחר פרויקט"));
    setLayoutDirection(Qt::RightToLeft);
    m_box->setObjectName(QStringLiteral("Pr"));
    m_box->setEditable(true);
    // Typed text must not become an item: it would have no code as data, and Project would find it
    // by its text and return an empty string.
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setMinimumWidth(260);

    auto q = NewSpeedQuery(database);
    q->SQL << QStringLiteral("SELECT Pr, Teur FROM Pr ORDER BY Pr");
    q->Open();
    while (!q->Eof()) {
        const QString pr = q->FieldByName(QStringLiteral("Pr")).AsString();
        m_box->addItem(pr + QStringLiteral("  ") + q->FieldByName(QStringLiteral("Teur")).AsString(), pr);
        q->Next();
    }

    auto *ok = new QPushButton(QStringLiteral("אישור"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("ביטול"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("פרויקט"), this));
    row->addWidget(m_box, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

QString TSelectProjectForm::Project() const
{
    // The text is looked up instead of the current index, which can still point at an earlier
    // choice while the user types.
    const int index = m_box->findText(m_box->currentText());
    if (index >= 0)
        return m_box->itemData(index).toString();
    // A code typed by hand.
    const QString typed = m_box->currentText().trimmed();
    const int byCode = m_box->findData(typed);
    return byCode >= 0 ? typed : QString();
}

QString SelectProject(TDatabase *database)
{
    TSelectProjectForm form(database);
    // An accepted dialog with an unknown code also gives an empty string, so callers cannot tell
    // it from a cancel.
    return form.exec() == QDialog::Accepted ? form.Project() : QString();
}
