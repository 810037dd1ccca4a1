// The invoices list's statement (from the window's filters, the search
// and the user's role) and its refresh.
#include "HmFrame.h"
#include "BillFrame.h"
#include "CopyOrder.h"

#include "DM.h"
#include "DunraUi.h"
#include "ExpenseLink.h"
#include "InvoiceRules.h"
#include "InvoiceLineRules.h"
#include "InvoiceViews.h"
#include "NoteFiles.h"
#include "NoteRules.h"
#include "Main.h"
#include "MainWindowServices.h"
#include "RowValues.h"
#include "UpdateHatimotForm.h"
#include "GuardedAction.h"
#include "InvoicePrintRequest.h"
#include "InvoiceFormServices.h"
#include "TashForm.h"

#include "business/ApprovalEngine.h"
#include "business/CustomerNumber.h"
#include "business/InvoiceJson.h"
#include "business/ServerServices.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/GetQuery.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/DateHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/Splash.h"
#include "core/lib/SqlLiterals.h"
#include "core/lib/WebFileStore.h"
#include "platform/base/Settings.h"
#include "ui/controls/Hlp.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "ui/controls/SpeedButton.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"
#include "ui/reports/BakaraForTpr.h"
#include "ui/expenses/ExpenseInfoForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>

namespace Dunra {

using RowValues::I;
using RowValues::IsNull;
using RowValues::S;
using RowValues::Scalar;

namespace {

// The columns the list computes; never written back to the invoice.
const char *const kComputed[] = {"TotMeushar", "MeusharWithMam", "TotMugash", "LastHatima", "HatimaDays",
                                 "Kishur", "HP", "SpkSugTash", "TarRishumHH"};
// Handed to the list table in RefreshList as the fields it must not write. Every name of kComputed
// stands here too, beside lookup and expense fields, so a new computed column has to be entered in
// both lists: there to keep an Hm column of the same name out of the SELECT, here to keep it from
// being written.
const char *const kNotUpdatable = "TotMeushar;MeusharWithMam;TotMugash;LastHatima;HatimaDays;Kishur;LookSpk;HP;"
                                  "SpkSugTash;TarRishumHH;ExpensePr;ExpenseGrp;ExpenseSaif;ExpenseorderNum";

// A text searched inside invoice numbers: its own %, _ and \ are
// characters, not wildcards.
QString likeText(const QString &text)
{
    // The backslash has to be doubled before the other two are escaped; done last, it would double
    // the backslashes just added and free the wildcards again. Typed 5_1 becomes 5\_1, which
    // matches only a real underscore.
    QString t = text;
    t.remove(QLatin1Char('\t'));
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    t.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    t.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return t;
}

// The work-month bounds as the list compares them.
QString at(const QDate &d) { return SqlDateTime(QDateTime(d, QTime(0, 0))); }

} // namespace

// Reads the stored count and not the table, so whoever fills the list must set m_count first, as
// RefreshList and OpenSingleInvoice do.
QString THmFrame::CountText() const
{
    return QStringLiteral("סה\"כ ") + QString::number(m_count) + QStringLiteral(" חשבוניות");
}

bool THmFrame::UserIsResponsible() const
{
    QStringList any;
    // The columns are UserName, UserName2 and so on up to UserName10; the first carries no number.
    // All ten comparisons share the one parameter, which is therefore set once.
    for (int i = 1; i <= 10; ++i)
        any << QStringLiteral("UserName%1=:UserName").arg(i == 1 ? QString() : QString::number(i));
    return Scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM htmAhrai WHERE ") + any.join(QStringLiteral(" OR ")),
                  [this](TSpeedQuery &q) { q.ParamByName(QStringLiteral("UserName")).SetAsString(m_dm.Ui().UserName()); })
               .toInt() > 0;
}

