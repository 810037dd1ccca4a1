#pragma once

#include <QDialog>

class QCheckBox;
class TDataSource;
class TNukGrid;
class TNukTable;
class TSpeedButton;

namespace Dunra {

class TDM;
class TMaavarBakara;

// Gives the invoice and delivery-note lines of the transfer's scope that
// have no resource a resource and a quantity factor ("שיוך פריטים
// למשאבים"), line by line or for every line of the same item; each change
// is written at once to its HmDet or TmDet line. A change the database
// refuses is told and the row shows what is stored again.
class TMaavarBakaraHashlamot : public QDialog
{
    Q_OBJECT
public:
    TMaavarBakaraHashlamot(TDM &dm, TMaavarBakara &transfer, QWidget *parent = nullptr);

    // Opens the lines without a resource of the transfer's choices; false
    // (and closed) when there is none.
    bool LoadItems();
    // The current row gets the resource (factor 1) and is written.
    void AssignMash(const QString &mash);
    // "מחק שיוך משאב": resource and factor cleared and written.
    void ClearMash();
    // "קשר לפריטים זהים": every row of the same item (and supplier, unless
    // "התעלם מספק") gets the current row's resource and factor; the number
    // of rows written.
    int LinkSameItems();

    TNukTable *Query;
    TNukGrid *NukGrid1;
    TSpeedButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4;
    QCheckBox *CheckBox1;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void setMash(const QString &mash);
    bool writeRow();

    TDM &m_dm;
    TMaavarBakara &m_transfer;
    TDataSource *m_ds;
};

} // namespace Dunra
