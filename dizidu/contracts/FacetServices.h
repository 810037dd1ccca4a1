#pragma once

// The services of the higher facets that the contract's own steps call
// (TDM's ContractBillRules, BillBudgetChecks, ContractItemRules and
// ProjectResourceBudget). Unset, a step is refused naming the missing part,
// never skipped: the program always installs them.

class TDM;
class TBillBudgetChecks;
class TContractBillRules;
class TContractItemRules;
class TProjectResourceBudget;

TContractBillRules &ContractBillRuleService(const TDM &dm);
TBillBudgetChecks &BillBudgetCheckService(const TDM &dm);
TContractItemRules &ContractItemRuleService(const TDM &dm);
TProjectResourceBudget &ProjectResourceBudgetService(const TDM &dm);
