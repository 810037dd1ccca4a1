/*
 * Lays out and fills the execution report that the invoice and delivery-note variants share. The
 * constructor fixes the columns, the three nested groups and the page behaviour; Build() then
 * composes the statement from the transfer's filter plus the print settings, binds its parameters
 * and opens it. Both the transfer and the settings are held by reference and read in Build(), so
 * they must outlive the report, and each run uses their current state. The groups rely on the row
 * order that MaavarSelect() gives the Report shape.
 */
#include "MaavarRep.h"

#include "MaavarBakara.h"
#include "MaavarPreRep.h"

#include "core/data/NukParam.h"
#include "core/data/Query.h"
#include "core/lib/DateHelpers.h"
#include "platform/db/Field.h"
#include "platform/report/ReportItems.h"

#include <QCheckBox>

#include <QTime>

namespace Dunra {

// Each condition is added together with its value, so the names in the map are exactly the
// parameters in the returned text. The prefix Rep keeps them apart from the transfer's own :Pr,
// :Mon and :TmMonLimit.
QStringList TMaavarRep::SettingsConditions(const TMaavarPreRep &settings, bool invoices, QVariantMap &values)
{
    QStringList where;
    // Supplier 0 means no restriction, so neither condition nor value is added.
    if (const int spk = settings.SupplierNumber()) {
        where << QStringLiteral("a.Spk=:RepSpk");
        values.insert(QStringLiteral("RepSpk"), spk);
    }
    if (!settings.AllMash->isChecked()) {
        // No resource picked: nothing is listed.
        where << QStringLiteral("a.Mash=:RepMash");
        const QString mash = settings.MashCode();
        // The empty QVariant becomes a NULL parameter in Build(), and in SQL a comparison with
        // NULL is not true for any row.
        values.insert(QStringLiteral("RepMash"), mash.isEmpty() ? QVariant() : QVariant(mash));
    }
    if (!settings.AllMon->isChecked()) {
        // The whole month: up to the first moment of the next one, so a
        // note dated during the last day is in.
        where << (invoices ? QStringLiteral("b.WorkMom>=:RepMon1 AND b.WorkMom<:RepMon2")
                           : QStringLiteral("c.Tar>=:RepMon1 AND c.Tar<:RepMon2"));
        // For March the bounds are 1 March 00:00, included, and 1 April 00:00, excluded.
        values.insert(QStringLiteral("RepMon1"), QDateTime(settings.MonthStart(), QTime(0, 0)));
        values.insert(QStringLiteral("RepMon2"), QDateTime(settings.MonthEnd(), QTime(0, 0)));
    }
    return where;
}

TMaavarRep::TMaavarRep(TDM &dm, TMaavarBakara &transfer, TMaavarPreRep &settings, const QString &title,
                       const QString &numberField, const QString &numberTitle, QObject *owner)
    : TDialogReport(dm, {}, title, owner, QPageLayout::Portrait), m_transfer(transfer), m_settings(settings)
{
    SetColumns({{QStringLiteral("SpkName"), QStringLiteral("ספק"), 100, {}},
                {QStringLiteral("Tar"), QStringLiteral("תאריך"), 58, {}},
                {numberField, numberTitle, 76, {}},
                {QStringLiteral("Item"), QStringLiteral("פריט"), 60, {}},
                {QStringLiteral("Teur"), QStringLiteral("תאור"), 0, {}},
                {QStringLiteral("TeurYm"), QStringLiteral("יח'"), 36, {}},
                {QStringLiteral("Kam"), QStringLiteral("כמות"), 62, QStringLiteral("#,##0.000")},
                {QStringLiteral("Prc"), QStringLiteral("מחיר"), 58, QStringLiteral("#,##0.00")},
                {QStringLiteral("Fac"), QStringLiteral("מקדם"), 40, QStringLiteral("0.####")}});
    // A document number broken over two lines reads as two numbers: it
    // prints on one line, in a smaller font when wider than its cell, as
    // the item code does.
    if (TQRPrintable *number = DetailBand->FindItem(numberField)) {
        number->AutoStretch = false;
        number->WordWrap = false;
        number->ShrinkToFit = true;
    }
    auto none = []() -> QString { return {}; };
    // The groups nest in the order they are added: project, resource, month. The ORDER BY of the
    // Report shape must keep the same sequence, or one group would print its header several times.
    PrGroup = &AddGroup(QStringLiteral("PrGroup"), QStringLiteral("Pr"), [this]() -> QString { return Text("TeurPr"); }, none, {});
    PrGroup->ForceNewPage = true;
    MashGroup = &AddGroup(QStringLiteral("MashGroup"), QStringLiteral("Mash"), [this]() -> QString {
        // The Report shape turns an empty resource code into NULL, so this one test covers both
        // empty and missing codes.
        if (IsNullField("Mash"))
            return QStringLiteral("פריטים ללא שיוך למשאב!");
        return Text("Mash") + QLatin1Char(' ') + Text("TeurMash") + QLatin1Char(' ') + Text("TeurYmMash");
    }, none, {});
    MonGroup = &AddGroup(QStringLiteral("MonGroup"), QStringLiteral("WorkMom"), [this]() -> QString {
        return MonthYearShortStr(Query->FieldByName(QStringLiteral("WorkMom")).Value());
    }, none, {});
    // The groups print their headers only.
    for (TQRBand *g : {PrGroup, MashGroup, MonGroup})
        g->FooterBand->Enabled = false;
    // After the other report of the printout the project starts a sheet of
    // its own: the column titles wait for it rather than close the sheet
    // before.
    OnStartPage = [this](TQuickRep &) { m_ownPage = true; };
    // Once a sheet has begun the flag stays true, so the titles print on the following sheets as
    // well, until Build() resets it.
    ColumnHeaderBand->BeforePrint = [this](TQRBand &, bool &print) { print = m_ownPage; };
}

void TMaavarRep::Build()
{
    // Reset for each run; a flag left from an earlier printout would let the column titles print
    // before this report has its own sheet.
    m_ownPage = false;
    const TMaavarSource source = Source();
    const bool invoices = source == TMaavarSource::Invoices;
    TMaavarFilter filter = m_transfer.Filter();
    QVariantMap values;
    // Extra is appended to, so conditions the transfer already put there stay in force.
    filter.Extra << SettingsConditions(m_settings, invoices, values);
    Query->Close();
    Query->SQL.Assign(MaavarSelect(source, TMaavarShape::Report, filter).split(QLatin1Char('\n')));
    // Parameters are bound only where the text has them: :Pr exists only with a chosen project,
    // and :TmMonLimit only for delivery notes. These tests must stay in step with sourceLines().
    if (!filter.Pr.isEmpty())
        Query->ParamByName(QStringLiteral("Pr")).SetAsString(filter.Pr);
    Query->ParamByName(QStringLiteral("Mon")).SetAsDateTime(m_transfer.MonLimit());
    if (!invoices)
        Query->ParamByName(QStringLiteral("TmMonLimit")).SetAsDateTime(m_transfer.TmMonLimit());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        TNukParam &p = Query->ParamByName(it.key());
        if (it.value().isNull()) {
            // A NULL carries no type of its own, so the parameter is declared a string, as the
            // resource code is; of the settings' values only that code can be put in as an empty
            // QVariant.
            p.SetDataType(TFieldType::ftString);
            p.Clear();
        } else {
            p.SetValue(it.value());
        }
    }
    Query->Open();
    // Set after Open(), on the fields of the opened result.
    Query->FieldByName(QStringLiteral("Kam")).DisplayFormat = QStringLiteral("#,##0.000");
    Query->FieldByName(QStringLiteral("Prc")).DisplayFormat = QStringLiteral("#,##0.00");
    Query->FieldByName(QStringLiteral("Tar")).DisplayFormat = QStringLiteral("dd/mm/yy");
}

} // namespace Dunra
