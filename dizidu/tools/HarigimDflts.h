#pragma once

#include "ui/grid/GeneralTableForm.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class TDM;
class TDataSet;
class TDatabase;
class TNukTable;

// The default properties a new item receives, by sub-project kind and item
// kind (ctSaDflts), shown as a pivot: seven property rows for each of the
// kinds income, expenses and general, one check box column per item kind.
// A missing ctSaDflts row reads as every property off. Saving a row writes
// that property for every item kind of the row's sub-project kind.
class THarigimDflts : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit THarigimDflts(TDM &dm, QWidget *parent = nullptr);
    ~THarigimDflts() override;

    TNukTable *Query;

    // The stored property columns, in the rows' order.
    static const QStringList &Properties();
    // Rebuilds the pivot over the data module's item kinds and opens it.
    void OpenDefaults();
    // Writes property par (one of Properties()) of sub-project kind sugTpr
    // for each (item kind, on) pair, creating missing rows, all in one
    // transaction: a failure writes none of them.
    static void WriteProperty(TDatabase *db, int sugTpr, const QString &par, const QList<std::pair<int, bool>> &kinds);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void afterOpen();
    void afterPost();
    TDM &m_dm;
    QList<int> m_kinds; // the item kinds of the open pivot, in column order
};
