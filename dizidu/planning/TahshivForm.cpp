/*
 * Edits a project's budget groups and clauses as one flat grid over the work table TmpTahshivForm,
 * which DM_tkz fills. The dataset's events pass each save and delete to DM_tkz; Reload then
 * rebuilds the work table and finds the row again by its key. While that happens m_reloading is
 * set, and the events that would write or renumber stand aside. With automatic numbering ticked,
 * Renumber also runs before an insert and after a post. DM_tkz needs Pr in these calls, so it must
 * be set before FormShow.
 */
#include "TahshivForm.h"

#include "DM_tkz.h"

#include "dizidu/contracts/ContractsUi.h"
#include "dizidu/contracts/DM.h"

#include "business/SearchConditions.h"
#include "core/data/ConnectionSetup.h"
#include "core/data/NukDatabase.h"
#include "core/data/Query.h"
#include "core/lib/MultiLanguage.h"
#include "platform/base/NukError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/controls/NukNavigator.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukColumn.h"
#include "ui/grid/NukGrid.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char kAmount[] = "#,###";

struct TColumnDef
{
    const char *field, *hebrew, *english;
    int width;
};
// The order here is the order of the grid's columns. Each name must be a field that buildDataset
// adds, because the labels are set through it as well.
const TColumnDef kColumns[] = {
    {"IsGrp", "קבוצה", "Group", 55},
    {"Teur", "סעיף/קבוצת תקציב", "Dizidu Item/Group", 260},
    {"Rem", "הערות", "Remarks", 200},
    {"Kam", "כמות", "Quantity", 70},
    {"Prc", "מחיר לפני מע\"מ", "Price", 90},
    {"Fac", "מקדם באחוזים", "Factor[%]", 70},
    {"Alut", "סה\"כ", "Total", 110},
};

// An unset variant counts as null too; m_insertGrp is unset, for one, after an insert into an
// empty table.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Rounds first and then hides zero, so 0.4 gives an empty text and 1234.5 gives "1,235". The
// English locale fixes the comma as separator on any system.
QString amountText(const QVariant &v)
{
    if (isNull(v) || qRound64(v.toDouble()) == 0)
        return {};
    return QLocale(QLocale::English).toString(double(qRound64(v.toDouble())), 'f', 0);
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    // A click leaves the keyboard focus where it was, in the grid or the search box.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TTahshivForm::TTahshivForm(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TahshivForm"));
    setWindowFlag(Qt::FramelessWindowHint);
    setLayoutDirection(Qt::RightToLeft);
    // The dataset must exist before the window, because the navigator and the grid are given Ds
    // while they are built. The English captions come last, as they overwrite labels already made.
    buildDataset();
    buildWindow();
    if (!HebrewInterface)
        applyEnglishCaptions();
}

TTahshivForm::~TTahshivForm()
{
    // The query, the source and the controls are children and are deleted after this body.
    // Detaching first means that no control can reach the query through Ds while they go.
    Ds->SetDataSet(nullptr);
}

