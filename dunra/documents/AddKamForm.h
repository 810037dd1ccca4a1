#pragma once

#include <QDate>
#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TNukListBoxNoDb;
class TNukTable;

namespace Dunra {

class TDM;

// "עדכון מלאי במערכת ציוד": the equipment item a delivery-note line brings
// (the supplier's item without a serial number, else a new item), the
// chosen site's stock at the end of the month before the note, and the
// quantity to add. Cancel writes nothing; WriteCount writes the new count
// and marks the line in one transaction.
class TAddKamForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAddKamForm(TDM &dm, QWidget *parent = nullptr);

    // The note line, set by the caller before FormShow.
    QString Pr, Tm, LineItem, LineTeur, LineMisSiduri;
    int Spk = 0, Ln = 0;
    QDate NoteTar;
    double LineKam = 0;

    // The snapshot at the count date, the site on the note's project, the
    // item found (or a new one to make), the stock, the quantity.
    void FormShow();
    // The stock of the chosen site and item into "כמות במלאי".
    void ShowStock();
    // "אישור": the quantity must be a number.
    void BitBtn1Click();
    // The count (stock shown + quantity) at the count date, replacing a
    // count of that day, a new item made first when needed, and the line's
    // NirshamBaMelay, all committed together.
    void WriteCount();

    QDate CountDate() const;
    // The equipment item ('' while a new one is to be made).
    QString Item;
    double Stock = 0, AddKam = 0;
    QString Site() const;

    // The item's classification ("סיווג פריט"): group, sub-group of the
    // group, manufacturer, charge kind, charge basis and currency, each a
    // pick list of its codes (none: empty). Shown for the item found or the
    // new one and written with the count when changed.
    QGroupBox *ClassBox;
    QComboBox *GrpBox, *TatGrpBox, *YazranBox, *HiuvSugBox, *HiuvAlpiBox, *MatbeaBox;
    // Fills the sub-groups of the chosen group.
    void FillSubGroups();

    TNukListBoxNoDb *NukListBoxNoDb1; // site
    QLineEdit *ItemEdit;
    QLabel *StockLabel;
    QLineEdit *Edit1; // quantity to add
    QPushButton *BitBtn1, *BitBtn2;
    TNukTable *Tb_Pr;

private:
    void fillCodes(QComboBox *box, const QString &sql);
    QList<QVariant> classification() const;
    void writeClassification(const QString &item);

    TDM &m_dm;
    QList<QVariant> m_classRead;
};

} // namespace Dunra
