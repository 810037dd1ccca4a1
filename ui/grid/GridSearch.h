#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TNukGrid;

// The find dialog of the grids (Ctrl+F): finds the next or previous row
// whose text in a chosen column contains the typed text.
class Tgridsearch : public QDialog
{
    Q_OBJECT
public:
    explicit Tgridsearch(TNukGrid *grid, QWidget *parent = nullptr);

    // Shows the dialog modally for the grid.
    static void findtext(TNukGrid *grid);

    QLineEdit *find() const { return m_find; }
    QComboBox *sadot() const { return m_sadot; }
    QRadioButton *forward() const { return m_forward; }
    QRadioButton *backward() const { return m_backward; }
    QPushButton *BitBtn1() const { return m_search; }
    QPushButton *BitBtn2() const { return m_close; }

    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TNukGrid *m_grid;
    QLineEdit *m_find;
    QComboBox *m_sadot;
    QRadioButton *m_forward;
    QRadioButton *m_backward;
    QPushButton *m_search;
    QPushButton *m_close;
};
