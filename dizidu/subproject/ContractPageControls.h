#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVariantList>
#include <functional>

class QButtonGroup;
class TDataSet;
class TDataSource;
class TField;

// The data-aware check box, radio group and memo of the contract tab: each
// shows one field of the data source's current record and writes a user's
// change into it (the record goes into edit first; a refusal there puts the
// control back). The edits and pick boxes of the tab are TNukListBox.
namespace ContractPageControls {

// A bound control's link to its field.
class TFieldLink : public QObject
{
    Q_OBJECT
public:
    TFieldLink(QWidget *control, std::function<void()> show);
    TDataSource *Source() const;
    void Bind(TDataSource *source, const QString &field);
    TDataSet *DataSet() const;
    TField *Field() const;
    // Puts the record into edit and writes the value; false (and the control
    // shown again) when the edit was refused.
    bool Write(const QVariant &value);
    void Show() { if (m_show) m_show(); }

private:
    QPointer<TDataSource> m_source;
    QString m_field;
    std::function<void()> m_show;
    QList<QMetaObject::Connection> m_links;
};

class TDBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    TDBCheckBox(const QString &text, QWidget *parent = nullptr);
    TFieldLink Link;
    // Runs after a user's change was written (the box shows the new value).
    std::function<void()> OnClick;

protected:
    void nextCheckState() override;
};

// Radio buttons over the item values (Items[i] stands for Values[i]).
class TDBRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TDBRadioGroup(const QString &title, const QStringList &items, const QVariantList &values, QWidget *parent = nullptr);
    TFieldLink Link;
    // Asked before a user's choice is written; an exception refuses it.
    std::function<void()> BeforeChange;
    QButtonGroup *Buttons = nullptr;
    QVariantList Values;
    int ItemIndex() const;

private:
    void choose(int index);
};

class TDBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    TFieldLink Link;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_typed = false;
};

} // namespace ContractPageControls