void TTahshivForm::buildDataset()
{
    Tb = new TQuery(this);
    Tb->setObjectName(QStringLiteral("Tb"));
    Tb->CachedConnection = &RequireConnection(m_dm.DB);
    const auto add = [&](const char *name, TFieldType type, int size = 0) -> TField & {
        return Tb->AddField(QLatin1String(name), type, size);
    };
    // The fields are declared by hand, so their labels, formats and events are in place before the
    // first opening.
    add("Grp", TFieldType::ftInteger);
    add("Sa", TFieldType::ftInteger);
    add("Teur", TFieldType::ftString, 150);
    add("Rem", TFieldType::ftString, 250);
    for (const char *amount : {"Kam", "Prc", "Fac", "Alut"}) {
        TField &f = add(amount, TFieldType::ftFloat);
        f.DisplayFormat = QLatin1String(kAmount);
    }
    add("Cnt", TFieldType::ftInteger);
    add("IsGrp", TFieldType::ftBoolean);
    add("SaDisp", TFieldType::ftInteger);
    add("NewGrp", TFieldType::ftInteger);
    add("NewSaDisp", TFieldType::ftInteger);
    // The total is computed, never typed. lineChange lifts this flag for the moment of its own
    // write.
    Tb->FieldByName(QStringLiteral("Alut")).ReadOnly = true;
    for (const TColumnDef &c : kColumns)
        Tb->FieldByName(QLatin1String(c.field)).DisplayLabel =
            HebrewInterface ? QString::fromUtf8(c.hebrew) : QString::fromUtf8(c.english);
    for (const char *f : {"Kam", "Prc", "Fac"})
        Tb->FieldByName(QLatin1String(f)).OnChange = [this](TField &) { lineChange(); };
    // The page writes the budget tables itself; the rows stay local.
    Tb->BeforeInsert = [this](TDataSet &ds) { beforeInsert(ds); };
    // An insert passes through four of these handlers: beforeInsert notes the place, newRecord
    // gives fresh numbers, beforePost fits them to the place, and afterPost saves the row.
    Tb->OnNewRecord = [this](TDataSet &ds) { newRecord(ds); };
    Tb->BeforeEdit = [this](TDataSet &ds) { beforeEdit(ds); };
    Tb->BeforePost = [this](TDataSet &ds) { beforePost(ds); };
    Tb->AfterPost = [this](TDataSet &ds) { afterPost(ds); };
    Tb->BeforeDelete = [this](TDataSet &ds) { beforeDelete(ds); };
    Tb->AfterDelete = [this](TDataSet &ds) { afterDelete(ds); };
    Ds = new TDataSource(this, Tb);
}

