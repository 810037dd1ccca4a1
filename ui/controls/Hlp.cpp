/*
 * Shows a pop-up list over a dataset and waits in a local event loop until the user picks a row or
 * gives up. The openers bind the dataset, choose the columns, move to the row matching the
 * target's present value and call ShowAndWait; keys, clicks, menu actions and the loss of
 * activation end the wait through Finish, with 1 for a choice and 2 for a cancel. After a 1 the
 * opener reads the list's current row, so the clean-up must leave the list standing on it. A form
 * serves one wait at a time, and a pool supplies further forms for lists opened from lists.
 */
#include "Hlp.h"

#include "core/data/NukTable.h"
#include "core/lib/ControlHelpers.h"
#include "core/lib/DatasetHelpers.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/TextHelpers.h"
#include "platform/db/DataSource.h"
#include "platform/forms/ExceptionGuard.h"
#include "ui/grid/GridHelpers.h"
#include "ui/grid/NukGrid.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

namespace {

constexpr int BarHeight = 23;
constexpr int SearchPanelHeight = 33;

// The instances of the pool, "Hlp1", "Hlp2", … in creation order.
std::vector<QPointer<THlp>> &pool()
{
    static std::vector<QPointer<THlp>> forms;
    return forms;
}

THlp *&defaultForm()
{
    static THlp *form = nullptr;
    return form;
}

QSize screenSize()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    return {1024, 768};
}

int defaultWidth(int column) { return column == 0 ? 50 : 200; }

// A dataset that is not editing moves into edit, append or insert state as
// it was before the list opened (a post on the way leaves it in browse).
struct TargetState {
    TDataSetState state = TDataSetState::dsInactive;
    bool eof = false;
    void take(TDataSet &target)
    {
        state = target.State();
        eof = target.Eof();
    }
    void putBack(TDataSet &target) const
    {
        // Acts only on a target in browse state; one that still edits, or is closed, is left
        // alone. An insert begun at the end of the data is repeated as Append, any other one as
        // Insert, so that the new record lands in the same kind of place.
        if (target.State() != TDataSetState::dsBrowse)
            return;
        if (state == TDataSetState::dsEdit)
            target.Edit();
        else if (state == TDataSetState::dsInsert)
            eof ? target.Append() : target.Insert();
    }
};

void editUnlessEditing(TDataSet &target)
{
    if (!target.IsEditing())
        target.Edit();
}

} // namespace

// The form is made at the first request, unless SetHlpDefault has supplied one before.
THlp *HlpDefault()
{
    if (!defaultForm()) {
        defaultForm() = new THlp();
        defaultForm()->setObjectName(QStringLiteral("hlp"));
    }
    return defaultForm();
}

// The form that was the default until now is not deleted; it stays with whoever holds it.
void SetHlpDefault(THlp *form) { defaultForm() = form; }

