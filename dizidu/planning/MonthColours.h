#pragma once

#include <QColor>
#include <QDate>
#include <QIdentityProxyModel>
#include <functional>

class TDataSetModel;

// The cash-flow grids' colours over a dataset model: month cells up to the
// work month tinted EAFFEA, except on the current row (unless asked), and
// rows a rule picks painted in their own colour. A cell of the current row
// is edited as its field's text.
class TMonthColours : public QIdentityProxyModel
{
    Q_OBJECT
public:
    TMonthColours(TDataSetModel *source, QObject *parent = nullptr);

    std::function<QDate()> WorkMonth;
    bool TintCurrentRow = false;
    // A colour for a whole row (by the dataset's row), or an invalid colour.
    std::function<QColor(int row)> RowColour;
    // A totals row's cell painted navy with white text (the column the main
    // grid has selected while it has the focus; -1: none).
    std::function<int()> FocusColumn;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TDataSetModel *m_source;
};
