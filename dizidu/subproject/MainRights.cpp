/*
 * Holds the table that ties a user's rights, the customer number and the settings flags to what
 * the sub-project window locks, hides or relabels. Small factories turn a column name or a list of
 * customer numbers into a predicate, and each row pairs such a predicate, or a lambda of its own,
 * with an effect and its targets. Nothing is decided while the table is built: a predicate asks
 * the context handed to it at the moment it is called. The rows touch no control themselves; that
 * is left to the code that walks the table.
 */
#include "MainRights.h"

#include <initializer_list>

namespace {

using E = TRightEffect;
using C = TRightsContext;

// True when the user lacks the right. The rows pair it with effects that only take something away
// (Disable, Hide, ReadOnly, DatasetReadOnly), so a user who has the right is left untouched by
// them.
auto missing(const char *right)
{
    // The pointer is captured, not the text, so the name passed in must live as long as the table;
    // the string literals used below do.
    return [right](C &c) { return !c.HasRight(QLatin1String(right)); };
}
// The opposite of missing, paired below with EnableIf, which works both ways: a false answer
// disables the target and a true one enables it.
auto granted(const char *right)
{
    return [right](C &c) { return c.HasRight(QLatin1String(right)); };
}
auto customerIn(std::initializer_list<int> codes)
{
    // The lambda needs a copy of its own, as the array behind an initializer_list is gone once the
    // row has been built.
    std::vector<int> list(codes);
    return [list](C &c) {
        // Asked once per call and then compared in turn: with {100, 200, 1310, 2130} and customer
        // 1310 the third comparison answers true, while customer 300 runs through all four and
        // gets false.
        const int n = c.Customer();
        for (int code : list) {
            if (n == code)
                return true;
        }
        return false;
    };
}
auto setup(const char *column)
{
    return [column](C &c) { return c.SetupFlag(QLatin1String(column)); };
}
// For a row that applies to every user and installation; it takes the context only to fit the
// signature of a rule's condition.
bool always(C &) { return true; }

} // namespace

