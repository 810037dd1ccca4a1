/*
 * Binds a check box, a radio group and a memo to one field each of a data source's current record.
 * Signals of the source run the link's show function, which repaints the control from the field. A
 * user's change goes the other way through Write, which puts the record into edit, sets the value
 * and repaints, so the control ends up showing what the field holds. Bind must have run before a
 * control has a field to show or write.
 */
#include "ContractPageControls.h"

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/forms/ExceptionGuard.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSignalBlocker>

namespace ContractPageControls {

TFieldLink::TFieldLink(QWidget *, std::function<void()> show)
    : m_show(std::move(show))
{
}

void TFieldLink::Bind(TDataSource *source, const QString &field)
{
    // Without this, a control bound a second time would still repaint on signals of its former
    // source.
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_source = source;
    m_field = field;
    if (source) {
        m_links << connect(source, &TDataSource::dataChanged, this, [this] { Show(); });
        m_links << connect(source, &TDataSource::dataSetChanged, this, [this] { Show(); });
    }
    Show();
}

TDataSource *TFieldLink::Source() const
{
    return m_source;
}

TDataSet *TFieldLink::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

TField *TFieldLink::Field() const
{
    TDataSet *ds = DataSet();
    return ds && ds->Active() ? ds->FindField(m_field) : nullptr;
}

bool TFieldLink::Write(const QVariant &value)
{
    TDataSet *ds = DataSet();
    TField *f = Field();
    if (!ds || !f || f->ReadOnly || (ds->IsEmpty() && !ds->IsEditing())) {
        Show();
        return false;
    }
    // ok is set last, so an exception from Edit or SetValue leaves it false and the repaint below
    // restores the stored value.
    bool ok = false;
    GuardedCall([&] {
        if (!ds->IsEditing())
            ds->Edit();
        f->SetValue(value);
        ok = true;
    }, m_field);
    Show();
    return ok;
}

TDBCheckBox::TDBCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), Link(this, [this] {
          const QSignalBlocker block(this);
          TField *f = Link.Field();
          setChecked(f && !f->IsNull() && f->AsBoolean());
      })
{
}

void TDBCheckBox::nextCheckState()
{
    // The base method is not called: the box changes through the repaint in Write, so a refused
    // edit leaves the old state visible.
    if (Link.Write(QVariant(!isChecked() ? 1 : 0)) && OnClick)
        GuardedCall([this] { OnClick(); }, objectName());
}

TDBRadioGroup::TDBRadioGroup(const QString &title, const QStringList &items, const QVariantList &values, QWidget *parent)
    : QGroupBox(title, parent), Link(this, [this] {
          TField *f = Link.Field();
          const int index = f && !f->IsNull() ? int(Values.indexOf(f->Value())) : -1;
          const QSignalBlocker block(Buttons);
          // An exclusive group keeps one button checked; switched off, index -1 (null or unlisted
          // value) can clear them all.
          Buttons->setExclusive(false);
          for (QAbstractButton *b : Buttons->buttons())
              b->setChecked(Buttons->id(b) == index);
          Buttons->setExclusive(true);
      }),
      Values(values)
{
    Buttons = new QButtonGroup(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], this);
        b->setObjectName(QStringLiteral("Item") + QString::number(i));
        Buttons->addButton(b, i);
        row->addWidget(b);
    }
    connect(Buttons, &QButtonGroup::idClicked, this, [this](int id) { choose(id); });
}

int TDBRadioGroup::ItemIndex() const
{
    return Buttons->checkedId();
}

void TDBRadioGroup::choose(int index)
{
    bool allowed = false;
    GuardedCall([&] {
        if (BeforeChange)
            BeforeChange();
        allowed = true;
    }, objectName());
    // Qt has already checked the clicked button, so a refusal must repaint the stored choice.
    if (!allowed) {
        Link.Show();
        return;
    }
    Link.Write(Values.value(index));
}

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent), Link(this, [this] {
          // A data signal during typing must not replace text that is not yet written.
          if (m_typed)
              return;
          TField *f = Link.Field();
          const QString text = f ? f->AsString() : QString();
          if (toPlainText() != text)
              setPlainText(text);
      })
{
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    const QString before = toPlainText();
    QPlainTextEdit::keyPressEvent(event);
    if (toPlainText() != before)
        m_typed = true;
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (!m_typed)
        return;
    // Cleared before Write, because the repaint at its end is skipped while the flag is set.
    m_typed = false;
    const QString text = toPlainText();
    Link.Write(text.isEmpty() ? QVariant() : QVariant(text));
}

} // namespace ContractPageControls
