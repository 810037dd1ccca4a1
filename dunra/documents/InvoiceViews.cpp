/*
 * Keeps the datasets around the current invoice in step with it. Opening, moving, posting or
 * cancelling on Tb_Hm2 leads to RefreshInvoiceDetails, which reopens the lines when the key has
 * changed and then rebuilds four read-out queries. Each of those builders reads the key from the
 * header, writes its SQL as a list of lines, binds the key and opens. Receipts take the opposite
 * path: posting or deleting one sums them in the database and writes the result back into the
 * header. Attach has to run before any of this happens, and after the header's own handlers are in
 * place.
 */
#include "InvoiceViews.h"

#include "BilledQuantity.h"
#include "DM.h"
#include "ExpensePanelView.h"
#include "InvoiceLineRules.h"
#include "InvoiceRules.h"
#include "RowValues.h"

#include "business/CustomerNumber.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/Field.h"

#include <QDir>
#include <utility>

namespace Dunra {

using namespace RowValues;

namespace {

// The current invoice's key; a key that matches nothing when there is none,
// so that the views empty instead of showing the last invoice.
struct TKey
{
    QString pr, hm;
    int spk = 0;
};

TKey currentKey(TDataSet &hm)
{
    // Closed is tested before empty, and both before a field is read. The -1 and the control
    // character travel as ordinary parameters, so the builders need no separate branch for "no
    // invoice".
    if (!hm.Active() || hm.IsEmpty())
        return {QStringLiteral("\x01"), QStringLiteral("\x01"), -1};
    return {S(hm, "Pr"), S(hm, "Hm"), I(hm, "Spk")};
}

// Runs after SetSQL and before the open, because the parameters are found by the names used in the
// SQL text.
void setKey(TQuery &q, const TKey &k)
{
    q.ParamByName(QStringLiteral("Pr")).SetAsString(k.pr);
    q.ParamByName(QStringLiteral("Spk")).SetAsInteger(k.spk);
    q.ParamByName(QStringLiteral("Hm")).SetAsString(k.hm);
}

// The start of one branch of the file list, up to but not including FROM. The branches are joined
// by UNION ALL, so they must agree in number, order and type of columns; the casts give the
// parameters and the NULLs a definite type. The first branch also names the columns of the whole
// result.
QString header(const QString &sug, const QString &file, const QString &teur = QStringLiteral("CAST(NULL AS varchar(50))"))
{
    return QStringLiteral("SELECT CAST(:Pr AS varchar(10)) AS Pr,CAST(:Spk AS integer) AS Spk,%1 AS Sug,"
                          "CAST(%2 AS varchar(250)) AS FileName2,CAST(NULL AS integer) AS Ord,%3 AS Teur")
        .arg(sug, file, teur);
}

} // namespace

// Billed 99.996 and submitted 120.004 at 17 percent give Approved 100.00, VatApproved 17.00 and
// ApprovedWithVat 117.00, while Submitted stays 120.004, VatSubmitted is 20.40 and
// SubmittedWithVat 140.40. Taking the VAT of the rounded sum keeps the shown approved figures
// adding up.
TInvoiceTotals TInvoiceTotals::From(double billed, double submitted, double vatPercent)
{
    TInvoiceTotals t;
    t.Submitted = submitted;
    t.Approved = RoundTo(2, billed);
    t.VatApproved = RoundTo(2, vatPercent * t.Approved / 100);
    t.ApprovedWithVat = RoundTo(2, t.VatApproved + t.Approved);
    const double sub = RoundTo(2, submitted);
    t.VatSubmitted = RoundTo(2, vatPercent * sub / 100);
    t.SubmittedWithVat = RoundTo(2, t.VatSubmitted + sub);
    return t;
}

TInvoiceViews::TInvoiceViews(TDM &dm) : m_dm(dm) {}

// Call it once: a second call would wrap the handlers set by the first and refresh twice for each
// event. The header's earlier handlers are kept and run first, so the views read the row after the
// header rules are done with it.
void TInvoiceViews::Attach()
{
    TNukTable &hm = *m_dm.Tb_Hm2;
    // Chained after the header rules, which were attached first. An open
    // refreshes once: the move to the first row that the open reports right
    // after it finds the views already on that invoice.
    TDataSet::Event opened = hm.AfterOpen;
    hm.AfterOpen = [this, opened](TDataSet &ds) {
        // Cleared before the chained handler, so that a flag left by an earlier open can't swallow
        // a row move made inside it. It is set again only after the refresh, and only when there
        // are rows: after an empty open no first row follows, and the flag would suppress a later,
        // real move.
        m_scrollAfterOpen = false;
        if (opened)
            opened(ds);
        RefreshInvoiceDetails();
        m_scrollAfterOpen = !ds.IsEmpty();
    };
    TDataSet::Event scrolled = hm.AfterScroll;
    hm.AfterScroll = [this, scrolled](TDataSet &ds) {
        // Reads and clears the flag in one step, before the chained handler, so one open excuses
        // one move at most. The next move refreshes again.
        const bool refreshed = std::exchange(m_scrollAfterOpen, false);
        if (scrolled)
            scrolled(ds);
        if (!refreshed)
            RefreshInvoiceDetails();
    };
    // A post can change the key or the file names, and a cancel can leave another row current, so
    // both refresh. The old handler is copied into the closure because its slot is overwritten in
    // the same statement.
    for (TDataSet::Event *e : {&hm.AfterPost, &hm.AfterCancel}) {
        TDataSet::Event before = *e;
        *e = [this, before](TDataSet &ds) {
            if (before)
                before(ds);
            RefreshInvoiceDetails();
        };
    }
    // Unlike the header's handlers, these are assigned outright and replace whatever was set
    // before.
    TNukTable &receipts = *m_dm.Tb_Hm_Hitkabel;
    receipts.AfterOpen = [this](TDataSet &ds) {
        // An empty due date takes the receipt date.
        F(ds, "TarKabala").OnChange = [](TField &f) {
            // Only an empty due date is filled. One already entered stays when the receipt date
            // changes, and clearing the receipt date leaves it alone.
            TField &due = f.DataSet()->FieldByName(QStringLiteral("TarPiraon"));
            if (due.IsNull() && !f.IsNull())
                due.SetValue(f.Value());
        };
        // With false, merely opening the receipts doesn't edit and post the header.
        UpdateReceiptTotals(false);
    };
    // A delete needs no subtraction: the sums are read afresh from the remaining rows.
    for (TDataSet::Event *e : {&receipts.AfterPost, &receipts.AfterDelete})
        *e = [this](TDataSet &) { UpdateReceiptTotals(true); };
    // A new additional file belongs to the invoice and takes its next
    // number, which also names its copy in the invoice's folder.
    TNukTable &files = *m_dm.Tb_Hm_Files;
    // The three key fields are filled before NextFieldNumber is called, since it is given their
    // names as the group to number within.
    files.OnNewRecord = [this](TDataSet &ds) {
        TDataSet &invoice = *m_dm.Tb_Hm2;
        F(ds, "Pr").SetAsString(S(invoice, "Pr"));
        F(ds, "Spk").SetAsInteger(I(invoice, "Spk"));
        F(ds, "Hm").SetAsString(S(invoice, "Hm"));
        F(ds, "Mis").SetAsInteger(NextFieldNumber(static_cast<TQuery &>(ds), QStringLiteral("Mis"), QStringLiteral("Pr,Spk,Hm")));
    };
    // An invoice with files keeps its key.
    for (TDataSet::Event *e : {&files.AfterPost, &files.AfterDelete})
        *e = [this](TDataSet &) {
            if (m_dm.Invoices->View)
                m_dm.Invoices->UpdateInvoiceKeyControls();
        };
}

// The dataset is closed before the second try so that it starts from a known state. If that fails
// too, the exception leaves through RefreshInvoiceDetails, and the views that come later in its
// order are not rebuilt.
void TInvoiceViews::reopen(TDataSet &ds) const
{
    ds.Close();
    try {
        ds.Open();
    } catch (const std::exception &) {
        // A dropped connection is met once; the second failure stands.
        ds.Close();
        ds.Open();
    }
}

void TInvoiceViews::RefreshInvoiceDetails()
{
    // The lines follow the invoice when it is another one; lines being
    // edited are never dropped, and the same invoice keeps its position.
    TNukTable &det = *m_dm.Tb_HmDet2;
    const TKey k = currentKey(*m_dm.Tb_Hm2);
    // The lines' own parameters tell which invoice they were last opened for. Moving from invoice
    // 100 to 101 of the same supplier differs only in Hm and reopens them; a header that closes or
    // empties yields the no-match key, which differs too.
    if (det.Active() && !det.IsEditing() &&
        (det.ParamByName(QStringLiteral("Pr")).AsString() != k.pr ||
         det.ParamByName(QStringLiteral("Spk")).AsInteger() != k.spk ||
         det.ParamByName(QStringLiteral("Hm")).AsString() != k.hm)) {
        det.Close();
        det.Open();
    }
    openFiles();
    openStations();
    openLog();
    openResources();
    if (ExpensePanel)
        ExpensePanel->ShowExpensePanel();
    if (m_dm.Invoices->View)
        m_dm.Invoices->UpdateInvoiceKeyControls();
}

void TInvoiceViews::openFiles()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const TKey k = currentKey(hm);
    // This choice is used in three places that must agree: it adds kind 4, leaves out kind 11, and
    // binds the four expense parameters, which exist only in the kind 4 branch.
    const bool c1000 = IsCustomer1000Or1070(m_dm.DB);
    // Here %1 is the file column of Hm. The COALESCE drops rows whose name is NULL as well as
    // those where it is empty.
    const QString ofInvoice = QStringLiteral(" FROM Hm WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm AND COALESCE(%1,'')<>''");
    QStringList s;
    // One invoice gives up to three rows here, one for each filled column: FileName2 as kind 1,
    // FileName and FileNameNosaf both as kind 3.
    s << header(QStringLiteral("1"), QStringLiteral("FileName2")) + ofInvoice.arg(QStringLiteral("FileName2"))
      << QStringLiteral("UNION ALL")
      << header(QStringLiteral("3"), QStringLiteral("FileName")) + ofInvoice.arg(QStringLiteral("FileName"))
      << QStringLiteral("UNION ALL")
      << header(QStringLiteral("3"), QStringLiteral("FileNameNosaf")) + ofInvoice.arg(QStringLiteral("FileNameNosaf"));
    if (c1000)
        s << QStringLiteral("UNION ALL")
          << header(QStringLiteral("4"), QStringLiteral("FileName")) +
                 QStringLiteral(" FROM zoredavov.ExpenseOrderFiles WHERE Pr=:ExpensePr AND ExpenseGrp=:ExpenseGrp AND "
                                "ExpenseSaif=:ExpenseSaif AND OrderNum=:ExpenseOrderNum AND COALESCE(FileName,'')<>''");
    const QString noteFile = QStringLiteral("COALESCE(b.TK_Makor_Portal,b.TM_Makor_Portal,b.FileName2)");
    // Several lines of an invoice can come from the same delivery note, so DISTINCT lists its file
    // once. The same expression serves as the name shown and as the filter; arg fills both places.
    s << QStringLiteral("UNION ALL")
      << QStringLiteral("SELECT DISTINCT b.Pr,b.Spk,2,CAST(%1 AS varchar(250)),CAST(NULL AS integer),"
                        "CAST(NULL AS varchar(50)) FROM HmDet a INNER JOIN Tm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm) "
                        "WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm AND COALESCE(%1,'')<>''")
             .arg(noteFile)
      << QStringLiteral("UNION ALL")
      // Every line of a billed note counts, not only the billed ones.
      << QStringLiteral("SELECT DISTINCT b.Pr,b.Spk,5,c2.FileName,c2.Ord,CAST(NULL AS varchar(50)) FROM HmDet a "
                        "INNER JOIN Tm b ON (a.Pr=b.Pr AND a.Spk=b.Spk AND a.Tm=b.Tm) "
                        "INNER JOIN TmDet b2 ON (a.Pr=b2.Pr AND a.Spk=b2.Spk AND a.Tm=b2.Tm) "
                        "INNER JOIN Zudevu c ON (b2.Ord=c.Ord) INNER JOIN OrderFiles c2 ON (b2.Ord=c2.Ord) "
                        "WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm AND COALESCE(c2.FileName,'')<>''")
      << QStringLiteral("UNION ALL")
      << QStringLiteral("SELECT Pr,Spk,6,FileName,CAST(NULL AS integer),CAST(Teur AS varchar(50)) FROM Hm_Files "
                        "WHERE Pr=:Pr AND Spk=:Spk AND Hm=:Hm");
    // Kind 11 is filtered by supplier alone, so its rows are the same for all invoices of that
    // supplier. Teur is passed on because FileKindText shows it as the kind's text.
    if (!c1000)
        s << QStringLiteral("UNION ALL")
          << header(QStringLiteral("11"), QStringLiteral("FileName"), QStringLiteral("CAST(Teur AS varchar(50))")) +
                 QStringLiteral(" FROM SpkFiles WHERE Spk=:Spk");
    // The suppliers' contract files live in a table that only some
    // databases have; without it those two kinds are simply absent.
    if (!m_hasHozInfo)
        m_hasHozInfo = Scalar(m_dm.DB, QStringLiteral("SELECT CAST(to_regclass('hozinfo') AS text) AS v")).toString().size() > 0;
    // For a missing table to_regclass returns NULL instead of raising an error, which leaves an
    // empty text and so false. Naming a missing table in even one branch would fail the whole
    // union. The answer is kept as long as this object lives.
    if (*m_hasHozInfo) {
        // The Sug tested in HozInfo is that table's own column, not the kind given out: its 1
        // becomes kind 12, filtered by supplier, and its 2 below becomes kind 13, filtered by
        // project and supplier. Each of the three file columns needs a branch of its own.
        for (const char *file : {"FileName1", "FileName2", "FileName3"}) {
            s << QStringLiteral("UNION ALL")
              << header(QStringLiteral("12"), QLatin1String(file)) +
                     QStringLiteral(" FROM HozInfo WHERE Spk=:Spk AND Sug=1 AND %1 IS NOT NULL").arg(QLatin1String(file));
        }
        for (const char *file : {"FileName1", "FileName2", "FileName3"}) {
            s << QStringLiteral("UNION ALL")
              << header(QStringLiteral("13"), QLatin1String(file)) +
                     QStringLiteral(" FROM HozInfo WHERE Pr=:Pr AND Spk=:Spk AND Sug=2 AND %1 IS NOT NULL")
                         .arg(QLatin1String(file));
        }
    }
    s << QStringLiteral("ORDER BY Sug");
    TNukTable &files = *m_dm.Tb_Files;
    files.Close();
    files.SetSQL(s);
    // The zero-based index of the ORDER BY entry, which is why that entry must stay last and alone
    // in the list. The number of branches varies, so it is computed from the size: 12 entries give
    // 11.
    files.OrederByLineNum = int(s.size()) - 1;
    setKey(files, k);
    if (c1000) {
        files.ParamByName(QStringLiteral("ExpensePr")).SetAsInteger(hm.Active() && !hm.IsEmpty() ? I(hm, "ExpensePr") : -1);
        // Parameter and field names are paired because the last pair differs in case. Without an
        // invoice the parameters are still bound, to empty strings, and ExpensePr to -1.
        for (const auto &[param, field] : {std::pair{"ExpenseGrp", "ExpenseGrp"}, std::pair{"ExpenseSaif", "ExpenseSaif"},
                                           std::pair{"ExpenseOrderNum", "ExpenseorderNum"}})
            files.ParamByName(QLatin1String(param)).SetAsString(hm.Active() && !hm.IsEmpty() ? S(hm, field) : QString());
    }
    reopen(files);
    const bool c = c1000;
    // Only the displayed text changes; the field keeps its number, by which the rows are sorted.
    // The customer flag is captured by value because the handler runs long after this method has
    // returned.
    F(files, "Sug").OnGetText = [c](TField &f, QString &text, bool) {
        text = f.IsNull() ? QString()
                          : FileKindText(int(f.AsInteger()), f.DataSet()->FieldByName(QStringLiteral("Teur")).AsString(), c);
    };
}

