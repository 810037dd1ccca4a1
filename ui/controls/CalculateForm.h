#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

// The calculator ("מחשבון"): an expression of numbers with + − × ÷ (also
// typed as + - * /) and brackets, evaluated as it is typed; the second box
// shows the result as "#,##0.000" and cannot be entered. An expression that
// cannot be evaluated (incomplete, division by zero) is ignored and the last
// result stays. Nothing is sent to any database. Callers show it modally
// and read Result after OK.
class TCalculateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCalculateForm(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr; // the expression
    QLineEdit *Edit2 = nullptr; // the result, display only
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel
    double Result = 0;

    // The value of the expression; nullopt when it is not a complete
    // expression or divides by zero.
    static std::optional<double> Evaluate(const QString &expression);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void expressionChanged();
};