// Reads the column names of Hm from the database on the first call and keeps them for the life of
// the frame, so a column added to the table later is not listed by a frame that has already read
// them. Names that the list computes itself are dropped, since the statement would otherwise
// return two fields of the same name.
QStringList THmFrame::hmColumns()
{
    if (!m_hmColumns.isEmpty())
        return m_hmColumns;
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT column_name AS c FROM information_schema.columns "
                             "WHERE table_schema=current_schema() AND table_name='hm' ORDER BY ordinal_position");
    q->Open();
    QStringList computed;
    for (const char *c : kComputed)
        computed << QString::fromLatin1(c).toLower();
    for (; !q->Eof(); q->Next()) {
        const QString c = q->FieldByName(QStringLiteral("c")).AsString();
        if (!computed.contains(c.toLower()))
            m_hmColumns << c;
    }
    return m_hmColumns;
}

// Limits the list to active projects with IsMihraz=0 and, for a user who does not see all
// projects, to those given to the user in UsersPr. The text calls the invoice table a, so it fits
// only a statement that uses this alias.
QString THmFrame::projectCondition() const
{
    QString projects = QStringLiteral("a.Pr IN (SELECT Pr FROM Pr WHERE ") + m_dm.ActiveProjectsWhere() +
                       QStringLiteral(" AND IsMihraz=0)");
    if (!m_dm.Ui().SeesAllProjects())
        projects += QStringLiteral(" AND a.Pr IN (SELECT Pr FROM dbkbl.UsersPr WHERE UserName=") +
                    SqlQuoted(m_dm.Ui().UserName().remove(QLatin1Char('\t'))) + QLatin1Char(')');
    return projects;
}