// The numbers are those that openFiles writes into Sug, so a new branch there needs a case here.
// Kind 2 has no case of its own and gets the default text, as would an unlisted number.
QString TInvoiceViews::FileKindText(int sug, const QString &teur, bool customer1000Or1070)
{
    switch (sug) {
    case 1:
        return customer1000Or1070 ? QStringLiteral("מקור דיגיטלי") : QStringLiteral("חשבונית");
    case 3:
        return customer1000Or1070 ? QStringLiteral("ארכיון") : QStringLiteral("מקושר");
    case 4:
        return QStringLiteral("יזמות");
    case 5:
        return QStringLiteral("מצורף להזמנה");
    case 6:
        return QStringLiteral("נוספים");
    case 11:
        return teur;
    case 12:
        return QStringLiteral("חוזה ספק לחברה");
    case 13:
        return QStringLiteral("חוזה ספק לפרויקט");
    default:
        return QStringLiteral("תעודת משלוח");
    }
}

void TInvoiceViews::openStations()
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const TKey k = currentKey(hm);
    QString signer = QStringLiteral("CASE");
    QString signedAt = QStringLiteral("CASE");
    // The invoice keeps signers and dates in numbered columns, and these two CASE expressions pick
    // the pair that belongs to the row's station: station 3 reads User_htm3 and Tar_htm3. A
    // station outside 1 to 9 gets NULL for both.
    for (int n = 1; n <= 9; ++n) {
        signer += QStringLiteral(" WHEN a.Tahana=%1 THEN b.User_htm%1").arg(n);
        signedAt += QStringLiteral(" WHEN a.Tahana=%1 THEN b.Tar_htm%1").arg(n);
    }
    signer += QStringLiteral(" ELSE NULL END");
    signedAt += QStringLiteral(" ELSE NULL END");
    // The responsible signers' names joined by '/', empty when none: the
    // first as it is, each further one after a '/'. Looked up in one
    // subquery over the nine further names rather than by ten joins of the
    // users table, whose planning alone cost more than every other view of
    // the invoice together.
    QString others = QStringLiteral("ARRAY[h.UserName2");
    for (int n = 3; n <= 10; ++n)
        others += QStringLiteral(",h.UserName%1").arg(n);
    others += QLatin1Char(']');
    // WITH ORDINALITY numbers the array entries, so the names are joined in column order after the
    // NULL ones are dropped. First name A, second empty, third C gives "A/C". A user missing from
    // the users table appears under the user name, and a station without a row in htmAhrai gives
    // an empty text.
    const QString ahrai =
        QStringLiteral("CAST(COALESCE((SELECT u.FullName FROM dbkbl.Users u WHERE u.UserName=h.UserName),h.UserName,'')"
                       "||COALESCE((SELECT string_agg('/'||COALESCE(u.FullName,n.UserName),'' ORDER BY n.i) FROM "
                       "unnest(%1) WITH ORDINALITY AS n(UserName,i) LEFT OUTER JOIN dbkbl.Users u ON "
                       "(u.UserName=n.UserName) WHERE n.UserName IS NOT NULL),'') AS varchar(255)) AS Ahrai")
            .arg(others);
    // The join to Hm has no condition on the station, so each station is listed for the invoice,
    // signed or not, and none when the key matches nothing. The left joins keep stations that lack
    // a signer or responsible users. The signer expression is repeated in the join because a
    // column alias can't be used there.
    QStringList s{QStringLiteral("SELECT b.Pr AS Pr,b.Spk AS Spk,b.Hm AS Hm,a.Tahana AS Tahana,a.Teur AS Teur,"),
                  QStringLiteral("CAST(COALESCE(c.FullName,%1) AS varchar(50)) AS UserName,%2 AS Tar,").arg(signer, signedAt) +
                      ahrai,
                  QStringLiteral("FROM htmTahanot a INNER JOIN Hm b ON (b.Pr=:Pr AND b.Spk=:Spk AND b.Hm=:Hm)"),
                  QStringLiteral("LEFT OUTER JOIN dbkbl.Users c ON (c.UserName=%1)").arg(signer),
                  QStringLiteral("LEFT OUTER JOIN htmAhrai h ON (h.Pr=:Pr AND h.Sug=b.SugSevev AND h.Tahana=a.Tahana)"),
                  QStringLiteral("ORDER BY a.Tahana")};
    TNukTable &t = *m_dm.Tb_HotmimList;
    t.Close();
    t.SetSQL(s);
    t.OrederByLineNum = int(s.size()) - 1;
    setKey(t, k);
    reopen(t);
}

