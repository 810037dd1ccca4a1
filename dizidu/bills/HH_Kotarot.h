#pragma once

#include <QDialog>
#include <array>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "עדכון כותרת לחשבון": the four titles of the printed bill's pages (print
// date, produced date, title lines 1 and 2) for the next printout: two
// edit boxes and two memos whose lines are the title's lines. OK is modal
// result 1.
class THH_Kotarot : public QDialog
{
    Q_OBJECT
public:
    explicit THH_Kotarot(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // The titles shown (line breaks of the page titles are carriage
    // returns) and read back after OK.
    void SetTitles(const std::array<QString, 4> &titles);
    std::array<QString, 4> Titles() const;
};
