#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "platform/db/DataSet.h"

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QPushButton;
class TDataSource;
class TNukGrid;
class TNukTable;
class TSpeedButton;

namespace Dunra {

class TDM;

// Picks the supplier-order lines that a delivery note received. The
// orders of one project and supplier are listed by how much of them was
// received (the sum of the note lines pointing at each order line, kept in
// the session table TmTmpTable); their lines show what is left to receive,
// and the notes that already received the current line. Nothing is
// written here: the note form turns the picked lines into note lines.
class TCopyOrder : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyOrder(TDM &dm, QWidget *parent = nullptr);

    // Status choices (RadioGroup1) and line modes (RadioGroup2).
    enum TStatus { Open, OpenOrPartly, Closed, All };
    enum TMode { ByOrder, AllLines };

    // Set by the caller before showing.
    QString Pr;
    int Spk = 0;

    // What the show does: the received quantities, the choices reset,
    // the lists opened. Exec shows the dialog modally after it.
    void FormShow();
    void FillReceivedQuantities();
    void RefreshZudevu();
    int Execute();

    int Status() const;
    void SetStatus(int item);
    int Mode() const;
    void SetMode(int item);
    // "בחר הכל" (and Ctrl+A): every line is picked.
    void SelectAll();
    // The picked lines, in the order they were picked.
    QList<TBookmark> Picked() const;
    // "אישור": closed orders may not be pulled under PreventOrdWoKamToTM
    // (the dialog answers Cancel); otherwise OK.
    void BitBtn2Click();
    // "הצג הזמנה": previews the current supplier order's printout.
    void Button1Click();
    // The preview of supplier order num of (pr, spk); the button (when
    // given) is disabled and the wait cursor shown meanwhile.
    static void PreviewSupplierOrder(TDM &dm, const QString &pr, int spk, int num, QAbstractButton *button = nullptr);
    // Set by tests: hears the order number instead of the preview.
    static inline std::function<void(int num)> PreviewOrderHook;

    TNukTable *SpkZudevu, *Zudevu, *Tm;
    QGroupBox *RadioGroup1, *RadioGroup2;
    TNukGrid *NukGrid1; // supplier orders
    TNukGrid *NukGrid2; // order lines (multiple selection)
    TNukGrid *NukGrid3; // notes that received the current line
    TSpeedButton *SpeedButton1; // select all
    QPushButton *BitBtn2, *BitBtn1, *Button1;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void openLines();
    void openNotes();

    TDM &m_dm;
    TDataSource *m_dsOrders, *m_dsLines, *m_dsNotes;
    QButtonGroup *m_status, *m_mode;
    bool m_prevent = false;
    bool m_refreshing = false;
};

} // namespace Dunra
