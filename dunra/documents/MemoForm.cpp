/*
 * Builds a right-to-left dialog of one read-only text box above a centred button; the text and a
 * caption other than the one set here come from whoever shows it.
 */
#include "MemoForm.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Dunra {

TMemoForm::TMemoForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MemoForm"));
    setWindowTitle(QStringLiteral("**** העברת חשבונית להנהח\"ש - לא ניתן להעביר ****"));
    setLayoutDirection(Qt::RightToLeft);
    resize(600, 400);
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    // Without wrapping a message keeps to one row, so a long one is read with the horizontal bar.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BitBtn1 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn1->setDefault(true);
    layout->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace Dunra
