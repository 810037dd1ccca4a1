/*
 * Wraps a page's controls in a Content widget that can be disabled as a whole, with a centred note
 * giving the reason; SetNotAvailable and SetAvailable switch between the two states and may be
 * repeated.
 */
#include "SubprojectPage.h"

#include "core/lib/MultiLanguage.h"

#include <QLabel>
#include <QVBoxLayout>

TSubprojectPage::TSubprojectPage(const QString &name, const QString &english, const QString &hebrew, QWidget *parent)
    : QWidget(parent), m_english(english), m_hebrew(hebrew)
{
    setObjectName(name);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Content = new QWidget(this);
    Content->setObjectName(name + QStringLiteral("_Content"));
    outer->addWidget(Content);
    ContentLayout = new QVBoxLayout(Content);
    ContentLayout->setContentsMargins(4, 4, 4, 4);
}

QString TSubprojectPage::Caption() const
{
    return LangText(m_english, m_hebrew);
}

void TSubprojectPage::SetNotAvailable(const QString &tooltip)
{
    m_available = false;
    // The note is found again by its name, built from the page's own, so a repeated call changes
    // its text instead of adding a second note.
    auto *note = Content->findChild<QLabel *>(objectName() + QStringLiteral("_Note"));
    if (!note) {
        note = new QLabel(Content);
        note->setObjectName(objectName() + QStringLiteral("_Note"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        // Over the page's own controls, when it has them; the whole page
        // when it has none yet.
        ContentLayout->insertWidget(0, note, ContentLayout->count() == 0 ? 1 : 0);
    }
    note->setText(tooltip);
    Content->setEnabled(false);
    Content->setToolTip(tooltip);
}

void TSubprojectPage::SetAvailable()
{
    m_available = true;
    // Deleting the label also takes it out of the layout. If no note was made, findChild gives
    // null and the delete does nothing.
    delete Content->findChild<QLabel *>(objectName() + QStringLiteral("_Note"));
    Content->setEnabled(true);
    Content->setToolTip(QString());
}
