#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TNukListBoxNoDb;

namespace Dunra {

class TDM;

// "קליטת תעודות משלוח מקובץ אקסל": the delivery notes of one supplier taken
// from the first sheet of a workbook (.xlsx, or .xls), columns A-G with no
// title row: project, note number, date (day.month.year), supplier's item,
// quantity, line number (1 when empty or 0), space. Each note is created
// when missing (an existing one keeps its header) and its lines created or
// updated. The cells are read by the workbook imports' one rule (a
// quantity as typed entry takes it; a line number a positive whole number;
// texts no longer than their columns), and a line given twice in the file
// is refused naming both rows. The whole file is one transaction: the
// first row refused cancels it, and the message names that row of the
// sheet (and the cell). Two users importing notes of one supplier take
// turns: the second writes over what the first wrote.
class TImporTm : public QDialog
{
    Q_OBJECT
public:
    explicit TImporTm(TDM &dm, QWidget *parent = nullptr);

    // One data row of the sheet; its texts by their index in TRows::Texts
    // (a file of a million rows repeats its projects, notes and items).
    struct TRow
    {
        int SheetRow = 0;
        int Pr = 0, Tm = 0, Item = 0, Sp = 0;
        int Ln = 1;
        QDate Tar;
        double Kam = 0;
    };
    struct TRows
    {
        QStringList Texts; // each text once; 0 is ''
        QList<TRow> Rows;
        const QString &Text(int index) const { return Texts.at(index); }
    };
    // A refusal that names the sheet row.
    struct TRowError
    {
        int SheetRow = 0;
        QString Message;
    };

    void FormShow();
    // Reads the rows (rows whose column A is empty are skipped); a row that
    // cannot be read throws TRowError.
    static TRows ReadRows(const QString &file);
    // A date written day.month.year with a four-digit year; invalid
    // otherwise.
    static QDate ParseDate(const QString &text);
    // The user stopped the import; nothing was written.
    struct TCancelled
    {
    };
    // Told the sheet row reached and the rows read, every 20 rows while the
    // items are looked up and the note rules checked; false stops the
    // import (TCancelled).
    using TProgress = std::function<bool(int row, int rows)>;
    // Imports the file for the supplier: rows read, items looked up and
    // the note rules checked before the one transaction that writes them.
    // Throws TRowError naming the row; other errors name the row too.
    // Runs without the window (the dialog's OK uses it). True when the
    // maker's server did not answer an item's look-up (the rows went in with
    // their codes and local data).
    static bool Import(TDM &dm, const QString &file, int spk, const TProgress &progress = {});
    // "אישור": the import with its messages and a progress window whose
    // "ביטול" stops it with nothing written; closes with OK when done.
    void BitBtn2Click();

    TNukListBoxNoDb *SpkBox;
    QLabel *SpkName;
    QLineEdit *Edit1; // file
    QPushButton *NukListBtn1, *BitBtn2, *BitBtn3;
    // The file dialog (tests replace it).
    std::function<QString()> PickFile;

private:
    void showSupplierName();
    TDM &m_dm;
};

} // namespace Dunra
