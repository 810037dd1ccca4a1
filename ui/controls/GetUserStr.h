#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

struct TGetUserStrResult {
    int ModalResult = 0; // 1: OK, 2: cancelled
    QString Text;
};

// Asks the user for one text: free text in Edit1, or (with UseList set
// before Execute) a choice from ComboBox1, whose items the caller fills. A
// required answer may not be empty; a numeric one must be a number written
// with a '.' decimal point (the C locale, whatever the workstation's).
class TGetUserStr : public QDialog
{
    Q_OBJECT
public:
    explicit TGetUserStr(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Label1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QLineEdit *Edit1;
    QComboBox *ComboBox1;
    bool UseList = false;

    // An empty errorText asks for "Please enter reason"; UseList is cleared.
    void Execute(const QString &caption, const QString &prompt, TGetUserStrResult &result,
                 const QString &defaultText, bool numeric, const QString &errorText, bool required);
    QString UserAns() const;
    // OK: the checks, then result 1; a failed check shows its message and
    // keeps the dialog open.
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_numeric = false;
    bool m_required = false;
    QString m_errorText;
};

// The one dialog of the program, made on first use.
TGetUserStr *GetUserStrForm();
