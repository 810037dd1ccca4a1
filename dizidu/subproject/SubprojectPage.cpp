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
    auto *note = new QLabel(tooltip, Content);
    note->setObjectName(objectName() + QStringLiteral("_Note"));
    note->setAlignment(Qt::AlignCenter);
    ContentLayout->addWidget(note, 1);
    Content->setEnabled(false);
    Content->setToolTip(tooltip);
}

void TSubprojectPage::SetAvailable()
{
    m_available = true;
    delete Content->findChild<QLabel *>(objectName() + QStringLiteral("_Note"));
    Content->setEnabled(true);
    Content->setToolTip(QString());
}