THlp::THlp(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    // Closing must leave the object alive, because the form is used again for later lists.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setLayoutDirection(HebrewInterface ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(LangText("Select Form", "חלון בחירה"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    grd = new TNukGrid(this);
    grd->setObjectName(QStringLiteral("grd"));
    grd->Options = dgEditing | dgTitles | dgTabs | dgConfirmDelete | dgCancelOnExit;
    grd->SaveUserLayout = false;
    // Typing in the list finds a row, whatever the column holds.
    grd->TypeIntoValueCells = false;
    grd->ShowTitleFilter = false;
    grd->RedForNegative = true;
    SetFormGridColors(this);
    QPalette pal = grd->palette();
    pal.setColor(QPalette::Base, TColorToQColor(0xE6F2FF));
    grd->setPalette(pal);
    m_layout->addWidget(grd, 1);

    BottomPanel = new QFrame(this);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    BottomPanel->setFixedHeight(BarHeight);
    BottomPanel->installEventFilter(this);
    m_layout->addWidget(BottomPanel);
    Shape1 = new QFrame(BottomPanel);
    Shape1->setFrameShape(QFrame::Box);
    auto button = [this](const char *name) {
        auto *b = new QPushButton(BottomPanel);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    SpeedButtonNew = button("SpeedButtonNew");
    SpeedButtonEdit = button("SpeedButtonEdit");
    SpeedButtonDelete = button("SpeedButtonDelete");
    SpeedButtonCancel = button("SpeedButtonCancel");
    SpeedButtonOK = button("SpeedButtonOK");
    for (QPushButton *b : {SpeedButtonCancel, SpeedButtonOK}) {
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, QColor(0x80, 0, 0));
        b->setPalette(p);
        b->hide();
    }

    PopupMenu1 = new QMenu(this);
    N11 = PopupMenu1->addAction(QString());
    PopupMenu1->addSeparator();
    N1 = PopupMenu1->addAction(QString());
    N2 = PopupMenu1->addAction(QString());
    PopupMenu1->addSeparator();
    N4 = PopupMenu1->addAction(QString());
    N5 = PopupMenu1->addAction(QString());
    N6 = PopupMenu1->addAction(QString());
    PopupMenu1->addSeparator();
    N8 = PopupMenu1->addAction(QString());
    N9 = PopupMenu1->addAction(QString());
    grd->FormPopupMenu = PopupMenu1;

    // These actions ask for the dataset at the moment of the click: each opening replaces the data
    // source, so a dataset captured here would be out of date.
    auto insert = [this] { if (TDataSet *l = ListDataSet()) l->Insert(); };
    auto edit = [this] { if (TDataSet *l = ListDataSet()) l->Edit(); };
    auto remove = [this] { if (TDataSet *l = ListDataSet()) l->Delete(); };
    auto cancelEdit = [this] { if (TDataSet *l = ListDataSet()) l->Cancel(); };
    auto post = [this] { grd->CheckAndPost(ListDataSet()); };
    connect(SpeedButtonNew, &QPushButton::clicked, this, Guarded(insert, QStringLiteral("SpeedButtonNew")));
    connect(N5, &QAction::triggered, this, Guarded(insert, QStringLiteral("N5")));
    connect(SpeedButtonEdit, &QPushButton::clicked, this, Guarded(edit, QStringLiteral("SpeedButtonEdit")));
    connect(N4, &QAction::triggered, this, Guarded(edit, QStringLiteral("N4")));
    connect(SpeedButtonDelete, &QPushButton::clicked, this, Guarded(remove, QStringLiteral("SpeedButtonDelete")));
    connect(N6, &QAction::triggered, this, Guarded(remove, QStringLiteral("N6")));
    connect(SpeedButtonCancel, &QPushButton::clicked, this, Guarded(cancelEdit, QStringLiteral("SpeedButtonCancel")));
    connect(N9, &QAction::triggered, this, Guarded(cancelEdit, QStringLiteral("N9")));
    connect(N8, &QAction::triggered, this, Guarded(post, QStringLiteral("N8")));
    // When the post throws, Finish is not reached: the list stays open and the user can correct
    // the row.
    connect(SpeedButtonOK, &QPushButton::clicked, this, Guarded([this, post] {
                post();
                Finish(1);
            }, QStringLiteral("SpeedButtonOK")));
    connect(N1, &QAction::triggered, this, [this] { Finish(2); });
    connect(N2, &QAction::triggered, this, [this] { Finish(1); });
    connect(N11, &QAction::triggered, this, Guarded([this] {
                if (TDataSet *l = ListDataSet()) {
                    l->Close();
                    l->Open();
                }
            }, QStringLiteral("N11")));

    // A click picks the row only during a wait and while the list is browsing. During an edit a
    // click has to be free to move between cells.
    grd->OnCellClick = [this](TnukColumn &) {
        TDataSet *l = ListDataSet();
        if (m_loop && l && l->State() == TDataSetState::dsBrowse)
            Finish(1);
    };
    grd->OnTitleClick = [this](TnukColumn &column) { grd->SetSelectedIndex(column.Index()); };

    ResetGrid();
}

THlp::~THlp()
{
    if (m_loop)
        m_loop->quit();
    // Without this HlpDefault would hand out a deleted form; now the next request makes a new one.
    if (defaultForm() == this)
        defaultForm() = nullptr;
}

TDataSet *THlp::ListDataSet() const { return ds ? ds->DataSet() : nullptr; }

// The previous panel is only taken out of the layout, neither hidden nor deleted; that is up to
// its owner. While a top panel is set, FormShow makes no search box.
void THlp::SetTopPanel(QWidget *panel)
{
    if (m_topPanel)
        m_layout->removeWidget(m_topPanel);
    m_topPanel = panel;
    if (panel)
        m_layout->insertWidget(0, panel);
}

// The grid is moved to the new source before the old one is deleted, so it does not hold a dead
// source in between. Both signals are connected because a change of rows can also change which
// buttons apply.
void THlp::setDataSource(TDataSet *list)
{
    TDataSource *old = ds;
    ds = new TDataSource(this, list);
    connect(ds, &TDataSource::stateChanged, this, [this] { dsStateChange(); });
    connect(ds, &TDataSource::dataSetChanged, this, [this] { dsStateChange(); });
    grd->SetDataSource(ds);
    delete old;
}

// ------------------------------------------------------------------ openers

void THlp::ResetGrid()
{
    // Lets go of the caller's dataset, which may not live as long as this form, and puts the plain
    // two-column layout back for the next opener.
    setDataSource(nullptr);
    SetTwoColumns(QStringLiteral("Cod"), QStringLiteral("Teur"));
}

// Both names may be the same field, for a list whose code is its description; ApplyDefaultColumns
// then shows one wide column.
void THlp::SetTwoColumns(const QString &codeField, const QString &descriptionField)
{
    grd->ClearColumns();
    const bool rtl = HebrewInterface;
    TnukColumn &cod = grd->AddColumn(codeField, rtl ? QStringLiteral("קוד") : QStringLiteral("Code"), 50);
    TnukColumn &teur = grd->AddColumn(descriptionField, rtl ? QStringLiteral("תאור") : QStringLiteral("Description"), 168);
    cod.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    teur.Alignment = Qt::AlignRight | Qt::AlignVCenter;
}