void TTahshivForm::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(4, 2, 4, 2);
    auto *noteRow = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("הערה:"), top);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("מסך זה משמש להקמה מהירה של תקציב בסיס ללא פרוט תחשיב.\n"
                                       "ביצוע עדכונים במסך זה יוצר מספור סעיפי תקציב באופן אוטומטי על מנת לשמור על מיון "
                                       "ושיוך הסעיפים לקבוצות כפי שמוצג במסך. במקרים שיש משמעות לקוד הסעיף אין לבצע "
                                       "עדכונים במסך זה."),
                        top);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    noteRow->addWidget(Label1, 0, Qt::AlignTop);
    noteRow->addWidget(Label2, 1);
    topLayout->addLayout(noteRow);

    auto *controls = new QHBoxLayout;
    NukNavigator1 = new TNukNavigator(top);
    NukNavigator1->setObjectName(QStringLiteral("NukNavigator1"));
    NukNavigator1->SetDataSource(Ds);
    // The navigator acts on Ds, so its buttons run through the dataset events set up in
    // buildDataset.
    NukNavigator1->SetVisibleButtons({TNukNavigator::nbInsert, TNukNavigator::nbDelete, TNukNavigator::nbEdit,
                                      TNukNavigator::nbPost, TNukNavigator::nbCancel});
    SpeedButton2 = toolButton(top, "SpeedButton2", QStringLiteral("▲"), LangText("Move up", "הזז למעלה"));
    SpeedButton1 = toolButton(top, "SpeedButton1", QStringLiteral("▼"), LangText("Move down", "הזז למטה"));
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { run([this] { MoveDown(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { run([this] { MoveUp(); }); });
    CheckBox1 = new QCheckBox(QStringLiteral("אפשר מספור סעיפים אוטומטי"), top);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The signal is clicked and not toggled: ReadAutoNumbering calls setChecked, which does not
    // emit clicked, so reading the setting never stores it again.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool on) {
        run([this, on] { DM_tkz->SetAutoSaDispCode(Pr, on); });
    });
    Label3 = new QLabel(QStringLiteral("חיפוש"), top);
    Label3->setObjectName(QStringLiteral("Label3"));
    Edit1 = new QLineEdit(top);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(180);
    Edit1->installEventFilter(this);
    Label3->setBuddy(Edit1);
    SearchBtn = toolButton(top, "SearchBtn", QStringLiteral("חפש"));
    SearchBtn->setCheckable(true);
    connect(SearchBtn, &QToolButton::clicked, this, [this] { run([this] { searchToggled(); }); });
    controls->addWidget(NukNavigator1);
    controls->addWidget(SpeedButton2);
    controls->addWidget(SpeedButton1);
    controls->addSpacing(12);
    controls->addWidget(CheckBox1);
    controls->addSpacing(12);
    controls->addWidget(Label3);
    controls->addWidget(Edit1);
    controls->addWidget(SearchBtn);
    controls->addStretch();
    topLayout->addLayout(controls);
    layout->addWidget(top);

    NukGrid1 = new TNukGrid(this);
    NukGrid1->setObjectName(QStringLiteral("NukGrid1"));
    {
        // The batch ends with this inner block, before the grid gets its data source.
        TNukGrid::ColumnBatch batch(*NukGrid1);
        for (const TColumnDef &c : kColumns) {
            TnukColumn &col = NukGrid1->AddColumn(QLatin1String(c.field),
                                                  HebrewInterface ? QString::fromUtf8(c.hebrew) : QString::fromUtf8(c.english),
                                                  c.width);
            if (qstrcmp(c.field, "IsGrp") == 0)
                col.BooleanDisp = true;
        }
    }
    NukGrid1->SetDataSource(Ds);
    NukGrid1->ShowTitleFilter = false; // no title filtering here
    // Group rows stand out: bold, on light green unless current.
    NukGrid1->OnDrawColumnCell = [](TNukGrid &grid, const QRect &rect, int dataCol, TnukColumn &column,
                                    TGridDrawState state) {
        TDataSet *ds = grid.DataSet();
        // A clause number of -1 marks a group's header row; beforePost gives it to new groups.
        const bool group = ds && !ds->IsEmpty() && ds->FieldByName(QStringLiteral("Sa")).AsInteger() == -1;
        if (group) {
            grid.Canvas().Font.setBold(true);
            if (!grid.CurrentRec) {
                grid.Canvas().Brush = QColor(0xD5, 0xFF, 0xD5);
                grid.Canvas().FontColor = QColor(Qt::black);
            }
        }
        // The handler only prepares the canvas; the cell is still drawn here, for clauses and
        // groups alike.
        grid.DefaultDrawColumnCellEx(rect, dataCol, column, state);
    };
    layout->addWidget(NukGrid1, 1);

    TotalsPanel = new QFrame(this);
    TotalsPanel->setObjectName(QStringLiteral("TotalsPanel"));
    TotalsPanel->setFixedHeight(76);
    // Fills the members through the references it is given. The boxes stay hidden until
    // PlaceTotals knows where the total column stands.
    const auto total = [&](const char *name, QLineEdit *&edit, const char *labelName, QLabel *&label, const QString &caption) {
        edit = new QLineEdit(TotalsPanel);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Amounts read from left to right even in the Hebrew form, which keeps a minus sign in
        // front.
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->hide();
        label = new QLabel(caption, TotalsPanel);
        label->setObjectName(QLatin1String(labelName));
        label->hide();
    };
    total("TotOutcome", TotOutcome, "LabelOutcome", LabelOutcome, QStringLiteral("סה\"כ הוצאות"));
    total("TotIncome", TotIncome, "LabelIncome", LabelIncome, QStringLiteral("סה\"כ הכנסות לפני מע\"מ"));
    total("TotProfit", TotProfit, "LabelProfit", LabelProfit, QStringLiteral("רווח"));
    layout->addWidget(TotalsPanel);
    // The boxes stand under the Alut column, and resizing a column, a new header geometry or a
    // sideways scroll can each move it.
    connect(NukGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceTotals(); });
    connect(NukGrid1->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { PlaceTotals(); });
    connect(NukGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceTotals(); });
    SetFormGridColors(this);
}

