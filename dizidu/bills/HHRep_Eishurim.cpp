/*
 * Builds a blank approvals table of four columns and three rows in the title band, and overwrites
 * its captions by item name when English is wanted.
 */
#include "HHRep_Eishurim.h"

#include "ApprovalFormBuilder.h"

#include "platform/report/ReportItems.h"

THHRep_Eishurim::THHRep_Eishurim(TDM &dm, QObject *owner) : TBillReportPage(dm, QStringLiteral("HHRep_Eishurim"), owner)
{
    BuildApprovalForm(*TitleBand1, {QStringLiteral("תאריך"), QStringLiteral("שם"), QStringLiteral("תפקיד"), QStringLiteral("חתימה")},
                      {QStringLiteral("בדיקה:"), QStringLiteral("אישור:"), QStringLiteral("אישור 2:")});
}

void THHRep_Eishurim::SetEnglishCaptions()
{
    // The third row keeps its Hebrew text, as the form was drawn.
    const char *captions[][2] = {{"aTitle", "Approvals"}, {"Role1", "Checked By"}, {"Role2", "Approved By "},
                                 {"Head1", "Date"},       {"Head2", "Name"},       {"Head3", "Role"},
                                 {"Head4", "Signature"}};
    // Each name has to belong to a label already in TitleBand1, because the found item is cast and
    // written to at once.
    for (const auto &c : captions)
        static_cast<TQRLabel *>(TitleBand1->FindItem(QLatin1String(c[0])))->Caption = QLatin1String(c[1]);
}
