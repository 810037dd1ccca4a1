#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TQRPrinter;
class TQuickRep;

// The print set-up dialog: printer, copies and page range for one print,
// and the workstation's standing choices (default printer, double-sided
// printing, a forced paper tray) kept in the settings group "DMS" as
// "DfltPrinter", "PrintDuplex" ("1"/"0", absent = double-sided) and "Tray"
// (the tray entry as listed: name + " : Code= " + number). Printers and
// their trays come from CUPS; with none the printer list stays empty.
class TNukPrintSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TNukPrintSetup(QWidget *parent = nullptr);
    ~TNukPrintSetup() override;

    // Fills the dialog (from the report printer, or the system's printers
    // and a to-page of 9999 without one) and shows it modally; on OK stores
    // the standing choices and applies the print's choices to the printer.
    void Execute(TQRPrinter *printer);
    // 2 while open or after Cancel, 1 after OK.
    int SetupResult = 2;

    void ApplyToQRPrinter(TQRPrinter *printer);
    void ApplyToQuickRep(TQuickRep *report);
    // Selects the stored default printer on the printer: by name, or for a
    // remote session's "(redirected n)" printer, the last listed printer
    // whose name starts like it.
    void ApplyDefaultPrinter(TQRPrinter *printer);
    // Appends the current printer's tray entries.
    void ListPaperBins(QStringList &list);

    static QString StoredDefaultPrinter();
    static void StoreDefaultPrinter(const QString &name);
    static bool StoredDuplex();
    static void StoreDuplex(bool on);
    static QString StoredTray();
    static void StoreTray(const QString &tray);

    QComboBox *ComboBox1; // printers
    QSpinBox *Edit1;      // copies
    QSpinBox *Edit2;      // from page
    QSpinBox *Edit3;      // to page
    QCheckBox *CheckBox1; // set as default
    QCheckBox *CheckBox2; // double-sided
    QComboBox *ComboBox2; // trays
    QLabel *TrayLabel;
    QPushButton *OkButton;
    QPushButton *CancelButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillTrays();
    QStringList m_printers;
};

// The dialog of the newest preview window (or of a caller that printed
// without one).
extern QPointer<TNukPrintSetup> NukPrintSetup;
