#pragma once

#include <QDialog>
#include <memory>

class QPushButton;
class TDM;
class TDataSource;
class TNukGrid;
class TQuery;

// "רכוז לקבלנים": the current framework contract's framework bills summed
// by contractor — the number of bills, their total, and the parts of it
// approved by the general manager and moved to accounting (the flags of
// the regular bill at each framework bill's position). Printed through the
// grid listing.
class THHFWRikuz : public QDialog
{
    Q_OBJECT
public:
    explicit THHFWRikuz(TDM &dm, QWidget *parent = nullptr);
    ~THHFWRikuz() override;

    TNukGrid *NukGrid1 = nullptr;
    QPushButton *BtnPrint = nullptr, *BtnClose = nullptr;
    TQuery &List() const { return *m_list; }
    // Reads the summary of the data module's current contract.
    void Refresh();

private:
    TDM &m_dm;
    std::unique_ptr<TQuery> m_list;
    TDataSource *m_source = nullptr;
};
