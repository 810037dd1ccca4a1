#pragma once

#include "DocumentReportPage.h"

#include <QPointer>

class TApprovalEngine;
class TDataSet;

// The signatures page of a bill or a supplier invoice in approval rounds:
// per signed station its description, date, signer (or "automatic") and
// "signed digitally", and the moves to accounting and to payment when the
// row has those columns. Its four columns sit at the right of a portrait
// sheet and move with the orientation of the page. Both programs print it.
class THHRep_Hatimot : public TDocumentReportPage
{
    Q_OBJECT
public:
    THHRep_Hatimot(TDatabase *database, QObject *owner = nullptr);

    // The approval engine of the row's kind (station count, descriptions,
    // who is not printed); none prints no station. Not owned.
    TApprovalEngine *Engine = nullptr;
    // The row whose approval columns are printed (not owned; none prints
    // nothing).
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
