/*
 * Rebuilds the cost-control tables Rm, Rm_Sp and Rm2 from invoices, delivery notes or both, for
 * one project or for all of them. The dialog's controls are the only input: the project, month
 * limits and source kind are read from them anew by the transfer and by the count of items without
 * a resource. Transfer checks the choices, has RunTransfer replace the rows in one locked
 * transaction, then passes the collected totals to the older system if asked, and last offers the
 * completions window. FormShow has to run before the dialog is used, since it opens the project
 * list and sets the starting state.
 */
#include "MaavarBakara.h"

#include "MaavarSql.h"
#include "MaavarBakaraHashlamot.h"
#include "MaavarHmRep.h"
#include "MaavarPreRep.h"
#include "MaavarTmRep.h"

#include "dunra/documents/DM.h"
#include "dunra/documents/DialogParts.h"
#include "dunra/documents/DunraUi.h"

#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/data/SpeedQuery.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "platform/base/NukError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/Field.h"
#include "platform/report/QRCompositeReport.h"
#include "ui/controls/NukListBoxNoDb.h"
#include "ui/controls/NukMonth.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Dunra {

using namespace DialogParts;

namespace {

bool setupFlag(TDatabase *db, const char *column)
{
    // An unset, null or zero setting is off, and so is text that is not a number, because toInt
    // gives 0 for it.
    const QVariant v = GetSetupValue(db, QLatin1String(column));
    return v.isValid() && !v.isNull() && v.toInt() != 0;
}

} // namespace