// Collects the conditions in where and the selected expressions in computed, then joins them into
// lines. Each path puts at least one condition into where, so the text after WHERE is never empty.
// It only writes text, apart from a few small lookups it needs; RefreshList runs the result.
bool THmFrame::BuildListSql(QStringList &lines)
{
    TDunraUi &ui = m_dm.Ui();
    // The pressed button decides, not the text: words left in the box while the button is up do
    // not search.
    const bool searching = FilterBtn->isChecked();
    const QString text = FilterText->text().trimmed();
    const int role = Role();
    const int stations = m_dm.Invoices->ApprovalStations;
    const bool cost = CheckBox1->isChecked();
    QStringList where;

    if (searching) {
        if (text.isEmpty()) {
            ui.ShowMessage(QStringLiteral("לא הוזנה חשבונית לחיפוש"));
            FilterBtn->setChecked(false);
            FilterText->setStyleSheet(QString());
            return false;
        }
        // Only listings that TMain judges too wide are counted first. The count looks for the text
        // anywhere in the number, while the list below takes numbers that begin or end with it, so
        // the count is never the smaller: for 12, the number 5123 is counted but not listed.
        if (TMain::ListingNeedsNarrowing(ui.SlowNet(), TMain::TView::Invoices, false, m_main.CurrentProject().isEmpty(),
                                         m_main.AllSuppliers(), m_main.FromMonth, m_main.ToMonth)) {
            const int count = Scalar(m_dm.DB, QStringLiteral("SELECT COUNT(*) AS v FROM Hm WHERE Hm LIKE ") +
                                                  SqlQuoted(QString(QLatin1Char('%') + likeText(text) + QLatin1Char('%'))))
                                  .toInt();
            // Exactly 100 still passes. The search stays switched on, so the user can add digits
            // and try again.
            if (count > 100) {
                ui.ShowMessage(QStringLiteral("יש ") + QLocale(QLocale::English).toString(count) +
                               QStringLiteral(" מספרי חשבוניות הכוללות את הספרות: \"") + text + QStringLiteral("\"\n") +
                               QStringLiteral("נא הוסף ספרות נוספות לחיפוש"));
                return false;
            }
        }
        where << projectCondition();
        where << QStringLiteral("(a.Hm LIKE ") + SqlQuoted(QString(likeText(text) + QLatin1Char('%'))) +
                     QStringLiteral(" OR a.Hm LIKE ") + SqlQuoted(QString(QLatin1Char('%') + likeText(text))) +
                     QLatin1Char(')');
    } else {
        const QString pr = m_main.CurrentProject();
        where << (pr.isEmpty() ? projectCondition() : QStringLiteral("a.Pr=") + SqlQuoted(pr));
        if (!m_main.AllSuppliers())
            where << QStringLiteral("a.Spk=") + QString::number(m_main.CurrentSupplier());
        const QDate from = m_main.FromMonth, to = m_main.ToMonth;
        // Both ends must be set, otherwise neither limits the list; MaxDate stands for an unset
        // month. The day within the month is ignored: from 15 March to 3 April gives after 1 March
        // 00:00 and before 1 May 00:00, so all of April is covered.
        if (from.isValid() && from != MaxDate() && to.isValid() && to != MaxDate())
            where << QStringLiteral("a.WorkMom>") + at(QDate(from.year(), from.month(), 1)) +
                         QStringLiteral(" AND a.WorkMom<") + at(QDate(to.year(), to.month(), 1).addMonths(1));
        switch (Approval()) {
        case Approved:
            where << QStringLiteral("a.TarEishur IS NOT NULL");
            break;
        case NotApproved:
            where << QStringLiteral("a.TarEishur IS NULL");
            break;
        default:
            break;
        }
        // The choices overlap: an invoice with WasMovedToHH 1 and WasMovedToHHKizuz 0 is listed as
        // in handling and as registered. It leaves the first choice only when both marks are set.
        switch (Accounting()) {
        case InHandling:
            where << QStringLiteral("(a.WasMovedToHH=0 OR a.WasMovedToHHKizuz=0)");
            break;
        case Registered:
            where << QStringLiteral("a.WasMovedToHH=1");
            break;
        case Paid:
            where << QStringLiteral("a.WasMovedToHHKizuz=1");
            break;
        default:
            break;
        }
        // Either payment date may be given alone, unlike the work months. Once one is set,
        // invoices without a MoedTash drop out, because a comparison with NULL is not true.
        if (m_main.PayFromDate.isValid() && m_main.PayFromDate < MaxDate())
            where << QStringLiteral("a.MoedTash>=") + at(m_main.PayFromDate);
        if (m_main.PayToDate.isValid() && m_main.PayToDate < MaxDate())
            where << QStringLiteral("a.MoedTash<=") + at(m_main.PayToDate);
    }

    // The computed columns.
    const QString approvedSum =
        QStringLiteral("SUM(COALESCE(b.ForcedKam,CASE WHEN COALESCE(b.Kam,0)<COALESCE(b.KamMugash,0) THEN "
                       "COALESCE(b.Kam,0) ELSE COALESCE(b.KamMugash,0) END)*COALESCE(b.ForcedPrc,CASE WHEN "
                       "COALESCE(b.Prc,0)<COALESCE(b.PrcMugash,0) THEN COALESCE(b.Prc,0) ELSE COALESCE(b.PrcMugash,0) "
                       "END))");
    // Both branches give the same four names in the same order, so the grid finds its fields
    // whether or not the cost box is checked. Without it they are typed NULLs and the invoice
    // lines need not be joined at all.
    QStringList computed;
    // Each line counts the smaller of its two quantities times the smaller of its two prices,
    // unless a forced value replaces one of them. With Kam 10, KamMugash 8, Prc 5 and PrcMugash 6
    // the line gives 8*5=40; at AhuzMam 17 MeusharWithMam is 40*117/100=46.8. Kishur compares
    // counts of linked lines: three lines with three notes and two orders read "תעודת משלוח", with
    // two notes they read "חלקי".
    if (cost)
        computed << approvedSum + QStringLiteral(" AS TotMeushar")
                 << approvedSum + QStringLiteral("*(100+COALESCE(a.AhuzMam,0))/100 AS MeusharWithMam")
                 << QStringLiteral("SUM(b.KamMugash*b.PrcMugash) AS TotMugash")
                 << QStringLiteral("CAST(CASE WHEN COUNT(y.Ord)=COUNT(b.Pr) AND COUNT(y.Tm)=COUNT(b.Pr) THEN %1 "
                                   "WHEN COUNT(y.Ord)=0 AND COUNT(y.Tm)=0 THEN %2 WHEN COUNT(y.Tm)=COUNT(b.Pr) THEN %3 "
                                   "ELSE %4 END AS varchar(20)) AS Kishur")
                        .arg(SqlQuoted(QStringLiteral("מלא")), SqlQuoted(QStringLiteral("ללא")),
                             SqlQuoted(QStringLiteral("תעודת משלוח")), SqlQuoted(QStringLiteral("חלקי")));
    else
        computed << QStringLiteral("CAST(NULL AS double precision) AS TotMeushar")
                 << QStringLiteral("CAST(NULL AS double precision) AS MeusharWithMam")
                 << QStringLiteral("CAST(NULL AS double precision) AS TotMugash")
                 << QStringLiteral("CAST(NULL AS varchar(20)) AS Kishur");
    // The date of the highest numbered station that has one, or TarInsert when no station has a
    // date.
    const QString last = QStringLiteral("COALESCE(a.Tar_htm9,a.Tar_htm8,a.Tar_htm7,a.Tar_htm6,a.Tar_htm5,a.Tar_htm4,"
                                        "a.Tar_htm3,a.Tar_htm2,a.Tar_htm1,a.TarInsert)");
    computed << last + QStringLiteral(" AS LastHatima");
    // Whole days from the later of LastHatima and LastSeruv up to today, and NULL once the last
    // station has signed. With a last signature on the 3rd, LastSeruv on the 5th and today the
    // 9th, the result is 4. A NULL LastSeruv makes the comparison not true, so the ELSE date is
    // used.
    if (stations > 0)
        computed << QStringLiteral("CAST(LOCALTIMESTAMP AS date)-CAST(CASE WHEN a.htm%1>0 THEN NULL WHEN %2<a.LastSeruv "
                                   "THEN a.LastSeruv ELSE %2 END AS date) AS HatimaDays")
                        .arg(stations)
                        .arg(last);
    else
        computed << QStringLiteral("CAST(NULL AS integer) AS HatimaDays");
    computed << QStringLiteral("COALESCE(a.MovedToHHTar,a.TarMaavirToHH) AS TarRishumHH");

    // The same list goes into the SELECT and, with the cost columns, into the GROUP BY. The two
    // must stay equal, because each invoice column selected beside a SUM has to be grouped.
    QStringList columns;
    for (const QString &c : hmColumns())
        columns << QStringLiteral("a.") + c;
    lines.clear();
    lines << QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                 QStringLiteral(", s2.HP AS HP, s2.SugTash AS SpkSugTash, ") + computed.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM")
          << QStringLiteral("  Hm a") << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("  Spk s")
          << QStringLiteral("ON (a.Spk=s.Spk)") << QStringLiteral("LEFT OUTER JOIN")
          << QStringLiteral("  SpkToSpkHH s2") << QStringLiteral("ON (a.Spk=s2.Spk)");

    // The signature choice.
    const QString user = SqlQuoted(ui.UserName().remove(QLatin1Char('\t')));
    if (!searching && (role == RoleMine || role == RoleToHandle || role == RoleSubordinates)) {
        // Asked as "has a responsibility row", not joined: a user
        // responsible at two stations of the round still lists the invoice
        // once.
        QStringList signers;
        // Subordinates are found by MenahelYashir: customers 1000 and 1070 match employee numbers
        // within companydb.Ovdim, the others match the user name in dbkbl.Users. An invoice
        // qualifies when one of them stands in one of the ten user columns of its responsibility
        // row.
        if (role == RoleSubordinates) {
            const QString under =
                IsCustomer1000Or1070(m_dm.DB)
                    ? QStringLiteral("(SELECT c.UserName FROM companydb.Ovdim b INNER JOIN companydb.Ovdim c ON "
                                     "(b.Oved=c.MenahelYashir) WHERE b.UserName=%1)")
                          .arg(user)
                    : QStringLiteral("(SELECT UserName FROM dbkbl.Users WHERE MenahelYashir=%1)").arg(user);
            for (int i = 1; i <= 10; ++i)
                signers << QStringLiteral("h.UserName%1 IN ").arg(i == 1 ? QString() : QString::number(i)) + under;
        } else {
            // CheckBox9 narrows the invoices to handle to those where the user stands in the first
            // three user columns; for RoleMine all ten count.
            const int upTo = role == RoleToHandle && CheckBox9->isChecked() ? 3 : 10;
            for (int i = 1; i <= upTo; ++i)
                signers << QStringLiteral("h.UserName%1=").arg(i == 1 ? QString() : QString::number(i)) + user;
        }
        QStringList responsible{QStringLiteral("a.Pr=h.Pr AND a.SugSevev=h.Sug AND (") +
                                signers.join(QStringLiteral(" OR ")) + QLatin1Char(')')};
        if (role == RoleToHandle || role == RoleSubordinates) {
            // When the setup registers invoices before the signatures, one already moved to
            // accounting may still wait for a signature, so the mark must not exclude it.
            const bool beforeSignatures =
                Scalar(m_dm.DB, QStringLiteral("SELECT RishumHmBeforeHatimot AS v FROM Setup_Ext1 LIMIT 1")).toInt() != 0;
            if (!beforeSignatures)
                where << QStringLiteral("a.") + m_dm.Approval->MovedToAccountingFieldName() + QStringLiteral("=0");
            QStringList own, before;
            // Both CASE texts pick the invoice field by the station of the responsibility row. For
            // station 3 they read htm3, which must be 0 or NULL, and htm2, which must not be.
            // Station 1 has none before it and gets the constant 1, so its turn comes at once. A
            // station above 9 matches no branch, and the second test then fails with 0<>0.
            for (int i = 1; i <= 9; ++i) {
                own << QStringLiteral("WHEN h.Tahana=%1 THEN a.htm%1").arg(i);
                before << (i == 1 ? QStringLiteral("WHEN h.Tahana=1 THEN 1")
                                  : QStringLiteral("WHEN h.Tahana=%1 THEN a.htm%2").arg(i).arg(i - 1));
            }
            // The user's station has not signed, the one before it has.
            responsible << QStringLiteral("COALESCE(CASE ") + own.join(QLatin1Char(' ')) + QStringLiteral(" END,0)=0");
            responsible << QStringLiteral("COALESCE(CASE ") + before.join(QLatin1Char(' ')) +
                               QStringLiteral(" END,0)<>0");
        }
        where << QStringLiteral("EXISTS (SELECT 1 FROM htmAhrai h WHERE ") + responsible.join(QStringLiteral(" AND ")) +
                     QLatin1Char(')');
        // Invoices marked tk_Nidha are kept out of the user's own lists but stay in the
        // subordinates' list; RoleRejected lists exactly them.
        if (role == RoleMine || role == RoleToHandle)
            where << QStringLiteral("a.tk_Nidha=0");
    } else if (role == RoleToTransfer) {
        where << (stations > 0 ? QStringLiteral("a.htm%1>0 AND a.WasMovedToHH=0").arg(stations)
                               : QStringLiteral("a.WasMovedToHH=0"));
    } else if (role == RoleRejected) {
        where << QStringLiteral("a.tk_Nidha=1");
    }
    if (CheckBox11->isChecked())
        where << QStringLiteral("a.ExpenseSaif IS NULL");
    // Replaces all conditions so far, so the statement still runs and returns its columns but no
    // rows. Conditions added further down are joined by AND and cannot bring rows back. A search
    // is not held back by Blocked.
    if (m_main.Blocked && !searching)
        where = QStringList{QStringLiteral("1=2")};
    // The exceptions choice asks whether the invoice has such a line: the
    // invoice is listed once, and its totals stay those of every line.
    if (RadioButton2->isChecked()) {
        // Failed is read as bits, so a line with Failed 5 is found by E1 and by E4 but not by E2.
        // The 1=2 gives the OR parts something to follow; with none of the three boxes checked it
        // stands alone and no invoice is listed. For customers 1000 and 1070 any value other than
        // 0 counts.
        QString lineCondition;
        if (IsCustomer1000Or1070(m_dm.DB))
            lineCondition = QStringLiteral("e.Failed<>0");
        else {
            lineCondition = QStringLiteral("(1=2");
            if (E1->isChecked())
                lineCondition += QStringLiteral(" OR (e.Failed & 1 = 1)");
            if (E2->isChecked())
                lineCondition += QStringLiteral(" OR (e.Failed & 2 = 2)");
            if (E4->isChecked())
                lineCondition += QStringLiteral(" OR (e.Failed & 4 = 4)");
            lineCondition += QLatin1Char(')');
        }
        where << QStringLiteral("EXISTS (SELECT 1 FROM HmDet e WHERE e.Pr=a.Pr AND e.Spk=a.Spk AND e.Hm=a.Hm AND ") +
                     lineCondition + QLatin1Char(')');
    }
    // The lines, their delivery notes and the note lines are joined only for the sums and for
    // Kishur. All are outer joins, so an invoice without lines, or a line without a note, is not
    // lost. The GROUP BY brings the joined lines back together under their invoice.
    if (cost) {
        lines << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   HmDet b")
              << QStringLiteral("ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Hm=b.Hm)") << QStringLiteral("LEFT OUTER JOIN")
              << QStringLiteral("   Tm x") << QStringLiteral("ON x.Pr=b.Pr AND x.Spk=b.Spk AND x.Tm=b.Tm")
              << QStringLiteral("LEFT OUTER JOIN") << QStringLiteral("   TmDet y")
              << QStringLiteral("ON (x.Pr=y.Pr AND x.Spk=y.Spk AND x.Tm=y.Tm AND y.Ln=b.TmLn)");
        lines << QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "));
        lines << QStringLiteral("GROUP BY ") + columns.join(QLatin1Char(',')) + QStringLiteral(",s2.HP,s.Name,s2.SugTash");
    } else {
        lines << QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "));
    }
    return true;
}

