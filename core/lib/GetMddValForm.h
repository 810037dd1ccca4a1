#pragma once

#include "MddLib.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog that asks for a missing index value ("נתוני מדד"): the
// missing-value text, the value, and whether to keep it in the index table
// (checked at first). Right to left, centred on the desktop; English
// captions in the English interface.
class TGetMddValForm : public QDialog, public TIndexValuePrompt
{
    Q_OBJECT
public:
    explicit TGetMddValForm(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *Edit1;
    QCheckBox *CheckBox1;
    QPushButton *BitBtn1; // OK, default
    QPushButton *BitBtn2; // Cancel

    // Shows the text with an empty value and waits for the user; OK gives
    // the typed text as it stands (the caller converts it).
    TIndexValueAnswer ask(const QString &text) override;
};

// Makes every missing-value question of the process open a TGetMddValForm.
void InstallGetMddValForm();