void TTahshivForm::applyEnglishCaptions()
{
    Label1->setText(QStringLiteral("Remark:"));
    Label2->setText(QStringLiteral("This screen is used to quickly set up a base budget without a calculation.\n"
                                   "Making updates on this screen automatically creates budget numbering to keep sorting and "
                                   "associating the sections into groups as shown on the screen. In cases where the section "
                                   "code is meaningful, updates should not be made to this screen."));
    CheckBox1->setText(QStringLiteral("Enable automatic items numbering"));
    Label3->setText(QStringLiteral("Search"));
    SearchBtn->setText(QStringLiteral("Search"));
    LabelOutcome->setText(QStringLiteral("Outcome:"));
    LabelIncome->setText(QStringLiteral("Income:"));
    LabelProfit->setText(QStringLiteral("profit:"));
    // PlaceTotals reads the layout direction at each call, so the captions of the totals change
    // sides with it.
    ApplyLeftToRightLayout(this);
}

// For buttons and keys, where nobody above could handle an exception. The dataset handlers do not
// use it, because what they throw must reach the dataset to stop the operation.
void TTahshivForm::run(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const NukAbort &) {
    } catch (const std::exception &e) {
        m_dm.Ui().ShowError(e);
    }
}

// ---------------------------------------------------------------- showing

void TTahshivForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The place depends on the final layout, so it is worked out again on showing and on each
    // resize.
    PlaceTotals();
}

void TTahshivForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceTotals();
}

bool TTahshivForm::ReadAutoNumbering()
{
    const bool on = DM_tkz->AutoSaDispCode(Pr);
    // Renumber and the move buttons look at this box and not at the stored setting, so it must be
    // filled before they can run.
    CheckBox1->setChecked(on);
    return on;
}

void TTahshivForm::FormShow()
{
    ReadAutoNumbering();
    BuildWorkTable();
    // Kept in a member because OpenWorkTable applies it again at each reopening. The opening just
    // above still used the earlier value, so the flag is also set on Tb here.
    m_readOnly = !m_dm.Ui().HasRight(m_dm.DB, QStringLiteral("UpdateDiziduTkz"));
    Tb->SetReadOnlySet(m_readOnly);
    SpeedButton1->setEnabled(!m_readOnly);
    SpeedButton2->setEnabled(!m_readOnly);
    NukNavigator1->setEnabled(!m_readOnly);
    CheckBox1->setEnabled(!m_readOnly);
    NukGrid1->setFocus();
}

// Needed after the budget tables have changed. A new search needs only OpenWorkTable, since the
// rows in the work table stay the same.
void TTahshivForm::BuildWorkTable()
{
    DM_tkz->BuildTahshivWorkTable(Pr);
    OpenWorkTable();
}

bool TTahshivForm::SearchActive() const { return SearchBtn->isChecked(); }

void TTahshivForm::OpenWorkTable()
{
    Tb->Close();
    // The constant condition lets the optional search be added as a plain AND.
    QStringList sql{QStringLiteral("SELECT * FROM TmpTahshivForm a"), QStringLiteral("WHERE 1=1")};
    if (SearchActive()) {
        const QString text = Edit1->text();
        // The column has no alias here, so inside each subselect it means that table's own Teur. A
        // clause is thus also found by the text of its lines in bdgTahshiv or bdgShinuyim.
        const QString lines = BuildSearchCondition(QStringLiteral("Teur"), text);
        sql << QStringLiteral("AND (") + BuildSearchCondition(QStringLiteral("a.Teur"), text) + QStringLiteral(" OR ")
                   + BuildSearchCondition(QStringLiteral("a.Rem"), text)
                   + QStringLiteral(" OR a.Sa IN (SELECT Sa FROM bdgTahshiv WHERE Pr=:Pr AND ") + lines
                   + QStringLiteral(") OR a.Sa IN (SELECT Sa FROM bdgShinuyim WHERE Pr=:Pr AND ") + lines
                   + QStringLiteral("))");
    }
    // Each group's header before its clauses; clauses without a group first.
    sql << QStringLiteral("ORDER BY a.Grp,a.IsGrp DESC,a.SaDisp NULLS FIRST,a.Sa");
    Tb->SQL.Assign(sql);
    // The parameter occurs only in the search part; without a search there is nothing to fill.
    if (SearchActive())
        Tb->ParamByName(QStringLiteral("Pr")).SetAsString(Pr);
    Tb->Open();
    Tb->SetReadOnlySet(m_readOnly);
    showTotals();
}