// The position is only kept here. FormShow applies it after sizing the window, because the
// placement depends on the size.
void THlp::prepareRun(TDataSet &list, int x, int y, bool readOnly)
{
    PosX = x;
    PosY = y;
    SetListReadOnly(&list, readOnly);
    grd->ReadOnly = readOnly;
}

// Opens the list with columns the caller names, and on a choice copies the key fields into the
// target. Without a target or target fields it only shows the list and reports the result in
// LastResult.
void THlp::ShowHelpList(TDataSet *target, TDataSet &list, const QString &targetFields, const QString &listKeyFields,
                        const QString &displayFields, const QString &widths, int x, int y, bool readOnly)
{
    // The wait runs an event loop in which the target may be deleted; the pointer then reads null
    // and the copying is skipped.
    const QPointer<TDataSet> keepTarget = target;
    try {
        setDataSource(&list);
        grd->ClearColumns();
        for (int i = 1;; ++i) {
            const QString name = GetToken(displayFields, QStringLiteral(";"), i);
            if (name.isEmpty())
                break;
            // A width list shorter than the columns gives the rest their
            // default widths instead of refusing to open.
            bool ok = false;
            // Tokens are counted from 1 and default widths from 0. With fields "Cod;Teur" and
            // widths "60" the first column gets 60, and the second, having no number, gets
            // defaultWidth(1) = 200.
            int width = GetToken(widths, QStringLiteral(";"), i).trimmed().toInt(&ok);
            if (!ok)
                width = defaultWidth(i - 1);
            TnukColumn &column = grd->AddColumn(name, {}, width);
            TField *field = list.FindField(name);
            if (field && field->FieldKind() == TFieldKind::fkLookup)
                column.ButtonStyle = TColumnButtonStyle::cbsEllipsis;
        }
        grd->ApplyColumns();
        prepareRun(list, x, y, readOnly);
        if (keepTarget && !targetFields.isEmpty() && list.Active()) {
            const QVariant values = GetFieldValues(*keepTarget, targetFields);
            // A key of several fields arrives as a list and counts as filled even if its parts are
            // null. A single null value leaves the list on its current row.
            const bool isNull = values.typeId() == QMetaType::QVariantList ? false : (!values.isValid() || values.isNull());
            // Looks for the exact key first, then for one that begins with it, and falls back to
            // the first row.
            if (!isNull && !list.Locate(listKeyFields, values) && !list.Locate(listKeyFields, values, loPartialKey))
                list.First();
        }
        // With QuickOpen set FormShow would call ApplyDefaultColumns and overwrite the widths
        // chosen above.
        QuickOpen = false;
        SelectSortColumn();
        LastResult = ShowAndWait();
        if (LastResult == 1 && keepTarget && !targetFields.isEmpty()) {
            editUnlessEditing(*keepTarget);
            CopyFieldValues(list, *keepTarget, listKeyFields, targetFields);
        }
    } catch (...) {
        // The form goes back to its plain state on a failure too, or it would stay bound to this
        // caller's dataset.
        ResetGrid();
        throw;
    }
    ResetGrid();
}

// Reuses the data source when there is one and leaves the columns as they are, so getval and
// getfromlist show whatever columns the form has at the time.
void THlp::init(TField &field, int x, int y)
{
    if (ds)
        ds->SetDataSet(field.DataSet());
    else
        setDataSource(field.DataSet());
    PosX = x;
    PosY = y;
}

// The text is read after the wait is over, from the row the list still stands on. A cancel leaves
// the edit unchanged.
void THlp::getval(TField &field, QLineEdit *edit, int x, int y, bool readOnly)
{
    init(field, x, y);
    SetListReadOnly(field.DataSet(), readOnly);
    grd->ReadOnly = readOnly;
    QuickOpen = true;
    LastResult = ShowAndWait();
    if (LastResult == 1 && edit)
        edit->setText(field.Text());
}

void THlp::getfromlist(TField &listField, TField &targetField, int x, int y, bool readOnly)
{
    init(listField, x, y);
    SetListReadOnly(listField.DataSet(), readOnly);
    grd->ReadOnly = readOnly;
    TDataSet &list = *listField.DataSet();
    // A partial match is enough to bring the list near the target's value; when nothing matches,
    // the list still opens.
    if (!targetField.IsNull())
        list.Locate(listField.FieldName(), targetField.Value(), loPartialKey);
    TargetState before;
    before.take(*targetField.DataSet());
    QuickOpen = true;
    LastResult = ShowAndWait();
    // With one field as both list and target, standing on the chosen row is already the result,
    // and there is nothing to write.
    if (LastResult == 1 && &listField != &targetField) {
        // The target may have been posted while the list was open. Its earlier edit or insert is
        // resumed first; editUnlessEditing then covers a target that was only browsing.
        before.putBack(*targetField.DataSet());
        if (QWidget *active = QApplication::activeWindow())
            active->repaint();
        editUnlessEditing(*targetField.DataSet());
        targetField.SetValue(listField.Value());
    }
}

