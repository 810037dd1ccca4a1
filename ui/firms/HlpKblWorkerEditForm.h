#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TQuery;

// The edit form of one contact person: the current record of the persons'
// dataset, in insert or edit state. OK writes the edits into the record
// and posts it (a refused post keeps the form open with its message);
// Cancel cancels the record.
class THlpKblWorkerEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit THlpKblWorkerEditForm(QWidget *parent = nullptr);

    // Loads the record, shows the form modally; 1 when the record was posted.
    int Execute(TQuery &persons);
    // Writes the edits into the record and posts it; false (form stays) when
    // a check refused it.
    bool Accept();

    QLineEdit *EditShemPrati, *EditShemMishpaha, *EditTel, *EditShluha, *EditTelHome, *EditPele, *EditFax, *EditEmail,
        *EditRem, *EditRole;
    QCheckBox *CheckGift, *CheckMekorav, *CheckKohavit08;
    QComboBox *ComboKenesStatus;
    QPushButton *BtnOk, *BtnCancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TQuery *m_persons = nullptr;
};