void TTahshivForm::showTotals()
{
    // The search state goes along, because the rows on show depend on it.
    const auto t = DM_tkz->TahshivTotals(Pr, SearchActive());
    TotOutcome->setText(amountText(t.expenses));
    TotIncome->setText(amountText(t.income));
    TotProfit->setText(amountText(t.profit));
}

void TTahshivForm::PlaceTotals()
{
    if (!NukGrid1 || !TotalsPanel)
        return;
    TnukColumn *alut = NukGrid1->ColumnByField(QStringLiteral("Alut"));
    QHeaderView *header = NukGrid1->horizontalHeader();
    // Without a visible total column there is nothing to align to, and the boxes keep their last
    // place.
    if (!alut || header->isSectionHidden(alut->Index()))
        return;
    const int left = header->sectionViewportPosition(alut->Index());
    const int width = header->sectionSize(alut->Index());
    // The header gives positions within the grid's viewport, but the boxes are children of
    // TotalsPanel. Both are mapped to the form to get the shift: with the viewport at 12, the
    // panel at 0 and the column at 300, the boxes start at 312.
    const int offset = NukGrid1->viewport()->mapTo(this, QPoint()).x() - TotalsPanel->mapTo(this, QPoint()).x();
    const int x = offset + left;
    const int h = 22;
    int y = 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The boxes stand at heights 2, 26 and 50. Each is 22 high, so the last one ends at 72, inside
    // the panel's fixed 76.
    for (const auto &[edit, label] : {std::pair{TotOutcome, LabelOutcome}, {TotIncome, LabelIncome}, {TotProfit, LabelProfit}}) {
        edit->setGeometry(x, y, width, h);
        // Sized first, because both the sideways place and the centring use the label's measures.
        label->adjustSize();
        // Each caption stands 10 pixels before its box in reading order.
        const int lx = rtl ? x + width + 10 : x - 10 - label->width();
        label->move(lx, y + (h - label->height()) / 2);
        edit->show();
        label->show();
        y += h + 2;
    }
}

// ---------------------------------------------------------------- editing

void TTahshivForm::lineChange()
{
    // Only a change made while the row is being edited counts; values that arrive during a
    // reopening do not.
    if (m_reloading || !Tb->IsEditing())
        return;
    TField &alut = Tb->FieldByName(QStringLiteral("Alut"));
    // Alut has no change handler, so this write does not lead back here.
    alut.ReadOnly = false;
    alut.SetValue(TDM_tkz::TahshivCost(Tb->FieldByName(QStringLiteral("Kam")).Value(),
                                       Tb->FieldByName(QStringLiteral("Prc")).Value(),
                                       Tb->FieldByName(QStringLiteral("Fac")).Value()));
    alut.ReadOnly = true;
}

void TTahshivForm::beforeInsert(TDataSet &ds)
{
    if (m_reloading)
        return;
    // Comes before the notes below, because renumbering can change the numbers they take from the
    // current row.
    Renumber();
    // The place must be noted now, as the current row is no longer at hand once the new record
    // opens. The end means the last row of the whole list, not of a group.
    m_insertAtEnd = ds.IsEmpty() || ds.RecNo() == ds.RecordCount();
    m_insertGrp = ds.IsEmpty() ? QVariant() : ds.FieldByName(QStringLiteral("Grp")).Value();
    m_insertSaDisp = ds.IsEmpty() ? QVariant() : ds.FieldByName(QStringLiteral("SaDisp")).Value();
}

