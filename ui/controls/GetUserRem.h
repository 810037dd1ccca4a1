#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// One call of the prompt, as both programs ask it.
struct TUserRemRequest
{
    QString Caption;
    QString Prompt;
    bool Required = false;
    QString RequiredMessage; // '' for "חובה להזין סיבה"
    int MaxLength = 0;       // 0: no limit
    bool EnterCloses = false; // Enter is OK instead of a new line
};
struct TUserRemAnswer
{
    int Result = 2; // 1 OK, 2 cancel
    QString Text;   // the memo's text, also on cancel
};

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
    TUserRemAnswer Execute(const TUserRemRequest &request);
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void limitLength();

    int m_maxLength = 0;
    bool m_required = false;
    bool m_enterCloses = false;
    QString m_requiredMessage;
};
