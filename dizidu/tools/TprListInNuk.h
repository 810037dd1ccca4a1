#pragma once

#include "ui/grid/GeneralTableForm.h"

#include <functional>
#include <memory>

class TDM;
class TOldNukSource;
class TQuery;

// The older system's contracts of the current project, each marked when
// the project has its code ("קיים") and when that one was restored from
// the older system ("משוחזר"); the imports of a contract and of the price
// indices, for the built-in superuser only.
class TTprListInNuk : public TGeneralTableForm
{
    Q_OBJECT
public:
    explicit TTprListInNuk(TDM &dm, QWidget *parent = nullptr);
    ~TTprListInNuk() override;

    QToolButton *SpeedButton7; // import indexes
    QToolButton *SpeedButton8; // import contract
    TQuery *Table;
    // Where the older system is read: the ODBC connection of the setup
    // unless a test installs another. Returns nullptr when it cannot open
    // (the reason shown already).
    static std::function<std::unique_ptr<TOldNukSource>(TDM &)> SourceFactory;
    // Run after a contract import (the window follows the new contract).
    std::function<void()> AfterImport;

    // Reads the list again (after an import).
    void Refresh();
    void SpeedButton7Click();
    void SpeedButton8Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TDM &m_dm;
    std::unique_ptr<TOldNukSource> m_source;
};
