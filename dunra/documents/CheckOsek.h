#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDatabase;

namespace Dunra {

// The supplier check of an invoice ("אימות בחירת ספק"): the user types the
// last three digits of the chosen supplier's company number, as a guard
// against picking a supplier of a similar name.
class TCheckOsek : public QDialog
{
    Q_OBJECT
public:
    explicit TCheckOsek(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // "ספק: " + the supplier's name
    QLabel *Label2 = nullptr; // the prompt
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // "אישור"

    // Shows the check modally for the supplier; true when the typed text
    // differs from the last three characters of its company number (a
    // supplier without a number compares against an empty text).
    bool Verify(TDatabase *database, int spk);
    static bool Mismatch(const QString &typed, const QString &companyNumber);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace Dunra