void TTahshivForm::newRecord(TDataSet &ds)
{
    // These numbers last only where there is no row to stand beside. Otherwise beforePost replaces
    // the group or position, and for a group also the clause number.
    const auto n = DM_tkz->TahshivNewNumbers(Pr);
    ds.FieldByName(QStringLiteral("Grp")).SetAsInteger(n.grp);
    ds.FieldByName(QStringLiteral("Sa")).SetAsInteger(n.sa);
    ds.FieldByName(QStringLiteral("SaDisp")).SetAsInteger(n.saDisp);
    ds.FieldByName(QStringLiteral("IsGrp")).SetAsBoolean(false);
    ds.FieldByName(QStringLiteral("Cnt")).SetAsInteger(0);
}

void TTahshivForm::beforeEdit(TDataSet &ds)
{
    // Rows with a count of 0 or 1 can be edited here; from 2 on, the detail has to be changed in
    // the clauses screen. NukAbort stops the edit without a second message.
    if (ds.FieldByName(QStringLiteral("Cnt")).AsInteger() > 1) {
        m_dm.Ui().ShowMessage(QStringLiteral("קיים תחשיב מפורט. נא לעדכן ממסך סעיפי תקציב"));
        throw NukAbort();
    }
}

void TTahshivForm::beforePost(TDataSet &ds)
{
    // An edited row keeps its place; only a new one needs numbers.
    if (ds.State() != TDataSetState::dsInsert)
        return;
    // The insert position: a group just above the current group; a clause
    // in the current group, below the last clause or above the current one.
    const bool group = ds.FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    // Beside group 20 the new group gets 15 and so sorts above it. Without a current group the
    // number from newRecord stays.
    if (group) {
        ds.FieldByName(QStringLiteral("Sa")).SetAsInteger(-1);
        ds.FieldByName(QStringLiteral("SaDisp")).Clear();
        if (!isNull(m_insertGrp))
            ds.FieldByName(QStringLiteral("Grp")).SetAsInteger(m_insertGrp.toLongLong() - 5);
    } else if (!isNull(m_insertGrp)) {
        // A new clause joins the current row's group. Beside position 30 it gets 25 and sorts
        // above, or 35 and below when the insert began on the last row. A null position is taken
        // over as null.
        ds.FieldByName(QStringLiteral("Grp")).SetAsInteger(m_insertGrp.toLongLong());
        if (isNull(m_insertSaDisp))
            ds.FieldByName(QStringLiteral("SaDisp")).Clear();
        else
            ds.FieldByName(QStringLiteral("SaDisp"))
                .SetAsInteger(m_insertSaDisp.toLongLong() + (m_insertAtEnd ? 5 : -5));
    }
}

void TTahshivForm::afterPost(TDataSet &)
{
    if (m_reloading)
        return;
    // The key is copied first, because reloading replaces the rows and these fields would then
    // describe another one.
    const bool isGrp = Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    const qint64 grp = Tb->FieldByName(QStringLiteral("Grp")).AsInteger();
    const qint64 sa = Tb->FieldByName(QStringLiteral("Sa")).AsInteger();
    try {
        SaveRow();
    } catch (...) {
        // The grid goes back to what the tables hold.
        Reload(isGrp, grp, sa);
        // Passed on, so that whoever posted the row learns that it was not saved.
        throw;
    }
    // The saved row must be current again before Renumber, which takes its own starting point from
    // it.
    Reload(isGrp, grp, sa);
    Renumber();
}