TMaavarBakara::TMaavarBakara(TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("MaavarBakara"));
    setWindowTitle(QStringLiteral("מעבר בקרה"));
    setLayoutDirection(Qt::RightToLeft);
    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    NukListBoxNoDb1 = new TNukListBoxNoDb(this);
    NukListBoxNoDb1->setObjectName(QStringLiteral("NukListBoxNoDb1"));
    NukListBoxNoDb1->SetLookupDataset(m_dm.Tb_Pr2);
    // Shows the chosen project's name; the code stands in the pick list.
    NukListBoxNoDb1->SetLookupField(QStringLiteral("Teur"));
    NukListBoxNoDb1->LookupCod = QStringLiteral("Pr");
    NukListBoxNoDb1->LookupTeur = QStringLiteral("Teur");
    NukListBoxNoDb1->DisplayFields = QStringLiteral("Pr;Teur");
    NukListBoxNoDb1->DisplayFieldsWidth = QStringLiteral("50;200");
    NukListBoxNoDb1->ShowDisplayText = true;
    form->addRow(QStringLiteral("פרויקט"), NukListBoxNoDb1);
    NukMonth1 = new TNukMonth(this);
    NukMonth1->setObjectName(QStringLiteral("NukMonth1"));
    // Starts at the previous month, so a dialog opened in March takes work up to the end of
    // February.
    NukMonth1->SetAsDateTime(QDate::currentDate().addMonths(-1));
    form->addRow(QStringLiteral("עד חודש עבודה"), NukMonth1);
    root->addLayout(form);
    auto *sources = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("חשבוניות"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox2 = new QCheckBox(QStringLiteral("תעודות משלוח"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    sources->addWidget(CheckBox1);
    sources->addWidget(CheckBox2);
    sources->addStretch(1);
    root->addLayout(sources);
    RadioGroup1 = radioGroup(QStringLiteral("סוג"),
                             {QStringLiteral("תעודות משלוח לא מקושרות"), QStringLiteral("פריטים לא מקושרים"), QStringLiteral("הכל")},
                             Kind, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    root->addWidget(RadioGroup1);
    auto *fromRow = new QHBoxLayout;
    RadioGroup2 = radioGroup(QStringLiteral("מחודש"), {QStringLiteral("הכל"), QStringLiteral("בחירה")}, From, this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    // Id 1 is the choice of a starting month; TmMonLimit tests for this id, so the order of the
    // two captions must stay.
    From->button(1)->setChecked(true);
    NukMonth2 = new TNukMonth(this);
    NukMonth2->setObjectName(QStringLiteral("NukMonth2"));
    NukMonth2->SetAsDateTime(QDate::currentDate().addMonths(-3));
    fromRow->addWidget(RadioGroup2);
    fromRow->addWidget(NukMonth2);
    root->addLayout(fromRow);
    CheckBox5 = new QCheckBox(QStringLiteral("עדכן מערכת נוק"), this);
    CheckBox5->setObjectName(QStringLiteral("CheckBox5"));
    CheckBox4 = new QCheckBox(QStringLiteral("מחק מעבר בקרה קודם במערכת נוק"), this);
    CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
    root->addWidget(CheckBox5);
    root->addWidget(CheckBox4);
    auto *buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("אישור"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setDefault(true);
    BitBtn3 = new QPushButton(QStringLiteral("ביטול"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn1 = new QPushButton(QStringLiteral("דו\"ח ביצוע"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn4 = new QPushButton(QStringLiteral("דו\"ח חוסרים"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    for (QPushButton *b : {BitBtn2, BitBtn3, BitBtn1, BitBtn4})
        buttons->addWidget(b);
    root->addLayout(buttons);

    // The completions: after a transfer, and the shortages of the choices.
    ShowCompletions = [this](TMaavarBakara &) {
        TMaavarBakaraHashlamot window(m_dm, *this, this);
        window.LoadItems();
        window.exec();
    };
    connect(BitBtn4, &QAbstractButton::clicked, this, [this] {
        // Exceptions must not leave a slot, as Qt does not carry them through its event loop.
        // NukAbort ends the click silently; other errors are shown.
        try {
            ShowCompletions(*this);
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    });
    // The steps that open windows or reach the older system are replaceable functions, looked up
    // when they are needed, so a caller can swap them after construction.
    SendToOldSystem = [](TMaavarBakara &form) { form.SendToNuk(); };
    AskReportSettings = [](TMaavarPreRep &settings) { return settings.exec() == QDialog::Accepted; };
    ShowReport = [](TQRCompositeReport &report) { report.PreviewModal(); };
    connect(BitBtn1, &QAbstractButton::clicked, this, [this] { ExecutionReport(); });
    connect(CheckBox2, &QAbstractButton::clicked, this, [this] { checkBox2Click(); });
    connect(CheckBox5, &QAbstractButton::clicked, this, [this] { checkBox5Click(); });
    connect(BitBtn3, &QAbstractButton::clicked, this, &QDialog::reject);
    // The result is not used and the dialog stays open, so another transfer can follow with other
    // choices.
    connect(BitBtn2, &QAbstractButton::clicked, this, [this] {
        try {
            Transfer();
        } catch (const NukAbort &) {
        } catch (const std::exception &e) {
            m_dm.Ui().ShowError(e);
        }
    });
}

void TMaavarBakara::checkBox2Click()
{
    // The kind and the starting month concern delivery notes only; invoices are limited by the end
    // month alone.
    const bool on = CheckBox2->isChecked();
    RadioGroup1->setEnabled(on);
    RadioGroup2->setEnabled(on);
    NukMonth2->setEnabled(on);
}

void TMaavarBakara::checkBox5Click()
{
    // Only the enabled state follows CheckBox5; the tick itself stays as it was.
    CheckBox4->setEnabled(CheckBox5->isChecked());
}

void TMaavarBakara::FormShow()
{
    HashlamotShown = false;
    // The older system is offered only where it is configured.
    const bool configured = !GetSetupValue(m_dm.DB, QStringLiteral("NukDataBaseName")).toString().isEmpty() ||
                            !GetSetupValue(m_dm.DB, QStringLiteral("NukOdbcDsn")).toString().isEmpty();
    // Either of the two settings is enough to offer the older system. Where neither is filled,
    // both boxes are also unticked, so Transfer stays local.
    CheckBox5->setEnabled(configured);
    CheckBox5->setChecked(configured);
    CheckBox4->setChecked(configured);
    // Setting a tick in code does not emit clicked, so both handlers are called by hand to bring
    // the dependent controls into line.
    checkBox5Click();
    checkBox2Click();
    if (!m_dm.Tb_Pr->Active())
        m_dm.Tb_Pr->Open();
    // Reopened rather than only opened, so the pick list is read afresh each time the form is
    // shown.
    m_dm.Tb_Pr2->Close();
    m_dm.Tb_Pr2->Open();
    // The form starts on the project that is current in Tb_Pr; with no projects the code is empty
    // and the box is cleared.
    const QString pr = m_dm.Tb_Pr->IsEmpty() ? QString() : m_dm.Tb_Pr->FieldByName(QStringLiteral("Pr")).AsString();
    SetProject(pr);
}

// An empty result stands for all projects. The table has a current row even when nothing was
// picked, so the text of the box decides: with the text cleared, the row is ignored.
QString TMaavarBakara::ChosenProject() const
{
    TNukTable &pr = *m_dm.Tb_Pr2;
    if (!pr.Active() || pr.IsEmpty() || NukListBoxNoDb1->text().isEmpty())
        return {};
    return pr.FieldByName(QStringLiteral("Pr")).AsString();
}

void TMaavarBakara::SetProject(const QString &pr)
{
    if (!m_dm.Tb_Pr2->Active())
        m_dm.Tb_Pr2->Open();
    // An empty or unknown code clears the box, which ChosenProject then reads as all projects.
    // Otherwise Locate has moved Tb_Pr2 to the row, and the text is refreshed from it.
    if (pr.isEmpty() || !m_dm.Tb_Pr2->Locate(QStringLiteral("Pr"), pr))
        NukListBoxNoDb1->ClearSilently();
    else
        NukListBoxNoDb1->RefreshText();
}

QDateTime TMaavarBakara::MonLimit() const
{
    const QDate m = NukMonth1->asDateTime();
    // The limit is the last second of the chosen month: February 2024 gives 29.02.2024 23:59:59,
    // so work dated at any hour of the last day is still included.
    return QDateTime(QDate(m.year(), m.month(), m.daysInMonth()), QTime(23, 59, 59));
}

QDateTime TMaavarBakara::TmMonLimit() const
{
    // Without a chosen starting month, 1900 serves as a date early enough to leave the range open.
    // With May 2024 chosen the result is 01.05.2024 00:00.
    if (From->checkedId() != 1)
        return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    const QDate m = NukMonth2->asDateTime();
    return QDateTime(QDate(m.year(), m.month(), 1), QTime(0, 0));
}

// RunTransfer and MissingCount both build their filter here, so the count applies the same
// conditions as the transfer while the controls are unchanged.
TMaavarFilter TMaavarBakara::Filter() const
{
    TMaavarFilter f;
    f.Pr = ChosenProject();
    f.ActiveProjectsWhere = m_dm.ActiveProjectsWhere();
    f.SkipCharged = setupFlag(m_dm.DB, "HiyuvKbl_MashBafoal");
    return f;
}

void TMaavarBakara::lockScope()
{
    // One transfer at a time per project, and a transfer of every project
    // alone: a second one waits here until the first commits.
    auto key = [](const QString &part) {
        // The schema name is part of the key because advisory locks cover the whole database, and
        // equal project codes in two schemas should not block each other. Two texts with the same
        // hash only cause an unneeded wait.
        return QStringLiteral("hashtext(current_schema() || '|MaavarBakara|' || %1)").arg(SqlQuoted(part));
    };
    const QString pr = ChosenProject();
    auto q = NewSpeedQuery(m_dm.DB);
    // A transfer of all projects takes "*" exclusively; one of a single project shares "*" and
    // takes its own key exclusively. So projects A and B run side by side, two runs of A follow
    // one another, and a full run waits for both. The "P|" prefix keeps a project code of "*"
    // apart from the common key.
    if (pr.isEmpty())
        q->SQL << QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(key(QStringLiteral("*")));
    else
        q->SQL << QStringLiteral("SELECT pg_advisory_xact_lock_shared(%1),pg_advisory_xact_lock(%2)")
                      .arg(key(QStringLiteral("*")), key(QStringLiteral("P|") + pr));
    q->Open();
}

void TMaavarBakara::RunTransfer()
{
    const TMaavarFilter filter = Filter();
    const bool chosen = !filter.Pr.isEmpty();
    // Binds just the parameters a statement contains: Pr when a project is chosen, Mon when the
    // text mentions it, which the DELETE statements do not, and TmMonLimit for delivery notes.
    auto run = [&](const QString &sql, bool notes) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << sql;
        if (chosen)
            q->ParamByName(QStringLiteral("Pr")).SetAsString(filter.Pr);
        if (sql.contains(QLatin1String(":Mon")))
            q->ParamByName(QStringLiteral("Mon")).SetAsDateTime(MonLimit());
        if (notes)
            q->ParamByName(QStringLiteral("TmMonLimit")).SetAsDateTime(TmMonLimit());
        q->ExecSQL();
    };
    // The transaction must begin before the lock is taken, because a transaction-level advisory
    // lock ends with its transaction. Outside one it would be released as soon as its own SELECT
    // finished.
    DbTransaction tx(RequireConnection(m_dm.DB));
    lockScope();
    const QString where = chosen ? QStringLiteral(" WHERE Pr=:Pr") : QString();
    // The old rows go once, ahead of the loop; deleting inside it would remove what the invoices
    // had just written when the notes' turn came. With no project chosen, the three tables are
    // emptied completely.
    for (const char *table : {"Rm", "Rm_Sp", "Rm2"})
        run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)) + where, false);
    QList<TMaavarSource> sources;
    if (CheckBox1->isChecked())
        sources << TMaavarSource::Invoices;
    if (CheckBox2->isChecked())
        sources << NoteSource(Kind->checkedId());
    // Cleared on each run, also when no totals are kept, so totals of an earlier transfer can
    // never be sent again.
    SentTotals.clear();
    // Rm and Rm2 take each source's rows by plain insert, while Rm_Sp merges them by key: 10 from
    // invoices and 5 from notes become 15, and a null counts as 0. PostgreSQL needs a unique index
    // on the five conflict columns for this, and refuses to update one row twice in a statement,
    // so a single source must yield each key once.
    for (TMaavarSource source : sources) {
        const bool notes = source != TMaavarSource::Invoices;
        run(QStringLiteral("INSERT INTO Rm (Pr,Spk,Mon,Mash,Kam,Alut)\n") +
                MaavarSelect(source, TMaavarShape::Totals, filter),
            notes);
        // What the older system is sent is what Rm was given, read under
        // the same lock.
        if (m_keepTotals) {
            // The select is repeated with the same filter and limits instead of reading Rm back,
            // so entries are added source by source: a key found in invoices and in notes gets two
            // entries in SentTotals.
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << MaavarSelect(source, TMaavarShape::Totals, filter);
            if (chosen)
                q->ParamByName(QStringLiteral("Pr")).SetAsString(filter.Pr);
            q->ParamByName(QStringLiteral("Mon")).SetAsDateTime(MonLimit());
            if (notes)
                q->ParamByName(QStringLiteral("TmMonLimit")).SetAsDateTime(TmMonLimit());
            q->Open();
            for (; !q->Eof(); q->Next()) {
                TTotal t;
                t.Pr = q->FieldByName(QStringLiteral("Pr")).AsString();
                t.Spk = int(q->FieldByName(QStringLiteral("Spk")).AsInteger());
                t.Mon = q->FieldByName(QStringLiteral("Mon")).AsDateTime().date();
                t.Mash = q->FieldByName(QStringLiteral("Mash")).AsString().trimmed();
                // Quantity and cost are kept as field values, not turned into numbers, so the
                // receiver decides how to treat a null.
                t.Kam = q->FieldByName(QStringLiteral("Kam")).Value();
                t.Alut = q->FieldByName(QStringLiteral("Alut")).Value();
                SentTotals << t;
            }
        }
        // Invoices and delivery notes of one key add up in one row.
        run(QStringLiteral("INSERT INTO Rm_Sp (Pr,Spk,Mon,Mash,Sp,Kam,Alut)\n") +
                MaavarSelect(source, TMaavarShape::SpaceTotals, filter) +
                QStringLiteral("\nON CONFLICT (Pr,Spk,Mon,Mash,Sp) DO UPDATE SET "
                               "Kam=COALESCE(Rm_Sp.Kam,0)+COALESCE(EXCLUDED.Kam,0),"
                               "Alut=COALESCE(Rm_Sp.Alut,0)+COALESCE(EXCLUDED.Alut,0)"),
            notes);
        run(QStringLiteral("INSERT INTO Rm2 (Pr,Spk,Hm,Tm,Ln,WorkMom,Item,Teur,TeurYm,Sp,Mash,Kam,Prc,Fac)\n") +
                MaavarSelect(source, TMaavarShape::Lines, filter),
            notes);
    }
    // The commit also releases the advisory lock, and a waiting transfer then starts from the
    // finished tables.
    tx.commit();
}

// Counts the source items that MaavarSelect reports as missing, adding up the chosen sources. It
// reads the documents, not the Rm tables, and takes no lock, so it shows the state at the moment
// of the call.
int TMaavarBakara::MissingCount()
{
    const TMaavarFilter filter = Filter();
    int count = 0;
    QList<TMaavarSource> sources;
    if (CheckBox1->isChecked())
        sources << TMaavarSource::Invoices;
    if (CheckBox2->isChecked())
        sources << NoteSource(Kind->checkedId());
    for (TMaavarSource source : sources) {
        auto q = NewSpeedQuery(m_dm.DB);
        q->SQL << QStringLiteral("SELECT COUNT(*) AS n FROM (\n") + MaavarSelect(source, TMaavarShape::Missing, filter) +
                      QStringLiteral("\n) y");
        if (!filter.Pr.isEmpty())
            q->ParamByName(QStringLiteral("Pr")).SetAsString(filter.Pr);
        q->ParamByName(QStringLiteral("Mon")).SetAsDateTime(MonLimit());
        if (source != TMaavarSource::Invoices)
            q->ParamByName(QStringLiteral("TmMonLimit")).SetAsDateTime(TmMonLimit());
        // COUNT without grouping returns exactly one row, so the field is read without testing for
        // the end.
        q->Open();
        count += int(q->FieldByName(QStringLiteral("n")).AsInteger());
    }
    return count;
}

// Returns false when a choice is refused before anything was written, and true once the transfer
// is done, even if items without a resource remain or the user declines to complete them. A
// failure is thrown.
bool TMaavarBakara::Transfer()
{
    TDunraUi &ui = m_dm.Ui();
    if (!CheckBox1->isChecked() && !CheckBox2->isChecked()) {
        ui.ShowMessage(QStringLiteral("לא נבחרו חשבוניות ו/או תעודות משלוח."));
        return false;
    }
    // A tick on a disabled box does not count, so the older system is addressed only where
    // FormShow enabled it.
    const bool toOldSystem = CheckBox5->isEnabled() && CheckBox5->isChecked();
    if (toOldSystem) {
        const QString pr = ChosenProject();
        QString tprNuk;
        if (!pr.isEmpty()) {
            auto q = NewSpeedQuery(m_dm.DB);
            q->SQL << QStringLiteral("SELECT TprNuk FROM Pr WHERE Pr=:Pr");
            q->ParamByName(QStringLiteral("Pr")).SetAsString(pr);
            q->Open();
            tprNuk = q->Eof() ? QString() : q->FieldByName(QStringLiteral("TprNuk")).AsString().trimmed();
        }
        // Also reached with no project chosen, since the code then stays empty: updating the older
        // system needs one linked project, and a transfer of all projects has to leave CheckBox5
        // unticked.
        if (tprNuk.isEmpty()) {
            ui.ShowMessage(QStringLiteral("לא מקושר לתת פרויקט במערכת נוק."));
            return false;
        }
    }
    m_keepTotals = toOldSystem;
    // Puts the flag back on every way out, including an exception; otherwise a later RunTransfer
    // called on its own would collect totals nobody asked for.
    struct TReset
    {
        bool &flag;
        ~TReset() { flag = false; }
    } reset{m_keepTotals};
    RunTransfer();
    // The older system hears of it only after the local tables are
    // committed; a failure there is told, never followed by "done".
    if (toOldSystem && SendToOldSystem) {
        try {
            SendToOldSystem(*this);
        } catch (const NukAbort &) {
            // Passed on unwrapped so that the button's handler still ends silently; as a NukError
            // it would be shown as a failure. The local tables stay committed either way.
            throw;
        } catch (const std::exception &e) {
            throw NukError(LangText("The transfer to the cost-control tables was done; updating the older system failed:",
                                    "מעבר הבקרה לטבלאות בוצע; העדכון במערכת נוק נכשל:") +
                           QLatin1Char('\n') + QString::fromUtf8(e.what()));
        }
    }
    if (MissingCount() == 0) {
        if (QWidget *w = window())
            w->activateWindow();
        ui.ShowMessage(QStringLiteral("בוצע!"));
        return true;
    }
    if (ui.AskOkCancel(QStringLiteral("שים לב, מעבר בקרה בוצע, אך קיימים פריטים ללא שיוך למשאב. האם ברצונך לבצע שיוך "
                                      "למשאבים?"),
                       false) &&
        ShowCompletions) {
        // Reached only after the user agreed, as the question is asked before the function is
        // tested. HashlamotShown then tells the caller of ShowMaavarBakara that the completions
        // were opened.
        ShowCompletions(*this);
        HashlamotShown = true;
    }
    return true;
}

TMaavarPreRep *TMaavarBakara::ReportSettings()
{
    // Made at the first request and then kept as a child of the dialog, so later reports reuse the
    // same settings window and Qt deletes it with the form.
    if (!m_reportSettings)
        m_reportSettings = new TMaavarPreRep(m_dm, this);
    return m_reportSettings;
}

bool TMaavarBakara::ExecutionReport()
{
    TMaavarPreRep &settings = *ReportSettings();
    // The settings choose on the main window's supplier list: the main
    // window stands on its own supplier again afterwards.
    TNukTable &spk = *m_dm.Tb_Spk;
    // Stays an invalid value when the list is closed or empty; the restoring code treats that like
    // a row whose supplier is null.
    const QVariant mainSupplier =
        spk.Active() && !spk.IsEmpty() ? spk.FieldByName(QStringLiteral("Spk")).Value() : QVariant();
    // Works from its destructor, so the list is put back after a cancel or an exception as well as
    // after a report. If it stood on supplier 120 and the settings moved it to 305, it is located
    // on 120 again.
    struct TRestore
    {
        TNukTable &list;
        QVariant supplier;
        ~TRestore()
        {
            if (!list.Active() || list.IsEmpty())
                return;
            if (!supplier.isNull() && supplier.isValid()) {
                list.Locate(QStringLiteral("Spk"), supplier);
                return;
            }
            // Locating is skipped for a null supplier: the list is walked to the first row with a
            // null code, and without such a row it ends at its start.
            for (list.First(); !list.Eof(); list.Next())
                if (list.FieldByName(QStringLiteral("Spk")).IsNull())
                    return;
            list.First();
        }
    } restore{spk, mainSupplier};
    if (!AskReportSettings || !AskReportSettings(settings))
        return false;
    // The form waits while the report runs.
    setEnabled(false);
    // Enables the form again on every exit; without it an exception could leave the dialog
    // unusable.
    struct TAgain
    {
        QWidget *w;
        ~TAgain() { w->setEnabled(true); }
    } again{this};
    // Declared ahead of the composite, which is given pointers to them and is therefore destroyed
    // first. Both exist whatever is ticked; the boxes decide which are added.
    TMaavarHmRep invoices(m_dm, *this, settings);
    TMaavarTmRep notes(m_dm, *this, settings);
    TQRCompositeReport composite;
    // The printout (its print job and the PDF kept from it) is named after
    // the report.
    composite.ReportTitle = BitBtn1->text();
    composite.OnAddReports = [&](TQRCompositeReport &c) {
        if (CheckBox1->isChecked())
            c.Add(&invoices);
        if (CheckBox2->isChecked())
            c.Add(&notes);
    };
    try {
        if (ShowReport)
            ShowReport(composite);
    } catch (const std::exception &) {
        // A report that cannot be made ends the operation without a word.
    }
    // False means only that the settings were not accepted; once they were, the result is true
    // whatever became of the report.
    return true;
}

bool ShowMaavarBakara(TDM &dm, QWidget *parent)
{
    TMaavarBakara form(dm, parent);
    // Called by hand before the modal loop: it clears HashlamotShown, which is read after the
    // dialog closes.
    form.FormShow();
    form.exec();
    return form.HashlamotShown;
}

} // namespace Dunra
