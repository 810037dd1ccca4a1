#pragma once

#include <QDateTime>
#include <QString>

// An item chosen for a site-order line, as the item searches hand it over:
// the catalogue search fills the common part; the supplier-item search
// also fills the extra values at the end. When IsEmpty nothing was chosen
// and the other fields are unset.
struct TItemKbl
{
    bool IsEmpty = true;
    QString Item;
    QString Teur;
    QString TeurYm;
    int Sug = 0;
    int Spk = 0;     // 0: the row has no supplier
    bool HasSpk = false;
    double Prc = 0;  // only when HasPrc
    bool HasPrc = false;
    QString ItemNuk;
    double Fac = 0;  // 0 when none
    QDateTime TarUpdated; // invalid when none
    // Filled only by the supplier-item search.
    double ExtraValue = 0;
    QString ExtraText1, ExtraText2, ExtraText3, ExtraText4;
};