void TInvoiceViews::openLog()
{
    const TKey k = currentKey(*m_dm.Tb_Hm2);
    // IsNidha tells the two sources apart: 0 for log entries, 1 for the single row taken from the
    // invoice. Its remark is wrapped in COALESCE because joining text to NULL would lose the
    // prefix as well. The final sort places the rejection among the log entries by its date,
    // newest first.
    const QStringList s{
        QStringLiteral("SELECT a.Pr AS Pr,a.Spk AS Spk,a.Hm AS Hm,a.Tar AS Tar,a.IsReject AS IsReject,"
                       "a.EikuvHatima AS EikuvHatima,a.IsBitulSevev AS IsBitulSevev,CAST(a.Rem AS text) AS Rem,"
                       "CAST(COALESCE(c.FullName,a.UserName) AS varchar(50)) AS UserName,CAST(0 AS smallint) AS IsNidha"),
        QStringLiteral("FROM htmLog a LEFT OUTER JOIN dbkbl.Users c ON (a.UserName=c.UserName) "
                       "WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm"),
        QStringLiteral("UNION ALL"),
        // The portal's rejection of the invoice itself.
        QStringLiteral("SELECT a.Pr,a.Spk,a.Hm,a.tk_NidhaTar,CAST(0 AS smallint),CAST(NULL AS smallint),CAST(0 AS smallint),"
                       "CAST(:PreRem AS text)||COALESCE(a.b2b_rem,''),"
                       "CAST(COALESCE(c.FullName,a.tk_NidhaBy) AS varchar(50)),CAST(1 AS smallint)"),
        QStringLiteral("FROM Hm a LEFT OUTER JOIN dbkbl.Users c ON (a.tk_NidhaBy=c.UserName) "
                       "WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm AND a.tk_Nidha=1"),
        QStringLiteral("ORDER BY Tar DESC")};
    TNukTable &t = *m_dm.Tb_Log;
    t.Close();
    t.SetSQL(s);
    t.OrederByLineNum = int(s.size()) - 1;
    setKey(t, k);
    t.ParamByName(QStringLiteral("PreRem")).SetAsString(QStringLiteral("סיבת הדחיה: "));
    reopen(t);
}

