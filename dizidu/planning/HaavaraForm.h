#pragma once

#include <QDialog>

class TDM;
class TDBMemo;
class TNukListBox;
class QLabel;
class QPushButton;

// "העברה מסעיף לסעיף": the transfer between two budget clauses, edited on
// the data module's one-row Tb_Haavara (Ds_Haavara). The data module's
// planning facet prepares the row and writes the pair of change rows on OK
// (NewTransfer, EditTransfer); the program shows this form for it. An edit
// keeps both clauses: their pick lists are disabled. OK runs the transfer's
// checks first and keeps the form open when they refuse.
class THaavaraForm : public QDialog
{
    Q_OBJECT
public:
    explicit THaavaraForm(TDM &dm, QWidget *parent = nullptr);

    // Shows the form modally; true for OK (the row is then posted).
    bool Run(bool newTransfer);
    void EnableClauseChoice(bool enabled);

    TNukListBox *DBEdit1 = nullptr;     // Tar
    TDBMemo *DBMemo1 = nullptr;         // Teur
    TNukListBox *NukListBox1 = nullptr; // from clause
    TNukListBox *NukListBox2 = nullptr; // to clause
    TNukListBox *NukListBox3 = nullptr; // unit
    TNukListBox *NukListBox4 = nullptr; // space
    TNukListBox *DBEdit3 = nullptr;     // Kam
    TNukListBox *DBEdit4 = nullptr;     // Prc
    TNukListBox *DBEdit2 = nullptr;     // Fac
    TNukListBox *DBEdit5 = nullptr;     // Tot
    QPushButton *BitBtn1 = nullptr;     // OK
    QPushButton *BitBtn2 = nullptr;     // Cancel

private:
    void FormCreate();
    void okClick();
    TDM &m_dm;
    QList<QLabel *> m_labels;
};