void TTahshivForm::SaveRow()
{
    TDM_tkz::TTahshivRow row;
    row.isGrp = Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    row.grp = Tb->FieldByName(QStringLiteral("Grp")).Value();
    row.sa = Tb->FieldByName(QStringLiteral("Sa")).AsInteger();
    row.teur = Tb->FieldByName(QStringLiteral("Teur")).AsString();
    row.rem = Tb->FieldByName(QStringLiteral("Rem")).AsString();
    // Value() keeps an empty quantity, price or factor apart from a typed zero. The total is not
    // handed over, only what it is computed from.
    row.kam = Tb->FieldByName(QStringLiteral("Kam")).Value();
    row.prc = Tb->FieldByName(QStringLiteral("Prc")).Value();
    row.fac = Tb->FieldByName(QStringLiteral("Fac")).Value();
    row.saDisp = Tb->FieldByName(QStringLiteral("SaDisp")).Value();
    DM_tkz->SaveTahshivRow(Pr, row);
}

void TTahshivForm::beforeDelete(TDataSet &ds)
{
    if (m_reloading)
        return;
    // The budget tables are changed before the grid's row goes. If this throws, the dataset's
    // delete stops as well and the row stays on show.
    DM_tkz->DeleteTahshivRow(Pr, ds.FieldByName(QStringLiteral("IsGrp")).AsBoolean(),
                             ds.FieldByName(QStringLiteral("Grp")).Value(), ds.FieldByName(QStringLiteral("Sa")).AsInteger());
}

void TTahshivForm::afterDelete(TDataSet &ds)
{
    if (m_reloading)
        return;
    // The dataset now stands on a neighbour of the deleted row, and that one is found again after
    // the reload. With no row left there is nothing to stand on.
    const bool atRow = !ds.IsEmpty();
    const bool isGrp = atRow && ds.FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    const qint64 grp = atRow ? ds.FieldByName(QStringLiteral("Grp")).AsInteger() : -1;
    const qint64 sa = atRow ? ds.FieldByName(QStringLiteral("Sa")).AsInteger() : -1;
    Reload(isGrp, grp, sa);
}

// ---------------------------------------------------------------- order

void TTahshivForm::Reload(bool isGrp, qint64 grp, qint64 sa) { standOn(isGrp, grp, sa, true); }

// The rebuild flag chooses between filling the work table anew from the budget tables and merely
// reading it again.
void TTahshivForm::standOn(bool isGrp, qint64 grp, qint64 sa, bool rebuild)
{
    m_reloading = true;
    // Clears the flag on every way out, also when the reopening throws. Left set, it would make
    // later posts and deletes skip the budget tables.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_reloading};
    if (rebuild)
        BuildWorkTable();
    else
        OpenWorkTable();
    // Group headers share the clause number -1, so a header is sought by its group number and a
    // clause by Sa.
    if (isGrp)
        Tb->Locate(QStringLiteral("IsGrp;Grp"), QVariantList{true, grp});
    else
        Tb->Locate(QStringLiteral("Sa"), sa);
}

void TTahshivForm::Renumber()
{
    if (!CheckBox1->isChecked() || !Tb->Active())
        return;
    const bool isGrp = !Tb->IsEmpty() && Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    const qint64 grp = Tb->IsEmpty() ? -1 : Tb->FieldByName(QStringLiteral("Grp")).AsInteger();
    const qint64 sa = Tb->IsEmpty() ? -1 : Tb->FieldByName(QStringLiteral("Sa")).AsInteger();
    // Renumbering can give the current group another number, so the old one goes in and the new
    // one comes back. A clause is found by Sa, so -1 is passed for it.
    const qint64 newGrp = DM_tkz->RenumberTahshiv(Pr, isGrp ? grp : -1);
    standOn(isGrp, newGrp, sa, false);
}

bool TTahshivForm::requireAutoNumbering()
{
    // Moving a row means changing its numbers, so it is refused while automatic numbering is off.
    if (CheckBox1->isChecked())
        return true;
    m_dm.Ui().ShowMessage(LangText("Automatic items numbering must be enabled", "נדרש לאפשר מספור סעיפים אוטומטי"));
    return false;
}

