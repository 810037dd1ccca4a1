/*
 * Evaluates the expression at each change of its text and keeps the last value that worked. Each
 * showing starts again from zero, and focus is sent back from the result box to the expression. OK
 * and Cancel only close the dialog, leaving Result for the caller to read.
 */
#include "CalculateForm.h"

#include "core/lib/Formula.h"
#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>


TCalculateForm::TCalculateForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CalculateForm"));
    setWindowTitle(QStringLiteral("מחשבון"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Expressions and numbers read from left to right even when the dialog is laid out for Hebrew.
    Edit1->setLayoutDirection(Qt::LeftToRight);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setLayoutDirection(Qt::LeftToRight);
    // Without this, eventFilter would not see the result box gaining focus.
    Edit2->installEventFilter(this);
    grid->addWidget(new QLabel(LangText("Expression", "ביטוי"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(LangText("Result", "תוצאה"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    BitBtn1 = new QPushButton(LangText("OK", "אישור"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(LangText("Cancel", "ביטול"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    grid->addWidget(BitBtn1, 2, 0);
    grid->addWidget(BitBtn2, 2, 1);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit1, &QLineEdit::textChanged, this, [this] { expressionChanged(); });
}

std::optional<double> TCalculateForm::Evaluate(const QString &expression)
{
    // The shared reader; a calculator has no named values.
    return TFormula::Evaluate(expression);
}

void TCalculateForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The result box is cleared after the expression, since clearing the expression can itself run
    // expressionChanged.
    Result = 0;
    Edit1->clear();
    Edit2->clear();
    Edit1->setFocus();
}

bool TCalculateForm::eventFilter(QObject *watched, QEvent *event)
{
    // The result box is for reading: entering it returns to the expression.
    if (watched == Edit2 && event->type() == QEvent::FocusIn)
        Edit1->setFocus();
    // The focus event is still passed on, so the result box handles it as usual.
    return QDialog::eventFilter(watched, event);
}

void TCalculateForm::expressionChanged()
{
    // Typing "2+3" gives 5, shown as "5.000"; going on to "2+3*" leaves both as they are. Result
    // keeps the full value, only the text is rounded.
    if (const auto value = Evaluate(Edit1->text())) {
        Result = *value;
        Edit2->setText(FormatFloatPattern(QStringLiteral("#,##0.000"), Result));
    }
}
