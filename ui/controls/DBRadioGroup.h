#pragma once

#include "FieldDataLink.h"

#include <QGroupBox>
#include <QPointer>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QGridLayout;
class QRadioButton;
class TDataSet;
class TDataSource;
class TField;

// A group of radio items bound to a field of the current record: item i
// stands for Values[i] (its index + 1 when no values are given, as the
// numbered kinds are stored). A user's choice puts the record into edit
// and writes the field; a value the record brings in moves the choice
// (none for a value of no item). OnClick runs in either case, with byUser
// telling which. BeforeChange is asked before a user's choice is written:
// an exception there refuses it and the choice shown goes back, as it does
// when the dataset has no record or refuses the edit. The items stand in
// Columns columns (one by default), filled top to bottom.
class TDBRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TDBRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);

    QStringList Values;
    void SetDataSource(TDataSource *source) { m_link.SetDataSource(source); }
    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataField(const QString &name) { m_link.SetDataField(name); }
    TDataSet *DataSet() const { return m_link.DataSet(); }
    TField *Field() const { return m_link.Field(); }

    int ItemIndex() const;
    QRadioButton *Item(int index) const;
    int Count() const { return int(m_items.size()); }
    // A user's click on item index.
    void ClickItem(int index);

    std::function<void(TDBRadioGroup &, bool byUser)> OnClick;
    std::function<void()> BeforeChange;
    void ResetToField();

    int Columns() const { return m_columns; }
    void SetColumns(int columns);

private:
    QString valueOf(int index) const;
    void showIndex(int index);

    void placeItems();

    QButtonGroup *m_group = nullptr;
    QGridLayout *m_layout = nullptr;
    QList<QRadioButton *> m_items;
    TFieldDataLink m_link{this, [this] { ResetToField(); }, true};
    bool m_writing = false;
    int m_shown = -2;
    int m_columns = 1;
};
