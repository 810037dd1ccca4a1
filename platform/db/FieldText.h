#pragma once

// The texts a user meets at a field: what is typed into it, and the title a
// grid or pick list shows for its column.

class QString;
class TDataSet;
class TField;

// Writes a typed text as TField::SetText does (which is this with no
// shownAs): a number outside the bound (WithinNumberBound) is refused
// first, whatever the field's own text handler does, and a text that is no
// whole number, number or date where the field takes one is refused too.
// Each refusal names shownAs (the caption of the grid column the text was
// typed into), else the field's label; a field with no label keeps the
// plain refusal of its text (a user never reads its database name), but
// for the bound, which names it by its name.
void SetTypedText(TField &field, const QString &text, const QString &shownAs);

// The title a grid or pick list shows for a column of the dataset: the
// declared field's label, or else (fields made from the result) the result
// column's, kept over later opens (TDataSet::SetResultColumnLabel).
void SetColumnLabel(TDataSet &dataSet, const QString &name, const QString &label);