// Closes the lines before the list they belong to and opens them again after it. The count is
// cleared first, so a listing that is abandoned leaves both tables closed and the label at zero.
bool THmFrame::RefreshList()
{
    TNukTable &list = *m_dm.Tb_Hm2;
    m_dm.Tb_HmDet2->Close();
    list.Close();
    m_count = 0;
    QStringList lines;
    if (!BuildListSql(lines)) {
        Label7->setText(CountText());
        return false;
    }
    // The lists the project, supplier and round-type columns show; the
    // rows take their names as they are read, so the names of projects and
    // suppliers added since are read first.
    m_dm.ReadNameListsAgain();
    if (m_dm.Tb_SugSevev && !m_dm.Tb_SugSevev->Active())
        m_dm.Tb_SugSevev->Open();
    list.ConstSQL = true;
    // The empty line at the end is kept for the ORDER BY, and OrederByLineNum points at it: with
    // 20 lines in all it is 19. Text added to lines after this point would move it off the last
    // place.
    lines << QString();
    list.SetSQL(lines);
    list.OrederByLineNum = int(lines.size()) - 1;
    list.SetTableNameForOrderBy(QStringLiteral("-1"));
    // Staged in the session table named after the list, one row per invoice.
    QueryToTempTable(m_dm.DB, list, QStringLiteral("Pr,Spk,Hm"));
    // Set before Open, together with the statement and the staging, so that the table opens with
    // its computed fields already excluded from updates.
    list.UnUpdatebleFields = QLatin1String(kNotUpdatable);
    list.Open();
    // Can be read only now that the list is open; CountText takes its number from here.
    m_count = list.RecordCount();
    Label7->setText(CountText());
    m_dm.Tb_HmDet2->Open();
    // Every title reads whole beside its filter mark once the fields are
    // known.
    for (TNukGrid *grid : {NukGrid2, NukGrid1})
        WidenGridColumnsToFit(*grid);
    // The control tab is filled here only while it is the page shown.
    if (PageControl3->currentWidget() == TabSheet7)
        loadControlTab();
    return true;
}

// Shows one invoice through the same table and label as RefreshList but without BuildListSql, so
// the filter controls keep their state and do not describe what is shown. The lines are closed
// first and reopened once the list stands on its invoice; for an invoice that does not exist the
// label shows 0.
void THmFrame::OpenSingleInvoice(const QString &pr, int spk, const QString &hm)
{
    m_dm.Tb_HmDet2->Close();
    if (m_dm.Tb_SugSevev && !m_dm.Tb_SugSevev->Active())
        m_dm.Tb_SugSevev->Open();
    m_dm.Invoices->OpenSingleInvoice(pr, spk, hm);
    m_count = m_dm.Tb_Hm2->RecordCount();
    Label7->setText(CountText());
    m_dm.Tb_HmDet2->Open();
}

} // namespace Dunra