void TInvoiceViews::openResources()
{
    const TKey k = currentKey(*m_dm.Tb_Hm2);
    const QString kam = BilledQuantitySql(QStringLiteral("a.")), prc = BilledPriceSql(QStringLiteral("a."));
    // A factor of 1 or 0 for each line. A MisEiska that is NULL, empty or '*' leaves the line
    // payable. With two lines of 100 and 50 for one resource, the second with MisEiska '7', Alut
    // is 150 and AlutTashlum is 100.
    const QString payable =
        QStringLiteral("CASE WHEN (a.MisEiska IS NOT NULL AND a.MisEiska<>'' AND a.MisEiska<>'*') THEN 0 ELSE 1 END");
    // Kizuz is submitted less billed: 120 submitted and 100 billed give 20. Fac scales only the
    // quantity Kam, not the money sums.
    const QStringList s{
        QStringLiteral("SELECT a.Mash AS Mash,b.Teur AS TeurMash,e.Teur AS TeurYm,SUM(a.Fac*%1) AS Kam,SUM(%1*%2) AS Alut,")
            .arg(kam, prc),
        QStringLiteral("SUM(a.KamMugash*a.PrcMugash) AS AlutMugash,SUM(a.KamMugash*a.PrcMugash)-SUM(%1*%2) AS Kizuz,"
                       "SUM(%1*%2*%3) AS AlutTashlum")
            .arg(kam, prc, payable),
        QStringLiteral("FROM HmDet a LEFT OUTER JOIN MashMasad b ON (a.Mash=b.Mash) LEFT OUTER JOIN YmMasad e ON (b.Ym=e.Ym)"),
        QStringLiteral("WHERE a.Pr=:Pr AND a.Spk=:Spk AND a.Hm=:Hm GROUP BY a.Mash,b.Teur,e.Teur"),
        QStringLiteral("ORDER BY Mash DESC")};
    TNukTable &t = *m_dm.Tb_HmMash;
    t.Close();
    t.SetSQL(s);
    t.OrederByLineNum = int(s.size()) - 1;
    setKey(t, k);
    reopen(t);
}

