// The site-orders window's grid: its columns, its clicks, keys and the
// status cell's colour, and the pick lists behind its "..." buttons.
#include "Main.h"
#include "DM.h"
#include "LineEntry.h"
#include "ZudevuQuery.h"
#include "ZudevuUi.h"
#include "business/OrderLines.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "platform/db/Field.h"
#include "ui/controls/CalculateForm.h"
#include "ui/controls/HlpTpr.h"
#include "ui/grid/NukGrid.h"
#include "ui/orders/FindItemNuk.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace Zudevu {

namespace {

// The grid's columns in order: field, title ('' the field's), width,
// read-only, ellipsis button, hidden.
struct TMainColumn
{
    // The field name is read as Latin-1, so it must stay plain ASCII; the title is read as UTF-8
    // and may be Hebrew.
    const char *field, *title;
    int width;
    // A hidden column is still added to the grid, with Visible off.
    bool readOnly, ellipsis, hidden;
};
// The handlers below recognise columns by these field names, so renaming a field here needs the
// same change in GridEllipsis and in the click, key and drawing handlers.
const TMainColumn kMainColumns[] = {
    {"Status", "", 55, true, false, false},
    {"Meushar", "", 54, false, false, false},
    {"MeusharZiud", "", 73, false, false, false},
    {"LeHafaka", "", 55, false, false, false},
    {"Ord", "מס'", 47, true, false, false},
    {"LookPr", "", 134, false, true, false},
    {"ItemKbl", "", 86, false, true, false},
    {"ItemKblTeur", "", 267, false, true, false},
    {"ItemKblYm", "", 48, false, true, false},
    {"KamAtar", "כמות", 54, false, true, false},
    {"RemAtar", "הערות", 120, false, false, false},
    {"TarNidrash", "", 66, false, false, false},
    {"Dahuf", "", 43, false, false, false},
    {"ExpPr", "", 64, false, true, true},
    {"ExpGrp", "", 64, false, true, true},
    {"ExpSaif", "", 64, false, true, true},
    {"ExpHoz", "", 64, false, true, true},
    {"ExpUpdatedBy", "", 64, true, false, true},
    {"ExpUpdatedTar", "", 64, true, false, true},
    {"LastTarOrderAtar", "", 83, true, false, false},
    {"MiztaberHuzman", "", 92, true, false, false},
    {"LookMash", "משאב", 142, false, true, false},
    {"LookNidrashBy", "", 86, false, true, false},
    {"TarOrderAtar", "", 87, true, false, false},
    {"TarEishur", "", 87, false, false, false},
    {"TarKishur", "", 83, false, false, false},
    {"TarOrder", "תאריך הזמנת ספק", 126, false, false, false},
    {"OrderedBy", "", 116, false, false, false},
    {"MeusharBy", "", 106, false, false, false},
    {"HufakBy", "", 106, false, false, false},
    {"ItemSpkBy", "", 112, false, false, false},
    {"TeurTprLeHiyuv", "", 161, false, true, false},
    {"Cal_alut", "עלות", 88, false, false, false},
    {"SpkOrder", "", 80, false, false, false},
    {"LookSpk", "", 150, true, false, false},
    {"TeurSp", "", 64, false, true, false},
    {"KamIn", "", 108, true, false, false},
    {"ItemSpk", "קוד פריט ספק", 64, true, false, false},
};

} // namespace

