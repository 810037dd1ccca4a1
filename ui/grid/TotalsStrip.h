#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class TDataSet;
class TNukGrid;

// The totals line under a grid: one read-only box per summed column, named
// "TotalDBEdit_" + the field name, standing under its column (mirrored with
// the grid in the right-to-left interface) and as wide as it. The boxes stay
// hidden until the grid draws; scrolling the grid sideways hides them until
// the grid draws its columns again. The strip is the panel under the grid
// (a form lays it out) and is fed by a totals row: field names and values.
class TTotalsStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TTotalsStrip(QWidget *parent = nullptr);

    // The grid whose columns the boxes follow.
    void SetGrid(TNukGrid *grid);
    TNukGrid *Grid() const { return m_grid; }

    // One box per field of the totals row's current record (its fields' own
    // display formats, else "#,###"), or per pair of field and shown text;
    // the boxes of other fields go.
    void SetTotalsRow(TDataSet &totals, const QString &format = QStringLiteral("#,###"));
    void SetTotals(const QList<QPair<QString, QString>> &fieldTexts);
    // Changes the texts of the boxes that exist (no box is made or dropped).
    void SetTexts(const QList<QPair<QString, QString>> &fieldTexts);
    void Clear();

    // The box of a field (nullptr when none) and its text.
    QLineEdit *Box(const QString &fieldName) const;
    QString Text(const QString &fieldName) const;

    // Places every box under its column as the grid now stands; a box whose
    // column is hidden, missing or out of sight is hidden.
    void Place();
    // Hides every box until the grid draws again.
    void HideBoxes();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *makeBox(const QString &fieldName);

    QPointer<TNukGrid> m_grid;
    int m_lastScroll = 0;
};
