/*
 * Fills a three-row approvals form with the names of the people who approve a bill tied to an
 * expense item. The constructor builds the empty form once. The printout then sets ExpensePr,
 * ExpenseGrp and ExpenseSaif before each preparation, and PreparePage looks the names up by them.
 * Since the same page object serves one bill after another, PreparePage sets the changing captions
 * and the visibility of the professional row every time.
 */
#include "HoraatTashlumEishurim.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ReportLogo.h"
#include "dizidu/contracts/CurrentRow.h"
#include "dizidu/contracts/DM.h"
#include "platform/base/Settings.h"
#include "platform/report/ReportItems.h"

namespace {
// Indexes into Form.Rows. They have to follow the order of the role captions that the constructor
// passes to BuildApprovalForm.
enum { kFinance = 0, kProject = 1, kProfessional = 2 };
}

THoraatTashlumEishurim::THoraatTashlumEishurim(TDM &dm, QObject *owner)
    : TBillReportPage(dm, QStringLiteral("HoraatTashlumEishurim"), owner)
{
    // The first list gives the columns and the second the rows. Name is the first column, which is
    // why PreparePage writes names into Boxes[0].
    Form = BuildApprovalForm(*TitleBand1, {QStringLiteral("שם"), QStringLiteral("תאריך"), QStringLiteral("חתימה")},
                             {QStringLiteral("מנהל כספים"), QStringLiteral("מנהל פרויקט"), QStringLiteral("מנהל מקצועי")});
}

QString THoraatTashlumEishurim::FinanceManagerName()
{
    // A person of the installation, set by its administrator.
    return NukSettings::systemValue(QStringLiteral("Contracts"),
                                    HebrewInterface ? QStringLiteral("FinanceManagerName")
                                                    : QStringLiteral("FinanceManagerNameEnglish"))
        .toString();
}

void THoraatTashlumEishurim::SetEnglishCaptions()
{
    // The professional manager's caption is missing here because PreparePage sets it for each
    // bill, in either language.
    Form.Title->Caption = QStringLiteral("Approvals");
    Form.Headings[0]->Caption = QStringLiteral("Name");
    Form.Headings[1]->Caption = QStringLiteral("Date");
    Form.Headings[2]->Caption = QStringLiteral("Signature");
    Form.Rows[kFinance].Role->Caption = QStringLiteral("Finance Approval ");
    Form.Rows[kProject].Role->Caption = QStringLiteral("Project Manager");
}

void THoraatTashlumEishurim::PreparePage()
{
    TDatabase *db = DM().DB;
    SetLogoTopMargin(this, CurrentText(DM().Tb_HH, "Pr"), QString(), db);
    const TBinds key{{QStringLiteral("Pr"), ExpensePr}, {QStringLiteral("Grp"), ExpenseGrp}, {QStringLiteral("Saif"), ExpenseSaif}};
    // Table and column come from fixed texts in this method and become part of the SQL; the code
    // looked up is passed as a bound value.
    auto name = [db](const QString &table, const QString &column, const QVariant &code) {
        return SelectBound(db, QStringLiteral("SELECT Name FROM ") + table + QStringLiteral(" WHERE ") + column
                                   + QStringLiteral("=:Code"),
                           QStringLiteral("Name"), {{QStringLiteral("Code"), code}})
            .toString();
    };
    const QString saif = QStringLiteral(" FROM zoredavov.ExpenseSaifInPr WHERE Pr=:Pr AND ExpenseGrp=:Grp AND ExpenseSaif=:Saif");
    // Nonzero means that the item has no professional manager. A null or a missing row reads as 0,
    // so the row of the form stays.
    const bool none = SelectBound(db, QStringLiteral("SELECT MenahelMikzoeiLelo") + saif, QStringLiteral("MenahelMikzoeiLelo"), key)
                          .toInt()
                      != 0;
    TApprovalFormRow &professional = Form.Rows[kProfessional];
    // Set in both directions, because a bill printed earlier may have switched the row off.
    professional.Role->Enabled = !none;
    for (TQRLabel *box : professional.Boxes)
        box->Enabled = !none;
    if (!none) {
        QVariant oved = SelectBound(db, QStringLiteral("SELECT MenahelMikzoeiOved") + saif, QStringLiteral("MenahelMikzoeiOved"), key);
        QVariant kbl = SelectBound(db, QStringLiteral("SELECT MenahelMikzoeiKbl") + saif, QStringLiteral("MenahelMikzoeiKbl"), key);
        // The group's manager in this project is used only when the item names neither an employee
        // nor a contractor; one of the two on the item is enough to keep the group out.
        if (!oved.isValid() && !kbl.isValid()) {
            const QString grp = QStringLiteral(" FROM zoredavov.ExpenseGrpInPr WHERE ExpenseGrp=:Grp AND Pr=:Pr");
            oved = SelectBound(db, QStringLiteral("SELECT MenahelMikzoeiOved") + grp, QStringLiteral("MenahelMikzoeiOved"), key);
            kbl = SelectBound(db, QStringLiteral("SELECT MenahelMikzoeiKbl") + grp, QStringLiteral("MenahelMikzoeiKbl"), key);
        }
        // An employee goes before a contractor if both are given, and each is looked up in its own
        // table. With neither, the name stays blank for filling in by hand.
        professional.Boxes[0]->Caption = oved.isValid() ? name(QStringLiteral("companydb.Ovdim"), QStringLiteral("Oved"), oved)
                                         : !kbl.isValid() ? QStringLiteral(" ")
                                                          : name(QStringLiteral("companydb.Kbl"), QStringLiteral("Kbl"), kbl);
        // The role's wording is looked up apart from the person: first on the item, then on the
        // expense group in general, and last a fixed text.
        QVariant role = SelectBound(db, QStringLiteral("SELECT MenahelMikzoei") + saif, QStringLiteral("MenahelMikzoei"), key);
        if (!role.isValid())
            role = SelectBound(db, QStringLiteral("SELECT MenahelMikzoei FROM zoredavov.ExpenseGrp WHERE ExpenseGrp=:Grp"),
                               QStringLiteral("MenahelMikzoei"), key);
        professional.Role->Caption = role.isValid() ? role.toString() : LangText("Bill Approval", "מנהל מקצועי");
    }
    const QVariant manager = SelectBound(db, QStringLiteral("SELECT MenahelProyekt FROM zoredavov.Projects WHERE PrId=:Pr"),
                                         QStringLiteral("MenahelProyekt"), key);
    Form.Rows[kProject].Boxes[0]->Caption =
        manager.isValid() ? name(QStringLiteral("companydb.Ovdim"), QStringLiteral("Oved"), manager) : QStringLiteral(" ");
    Form.Rows[kFinance].Boxes[0]->Caption = FinanceManagerName();
}
