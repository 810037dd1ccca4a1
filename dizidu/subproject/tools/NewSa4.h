#pragma once

#include "NewSa.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class TNukListBoxNoDb;

// Step 4 of the add-item wizard: description, unit, price and quantity (no
// quantity for a contract by spaces). Finish checks them in order, then the
// sign rules of exceptional (not negative) and offset (not positive) items
// where they apply.
class TNewSa4 : public TNewSa
{
    Q_OBJECT
public:
    explicit TNewSa4(TDM &dm, QWidget *parent = nullptr);

    QLineEdit *Memo1 = nullptr; // "תאור הסעיף"
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // "יחידת מידה"
    QLineEdit *Edit1 = nullptr; // "מחיר"
    QLabel *Label5 = nullptr;
    QLineEdit *Edit2 = nullptr; // "כמות"
    std::function<int()> Kind;

    void Reset();
    double Price() const;
    // Null for a contract by spaces or an empty quantity.
    std::optional<double> Quantity() const;
    void NextClick() override;

private:
    bool m_spaces = false;
};
