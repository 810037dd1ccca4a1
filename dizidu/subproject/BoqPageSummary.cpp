// The levels summary beside the item views: shown or hidden, rebuilt,
// its rows opened and closed, and its painting.
#include "BoqPage.h"

#include "Main.h"
#include "PageControl.h"
#include "SubprojectPage.h"

#include "business/BoundSelect.h"
#include "core/data/NukDatabase.h"
#include "core/data/NukTable.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/QueryFactory.h"
#include "core/lib/SqlLiterals.h"
#include "dizidu/contracts/CurrentRow.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "dizidu/contracts/Analyses.h"
#include "ui/grid/NukGrid.h"
#include "dizidu/contracts/Projects.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

// Shows a summary of the item levels in a side panel and lets the user hide it, rebuild it and
// switch its rows. Showing or rebuilding goes through RebuildSummary, which picks the analysis
// that fits the active tab. Row switches write the Meforat flag into the summary table and then
// reopen DM->Tb_SikumKK at the same row. The two option buttons only refresh the item view, and
// SummaryMode and SummaryShowing report the panel's state. Painting marks the current row and the
// levels named by DM->Projects.
void TBoqPage::buildSummary()
{
    PanelSikumimAll = new QFrame(m_main.TabKK_Ragil);
    PanelSikumimAll->setObjectName(QStringLiteral("PanelSikumimAll"));
    auto *row = new QHBoxLayout(PanelSikumimAll);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *strip = new QFrame(PanelSikumimAll);
    strip->setObjectName(QStringLiteral("PanelSikumimButtons"));
    strip->setFixedWidth(22);
    auto *stripCol = new QVBoxLayout(strip);
    stripCol->setContentsMargins(0, 0, 0, 0);
    SpeedButton49 = new QPushButton(QStringLiteral("<"), strip);
    SpeedButton49->setObjectName(QStringLiteral("SpeedButton49"));
    SpeedButton49->setToolTip(LangText("Show the levels summary", "הצג סיכום רמות"));
    SpeedButton50 = new QPushButton(QStringLiteral(">"), strip);
    SpeedButton50->setObjectName(QStringLiteral("SpeedButton50"));
    SpeedButton50->setToolTip(LangText("Hide the levels summary", "הסתר סיכום רמות"));
    stripCol->addWidget(SpeedButton49);
    stripCol->addWidget(SpeedButton50);
    stripCol->addStretch(1);
    SplitterSikumim = new QSplitter(Qt::Horizontal, PanelSikumimAll);
    SplitterSikumim->setObjectName(QStringLiteral("SplitterSikumim"));
    SplitterSikumim->setFixedWidth(3);

    PanelSikumim = new QFrame(PanelSikumimAll);
    PanelSikumim->setObjectName(QStringLiteral("PanelSikumim"));
    auto *col = new QVBoxLayout(PanelSikumim);
    col->setContentsMargins(0, 0, 0, 0);
    SikumimTopPanel = new QFrame(PanelSikumim);
    SikumimTopPanel->setObjectName(QStringLiteral("SikumimTopPanel"));
    SikumimTopPanel->setFixedHeight(8);
    col->addWidget(SikumimTopPanel);
    auto *tools = new QHBoxLayout;
    SpeedButton51 = new QPushButton(QStringLiteral("+"), PanelSikumim);
    SpeedButton51->setObjectName(QStringLiteral("SpeedButton51"));
    SpeedButton52 = new QPushButton(QStringLiteral("-"), PanelSikumim);
    SpeedButton52->setObjectName(QStringLiteral("SpeedButton52"));
    SpeedButton55 = new QPushButton(QStringLiteral("®"), PanelSikumim);
    SpeedButton55->setObjectName(QStringLiteral("SpeedButton55"));
    for (QPushButton *b : {SpeedButton51, SpeedButton52, SpeedButton55}) {
        b->setFixedWidth(26);
        tools->addWidget(b);
    }
    PanelSikumim_Opt0 = new QRadioButton(LangText("Filter", "סינון"), PanelSikumim);
    PanelSikumim_Opt0->setObjectName(QStringLiteral("PanelSikumim_Opt0"));
    PanelSikumim_Opt1 = new QRadioButton(LangText("Indication", "חיווי"), PanelSikumim);
    PanelSikumim_Opt1->setObjectName(QStringLiteral("PanelSikumim_Opt1"));
    // The first option is the starting choice. The handler below listens to idClicked, which is
    // emitted for a user's click and not for setChecked.
    PanelSikumim_Opt0->setChecked(true);
    auto *group = new QButtonGroup(PanelSikumim);
    group->setObjectName(QStringLiteral("PanelSikumim_Opt"));
    group->addButton(PanelSikumim_Opt0, 0);
    group->addButton(PanelSikumim_Opt1, 1);
    tools->addWidget(PanelSikumim_Opt0);
    tools->addWidget(PanelSikumim_Opt1);
    tools->addStretch(1);
    col->addLayout(tools);
    NukGrid32 = new TNukGrid(PanelSikumim);
    NukGrid32->setObjectName(QStringLiteral("NukGrid32"));
    NukGrid32->ReadOnly = true;
    NukGrid32->SaveUserLayout = false;
    struct Col
    {
        const char *field, *english, *hebrew;
        int width;
    };
    // M1 and M2 are narrow columns without a title; a click in either of them switches the row in
    // NukGrid32CellClick.
    static const Col cols[] = {{"M1", "", "", 16},           {"M2", "", "", 16},
                               {"Num", "Code", "קוד", 50},    {"Teur", "Description", "תאור", 150},
                               {"Tot", "Total", "סה\"כ", 80}, {"Prm1", "", "", 70},
                               {"Prm2", "", "", 70},          {"Prm3", "", "", 50}};
    for (const Col &c : cols)
        NukGrid32->AddColumn(QLatin1String(c.field), LangText(c.english, c.hebrew), c.width);
    NukGrid32->CustomDrawing = true;
    if (DM)
        NukGrid32->SetDataSource(DM->DS_SikumKK);
    col->addWidget(NukGrid32, 1);
    SikumimAll = new QLineEdit(PanelSikumim);
    SikumimAll->setObjectName(QStringLiteral("SikumimAll"));
    SikumimAll->setReadOnly(true);
    col->addWidget(SikumimAll);

    row->addWidget(strip);
    row->addWidget(SplitterSikumim);
    row->addWidget(PanelSikumim, 1);
    // Panel8 has to be built before this runs, as a direct child of the tab and with a box layout,
    // because the cast is not checked. If it is not found, the summary is not added to a layout.
    if (QWidget *body = m_main.TabKK_Ragil->findChild<QWidget *>(QStringLiteral("Panel8"), Qt::FindDirectChildrenOnly))
        static_cast<QBoxLayout *>(body->layout())->addWidget(PanelSikumimAll);

    NukGrid32->OnDrawColumnCell = [this](TNukGrid &g, const QRect &r, int dataCol, TnukColumn &c, TGridDrawState s) {
        drawSummaryCell(g, r, dataCol, c, s);
    };
    NukGrid32->OnCellClick = [this](TnukColumn &c) { GuardedCall([this, &c] { NukGrid32CellClick(c); }, objectName()); };
    // The function is moved into the connected lambda, because the connection outlives this call.
    // Each button thus runs its action inside GuardedCall.
    const auto click = [this](QPushButton *b, std::function<void()> fn) {
        connect(b, &QPushButton::clicked, this, [this, fn = std::move(fn)] { GuardedCall(fn, objectName()); });
    };
    click(SpeedButton49, [this] { SetSummaryPanel(false); });
    // Hiding also refreshes the item view, which showing does not do here; showing rebuilds the
    // summary instead.
    click(SpeedButton50, [this] {
        SetSummaryPanel(true);
        m_main.RefreshActiveGridDataset();
    });
    click(SpeedButton51, [this] { SpeedButton51Click(); });
    click(SpeedButton52, [this] { SpeedButton52Click(); });
    click(SpeedButton55, [this] { RebuildSummary(true); });
    connect(group, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { PanelSikumim_OptClick(); }, objectName()); });
}

