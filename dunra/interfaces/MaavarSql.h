#pragma once

#include <QString>
#include <QStringList>

namespace Dunra {

// The statements of the control transfer, its completions and its reports,
// all from one builder: one selection of source lines per source (invoice
// lines, or delivery-note lines of one of the three kinds) with the
// transfer's conditions, and the shapes derived from it.
//
// Parameters in the texts: :Pr (only with a chosen project), :Mon (the
// last moment of the last work month taken) and :TmMonLimit (delivery
// notes: the earliest note date taken).
enum class TMaavarSource {
    Invoices,
    // Delivery notes none of whose lines an invoice bills.
    NotesUnlinked,
    // Delivery-note lines no invoice line bills.
    LinesUnlinked,
    // Every delivery-note line with what invoices have not billed of it.
    NotesRemainder,
};

enum class TMaavarShape {
    // Per project, supplier, work month and resource (Rm).
    Totals,
    // The same per space too, "*" for no resource or space (Rm_Sp).
    SpaceTotals,
    // One row per source line in Rm2's columns.
    Lines,
    // The lines without a resource (the completions), with their keys.
    Missing,
    // The execution report's rows: each line with its project, supplier
    // and resource names (an empty resource counts as none and sorts
    // first), ordered by project, resource, month, supplier and document.
    Report,
};

struct TMaavarFilter
{
    // The chosen project; '' for every project that is not closed (only the
    // active ones when the main window shows active projects only).
    QString Pr;
    QString ActiveProjectsWhere = QStringLiteral("1=1");
    // Lines charged to a contractor are left out (HiyuvKbl_MashBafoal).
    bool SkipCharged = false;
    // More conditions over the line aliases (a line, b invoice header or
    // billed lines, c note header), already SQL.
    QStringList Extra;
};

// The delivery-note source of the transfer's "סוג" choice (0, 1, 2).
TMaavarSource NoteSource(int kind);
// The statement of that source in that shape.
QString MaavarSelect(TMaavarSource source, TMaavarShape shape, const TMaavarFilter &filter);

} // namespace Dunra