// Takes everything from the lookup field: which list to open, the key fields that tie it to the
// target, and the field shown as description. A field without a lookup dataset or an owning
// dataset opens nothing and leaves LastResult as it was.
void THlp::Lookup(TField &lookupField, int x, int y, bool readOnly)
{
    TDataSet *list = lookupField.LookupDataSet;
    TDataSet *target = lookupField.DataSet();
    if (!list || !target)
        return;
    setDataSource(list);
    // Of a key made of several fields only the first is shown as the code; the search below still
    // uses the whole key.
    SetTwoColumns(GetToken(lookupField.LookupKeyFields, QStringLiteral(";"), 1), lookupField.LookupResultField);
    prepareRun(*list, x, y, readOnly);
    const QVariant keys = GetFieldValues(*target, lookupField.KeyFields);
    list->Locate(lookupField.LookupKeyFields, keys);
    SelectSortColumn();
    TargetState before;
    before.take(*target);
    QuickOpen = true;
    LastResult = ShowAndWait();
    if (LastResult != 1)
        return;
    before.putBack(*target);
    editUnlessEditing(*target);
    const QStringList targets = lookupField.KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList keysOfList = lookupField.LookupKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Fields are paired by position, ten at most, and the shorter list sets the end: targets "A;B"
    // with keys "X;Y;Z" write X into A and Y into B, and Z is not used.
    for (int i = 0; i < targets.size() && i < keysOfList.size() && i < 10; ++i)
        target->FieldByName(targets.at(i)).SetValue(list->FieldByName(keysOfList.at(i)).Value());
}

// The two-column opener for a list whose keys are given by name. A null present value leaves the
// list on its current row, and a choice copies the key fields into the target, putting it into
// edit first if needed.
void THlp::DropDown(TDataSet &target, TDataSet &list, const QString &targetFields, const QString &listKeyFields,
                    const QString &resultField, int x, int y, bool readOnly)
{
    setDataSource(&list);
    SetTwoColumns(GetToken(listKeyFields, QStringLiteral(";"), 1), resultField);
    prepareRun(list, x, y, readOnly);
    const QVariant values = GetFieldValues(target, targetFields);
    if (values.isValid() && !values.isNull())
        list.Locate(listKeyFields, values, loPartialKey);
    SelectSortColumn();
    QuickOpen = true;
    LastResult = ShowAndWait();
    if (LastResult == 1) {
        editUnlessEditing(target);
        CopyFieldValues(list, target, listKeyFields, targetFields);
    }
}

QString THlp::ListTitle()
{
    return LangText("Selection Window", "רשימת בחירה");
}

// Takes the first pool slot whose form is gone or idle. An emptied slot is filled again under its
// old number, so slot 2 always yields "Hlp2"; with two lists waiting, a third one is added as
// "Hlp3". Being hidden is not enough to count as idle: reusing a form that still waits would
// replace the list under its opener.
THlp *THlp::GetFreeHelpForm()
{
    auto &forms = pool();
    THlp *form = nullptr;
    for (size_t i = 0; i < forms.size() && !form; ++i) {
        if (!forms[i]) {
            forms[i] = new THlp();
            forms[i]->setObjectName(QStringLiteral("Hlp") + QString::number(i + 1));
            form = forms[i];
        } else if (!forms[i]->isVisible() && !forms[i]->IsWaiting()) {
            form = forms[i];
        }
    }
    if (!form) {
        form = new THlp();
        form->setObjectName(QStringLiteral("Hlp") + QString::number(forms.size() + 1));
        forms.emplace_back(form);
    }
    // A form handed out again starts with the plain caption: a list opened
    // without a caption of its own must not show the one of the list the
    // form showed last (a log).
    form->setWindowTitle(ListTitle());
    return form;
}

// A table marked read-only wins over a false flag. For a dataset of another class the flag alone
// decides. The result makes FormShow hide the button bar.
void THlp::SetListReadOnly(TDataSet *list, bool flag)
{
    auto *table = qobject_cast<TNukTable *>(list);
    ListReadOnly = flag || (table && table->ReadOnlySet());
}

// Selects the column of the last index field: for an index on "A;B" that is B. Without an index,
// or when that field has no column, the selection stays.
void THlp::SelectSortColumn()
{
    auto *table = qobject_cast<TNukTable *>(ListDataSet());
    if (!table || table->IndexFieldNames().isEmpty())
        return;
    const QStringList names = table->IndexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return;
    if (TnukColumn *column = grd->ColumnByField(names.last()))
        grd->SetSelectedIndex(column->Index());
}

// ------------------------------------------------------------------ showing

