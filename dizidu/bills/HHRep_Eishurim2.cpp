/*
 * Builds a blank approvals table of four columns and three rows in the title band, and overwrites
 * every caption by item name, the third role included, when English is wanted.
 */
#include "HHRep_Eishurim2.h"

#include "ApprovalFormBuilder.h"

#include "platform/report/ReportItems.h"

THHRep_Eishurim2::THHRep_Eishurim2(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HHRep_Eishurim2"), owner)
{
    BuildApprovalForm(*TitleBand1, {QStringLiteral("תאריך"), QStringLiteral("שם"), QStringLiteral("תפקיד"), QStringLiteral("חתימה")},
                      {QStringLiteral("בדיקה:"), QStringLiteral("אישור:"), QStringLiteral("אישור מנהל מחלקת בקרה:")}, 200);
}

void THHRep_Eishurim2::SetEnglishCaptions()
{
    const char *captions[][2] = {{"aTitle", "Approvals"},
                                 {"Role1", "Checked By"},
                                 {"Role2", "Approved By "},
                                 {"Role3", "Dizidu Control Manager "},
                                 {"Head1", "Date"},
                                 {"Head2", "Name"},
                                 {"Head3", "Role"},
                                 {"Head4", "Signature"}};
    // The lookup goes by name at run time, so a label renamed in the form must be renamed in the
    // table above as well.
    for (const auto &c : captions)
        static_cast<TQRLabel *>(TitleBand1->FindItem(QLatin1String(c[0])))->Caption = QLatin1String(c[1]);
}