// Answers from the stored flag and not from the widget, whose isVisible would also be false while
// its tab is in the background.
bool TBoqPage::SummaryShowing() const
{
    return !m_summaryHidden;
}

// Gives 0 for "Filter" and 1 for "Indication", the same numbers as the button group's ids.
int TBoqPage::SummaryMode() const
{
    return PanelSikumim_Opt1->isChecked() ? 1 : 0;
}

// Shows or hides everything except the narrow strip, where one of the two arrow buttons remains as
// the way back. The flag has to be set before RebuildSummary, which returns at once while the
// summary counts as hidden.
void TBoqPage::SetSummaryPanel(bool hidden)
{
    m_summaryHidden = hidden;
    PanelSikumim->setVisible(!hidden);
    SpeedButton50->setVisible(!hidden);
    SpeedButton49->setVisible(hidden);
    SplitterSikumim->setVisible(!hidden);
    if (!hidden)
        RebuildSummary(false);
    QWidget *strip = PanelSikumimAll->findChild<QWidget *>(QStringLiteral("PanelSikumimButtons"));
    // The grid's width is taken after the rebuild. With the strip at 22 and columns totalling 502,
    // the panel becomes 22 + 502 + 24 = 548 wide; when hidden it shrinks to the strip's 22.
    const int width = strip->width() + (hidden ? 0 : NukGrid32->GetColumnsTotalWidth() + 24);
    PanelSikumimAll->setFixedWidth(width);
    m_main.update();
    PanelSikumimAll->setFixedWidth(width);
    m_main.FocusCurrentGrid();
}

