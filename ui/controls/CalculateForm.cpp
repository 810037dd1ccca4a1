#include "CalculateForm.h"

#include "core/lib/MultiLanguage.h"
#include "platform/db/Field.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

namespace {

// A recursive-descent reader of the four operations and brackets.
class CalcParser
{
public:
    explicit CalcParser(const QString &text) : m_text(text) {}

    std::optional<double> run()
    {
        auto value = expression();
        skipBlanks();
        if (!value || m_pos != m_text.size() || !std::isfinite(*value))
            return std::nullopt;
        return value;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool take(std::initializer_list<char16_t> chars, QChar *which = nullptr)
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            return false;
        for (char16_t c : chars)
            if (m_text[m_pos] == QChar(c)) {
                if (which)
                    *which = m_text[m_pos];
                ++m_pos;
                return true;
            }
        return false;
    }
    std::optional<double> expression()
    {
        auto left = term();
        QChar op;
        while (left && take({u'+', u'-', u'\u2212'}, &op)) {
            const auto right = term();
            if (!right)
                return std::nullopt;
            left = op == QLatin1Char('+') ? *left + *right : *left - *right;
        }
        return left;
    }
    std::optional<double> term()
    {
        auto left = factor();
        QChar op;
        while (left && take({u'*', u'/', u'\u00D7', u'\u00F7'}, &op)) {
            const auto right = factor();
            if (!right)
                return std::nullopt;
            if (op == QLatin1Char('*') || op == QChar(u'\u00D7')) {
                left = *left * *right;
            } else {
                if (*right == 0)
                    return std::nullopt;
                left = *left / *right;
            }
        }
        return left;
    }
    std::optional<double> factor()
    {
        if (++m_depth > 200)
            return std::nullopt;
        std::optional<double> value;
        QChar sign;
        if (take({u'+', u'-', u'\u2212'}, &sign)) {
            value = factor();
            if (value && sign != QLatin1Char('+'))
                value = -*value;
        } else if (take({u'('})) {
            value = expression();
            if (value && !take({u')'}))
                value = std::nullopt;
        } else {
            value = number();
        }
        --m_depth;
        return value;
    }
    std::optional<double> number()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        bool point = false;
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || (!point && m_text[m_pos] == QLatin1Char('.')))) {
            if (m_text[m_pos] == QLatin1Char('.'))
                point = true;
            ++m_pos;
        }
        if (m_pos == start)
            return std::nullopt;
        bool ok = false;
        const double v = m_text.mid(start, m_pos - start).toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

TCalculateForm::TCalculateForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CalculateForm"));
    setWindowTitle(QStringLiteral("מחשבון"));
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    auto *grid = new QGridLayout(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setLayoutDirection(Qt::LeftToRight);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    Edit2->setLayoutDirection(Qt::LeftToRight);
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
    return CalcParser(expression).run();
}

void TCalculateForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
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
    return QDialog::eventFilter(watched, event);
}

void TCalculateForm::expressionChanged()
{
    if (const auto value = Evaluate(Edit1->text())) {
        Result = *value;
        Edit2->setText(FormatFloatPattern(QStringLiteral("#,##0.000"), Result));
    }
}
