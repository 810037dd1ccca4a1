#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QFrame;
class QPushButton;
class TDatabase;
class TDataSource;
class TNukGrid;
class TNukTable;

// The generic modal picker: a grid over one read-only dataset (Tb) from
// which the user picks one row, or several with multi-selection ("Sel All"
// marks every row). The caller prepares Tb's SQL (or a derived picker does
// on show), runs Execute and reads the result after it returns.
//
// The user confirms with Enter, a double click on a row or "אישור"; "סגור",
// Escape or the window's close button choose nothing: the result is left as
// the last confirmed choice made it, and Execute says so.
//
// The result is kept as the picked key values (Result), never as SQL text:
// a statement binds them as one list. ResultList is that list as the user
// reads it, "('a','b')", "('')" when nothing was picked; with single
// selection it is the current row's key alone. DescResult holds the
// description (DescField) of the current row when one row was picked. The
// result stays readable until the next confirmed Execute.
class TSelectForm : public QDialog
{
    Q_OBJECT
public:
    // database: the descriptor Tb reads through (not owned; may be nullptr
    // for a caller that sets Tb up itself).
    explicit TSelectForm(TDatabase *database, QWidget *parent = nullptr);
    ~TSelectForm() override;

    TNukTable *Tb = nullptr;      // owned (child)
    TDataSource *Ds = nullptr;    // owned (child)
    TNukGrid *NukGrid1 = nullptr; // owned (child)
    QFrame *Panel1 = nullptr;
    QPushButton *OkBtn = nullptr;       // "אישור" / "OK": confirms the choice
    QPushButton *BitBtn1 = nullptr;     // "סגור" / "Close": chooses nothing
    QPushButton *SelectAllBtn = nullptr; // "בחר הכל" / "Sel All"

    QString KeyField;
    QString DescField;
    bool MultiSelect = false;
    QStringList Result;
    QString ResultList = QStringLiteral("('')");
    QString DescResult;
    bool SingleSelected = false;

    // Shows the picker modally over Tb with that key; true when the user
    // confirmed a choice (the result is then set), false when the picker was
    // closed without one (the result unchanged).
    bool Execute(const QString &keyField, bool multiSelect);
    // Marks every row of Tb picked.
    void SelectAllBtnClick();

protected:
    // Reopens Tb; derived pickers build their SQL here instead.
    virtual void FormShow();
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void computeResult();
};
