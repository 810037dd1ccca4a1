#pragma once

#include "ui/controls/Hlp.h"

class QLabel;
class QLineEdit;
class QToolButton;
class TDataSet;
class TDatabase;
class TQuery;

// The pick list of the company's outside firms, optionally only those that
// are not purchasing suppliers yet, with a search box over the name, the
// code and the company number. Typing Enter in the search box searches.
class THlpKbl : public THlp
{
    Q_OBJECT
public:
    explicit THlpKbl(QWidget *parent = nullptr);

    bool OnlyWithoutSupplier = false;
    bool SecondFlag = false; // kept for callers; the list does not use it

    QToolButton *FilterBtn = nullptr;
    QLabel *FilterLabel = nullptr;
    QLineEdit *FilterText = nullptr;
    TQuery *Tb_Kbl = nullptr;

    // Rebuilds the list's SQL from the flags and the search and reopens it.
    void BuildKblListSql();
    void FilterBtnClick();
};

// Opens the list on the database under (x, y) and waits; a choice copies
// the firm's code into the target's fields. Returns the list's LastResult.
int InitKblHelpList(THlpKbl *form, TDatabase *database, TDataSet *target, bool onlyWithoutSupplier, bool secondFlag,
                    int x, int y, const QString &targetFields);