TInvoiceTotals TInvoiceViews::InvoiceTotals() const
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    // Without a current invoice all six totals are zero, and the lines are not queried.
    if (!hm.Active() || hm.IsEmpty())
        return {};
    double billed = 0, submitted = 0;
    m_dm.InvoiceLines->GetInvoiceSums(billed, submitted, true);
    return TInvoiceTotals::From(billed, submitted, D(hm, "AhuzMam"));
}

void TInvoiceViews::ShowInvoiceTotals()
{
    if (m_dm.Invoices->View)
        m_dm.Invoices->View->ShowTotals();
}

TReceiptTotals TInvoiceViews::UpdateReceiptTotals(bool writeHeader)
{
    TDataSet &hm = *m_dm.Tb_Hm2;
    const TKey k = currentKey(hm);
    auto q = NewSpeedQuery(m_dm.DB);
    // Kind 1 is all principal, kind 2 all VAT, and kind 3 is split: 117 at 17 percent gives 100
    // and 17. Other kinds add nothing to either sum. The two MAX values are independent: receipt 4
    // of kind 3 and receipt 5 of kind 1 give number 5 with kind 3.
    q->SQL << QStringLiteral("SELECT MAX(e.TashNum) AS TashNum,MAX(e.Sug) AS Sug,")
           << QStringLiteral("SUM(CASE WHEN e.Sug=1 THEN e.Total WHEN e.Sug=3 THEN e.Total*100/(100+COALESCE(c.AhuzMam,0)) "
                             "ELSE 0 END) AS Hitkabel,")
           << QStringLiteral("SUM(CASE WHEN e.Sug=2 THEN e.Total WHEN e.Sug=3 THEN e.Total-(e.Total*100/(100+"
                             "COALESCE(c.AhuzMam,0))) ELSE 0 END) AS HitkabelVAT")
           << QStringLiteral("FROM Hm_Hitkabel e INNER JOIN Hm c ON (e.Pr=c.Pr AND e.Spk=c.Spk AND e.Hm=c.Hm)")
           << QStringLiteral("WHERE e.Pr=:Pr AND e.Spk=:Spk AND e.Hm=:Hm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(k.pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(k.spk);
    q->ParamByName(QStringLiteral("Hm")).SetAsString(k.hm);
    q->Open();
    TReceiptTotals r;
    // An aggregate without GROUP BY returns one row even when there are no receipts, with NULL in
    // its columns.
    if (!q->Eof()) {
        r.Principal = q->FieldByName(QStringLiteral("Hitkabel")).AsFloat();
        r.Vat = q->FieldByName(QStringLiteral("HitkabelVAT")).AsFloat();
        r.LastNumber = q->FieldByName(QStringLiteral("TashNum")).AsString();
        r.LastKind = int(q->FieldByName(QStringLiteral("Sug")).AsInteger());
    }
    if (writeHeader && hm.Active() && !hm.IsEmpty()) {
        TInvoiceRules::TRulesOff off(*m_dm.Invoices);
        // If the header is already being edited, the fields are set but not posted, so the totals
        // are saved or dropped with the rest of that edit. Otherwise the edit is opened and posted
        // here.
        const bool wasEditing = hm.IsEditing();
        if (!wasEditing)
            hm.Edit();
        try {
            F(hm, "Tash_Tot").SetAsFloat(r.Principal);
            // Zero stands for "no receipt", so the field is cleared rather than set to a kind of
            // 0.
            if (r.LastKind)
                F(hm, "Tash_Sug").SetAsInteger(r.LastKind);
            else
                F(hm, "Tash_Sug").Clear();
            F(hm, "Tash_Check").SetAsString(r.LastNumber);
            if (!wasEditing)
                hm.Post();
        } catch (...) {
            // Undoes only an edit begun here; one that was already open keeps its other changes.
            // The error still reaches the caller.
            if (!wasEditing && hm.IsEditing())
                hm.Cancel();
            throw;
        }
    }
    return r;
}

QString TInvoiceViews::InvoiceFilePath(const QString &folder, const QString &fileName) const
{
    // With this setting the folder is ignored. Without it, QDir::filePath still returns a name
    // that is already an absolute path unchanged.
    if (GetSetupValue(m_dm.DB, QStringLiteral("FilesDirSaveLink")).toBool())
        return fileName;
    return QDir(folder).filePath(fileName);
}

QString TInvoiceViews::DeliveryNoteFileName(const QString &pr, int spk, const QString &tm) const
{
    auto q = NewSpeedQuery(m_dm.DB);
    q->SQL << QStringLiteral("SELECT FileName2,TM_Makor_Portal,TK_Makor_Portal FROM Tm WHERE Pr=:Pr AND Spk=:Spk AND Tm=:Tm");
    q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
    q->ParamByName(QStringLiteral("Spk")).SetAsInteger(spk);
    q->ParamByName(QStringLiteral("Tm")).SetAsString(tm);
    q->Open();
    if (q->Eof())
        return {};
    // The first name that is not blank after trimming wins: an empty TK_Makor_Portal, a
    // TM_Makor_Portal of spaces and a FileName2 of "a.pdf" give "a.pdf".
    for (const char *name : {"TK_Makor_Portal", "TM_Makor_Portal", "FileName2"}) {
        const QString v = q->FieldByName(QLatin1String(name)).AsString().trimmed();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

} // namespace Dunra