// Creates the grid over the line table, adds the columns from kMainColumns and sets the handlers.
// It must run before buildLowerPanels, which hangs its pop-up on NukGrid1.
void TMain::buildGrid(QVBoxLayout *layout)
{
    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    NukGrid1->Options = dgEditing | dgTitles | dgTabs;
    NukGrid1->ShowColHint = true;
    NukGrid1->CustomDrawing = true;
    NukGrid1->SetDataSource(m_dm.Ds_Zudevu);
    for (const TMainColumn &c : kMainColumns) {
        TnukColumn &col = NukGrid1->AddColumn(QLatin1String(c.field), QString::fromUtf8(c.title), c.width);
        col.ReadOnly = c.readOnly;
        col.Visible = !c.hidden;
        if (c.ellipsis)
            col.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
    }
    // The lookup can come back empty, so the hint is set only if the column is there.
    if (TnukColumn *c = NukGrid1->ColumnByField(QStringLiteral("MiztaberHuzman")))
        c->Hint = QStringLiteral("כמות מצטברת ללא דרישה נוכחית");
    NukGrid1->ApplyColumns();
    NukGrid1->OnEditButtonClick = [this](TNukGrid &) { guarded([this] { GridEllipsis(); }); };
    // A double click stands in for the supplier item search button and obeys it: while the button
    // is hidden or disabled, nothing happens. The button is looked at when the click comes, so it
    // need not exist yet while the grid is being built.
    NukGrid1->OnDblClick = [this](TNukGrid &) {
        if (SearchSpkItemBtn->isVisible() && SearchSpkItemBtn->isEnabled())
            guarded([this] { SupplierItemSearchClick(); });
    };
    // A click on a saved line's approved box changes it as on a line being
    // edited: the line goes into edit first, then the grid flips the box.
    NukGrid1->OnCellClick = [this](TnukColumn &column) {
        // Only a line in dsBrowse needs the extra step. A read-only column and an empty table are
        // left out, so a click there does not start an edit.
        if (column.FieldName == QLatin1String("Meushar") && !column.ReadOnly
            && m_dm.Tb_Zudevu->State() == TDataSetState::dsBrowse && !m_dm.Tb_Zudevu->IsEmpty())
            guarded([this] { EditLine(); });
    };
    NukGrid1->OnKeyPress = [this](TNukGrid &grid, QChar &key) {
        // The unit is typed only for a free-text item.
        TnukColumn *col = grid.SelectedColumn();
        // Replacing the key with an empty QChar swallows it. Escape, code 27, is let through so
        // that the user can still back out of the cell. With ItemKblSug 5 the unit can be typed;
        // with another value each other key is dropped.
        if (col && col->FieldName == QLatin1String("ItemKblYm") && key != QChar(27)
            && lineField("ItemKblSug").AsInteger() != 5)
            key = QChar();
    };
    // Draws each cell. The status cell gets its own background and font colour first, then the
    // ordinary drawing puts the text on top.
    NukGrid1->OnDrawColumnCell = [this](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                        TGridDrawState state) {
        // The focused cell keeps the grid's usual look, so the user can see where the cursor is,
        // and a row without an Ord gets no status colour.
        if (column.FieldName == QLatin1String("Status") && !(state & gdFocused) && !lineField("Ord").IsNull()) {
            const int status = int(lineField("Status").AsInteger());
            // The font colour depends on both approvals together, while the background function
            // gets them one by one, with whether a price is set. With Meushar on and MeusharZiud
            // off, approved is false, yet the background still sees the first approval.
            const bool approved = lineField("Meushar").AsBoolean() && lineField("MeusharZiud").AsBoolean();
            grid.Canvas().Brush = ZudevUtatusColor(status, lineField("Meushar").AsBoolean(),
                                                   lineField("MeusharZiud").AsBoolean(),
                                                   !lineField("Prc").IsNull());
            grid.Canvas().FontColor = ZudevUtatusFontColor(status, approved);
            // The background has to be filled before the default drawing below, or it would cover
            // the text.
            grid.Canvas().Painter->fillRect(rect, grid.Canvas().Brush);
        }
        // This and the default drawing stand outside the condition because the other columns need
        // them too.
        grid.Canvas().Painter->setPen(grid.Canvas().FontColor);
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    layout->addWidget(NukGrid1, 1);
}

// Opens the pick list or dialog that belongs to the selected column and copies the choice to the
// line. The details panel's resource button also comes here after selecting its column. In each
// branch that writes fields itself, the line goes into edit only after a choice, so a cancelled
// pick does not change its state.
void TMain::GridEllipsis()
{
    TnukColumn *col = NukGrid1->SelectedColumn();
    if (!col)
        return;
    const QString name = col->FieldName;
    TDataSet &line = *m_dm.Tb_Zudevu;
    const QPoint at = NukGrid1->mapToGlobal(NukGrid1->visualRect(NukGrid1->currentIndex()).bottomLeft());
    // ShowHelpList is a hook that may be unset; that counts the same as nothing picked.
    auto pick = [&](TDataSet &list, const QString &fields, const QString &widths, bool readOnly) {
        return TNukGrid::ShowHelpList && TNukGrid::ShowHelpList(*NukGrid1, list, fields, widths, at, readOnly);
    };
    // Decides what the unit column's button does. With ItemKblSug 5 the column falls to the list
    // of units below; with any other value it opens the catalogue search, as the item's code and
    // description do.
    const bool freeText = lineField("ItemKblSug").AsInteger() == 5;
    if (name == QLatin1String("ItemKbl") || name == QLatin1String("ItemKblTeur")
        || (name == QLatin1String("ItemKblYm") && !freeText)) {
        OrdersProgram::TFindItemNuk find(m_dm.DB->DatabaseName, this);
        // A slow-line user's list waits for a text search.
        find.SlowNet = m_dm.Ui().UserFlag(QStringLiteral("SlowNet"));
        // The months of recent contract prices are the user's own setting.
        find.UserName = m_dm.Ui().UserName();
        // The search starts from the line's project, item code and description, so the user begins
        // near what the line already holds.
        if (find.Execute(lineField("Pr").AsString(), lineField("ItemKbl").AsString(), false,
                         lineField("ItemKblTeur").AsString())
            == QDialog::Accepted) {
            // The search text is kept in the member as well as passed on, so it outlives this
            // dialog.
            LastSearchText = find.SearchText;
            m_entry->ApplyCatalogueItem(find.GetResult(), LastSearchText);
        }
    } else if (name == QLatin1String("ItemKblYm")) {
        // The unit table is open only while the list is in use. The value must be read before the
        // Close below, which runs after a pick and after a cancel alike.
        m_dm.Tb_Ym->Open();
        if (pick(*m_dm.Tb_Ym, QStringLiteral("Ym;Teur"), QStringLiteral("50;100"), true)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            // The line stores the unit's text from Teur, not its code from Ym.
            lineField("ItemKblYm").SetAsString(m_dm.Tb_Ym->FieldByName(QStringLiteral("Teur")).AsString());
        }
        m_dm.Tb_Ym->Close();
    } else if (name == QLatin1String("KamAtar")) {
        TCalculateForm calc(this);
        if (calc.exec() == QDialog::Accepted) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            lineField("KamAtar").SetAsFloat(calc.Result);
        }
    } else if (name == QLatin1String("LookMash")) {
        // The list is built for the line's project each time, since the current line may have
        // changed since the last pick.
        m_dm.RefreshMashList(lineField("Pr").AsString());
        if (pick(*m_dm.Tb_Mash, QStringLiteral("Mash;Teur;TeurYm"), QStringLiteral("50;200;50"), false)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            lineField("Mash").SetAsString(m_dm.Tb_Mash->FieldByName(QStringLiteral("Mash")).AsString());
        }
        // Runs whether or not something was picked, and has to come after the chosen Mash was
        // read, because it reopens the table that value comes from.
        m_dm.ReopenMashList(QString());
    } else if (name == QLatin1String("TeurSp")) {
        m_dm.OpenProjectSpaces(lineField("Pr").AsString());
        if (pick(*m_dm.Tb_Sp, QStringLiteral("Sp;Teur"), QStringLiteral("50;200"), true)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            // The code and its text are written together, so the text shown in the grid matches
            // the stored code.
            lineField("Sp").SetAsString(m_dm.Tb_Sp->FieldByName(QStringLiteral("Sp")).AsString());
            lineField("TeurSp").SetAsString(m_dm.Tb_Sp->FieldByName(QStringLiteral("Teur")).AsString());
        }
    } else if (name == QLatin1String("TeurTprLeHiyuv")) {
        // The line's project's expense contracts only.
        THlpTpr *contracts = THlpTpr::Instance();
        // The contracts helper is one shared instance, so its database is set again before each
        // selection and not assumed from an earlier use.
        contracts->UseDatabase(m_dm.DB);
        contracts->SelectExpenseContract(lineField("Pr").AsString());
        if (pick(*contracts->Tb_Tpr, QStringLiteral("Tpr;Teur;Hoz_KblName"), QStringLiteral("75;200;150"), true)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            TDataSet &c = *contracts->Tb_Tpr;
            // Contract number, description and contractor name come from the same row and are set
            // together, so the line does not mix two contracts.
            lineField("TprLeHiyuv").SetAsString(c.FieldByName(QStringLiteral("Tpr")).AsString());
            lineField("TeurTprLeHiyuv").SetAsString(c.FieldByName(QStringLiteral("Teur")).AsString());
            lineField("KblNameTprLeHiyuv").SetAsString(c.FieldByName(QStringLiteral("Hoz_KblName")).AsString());
        }
    } else if (name.startsWith(QLatin1String("Exp"))) {
        // The expense columns form a chain in which each list is narrowed by the levels before it.
        // With ExpPr 7 and ExpGrp 2, the button on ExpSaif opens OpenExpenseClauses for 7 and 2.
        // The last case takes whichever Exp column is left, which among the columns with a button
        // is ExpHoz.
        const int expPr = int(lineField("ExpPr").AsInteger());
        const QString grp = lineField("ExpGrp").AsString(), saif = lineField("ExpSaif").AsString();
        TQuery *list = name == QLatin1String("ExpPr")    ? m_dm.OpenExpenseProjects(lineField("Pr").AsString())
                       : name == QLatin1String("ExpGrp") ? m_dm.OpenExpenseGroups(expPr)
                       : name == QLatin1String("ExpSaif") ? m_dm.OpenExpenseClauses(expPr, grp)
                                                          : m_dm.OpenExpenseZudevu(expPr, grp, saif);
        // A null list means there is nothing to show, and the line stays as it is. The four lists
        // share the column names Code and Teur, which is why one pick serves them all.
        if (list && pick(*list, QStringLiteral("Code;Teur"), QStringLiteral("50;180"), true)) {
            if (line.State() == TDataSetState::dsBrowse)
                line.Edit();
            // The code goes into the field of the column that was clicked: a pick on ExpGrp sets
            // ExpGrp.
            line.FieldByName(name).SetValue(list->FieldByName(QStringLiteral("Code")).Value());
        }
        // Closed after a pick and after a cancel, and only once the code has been copied.
        if (list)
            list->Close();
    }
}

} // namespace Zudevu
