#pragma once

#include <QDialog>
#include <QPointer>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TDatabase;

namespace OrdersProgram {

// The one-value prompt: a heading, one input box, OK and Cancel. Cancel
// abandons the caller's operation silently (NukAbort) in every use.
//
// AskNumber validates before OK closes: the input must be a number (read
// here, in the program); with a condition (text such as ">0" kept with an
// item's parameter) the number is bound into "CASE WHEN <number> <condition>"
// on the validation database. A false answer, a condition the database
// cannot evaluate or an input that is not a number shows the validation
// message and keeps the window open; the typed text never reaches SQL.
class TGetParam : public QDialog
{
    Q_OBJECT
public:
    explicit TGetParam(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // the heading
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

    QPointer<TDatabase> ValidationDatabase;
    QString ValidationCondition;
    QString ValidationMessage;

    // The edited text; OK only closes.
    QString AskValue(const QString &label, const QString &defaultText);
    // AskValue in a right-to-left box across the window, at most maxLength
    // characters, under the caption; all restored afterwards.
    QString AskText(const QString &label, const QString &defaultText, int maxLength, const QString &caption);
    // The validated number; the validation settings stay set after the call.
    double AskNumber(const QString &label, TDatabase *database, const QString &condition, const QString &message);
    // The same with the condition checked in the program (a comparison or
    // BETWEEN after the value, read by TFormula): neither the condition nor
    // the value reaches a database; a condition it cannot read refuses
    // every value.
    double AskNumberChecked(const QString &label, const QString &condition, const QString &message);

    // OK's own step in the validating mode: closes with OK only for a valid
    // number.
    void BitBtn1Click();
    // The number a user typed ("-1", "2.5", " 3 "); nullopt for anything else.
    static std::optional<double> ReadNumber(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString run(const QString &label, const QString &text);
    bool m_validating = false;
    bool m_checkInProgram = false;
};

} // namespace OrdersProgram
