#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "החלפת קוד סעיף": the item code to replace (shown with dots) and the new
// one; the sub-project window does the change after OK.
class TChangeSaCode : public QDialog
{
    Q_OBJECT
public:
    explicit TChangeSaCode(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr; // from
    QLabel *Label2 = nullptr;
    QLineEdit *Edit2 = nullptr; // to
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

    // What the next showing offers: the shown item's code formatted with
    // dots, or "" when the user was not in a grid of items.
    void SetShownCode(const QString &formatted) { m_shownCode = formatted; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_shownCode;
};
