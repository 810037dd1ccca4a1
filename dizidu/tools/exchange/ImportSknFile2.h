#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// "קליטת קובץ בפורמט משהב"ש": one description of the file as each of the
// five Hebrew encodings reads it, and a "כאן>>" button beside each; the
// choice is the encoding whose text reads correctly. When none reads right
// the user cancels ("אף אחד מאלה - ביטול", or closing the dialog): the
// dialog is rejected and nothing is imported.
class TImportSknFile2 : public QDialog
{
    Q_OBJECT
public:
    explicit TImportSknFile2(QWidget *parent = nullptr);

    QLabel *Label1;
    QPlainTextEdit *Memo[5];
    QPushButton *SpeedButton[5];
    QPushButton *NoneButton;
    int Choice = 0;

protected:
    void showEvent(QShowEvent *event) override;
};