void THlp::ApplyDefaultColumns()
{
    if (grd->ColumnCount() < 2)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // One field in both columns means there is nothing to tell apart: the first column takes the
    // full 217, which is 50 + 167, and the second is hidden. The other branch has to show it
    // again, since the same form may have hidden it for an earlier list.
    if (grd->Columns(0).FieldName.compare(grd->Columns(1).FieldName, Qt::CaseInsensitive) == 0) {
        grd->SetColumnWidth(0, 217);
        grd->SetColumnWidth(1, 0);
        grd->SetColumnVisible(1, false);
    } else {
        grd->SetColumnWidth(0, 50);
        grd->SetColumnWidth(1, 167);
        grd->SetColumnVisible(1, true);
    }
    if (!rtl) {
        grd->Columns(0).TitleCaption = grd->Columns(1).Width == 0 ? QStringLiteral("Description") : QStringLiteral("Code");
        grd->Columns(1).TitleCaption = QStringLiteral("Description");
        setWindowTitle(ListTitle());
    }
    grd->ApplyColumns();
}

// Prepares the window for one showing, in an order that matters: columns before the width that is
// summed from them, the size before the position that depends on it. Captions are set again each
// time, so they follow the language in force now.
void THlp::FormShow()
{
    if (!HebrewInterface)
        setLayoutDirection(Qt::LeftToRight);
    else
        setLayoutDirection(Qt::RightToLeft);
    SpeedButtonNew->setText(LangText("New", "חדש"));
    SpeedButtonEdit->setText(LangText("Edit", "עדכן"));
    SpeedButtonDelete->setText(LangText("Delete", "מחק"));
    SpeedButtonOK->setText(LangText("OK", "אישור"));
    SpeedButtonCancel->setText(LangText("Cancel", "ביטול"));
    N11->setText(LangText("Refresh Data", "רענן נתונים"));
    N1->setText(LangText("Close", "סגור"));
    N2->setText(LangText("Select", "בחר"));
    N4->setText(LangText("Edit", "עריכה"));
    N5->setText(LangText("New", "חדש"));
    N6->setText(LangText("Delete", "מחק"));
    N8->setText(LangText("Save", "אשר"));
    N9->setText(LangText("Cancel", "בטל"));
    if (QuickOpen)
        ApplyDefaultColumns();
    const QSize screen = screenSize();
    // Starts from 25 and adds one pixel per column: the default 50 and 167 give 25 + 51 + 168 =
    // 244. The sum is cut to the screen's width, but MinClientWidth has the last word.
    int width = 25;
    for (int i = 0; i < grd->ColumnCount(); ++i)
        width += grd->Columns(i).Width + 1;
    width = qMax(qMin(width, screen.width()), MinClientWidth);
    grd->ClearSearchText();
    TDataSet *list = ListDataSet();
    // Remembered so that a cancel can return to the row the list stood on. A closed or empty list
    // leaves an invalid value, which FormClose takes as nothing to return to.
    m_openRecordValues = list && list->Active() && !list->IsEmpty() ? GetRecordValues(*list) : QVariant();
    dsStateChange();
    // At 8 points the button bar adds 22 to the height and a read-only list nothing; at any other
    // size they add 27 and 5.
    const int fontExtra = font().pointSize() == 8 ? 0 : 5;
    int height = BaseHeight + ExtraHeight;
    if (ListReadOnly) {
        BottomPanel->hide();
        height += fontExtra;
    } else {
        BottomPanel->show();
        height += fontExtra == 0 ? 22 : 27;
    }
    resize(width, height);
    LayoutButtons();
    locateposition(PosX, PosY);
    LayoutButtons();
    // Cancel is the result unless Finish says otherwise, so a wait that ends in some other way
    // does not count as a choice.
    SelectResult = 2;
    // The search box takes over the dataset's OnFilterRecord and clears it at the end. A list that
    // comes with its own filter gets no box, or that filter would be lost.
    if (!SearchPanel && !m_topPanel && list && !list->OnFilterRecord && list->Filter().isEmpty())
        CreateSearchPanel();
}

void THlp::showEvent(QShowEvent *event) { QWidget::showEvent(event); }

void THlp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (SearchPanel) {
        SearchLabel->move(width() - SearchLabel->width() - 8, 8);
        SearchEdit->setGeometry(SearchButton->x() + SearchButton->width() + 5, 8,
                                qMax(10, width() - SearchButton->width() - SearchLabel->width() - 25),
                                SearchEdit->height());
    }
}

// Positions are reckoned from the left as for right to left and mirrored for left to right. At a
// width of 300 Delete starts at 1, Edit at 101 and New at 201; New takes the remaining 99, so
// rounding leaves no gap. Cancel and OK split the same strip, since they appear in place of the
// other three.
void THlp::LayoutButtons()
{
    const int w = BottomPanel->width();
    const int h = BarHeight - 1;
    const bool ltr = layoutDirection() == Qt::LeftToRight;
    auto place = [&](QWidget *b, int x, int width) {
        b->setGeometry(ltr ? w - x - width : x, 0, width, h);
    };
    Shape1->setGeometry(0, 0, w, BarHeight);
    const int third = qRound(w / 3.0);
    place(SpeedButtonDelete, 1, third);
    place(SpeedButtonEdit, 1 + third, third);
    place(SpeedButtonNew, 1 + 2 * third, w - 1 - 2 * third);
    const int half = qRound(w / 2.0);
    place(SpeedButtonCancel, 1, half);
    place(SpeedButtonOK, 1 + half, w - 1 - half);
}

