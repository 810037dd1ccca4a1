// TBills: the display of the bill of quantities, the quantities per space
// and the execution reports in the current contract's rounding digits, set
// up each time those datasets open (their fields are made at each open).
#include "Bills.h"

#include "dizidu/contracts/DM.h"

#include "core/data/NukTable.h"
#include "platform/db/Field.h"

namespace {

// Quantity gives the whole column one format string, while QuantityText hands each value to the
// Tb_KK text handlers, for display and for input.
enum class TShow { Quantity, QuantityText, Price, Amount, Percent };

// Pairs a column name with its way of display; the name points at a string literal, so nothing has
// to be freed.
struct TFieldShow
{
    const char *field;
    TShow show;
};

} // namespace

// Wraps the AfterOpen handler of four datasets. Call it once per set of datasets: a second call
// would wrap the first wrapper and set up every field twice.
void TBills::hookItemDisplay()
{
    using enum TShow;
    // The tables are static because the handlers keep pointers to them and run long after this
    // method has returned.
    static const std::vector<TFieldShow> kk{{"Kam", Quantity},         {"KamM", QuantityText},
                                            {"Div_First", QuantityText}, {"Div_Last", QuantityText},
                                            {"Div_Other", QuantityText}, {"Prc", Price},
                                            {"PrcAfterHan", Price},      {"Shk", Amount}};
    // The per-space rows take the unit of their item (the master row).
    static const std::vector<TFieldShow> spKK{{"Kam", QuantityText}, {"KamM", QuantityText}};
    static const std::vector<TFieldShow> div{
        {"Kam", QuantityText},         {"KamM", QuantityText},        {"ThisMon", QuantityText},
        {"MiztaberNohehi", QuantityText}, {"MiztaberKodem", QuantityText}, {"Div_First", QuantityText},
        {"Div_Last", QuantityText},    {"Div_Other", QuantityText},   {"Prc", Price},
        {"Shk", Amount},               {"AlutBtz", Amount},           {"AlutBtzThisMon", Amount},
        {"AhuzNohehi", Percent},       {"AhuzKodem", Percent},        {"BtzHelkiNohehi", Percent},
        {"BtzHelkiKodem", Percent},    {"Cal_AhuzBtzNohehi", Quantity}, {"Cal_AhuzBtzKodem", Quantity}};
    static const std::vector<TFieldShow> divDet{
        {"Prc", Price},                {"AlutBtz", Amount},           {"AlutBtzThisMon", Amount},
        {"Kam", QuantityText},
        {"KamM", QuantityText},        {"ThisMon", QuantityText},     {"MiztaberNohehi", QuantityText},
        {"MiztaberKodem", QuantityText}, {"AhuzNohehi", Percent},     {"AhuzKodem", Percent},
        {"BtzHelkiNohehi", Percent},   {"BtzHelkiKodem", Percent},    {"Cal_AhuzBtzNohehi", Quantity},
        {"Cal_AhuzBtzKodem", Quantity}};
    const auto hookOpen = [this](TNukTable *dataSet, const std::vector<TFieldShow> *shows) {
        // The handler in place is captured before the assignment replaces it, and it runs first,
        // so the formats set below have the last word.
        dataSet->AfterOpen = [this, shows, previous = dataSet->AfterOpen](TDataSet &ds) {
            if (previous)
                previous(ds);
            // Asked for at each open, so the format follows the contract that is current then, not
            // the one at hooking time.
            QString quantity;
            m_dm.QuantityFormat(quantity);
            for (const TFieldShow &s : *shows) {
                // A column that the dataset's query does not carry is skipped, so a table may name
                // more fields than a given open delivers.
                TField *f = ds.FindField(QLatin1String(s.field));
                if (!f)
                    continue;
                switch (s.show) {
                case TShow::Quantity:
                    f->DisplayFormat = quantity;
                    break;
                case TShow::QuantityText:
                    // The handlers capture this object, so it has to outlive the fields they are
                    // attached to.
                    f->OnGetText = [this](TField &t, QString &text, bool d) { m_dm.Tb_KKKamGetText(t, text, d); };
                    f->OnSetText = [this](TField &t, const QString &text) { m_dm.Tb_KKKamSetText(t, text); };
                    break;
                case TShow::Price:
                    f->DisplayFormat = m_dm.PriceFormat();
                    break;
                case TShow::Amount:
                    f->DisplayFormat = m_dm.AmountFormat();
                    break;
                case TShow::Percent:
                    f->DisplayFormat = m_dm.PercentFormat();
                    break;
                }
            }
        };
    };
    hookOpen(m_dm.Tb_KK, &kk);
    hookOpen(m_dm.Tb_SpKK, &spKK);
    hookOpen(m_dm.Tb_Div, &div);
    hookOpen(m_dm.Tb_DivDet, &divDet);
}
