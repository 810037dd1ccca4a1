#pragma once

// The bills facet's contract rules (TDM's ContractBillRules) for the
// contract's own approval round: unset, the round is refused naming the
// missing part, never skipped (the program always installs the facet).

class TDM;
class TContractBillRules;

TContractBillRules &ContractBillRuleService(const TDM &dm);