// A coordinate of -1 centres the window on that axis. Otherwise x is the window's right edge when
// reading right to left and its left edge when reading left to right: x 500 and width 244 give
// left 256 or 500.
QPoint THlp::PlacedPosition(int x, int y, QSize size, QSize screen, bool rightToLeft)
{
    int left = x == -1 ? (screen.width() - size.width()) / 2 : x - size.width();
    if (!rightToLeft && x != -1)
        left = x;
    left = qMax(left, 10);
    int top = y == -1 ? (screen.height() - size.height()) / 2 : y;
    top = qMax(top, 10);
    // A list that would run below the screen moves up to end 10 pixels above its bottom: top 700
    // with height 200 on a screen 768 high becomes 558.
    if (top + size.height() > screen.height())
        top = screen.height() - size.height() - 10;
    return {left, top};
}

void THlp::locateposition(int x, int y)
{
    move(PlacedPosition(x, y, size(), screenSize(), layoutDirection() == Qt::RightToLeft));
}

// Editing swaps the three list buttons for OK and Cancel. Close and Select are disabled with them,
// so an open edit has to be saved or cancelled before the menu can end the wait.
void THlp::dsStateChange()
{
    TDataSet *list = ListDataSet();
    const bool browse = !list || !list->IsEditing();
    SpeedButtonNew->setVisible(browse);
    SpeedButtonEdit->setVisible(browse);
    SpeedButtonDelete->setVisible(browse);
    SpeedButtonOK->setVisible(!browse);
    SpeedButtonCancel->setVisible(!browse);
    for (QAction *a : {N1, N2, N4, N5, N6})
        a->setEnabled(browse);
    for (QAction *a : {N8, N9})
        a->setEnabled(!browse);
}

// ----------------------------------------------------------------- the wait

int THlp::ShowAndWait()
{
    // Has to be read before show, after which this window is the active one.
    CallerForm = QApplication::activeWindow();
    if (CallerForm == this)
        CallerForm = nullptr;
    // Opened from a modal window (a dialog running its own loop) the list
    // is a window outside that dialog, and Qt would block every key and
    // click meant for it: the list is then modal itself, above the dialog.
    QWidget *modal = QApplication::activeModalWidget();
    const bool overModal = modal && modal != this;
    setWindowModality(overModal ? Qt::ApplicationModal : Qt::NonModal);
    FormShow();
    show();
    raise();
    activateWindow();
    grd->setFocus();
    QEventLoop loop;
    // A set m_loop is the sign that a wait is running; the key filter, cell clicks and
    // deactivation check test it. It is set only after the window is up, so activation changes
    // during the showing cannot cancel the list. It points to a local object and must be cleared
    // as soon as exec returns.
    m_loop = &loop;
    m_closing = false;
    // Filtering at the application lets the list see Enter and Escape before the grid or its cell
    // editor does.
    qApp->installEventFilter(this);
    if (CallerForm)
        CallerForm->installEventFilter(this);
    loop.exec();
    m_loop = nullptr;
    qApp->removeEventFilter(this);
    if (CallerForm)
        CallerForm->removeEventFilter(this);
    // Runs with m_loop already cleared, so handing the activation back to the caller in there does
    // not count as leaving the list.
    FormClose();
    hide();
    if (overModal)
        setWindowModality(Qt::NonModal);
    return SelectResult;
}

// Only records the result and asks the loop to stop; closing up happens in ShowAndWait after the
// running handler has returned. m_closing keeps a deactivation check still in the queue from
// turning a choice into a cancel.
void THlp::Finish(int result)
{
    SelectResult = result;
    m_closing = true;
    if (m_loop)
        m_loop->quit();
}

bool THlp::event(QEvent *event)
{
    // At the moment of the notice the next active window may not be known yet, so the check waits
    // for the next turn of the event loop.
    if (event->type() == QEvent::WindowDeactivate && m_loop)
        QTimer::singleShot(0, this, [this] { checkDeactivation(); });
    return QWidget::event(event);
}

void THlp::checkDeactivation()
{
    if (!m_loop || m_closing || isActiveWindow())
        return;
    // A message box of the list's own rules, the context menu, or a list
    // opened from this one take the activation for a while: not a cancel.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return; // another program took the focus: the list stays open
    // A list opened from this one is waiting itself; cancelling here would pull the lower list
    // away from under it.
    if (auto *other = qobject_cast<THlp *>(active); other && other->IsWaiting())
        return;
    Finish(2);
}

