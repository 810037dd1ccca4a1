#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QRadioButton;
class TDataSet;
class TDataSource;
class TField;

// A group of radio items bound to a field of the current record: item i
// stands for Values[i] (its index + 1 when no values are given, as the
// numbered kinds are stored). A user's choice puts the record into edit
// and writes the field; a value the record brings in moves the choice
// (none for a value of no item). OnClick runs in either case, with byUser
// telling which.
class TDBRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TDBRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);

    QStringList Values;
    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return m_source; }
    void SetDataField(const QString &name);
    TDataSet *DataSet() const;
    TField *Field() const;

    int ItemIndex() const;
    QRadioButton *Item(int index) const;
    int Count() const { return int(m_items.size()); }
    // A user's click on item index.
    void ClickItem(int index);

    std::function<void(TDBRadioGroup &, bool byUser)> OnClick;
    void ResetToField();

private:
    QString valueOf(int index) const;
    void showIndex(int index);

    QButtonGroup *m_group = nullptr;
    QList<QRadioButton *> m_items;
    QPointer<TDataSource> m_source;
    QString m_dataField;
    QList<QMetaObject::Connection> m_links;
    bool m_writing = false;
    int m_shown = -2;
};
