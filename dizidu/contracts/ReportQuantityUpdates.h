#pragma once

// The final bill's quantity updates that the production form asks for, from
// the reports, for all items with the approved percent considered. They run
// inside the production's transaction. The sub-project window's contract
// tools answer it (TDM::ReportQuantityUpdates).
class TReportQuantityUpdates
{
public:
    virtual ~TReportQuantityUpdates() = default;
    virtual void UpdateContractQuantitiesFromReports() = 0;
    virtual void UpdateControlQuantitiesFromReports() = 0;
};
