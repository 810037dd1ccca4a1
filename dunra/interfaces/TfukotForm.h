#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

class QDateEdit;
class TDataSource;
class TNukGrid;
class TQuery;

namespace Dunra {

class TDM;

// The outputs window ("תפוקות"): per user, between two dates, the invoices
// and delivery notes typed, the invoices approved and moved to bookkeeping,
// and the approval signatures of the nine stations. Every user who did any
// of these is listed with the full name of the users table, whichever
// count brought the user in. Rebuilt when shown and when a date changes.
class TTfukotForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTfukotForm(TDM &dm, QWidget *parent = nullptr);

    QDateEdit *Tar1, *Tar2; // "מיום", "עד יום"
    TQuery *Query;          // owned (child)
    TDataSource *DataSource1;
    TNukGrid *NukGrid1;

    // The statement of the window (parameters :Tar1, :Tar2).
    static QString Sql();
    // Reopens the query for the two dates (whole days).
    void BuildQuery();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
};

} // namespace Dunra