// Several rows may name the same target. Locks of one kind add up: DBEdit12 is read-only if either
// of its two rows holds, and Tb_Pr likewise. SpeedButton47 is shown by customer number but enabled
// by a right, so it can be visible and still disabled.
const std::vector<TRightRule> &SubprojectRightRules()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A row may have no targets, as the NoIndexPrompt one does, so a reader must not count
    // on a first target.
    static const std::vector<TRightRule> rules{
        {"customer 1270", customerIn({1270}), E::Caption, {"Tb_Tpr.Teur"}, "סוג העבודה"},
        {"contractor from the list (ctForceSpkFromList or customer 1270)",
         [](C &c) { return setup("ctForceSpkFromList")(c) || customerIn({1270})(c); }, E::ReadOnly,
         {"DBEdit12", "NukGrid20.KblName"}},
        {"the charged contract is chosen from its list", always, E::ReadOnly, {"NukGrid1.TeurTprLeHiyuv"}},
        {"PreventAutoDiv", setup("PreventAutoDiv"), E::ReadOnly,
         {"Tb_KK.Div_First", "Tb_KK.Div_Last", "Tb_KK.Div_Other"}},
        {"UpdateKamM missing", missing("UpdateKamM"), E::ReadOnly,
         {"NukGrid1.KamM", "NukGrid1.KamM_IsSofi", "NukGrid2.KamM", "NukGrid2.KamM_IsSofi", "DBEdit25",
          "DBCheckBox11"}},
        {"Control_Enabled and customer 100, 200, 1310 or 2130",
         [](C &c) { return c.HasRight(QStringLiteral("Control_Enabled")) && customerIn({100, 200, 1310, 2130})(c); },
         E::ShowIf, {"TabSheet5"}},
        // The payment-terms group of the bill form follows EidkunMoedTashHH
        // when that form exists.
        {"customer 1000 or 1070", customerIn({1000, 1070}), E::ReadOnly, {"DBEdit12"}},
        {"developer system (IsYazamSys)", setup("IsYazamSys"), E::Hide, {"GroupBox15"}},
        {"not the built-in superuser", [](C &c) { return !c.IsSuperUser(); }, E::SuperUserOnly,
         {"N173", "N100", "N128", "N148", "N149", "N160"}},
        {"not the built-in superuser", [](C &c) { return !c.IsSuperUser(); }, E::SuperUserOnly, {"OldSystemPasswordItem"}},
        {"Contracts_HH_MoveToHH_Enabled", granted("Contracts_HH_MoveToHH_Enabled"), E::EnableIf,
         {"SpeedButton14", "SpeedButton37"}},
        {"UpdatePirteyHeshbon", granted("UpdatePirteyHeshbon"), E::EnableIf, {"SpeedButton29"}},
        {"UpdateHozMddVal missing", missing("UpdateHozMddVal"), E::ReadOnly, {"DBEdit15"}},
        {"Contracts_UpdateDivOver100", granted("Contracts_UpdateDivOver100"), E::EnableIf, {"DBRadioGroup2"}},
        {"ctHH_DivBtz missing", missing("ctHH_DivBtz"), E::DatasetReadOnly, {"Tb_Div", "Tb_DivDet", "Tb_DivSp"}},
        // The bill form's actual payment follows ctHH_UpdateTashBafoal when
        // that form exists.
        {"UpdateSaProperties missing", missing("UpdateSaProperties"), E::Disable,
         {"DBCheckBox15", "DBCheckBox16", "DBCheckBox17", "DBCheckBox18", "DBCheckBox19", "DBCheckBox20"}},
        {"UpdateSaProperties missing", missing("UpdateSaProperties"), E::ReadOnly,
         {"NukGrid1.DoHit", "NukGrid1.DoHan", "NukGrid1.DoEikavon", "NukGrid1.DoHaf", "NukGrid1.DoMik",
          "NukGrid1.DoSikum"}},
        {"Contracts_UpdateSa missing", missing("Contracts_UpdateSa"), E::Disable, {"N119"}},
        {"Contracts_MaakavTash missing", missing("Contracts_MaakavTash"), E::Disable, {"N79"}},
        {"Contracts_MaakavTash missing", missing("Contracts_MaakavTash"), E::DatasetReadOnly, {"Tb_Hitkabel"}},
        {"UpdateSp missing", missing("UpdateSp"), E::DatasetReadOnly, {"Tb_SpWA", "Tb_SpWA2", "Tb_Sp"}},
        {"UpdateBpraz missing", missing("UpdateBpraz"), E::Disable,
         {"N66", "N101", "N124", "N122", "SpeedButton16", "SpeedButton30", "SpeedButton41", "NukMonth1"}},
        // Customers 1000 and 1070 keep their indexes whatever the right.
        {"indexes locked (customer 1000 or 1070, or UpdateMadadim missing)",
         [](C &c) { return customerIn({1000, 1070})(c) || !c.HasRight(QStringLiteral("UpdateMadadim")); },
         E::DatasetReadOnly, {"Tb_Mdd", "Tb_MddVal", "Tb_MddSalDet", "Tb_MddNotSal", "Tb_MddAverage"}},
        {"indexes locked (customer 1000 or 1070, or UpdateMadadim missing)",
         [](C &c) { return customerIn({1000, 1070})(c) || !c.HasRight(QStringLiteral("UpdateMadadim")); },
         E::NoIndexPrompt, {}},
        {"UpdateMam missing", missing("UpdateMam"), E::DatasetReadOnly, {"Tb_SugMam", "Tb_Mam"}},
        {"UpdatePrkPakal missing", missing("UpdatePrkPakal"), E::DatasetReadOnly, {"Tb_PakalPrk", "Tb_PakalTatPrk"}},
        {"UpdateYm missing", missing("UpdateYm"), E::DatasetReadOnly, {"Tb_Ym", "Tb_SknYm"}},
        {"customer 1000 or 1070", customerIn({1000, 1070}), E::DatasetReadOnly, {"Tb_Pr", "Tb_Mash", "Tb_Kablanim"}},
        {"UpdateTablePr missing", missing("UpdateTablePr"), E::DatasetReadOnly, {"Tb_Pr"}},
        {"UpdateTableMash missing", missing("UpdateTableMash"), E::DatasetReadOnly, {"Tb_Mash", "Tb_MashSugim"}},
        // The bill-approval window's "cancel hold-up" button follows too.
        {"UpdateEikuv missing", missing("UpdateEikuv"), E::Hide, {"SpeedButton42"}},
        {"customer 1140 or 1750", customerIn({1140, 1750}), E::ShowIf, {"SpeedButton47"}},
        {"CanExportHH", granted("CanExportHH"), E::EnableIf, {"SpeedButton47"}},
        {"UpdateSpk missing", missing("UpdateSpk"), E::DatasetReadOnly, {"Tb_Kablanim"}},
    };
    return rules;
}
