#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;
class TDataSource;
class TDatabase;
class TNukGrid;
class TQuery;

namespace OrdersProgram {

// "היסטוריה של מחירים": the distinct prices one supplier item was invoiced
// or ordered at, each from its first date, newest first; for the whole
// company or (when a project is given) that project only.
class TPrcHistory : public QDialog
{
    Q_OBJECT
public:
    explicit TPrcHistory(QWidget *parent = nullptr);

    // The caller's item; an empty project hides the choice.
    QString Project;
    int Spk = 0;
    QString Item;
    // The database the history reads (set before every showing).
    void BindDatabase(TDatabase *database);
    // Shows it modally for the item.
    int Execute(const QString &project, int spk, const QString &item);
    // Rebuilds the list for the choice.
    void Reopen();

    TQuery *Tb_History = nullptr;
    TDataSource *Ds_History = nullptr;
    TNukGrid *Grid = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QRadioButton *Company = nullptr, *ProjectOnly = nullptr;
    QPushButton *CloseBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace OrdersProgram