// Serves three sources: the button bar's resizing, the hiding of the caller's window, which
// cancels the list, and key presses from the application. Keys aimed at other windows pass
// untouched, and those in the search box get their own handling.
bool THlp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == BottomPanel && event->type() == QEvent::Resize) {
        LayoutButtons();
        return false;
    }
    if (m_loop && watched == CallerForm && event->type() == QEvent::Hide) {
        Finish(2);
        return false;
    }
    if (!m_loop || event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (SearchEdit && widget == SearchEdit)
        return AutoFilterTextKeyPress(key->key());
    bool used = false;
    // A key whose handling was refused (a failed post has shown its
    // message) goes no further: the grid would post, and refuse, again.
    if (!GuardedCall([&] { used = grdKeyDown(key->key(), key->modifiers()); }, objectName()))
        return true;
    return used;
}

// True when no column after the selected one can still be typed into; hidden, zero-width,
// read-only and fieldless columns are passed over. With three columns of which the last is
// read-only, the second already counts as the last.
bool THlp::lastEditableColumn() const
{
    for (int i = grd->SelectedIndex() + 1; i < grd->ColumnCount(); ++i) {
        const TnukColumn &column = grd->Columns(i);
        TField *field = column.Field();
        if (column.Visible && !column.ReadOnly && field && !field->ReadOnly && column.Width > 0)
            return false;
    }
    return true;
}

// Returns true when the key is used up. While browsing, Enter chooses and Escape cancels. While
// editing, Enter posts and chooses from the last editable column only; in earlier columns it goes
// on to the grid, as does Escape. Combinations with Ctrl or Alt are not touched.
bool THlp::grdKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    TDataSet *list = ListDataSet();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!list || (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (list->IsEditing()) {
        if (enter && lastEditableColumn()) {
            grd->CheckAndPost(list);
            Finish(1);
            return true;
        }
        return false;
    }
    if (enter) {
        Finish(1);
        return true;
    }
    if (key == Qt::Key_Escape) {
        Finish(2);
        return true;
    }
    return false;
}

void THlp::FormClose()
{
    // Comes first because it lifts the search filter: the opening record may be filtered out, and
    // the Locate below could not find it.
    FreeSearchPanel();
    if (CallerForm && CallerForm->isVisible()) {
        CallerForm->activateWindow();
        CallerForm->raise();
    }
    TDataSet *list = ListDataSet();
    if (!list)
        return;
    if (SelectResult == 2) {
        try {
            if (list->IsEditing())
                list->Cancel();
            if (m_openRecordValues.isValid())
                list->Locate(DataFieldNames(*list), m_openRecordValues);
        } catch (...) {
            // Returning to the opening record is a courtesy.
        }
    } else if (list->IsEditing()) {
        // After a choice the unsaved edit is dropped but the list is not moved, because the opener
        // reads the chosen row next.
        list->Cancel();
    }
}

// --------------------------------------------------------------- search box

void THlp::CreateSearchPanel()
{
    SearchPanel = new QFrame(this);
    SearchPanel->setObjectName(QStringLiteral("SearchPanel"));
    SearchPanel->setAutoFillBackground(true);
    QPalette pal = SearchPanel->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0x80));
    pal.setColor(QPalette::WindowText, Qt::white);
    SearchPanel->setPalette(pal);
    SearchPanel->setFixedHeight(SearchPanelHeight);
    SearchButton = new QToolButton(SearchPanel);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    SearchButton->setCheckable(true);
    SearchButton->setText(LangText("Find", "חפש"));
    SearchButton->setFocusPolicy(Qt::NoFocus);
    SearchLabel = new QLabel(LangText("Find", "חיפוש"), SearchPanel);
    SearchLabel->adjustSize();
    SearchEdit = new QLineEdit(SearchPanel);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchButton->setGeometry(8, 5, SearchLabel->width(), SearchEdit->sizeHint().height());
    SearchLabel->move(width() - SearchLabel->width() - 8, 8);
    SearchEdit->setGeometry(SearchButton->x() + SearchButton->width() + 5, 5,
                            qMax(10, width() - SearchButton->width() - SearchLabel->width() - 25),
                            SearchEdit->sizeHint().height());
    m_layout->insertWidget(m_topPanel ? 1 : 0, SearchPanel);
    resize(width(), height() + 0);
    connect(SearchButton, &QToolButton::clicked, this, Guarded([this] { AutoFilterBtnClick(); }));
    // Setting the function filters nothing by itself; rows are tested once AutoFilterBtnClick
    // switches filtering on.
    if (TDataSet *list = ListDataSet())
        list->OnFilterRecord = [this](TDataSet &l) { return AutoFilterHaving(l); };
}