// Builds the summary for the active tab and then opens it, in that order. While hidden nothing is
// built; SetSummaryPanel calls this again when the panel is shown. The force argument is handed to
// the build unchanged, and only the rebuild button passes true here.
void TBoqPage::RebuildSummary(bool force)
{
    if (m_summaryHidden || !DM)
        return;
    if (m_main.PageControl1->ActivePage() == m_main.TabBpraz) {
        DM->Analyses->BuildSikumBpraz(force);
        DM->Analyses->OpenSikumBpraz();
    } else {
        DM->Analyses->BuildSikumKK(force);
        DM->Analyses->OpenSikumKK();
    }
}

// Changes the Meforat flag of summary rows and reopens the summary on the given row. Mode 0 flips
// that row, 1 clears all rows, 2 sets all rows, 3 clears all and then sets the two upper levels of
// the path, and 4 sets the row and its upper levels without touching others. An unknown mode does
// nothing, not even the reopening.
void TBoqPage::ExpandSummaryRows(int mode, const QString &mivne, const QString &prk, const QString &tatPrk)
{
    if (!DM)
        return;
    // PostgreSQL's to_regclass gives NULL for a missing table where an UPDATE would raise an
    // error. The pg_temp prefix limits the search to this session's temporary tables, and the name
    // is lowered because unquoted names are stored in lower case.
    const QString table = DM->Tb_SikumKK->TableName();
    // Nothing to open before the summary was ever built in this session.
    if (table.isEmpty()
        || SelectString(DM->DB, QStringLiteral("SELECT CAST(to_regclass(") + SqlQuoted(QString(QStringLiteral("pg_temp.") + table.toLower()))
                                    + QStringLiteral(") AS text) AS Result"))
               .isEmpty())
        return;
    const QString update = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
    QStringList statements;
    switch (mode) {
    case 0:
        statements << update + QStringLiteral("Meforat=CASE WHEN Meforat=1 THEN 0 ELSE 1 END "
                                              "WHERE (Mivne=:Mivne AND Prk=:Prk AND TatPrk=:TatPrk)");
        break;
    case 1:
        statements << update + QStringLiteral("Meforat=0");
        break;
    case 2:
        statements << update + QStringLiteral("Meforat=1");
        break;
    case 3:
        // An empty Prk and TatPrk mark the top level, an empty TatPrk alone the second. For the
        // path 1, 02, 003 the second statement sets the rows (1, empty, empty) and (1, 02, empty).
        // It must follow the clearing, which would otherwise wipe them again.
        statements << update + QStringLiteral("Meforat=0")
                   << update + QStringLiteral("Meforat=1 WHERE (Mivne=:Mivne AND Prk='' AND TatPrk='') "
                                              "OR (Mivne=:Mivne AND Prk=:Prk AND TatPrk='')");
        break;
    case 4:
        // For the path 1, 02, 003 this sets three rows: the row itself, (1, 02, empty) and (1,
        // empty, empty).
        statements << update + QStringLiteral("Meforat=1 WHERE (Mivne=:Mivne AND Prk=:Prk AND TatPrk=:TatPrk) "
                                              "OR (Mivne=:Mivne AND Prk=:Prk AND TatPrk='') "
                                              "OR (Mivne=:Mivne AND Prk='' AND TatPrk='')");
        break;
    default:
        return;
    }
    auto q = NewSpeedQuery(DM->DB);
    for (const QString &sql : statements) {
        q->SQL = QStringList{sql};
        // Parameters are filled only where the statement names them. The clearing statements have
        // none, and the second statement of mode 3 compares TatPrk with an empty text, so it has
        // no :TatPrk.
        if (sql.contains(QLatin1String(":Mivne"))) {
            q->ParamByName(QStringLiteral("Mivne")).SetValue(mivne);
            q->ParamByName(QStringLiteral("Prk")).SetValue(prk);
            if (sql.contains(QLatin1String(":TatPrk")))
                q->ParamByName(QStringLiteral("TatPrk")).SetValue(tatPrk);
        }
        q->ExecSQL();
    }
    ReopenSummaryAt(mivne, prk, tatPrk);
}

