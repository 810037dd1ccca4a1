#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Asks the user for a remark (a reason): a caption, a prompt, a text box
// limited to a length, OK and Cancel. With the remark required an empty
// text is refused with the caller's message ("חובה להזין סיבה" when the
// caller gives none) and the dialog stays open.
class TGetUserRem : public QDialog
{
    Q_OBJECT
public:
    explicit TGetUserRem(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

    // Returns the modal result (1 = OK) and, on OK, the typed text (trimmed)
    // in result; maxLength 0 = no limit.
    int Execute(const QString &caption, const QString &prompt, QString &result, int maxLength,
                const QString &requiredMessage, bool required);
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void limitLength();

    int m_maxLength = 0;
    bool m_required = false;
    QString m_requiredMessage;
};