// Takes the box away and gives the dataset back without the filter function, which captures this
// form and must not stay on a dataset used elsewhere. Calling it without a box does nothing.
void THlp::FreeSearchPanel()
{
    if (!SearchPanel)
        return;
    TDataSet *list = ListDataSet();
    if (SearchButton->isChecked()) {
        SearchButton->setChecked(false);
        // Showing every row again moves the list to its first row: it goes
        // back to the row it stood on, the row the user chose.
        if (list)
            GuardedCall([list] {
                // A closed or empty list has no row to keep and is marked with -1.
                const TBookmark chosen = list->Active() && !list->IsEmpty() ? list->GetBookmark() : -1;
                list->SetFiltered(false);
                if (chosen >= 0 && list->BookmarkValid(chosen))
                    list->GotoBookmark(chosen);
            });
    }
    if (list)
        list->OnFilterRecord = nullptr;
    m_layout->removeWidget(SearchPanel);
    // Deleting at once works because this runs after the wait: the key press or click that ended
    // it has already returned from these widgets.
    delete SearchPanel;
    // Other methods test these pointers to see whether there is a box, and FormShow makes a new
    // one only when SearchPanel is null.
    SearchPanel = nullptr;
    SearchButton = nullptr;
    SearchLabel = nullptr;
    SearchEdit = nullptr;
}

bool THlp::AutoFilterTextKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Checking the button in code does not emit clicked, so the handler is called here
        // directly.
        SearchButton->setChecked(true);
        GuardedCall([this] { AutoFilterBtnClick(); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        // The first Escape removes an applied filter and keeps the list open; with no filter
        // applied Escape cancels the list.
        if (SearchButton->isChecked()) {
            SearchButton->setChecked(false);
            GuardedCall([this] { AutoFilterBtnClick(); });
        } else {
            Finish(2);
        }
        return true;
    }
    return false;
}

void THlp::AutoFilterBtnClick()
{
    TDataSet *list = ListDataSet();
    if (!list)
        return;
    // The row is marked before filtering changes the position, and -1 means there was none to
    // mark.
    TBookmark mark = -1;
    try {
        mark = list->GetBookmark();
    } catch (...) {
    }
    if (SearchButton->isChecked()) {
        // When the filter is already on, the text may have changed since; switching it off and on
        // again has the rows tested against the new text.
        if (list->Filtered())
            list->SetFiltered(false);
        list->SetFiltered(true);
    } else {
        list->SetFiltered(false);
    }
    try {
        if (mark >= 0 && list->BookmarkValid(mark))
            list->GotoBookmark(mark);
    } catch (...) {
        // The kept record may be filtered out.
    }
}

// Decides for one row whether it shows. The whole search text is tried on each of the first two
// columns by itself, and one match is enough. Without a search box every row passes.
bool THlp::AutoFilterHaving(TDataSet &list)
{
    if (!SearchEdit)
        return true;
    const QString conditions = SearchEdit->text();
    for (int i = 0; i < 2 && i < grd->ColumnCount(); ++i) {
        TField *field = list.FindField(grd->Columns(i).FieldName);
        if (field && MatchIncludeExclude(field->DisplayText(), conditions))
            return true;
    }
    return false;
}

// ------------------------------------------------------------- the grid hook

void THlp::InstallGridHook()
{
    // The hook is a static member of the grid class, so one installation serves the program's
    // grids. It returns true when the user chose a row.
    TNukGrid::ShowHelpList = [](TNukGrid &grid, TDataSet &list, const QString &displayFields, const QString &widths,
                                QPoint at, bool readOnly) -> bool {
        TnukColumn *column = grid.SelectedColumn();
        TField *field = grid.SelectedField();
        THlp *form = column ? qobject_cast<THlp *>(column->HelpForm) : nullptr;
        // A column may name its own form, but one already waiting cannot take a second list, so
        // the pool supplies another.
        if (!form || form->IsWaiting())
            form = GetFreeHelpForm();
        form->setWindowTitle(ListTitle());
        // A grid that lies on a pick list opens its list a little below that
        // window's top.
        if (auto *owner = qobject_cast<THlp *>(grid.window()); owner && owner != form)
            at.setY(owner->y() + 50);
        // The grid's own lookup column: the list stands on the cell's values
        // and a choice writes its keys into the cell's key fields.
        TDataSet *target = nullptr;
        QString targetFields, listKeys, result;
        if (column && field) {
            // A lookup set on the column goes before the one of its field, and the key and result
            // names are then taken from that same side.
            const bool own = column->LookupDataset != nullptr;
            TDataSet *columnList = own ? column->LookupDataset : field->LookupDataSet;
            // When the list is not this column's lookup, the target stays null: the list is still
            // shown and the result returned, but no field is written.
            if (columnList == &list) {
                target = grid.DataSet();
                targetFields = own ? column->KeyFields : field->KeyFields;
                listKeys = own ? column->LookupKeyFields : field->LookupKeyFields;
                result = own ? column->LookupResultField : field->LookupResultField;
            }
        }
        // A target is set only where there is a column, which makes reading the column here sound.
        // Without display fields the standard code and description pair is used; otherwise the
        // named columns and widths.
        if (target && column->DisplayFields.isEmpty()) {
            form->DropDown(*target, list, targetFields, listKeys, result, at.x(), at.y(), readOnly);
        } else {
            form->ShowHelpList(target, list, targetFields, listKeys, displayFields, widths, at.x(), at.y(), readOnly);
        }
        return form->LastResult == 1;
    };
}
