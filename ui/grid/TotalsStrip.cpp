// The totals line under a grid.
#include "TotalsStrip.h"

#include "NukColumn.h"
#include "NukGrid.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral("TotalDBEdit_");

// A total wider than its column's box would show only its right end: a
// negative sum without its sign, a large one without its first digits. The
// box's font is made smaller until the whole figure fits (its full text in
// the tooltip meanwhile); past the smallest legible size its beginning is
// shown, the sign with it.
void fitText(QLineEdit *edit, const QFont &normal)
{
    constexpr qreal smallest = 6;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QMargins margins = edit->textMargins();
    // The line edit keeps two pixels free on either side of its text.
    const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - margins.left()
                     - margins.right() - 4;
    const QString text = edit->text();
    QFont font = normal;
    if (normal.pointSizeF() > 0)
        while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > smallest)
            font.setPointSizeF(std::max(smallest, font.pointSizeF() - 0.5));
    // A box whose figure fits takes the strip's font again (as it follows
    // the strip's later changes); one written again only when it changes.
    if (font == normal) {
        if (edit->testAttribute(Qt::WA_SetFont))
            edit->setFont(QFont());
    } else if (edit->font() != font) {
        edit->setFont(font);
    }
    const bool fits = QFontMetrics(font).horizontalAdvance(text) <= room;
    const QString tip = font == normal ? QString() : text;
    if (edit->toolTip() != tip)
        edit->setToolTip(tip);
    const int shown = fits ? int(text.size()) : 0;
    if (edit->cursorPosition() != shown)
        edit->setCursorPosition(shown);
}

} // namespace

TTotalsStrip::TTotalsStrip(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TotalsPanel"));
    setFixedHeight(QLineEdit().sizeHint().height() + 6);
}

void TTotalsStrip::SetGrid(TNukGrid *grid)
{
    if (m_grid) {
        m_grid->viewport()->removeEventFilter(this);
        disconnect(m_grid->horizontalScrollBar(), nullptr, this, nullptr);
        disconnect(m_grid->horizontalHeader(), nullptr, this, nullptr);
    }
    m_grid = grid;
    if (!grid)
        return;
    // The boxes come back when the grid paints its columns.
    grid->viewport()->installEventFilter(this);
    m_lastScroll = grid->horizontalScrollBar()->value();
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != m_lastScroll)
            HideBoxes();
        m_lastScroll = value;
    });
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { Place(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { Place(); });
}

QLineEdit *TTotalsStrip::makeBox(const QString &fieldName)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(kPrefix + fieldName);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setLayoutDirection(Qt::LeftToRight);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setStyleSheet(QStringLiteral("background-color: #E8FFE8;"));
    edit->hide();
    return edit;
}

void TTotalsStrip::Clear()
{
    for (QLineEdit *e : findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly))
        delete e;
}

void TTotalsStrip::SetTotals(const QList<QPair<QString, QString>> &fieldTexts)
{
    // A box of a field that stays is kept (only its text changes); the
    // others go.
    QList<QLineEdit *> kept;
    for (const auto &[field, text] : fieldTexts) {
        QLineEdit *box = Box(field);
        if (!box)
            box = makeBox(field);
        box->setText(text);
        fitText(box, font());
        kept << box;
    }
    for (QLineEdit *e : findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly))
        if (!kept.contains(e))
            delete e;
    Place();
}

void TTotalsStrip::SetTotalsRow(TDataSet &totals, const QString &format)
{
    QList<QPair<QString, QString>> texts;
    const bool hasRow = totals.Active() && !totals.IsEmpty();
    for (int i = 0; i < totals.FieldCount(); ++i) {
        TField &f = totals.Fields(i);
        QString text;
        if (hasRow && !f.IsNull())
            text = f.IsNumeric() ? FormatFloatPattern(f.DisplayFormat.isEmpty() ? format : f.DisplayFormat, f.AsFloat())
                                 : f.AsString();
        texts << qMakePair(f.FieldName(), text);
    }
    SetTotals(texts);
}

void TTotalsStrip::SetTexts(const QList<QPair<QString, QString>> &fieldTexts)
{
    for (const auto &[field, text] : fieldTexts)
        if (QLineEdit *box = Box(field)) {
            box->setText(text);
            fitText(box, font());
        }
}

QLineEdit *TTotalsStrip::Box(const QString &fieldName) const
{
    for (QLineEdit *e : findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly))
        if (e->objectName().mid(kPrefix.size()).compare(fieldName, Qt::CaseInsensitive) == 0)
            return e;
    return nullptr;
}

QString TTotalsStrip::Text(const QString &fieldName) const
{
    QLineEdit *box = Box(fieldName);
    return box ? box->text() : QString();
}

void TTotalsStrip::HideBoxes()
{
    for (QLineEdit *e : findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly))
        e->hide();
}

void TTotalsStrip::Place()
{
    if (!m_grid)
        return;
    QHeaderView *header = m_grid->horizontalHeader();
    QWidget *common = window();
    // Both stand in one window: the viewport's place measured from the
    // strip's left edge.
    const int offset = m_grid->viewport()->mapTo(common, QPoint()).x() - mapTo(common, QPoint()).x();
    const int viewportWidth = m_grid->viewport()->width();
    for (QLineEdit *edit : findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly)) {
        const QString field = edit->objectName().mid(kPrefix.size());
        int column = -1;
        for (int i = 0; i < m_grid->ColumnCount(); ++i)
            if (m_grid->Columns(i).FieldName.compare(field, Qt::CaseInsensitive) == 0 && !header->isSectionHidden(i))
                column = i;
        if (column < 0) {
            edit->hide();
            continue;
        }
        // The header gives the section's place in the viewport as drawn:
        // from the right edge in a right-to-left grid, so the box mirrors
        // with it.
        const int left = header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        edit->setGeometry(offset + left, 3, width, height() - 6);
        fitText(edit, font());
        edit->setVisible(left + width > 0 && left < viewportWidth);
    }
}

bool TTotalsStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (m_grid && watched == m_grid->viewport() && event->type() == QEvent::Paint)
        Place();
    return QWidget::eventFilter(watched, event);
}
