/*
 * Collects tab-separated lines in a grid inside a right-to-left window and prints the grid's rows
 * on request. AddLine fills the grid one row at a time and PrintTo reads the rows back from it.
 * m_hasLines tells AddLine whether a line is the first, so a new list with other columns needs
 * Clear before its first line.
 */
#include "ErrRep.h"

#include "StringGrid.h"
#include "core/lib/ControlHelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

TErrRep::TErrRep(QWidget *parent)
    : QDialog(parent)
{
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("דו\"ח שגויים"));
    resize(474, 317);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StringGrid1 = new TStringGrid(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(StringGrid1, 1);
    BottomPanel = new QFrame(this);
    BottomPanel->setFixedHeight(41);
    layout->addWidget(BottomPanel);
    SpeedButton2 = new QPushButton(QStringLiteral("הדפס"), BottomPanel);
    SpeedButton2->setGeometry(8, 6, 80, 28);
    Panel2 = new QFrame(BottomPanel);
    Panel2->setGeometry(0, 3, 120, 34);
    SpeedButton1 = new QPushButton(QStringLiteral("סגור"), Panel2);
    SpeedButton1->setGeometry(10, 3, 100, 28);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { close(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    Clear();
}

TErrRep *ErrRep()
{
    // The one window is kept for the life of the process, so its lines stay until Clear. This
    // plain pointer does not notice a deletion, so callers must not delete the form.
    static TErrRep *form = nullptr;
    if (!form)
        form = new TErrRep();
    return form;
}

void TErrRep::Clear()
{
    StringGrid1->ClearGrid();
    m_hasLines = false;
}

void TErrRep::AddLine(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    const bool first = !m_hasLines;
    if (first)
        StringGrid1->SetColCount(int(fields.size()));
    // The first line goes into row 0 whatever RowCount says after a clear. Later lines go one past
    // the last row, which relies on SetCells to add that row.
    const int row = first ? 0 : StringGrid1->RowCount();
    for (int c = 0; c < StringGrid1->ColCount(); ++c)
        StringGrid1->SetCells(c, row, fields.value(c));
    // A cell wider than its column widens the column.
    const QFontMetrics fm(StringGrid1->font());
    for (int c = 0; c < StringGrid1->ColCount(); ++c) {
        // Columns only grow, with 10 pixels to spare: a text 90 pixels wide turns a column of 64
        // into one of 100.
        const int w = fm.horizontalAdvance(StringGrid1->Cells(c, row)) + 10;
        if (w > StringGrid1->columnWidth(c))
            StringGrid1->setColumnWidth(c, w);
    }
    m_hasLines = true;
}

void TErrRep::PrintTo(QPagedPaintDevice &device)
{
    QPainter p(&device);
    QFont f = font();
    f.setPointSize(12);
    p.setFont(f);
    p.setLayoutDirection(Qt::RightToLeft);
    const int pageWidth = p.viewport().width();
    const int pageHeight = p.viewport().height();
    // Measured through the painter, so the line height is in the device's units, as the page size
    // above is.
    const int lineHeight = p.fontMetrics().height();
    int y = 0;
    for (int r = 0; r < StringGrid1->RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < StringGrid1->ColCount(); ++c)
            cells << StringGrid1->Cells(c, r);
        const QString text = cells.join(QLatin1Char('\t'));
        // The break comes before a line that would not fit whole: with a page height of 1000 and
        // lines of 300, rows start at 0, 300 and 600, and the fourth (900 + 300 > 1000) opens a
        // new page.
        if (y + lineHeight > pageHeight) {
            device.newPage();
            y = 0;
        }
        p.drawText(QRect(0, y, pageWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter, text);
        y += lineHeight;
    }
}

void TErrRep::SpeedButton2Click()
{
    QPrinter printer;
    printer.setFromTo(1, 999);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 999);
    if (dialog.exec() == QDialog::Accepted)
        PrintTo(printer);
}

void TErrRep::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // No layout holds Panel2, so it must be centred again whenever the window's size changes.
    CenterControl(Panel2);
}