// Rereads the summary after its flags changed and returns to the row with the given keys. The
// result of Locate is not examined, so a row that is no longer listed raises no error here.
void TBoqPage::ReopenSummaryAt(const QString &mivne, const QString &prk, const QString &tatPrk)
{
    TDataSet *summary = DM->Tb_SikumKK;
    summary->DisableControls();
    // The scroll handler is taken off so that closing, opening and locating do not run it for rows
    // passed on the way. Callers that want its effect call Tb_SikumKKAfterScroll themselves
    // afterwards.
    auto scroll = std::move(summary->AfterScroll);
    summary->AfterScroll = nullptr;
    struct Back
    {
        TDataSet *d;
        TDataSet::Event &e;
        // Runs also when reopening fails. The handler is back in place before the controls are
        // enabled.
        ~Back()
        {
            d->AfterScroll = std::move(e);
            d->EnableControls();
        }
    } back{summary, scroll};
    summary->Close();
    summary->Open();
    summary->Locate(QStringLiteral("Mivne;Prk;TatPrk"), QVariantList{mivne, prk, tatPrk});
}

// Applies the mode to the row the summary stands on, and does nothing while the summary is closed.
// The keys are read as texts beforehand, so they survive the reopening.
void TBoqPage::ExpandCurrentSummaryRow(int mode)
{
    TDataSet *summary = DM ? DM->Tb_SikumKK : nullptr;
    if (!summary || !summary->Active())
        return;
    ExpandSummaryRows(mode, CurrentText(summary, "Mivne"), CurrentText(summary, "Prk"), CurrentText(summary, "TatPrk"));
}

void TBoqPage::NukGrid32CellClick(TnukColumn &column)
{
    // The focus goes back to the item grid for a click in any column, before a possible switch of
    // the row.
    m_main.FocusCurrentGrid();
    if (column.FieldName == QStringLiteral("M1") || column.FieldName == QStringLiteral("M2"))
        ExpandCurrentSummaryRow(0);
}

// The reopening ran with the scroll handler off, so it is called here once for the row finally
// reached.
void TBoqPage::SpeedButton51Click()
{
    ExpandCurrentSummaryRow(1);
    if (DM->Tb_SikumKK->Active())
        DM->Analyses->Tb_SikumKKAfterScroll(*DM->Tb_SikumKK);
}

void TBoqPage::SpeedButton52Click()
{
    ExpandCurrentSummaryRow(2);
    if (DM->Tb_SikumKK->Active())
        DM->Analyses->Tb_SikumKKAfterScroll(*DM->Tb_SikumKK);
}

// The option changes what SummaryMode returns, so the item view is refreshed; the summary's own
// rows need no rebuild.
void TBoqPage::PanelSikumim_OptClick()
{
    m_main.RefreshActiveGridDataset();
}

// Sets alignment, colours and font for one cell and leaves the drawing itself to the grid.
void TBoqPage::drawSummaryCell(TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column, int state)
{
    TDataSet *ds = grid.DataSource() ? grid.DataSource()->DataSet() : nullptr;
    if (!ds)
        return;
    const int sug = int(ds->FieldByName(QStringLiteral("Sug")).AsInteger());
    // One column object serves all rows, so the alignment is set again for each cell: Sug 1 goes
    // left, 2 to the middle and the rest right, which shows the level.
    if (column.FieldName == QStringLiteral("Num"))
        column.Alignment = sug == 1 ? Qt::AlignLeft : sug == 2 ? Qt::AlignHCenter : Qt::AlignRight;
    TGridCanvas &canvas = grid.Canvas();
    const QString mivne = ds->FieldByName(QStringLiteral("Mivne")).AsString();
    // A Sug 1 row is marked when its Mivne matches, a Sug 2 row only when Prk matches as well.
    // Rows with another Sug are marked only as the current record.
    const bool onPath = (sug == 1 && mivne == DM->Projects->SummaryMivne)
                        || (sug == 2 && mivne == DM->Projects->SummaryMivne
                            && ds->FieldByName(QStringLiteral("Prk")).AsString() == DM->Projects->SummaryPrk);
    if (grid.CurrentRec || onPath) {
        // The text in the colour that reads on the marked row's fill (white
        // on the default navy).
        canvas.Brush = grid.ColorActiveRec;
        // Lightness runs from 0 to 255. Navy has (128 + 0) / 2 = 64, below 128, and gets white
        // text; a fill of 200 would get black.
        canvas.FontColor = grid.ColorActiveRec.lightness() < 128 ? Qt::white : Qt::black;
        canvas.Font.setBold(true);
    }
    // Font and pen are handed to the painter after the marking has changed them and before the
    // grid draws the text.
    canvas.Painter->setFont(canvas.Font);
    canvas.Painter->setPen(canvas.FontColor);
    grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
}
