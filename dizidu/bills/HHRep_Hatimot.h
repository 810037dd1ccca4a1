#pragma once

#include "BillReportPage.h"

#include <QPointer>

class TApprovalEngine;
class TDataSet;

// The signatures page of a bill in approval rounds: per signed station its
// description, date, signer (or "automatic") and "signed digitally", and
// the moves to accounting and to payment. Its four columns sit at the right
// of a portrait sheet and move with the orientation of the page.
class THHRep_Hatimot : public TBillReportPage
{
    Q_OBJECT
public:
    THHRep_Hatimot(TDM &dm, QObject *owner = nullptr);

    // The approval engine (station count, descriptions, who is not printed).
    TApprovalEngine *Engine = nullptr;
    // The row whose approval columns are printed (not owned).
    QPointer<TDataSet> Signatures;

    TQRLabel *Tahanot = nullptr, *Tar = nullptr, *Name = nullptr, *Hatima = nullptr, *Title = nullptr;
    // The stations printed by the last FillSignatures and the height the
    // page asks room for.
    int PrintedStations = 0;
    double ContentHeight = 0;

    void FillSignatures();
    // The portrait or landscape places of the columns for the page's
    // orientation.
    void ApplyOrientation();

protected:
    void SetEnglishCaptions() override;
    void PreparePage() override;

private:
    TQRLabel *m_heads[4] = {};
};
