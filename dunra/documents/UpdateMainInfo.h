#pragma once

#include <QDateTime>
#include <QDialog>

class QFrame;
class QLineEdit;
class QPushButton;
class TNukListBoxNoDb;
class TNukTable;

namespace Dunra {

// The base data of a document ("עדכון נתוני בסיס"): its project, supplier,
// number and, for some documents, its date, so that the note, invoice and
// concrete windows can change a document's key. The caller sets the fields
// and shows it; on show the project and supplier boxes stand on the given
// codes. On close, whatever the result, the fields hold what the boxes show
// (the caller ignores them after Cancel) and the date flag is cleared.
class TUpdateMainInfo : public QDialog
{
    Q_OBJECT
public:
    // projects and suppliers: the module's Tb_Pr2 and Tb_Spk2 (not owned).
    TUpdateMainInfo(TNukTable *projects, TNukTable *suppliers, QWidget *parent = nullptr);

    TNukListBoxNoDb *PrBox = nullptr;
    TNukListBoxNoDb *SpkBox = nullptr;
    QLineEdit *NumEdit = nullptr;
    QFrame *DatePanel = nullptr;
    QLineEdit *DateEdit = nullptr;
    QPushButton *BitBtn1 = nullptr; // "אישור", the default
    QPushButton *BitBtn2 = nullptr; // "ביטול"

    QString Pr;
    int Spk = 0;
    QString Num;
    bool ShowDate = false;
    QDateTime Date;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TNukTable *m_projects;
    TNukTable *m_suppliers;
};

} // namespace Dunra