void TTahshivForm::ShiftRow(int step)
{
    const bool isGrp = Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    const qint64 grp = Tb->FieldByName(QStringLiteral("Grp")).AsInteger();
    const qint64 sa = Tb->FieldByName(QStringLiteral("Sa")).AsInteger();
    // The sign of the step gives the direction. The returned group number is used to find a moved
    // group; a clause keeps its Sa.
    const qint64 moved = DM_tkz->ShiftTahshivRow(Pr, isGrp, grp, sa, step);
    Reload(isGrp, moved, sa);
}

void TTahshivForm::MoveDown()
{
    if (!requireAutoNumbering() || Tb->IsEmpty() || Tb->RecNo() == Tb->RecordCount())
        return;
    // Posting saves, reloads and may renumber, so the keys are read only after it.
    if (Tb->IsEditing())
        Tb->Post();
    const bool clause = !Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    const qint64 sa = Tb->FieldByName(QStringLiteral("Sa")).AsInteger();
    // Looks at the row below and comes back, because ShiftRow works on the current row.
    Tb->Next();
    const bool nextIsHeader = Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    Tb->Prior();
    // A header below means that this clause is the last of its group, so it crosses into the next
    // group instead of shifting within its own.
    if (clause && nextIsHeader) {
        DM_tkz->MoveTahshivClauseAcrossGroup(Pr, sa, true);
        // The group number is not used when looking for a clause, hence the -1.
        standOn(false, -1, sa, false);
    } else {
        ShiftRow(15);
    }
}

void TTahshivForm::MoveUp()
{
    if (!requireAutoNumbering() || Tb->IsEmpty() || Tb->RecNo() == 1)
        return;
    if (Tb->IsEditing())
        Tb->Post();
    const bool clause = !Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    const qint64 sa = Tb->FieldByName(QStringLiteral("Sa")).AsInteger();
    const qint64 grp = Tb->FieldByName(QStringLiteral("Grp")).AsInteger();
    Tb->Prior();
    // The group numbers are compared as well, so only the clause's own header counts. It then
    // stands first in its group and crosses into the group above.
    const bool priorIsOwnHeader = Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean()
                                  && Tb->FieldByName(QStringLiteral("Grp")).AsInteger() == grp;
    Tb->Next();
    if (clause && priorIsOwnHeader) {
        DM_tkz->MoveTahshivClauseAcrossGroup(Pr, sa, false);
        standOn(false, -1, sa, false);
    } else {
        // Groups come this way, and so do clauses that do not stand right under their own header.
        ShiftRow(-15);
    }
}

// ---------------------------------------------------------------- search

void TTahshivForm::searchToggled()
{
    // The key is taken before the reopening, so the same row is current again if it is still among
    // those shown. If the search leaves it out, Locate does not find it.
    const bool isGrp = !Tb->IsEmpty() && Tb->FieldByName(QStringLiteral("IsGrp")).AsBoolean();
    const qint64 grp = Tb->IsEmpty() ? -1 : Tb->FieldByName(QStringLiteral("Grp")).AsInteger();
    const qint64 sa = Tb->IsEmpty() ? -1 : Tb->FieldByName(QStringLiteral("Sa")).AsInteger();
    OpenWorkTable();
    if (isGrp)
        Tb->Locate(QStringLiteral("IsGrp;Grp"), QVariantList{true, grp});
    else
        Tb->Locate(QStringLiteral("Sa"), sa);
}

bool TTahshivForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Enter switches the search on, or repeats it with new text, and Escape switches it
            // off while the text stays. setChecked does not emit clicked, so searchToggled is
            // called by hand.
            SearchBtn->setChecked(key != Qt::Key_Escape);
            run([this] { searchToggled(); });
            // The key ends here, so the line edit and the windows around it do not act on it too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
