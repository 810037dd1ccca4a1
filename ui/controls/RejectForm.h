#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Asks for the reason of a refusal (the approval rounds), with an optional
// choice of the station to return to (Panel2, shown by the caller).
class TRejectForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRejectForm(QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *Label1;
    QPlainTextEdit *Memo1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QFrame *Panel2;
    QLabel *Label2;
    QComboBox *ComboBox1;
    bool ReasonRequired = false;

    void BitBtn1Click();
    // Every ending hides the station choice again.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
};

// The program's one reject form.
TRejectForm *RejectForm();
