#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

class QLabel;
class QMenu;
class QLineEdit;
class TDataSet;
class TDataSource;
class TField;
class TNukGrid;
class TNukListBoxNoDb;
class TNukListBtn;
class TNukTable;
class TSpeedButton;

namespace Dunra {

class TDM;

// The bulk entry of one day's delivery notes of one project and supplier
// ("הזנה מרוכזת של תעודות משלוח (בטונים)"): one grid row per note line.
// The grid's dataset never writes itself: each posted row writes its note
// header (created when missing) and its line in one transaction, each
// deleted row its line (and the note with its last line). The note rules
// that guard every write (active, unlocked project of the user, no future
// date, no frozen supplier, no rewrite of a billed, approved or portal note)
// run here too.
class TTmBetonim : public QDialog
{
    Q_OBJECT
public:
    explicit TTmBetonim(TDM &dm, QWidget *parent = nullptr);

    // The show: the boxes on the lists' current project and supplier, an
    // empty date box today, the day's lines opened.
    void FormShow();
    // Reopens the grid on the chosen project, supplier and date; a date
    // box that is not a date leaves the grid as it is.
    void OpenDayLines();
    // Moves every note of the chosen day to the project and supplier that
    // AskTarget gives (refused when any of them is billed).
    void MoveDayNotes();

    // The row's signed file from the file menu ("קובץ מקומי",
    // "מצלמה/סורק"), attached to the row's note as the note form does.
    void AttachLocalFile();
    void AttachScan();
    // The file dialog and the scanner (tests replace them).
    std::function<QString()> PickFile;
    std::function<bool(QString &path)> Scan;
    // Opens the file menu at the point (global).
    void ShowFileMenu(const QPoint &at);
    QMenu *FileMenu;

    QString ChosenPr() const;
    int ChosenSpk() const;
    // The date box as a date; invalid when it is not one.
    QDate DayDate() const;

    // The base-data dialog for the move (tests replace it): false for
    // Cancel.
    std::function<bool(QString &pr, int &spk)> AskTarget;
    // Runs after a new line's number was taken and before its insert
    // (tests put a concurrent line there).
    std::function<void()> BeforeLineInsert;
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    TNukTable *Tb_Tm;
    QLineEdit *Edit1; // date
    TNukListBtn *NukListBtn3; // the date picker of Edit1
    TNukListBoxNoDb *NukListBoxNoDb1, *NukListBoxNoDb2; // project, supplier
    QLabel *PrName, *SpkName;
    TSpeedButton *SpeedButton2, *SpeedButton7, *SpeedButton8, *SpeedButton12, *SpeedButton5, *SpeedButton6,
        *SpeedButton3;
    TNukGrid *NukGrid1;

private:
    void beforeInsert(TDataSet &ds);
    void newRecord(TDataSet &ds);
    void afterInsert(TDataSet &ds);
    void beforeEdit(TDataSet &ds);
    void afterEdit(TDataSet &ds);
    void beforePost(TDataSet &ds);
    void beforeDelete(TDataSet &ds);
    void itemChange(TField &field);
    void checkLineNotBilled(TDataSet &ds) const;
    void refuse(const QString &text) const;
    void updateButtons();
    void attachFile(const QString &file);
    bool eventFilter(QObject *watched, QEvent *event) override;

    TDM &m_dm;
    TDataSource *m_ds;
    QString m_lastItem, m_lastSp;
    bool m_lastSpNull = true;
    bool m_showing = false;
};

} // namespace Dunra
