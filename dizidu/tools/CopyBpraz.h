#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TDM;
class TDataSource;
class TNukGrid;
class TNukListBoxNoDb;
class TNukTable;

// "העתקת תחשיב מסעיף": finds the item whose cost analysis the user copies
// into the current item. Analysed items of the projects the user may see
// (at most 500), filtered by project, contract, chapter and a search text on
// the description, with the lines of the item under the cursor. It only
// chooses: the caller reads the chosen row of Query (Pr, Tpr, Sa) and
// CheckBox2 ("copy the updated analysis") after OK. The project, contract
// and chapter chosen are offered again at the next showing.
class TCopyBpraz : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyBpraz(TDM &dm, QWidget *parent = nullptr);

    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // project
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // contract
    TNukListBoxNoDb *NukListBoxNoDb3 = nullptr; // chapter
    QLineEdit *FilterText = nullptr;
    QPushButton *FilterBtn = nullptr; // down: the search applies
    QCheckBox *CheckBox1 = nullptr;   // show the updated analysis
    QCheckBox *CheckBox2 = nullptr;   // copy the updated analysis
    QCheckBox *CheckBox3 = nullptr;   // show quantity and cost
    TNukGrid *NukGrid1 = nullptr;     // the items
    TNukGrid *NukGrid10 = nullptr;    // the lines of the current item
    QFrame *Panel4 = nullptr;
    QPushButton *BitBtn4 = nullptr; // OK
    QPushButton *BitBtn3 = nullptr; // Cancel
    TNukTable *Tb_Pr = nullptr, *Tb_Tpr = nullptr, *Tb_Prk = nullptr, *Query = nullptr, *Tb_BprazDet = nullptr;

    // The values chosen when the dialog last closed.
    QString LastPr, LastTpr, LastPrk;

    void RefreshItems();
    void OpenProjects();
    void OpenContracts();
    void OpenChapters();
    void CheckBox1Click();
    void CheckBox3Click();
    void FilterBtnClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openList(TNukTable *list, const QStringList &sql, const QString &key, const QString &value,
                  const QString &pr = {});
    TDM &m_dm;
    TDataSource *m_dsQuery = nullptr;
    bool m_building = false;
};
