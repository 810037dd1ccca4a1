#pragma once

#include <QString>

class TDatabase;

namespace Dunra {

// The use of suppliers' framework deals (HozMisgeret) by the invoice lines
// that name them (HmDet.MisEiska = the deal's number, same supplier): the
// billed quantity times the billed price of each line, summed.
class TStatusEiskaot
{
public:
    explicit TStatusEiskaot(TDatabase *database) : m_db(database) {}

    // The deal's total less its use; a deal without lines gives its total,
    // an unknown deal 0.
    double DealRemaining(int spk, const QString &deal) const;
    // With the setting EsikaotForceClose on: closes the deal (or, with
    // allDeals, every deal) whose use has reached its total less 1. Returns
    void CloseUsedDeals(bool allDeals, int spk, const QString &deal) const;

private:
    TDatabase *m_db;
};

} // namespace Dunra
