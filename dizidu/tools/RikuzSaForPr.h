#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QToolButton;
class TDM;
class TDataSource;
class TNukGrid;
class TNukMonth;
class TNukTable;

// "רכוז מחירי ק"מ לפי מילות מפתח": the items of the expense sub-projects of
// every project signed from a month on, with their prices after discount,
// optionally those whose description matches the search words.
class TRikuzSaForPr : public QDialog
{
    Q_OBJECT
public:
    explicit TRikuzSaForPr(TDM &dm, QWidget *parent = nullptr);

    // The statement (bound: :Tar, and the search words when searching);
    // searchText empty: no search.
    static QStringList Sql(const TDM &dm, const QString &searchText, QList<QPair<QString, QString>> &params);
    // The first day of the picker's month.
    static QDate FirstDay(const QDate &month);

    QLineEdit *FilterText = nullptr;
    QToolButton *FilterBtn = nullptr;
    TNukMonth *NukMonth1 = nullptr;
    TNukGrid *NukGrid1 = nullptr;
    QWidget *Panel3 = nullptr;
    TNukTable *Query = nullptr;

    void OpenQuery();
    int exec() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDM &m_dm;
};
