#pragma once

#include "platform/db/DataSet.h"

#include <QLineEdit>
#include <QPointer>
#include <functional>

class THlp;

// What the user has typed into a code box so far: the text before the
// selection (a typed character replaces it), else before the cursor.
QString TypedPrefix(const QLineEdit &edit);

// A code box bound to no record: its value is the current record of its
// lookup dataset. Typing completes the code from LookupField (the rest of the
// match selected; an unmatched character is refused), Esc brings back the
// text the box had before the first typed character, and Alt+Down (or its
// list button) opens the pick list under the box. Each box keeps its own Esc
// text. Without a lookup dataset it is a plain edit.
class TNukListBoxNoDb : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNukListBoxNoDb(QWidget *parent = nullptr);

    TDataSet *LookupDataset() const { return m_lookupDataset; }
    void SetLookupDataset(TDataSet *dataSet);
    const QString &LookupField() const { return m_lookupField; }
    void SetLookupField(const QString &field);
    QString LookupCod;
    QString LookupTeur;
    QString DisplayFields;
    QString DisplayFieldsWidth;
    bool ReadOnlyHelpList = false;
    bool ReturnToStartingPosition = false;
    QPointer<TNukListBoxNoDb> ListBoxToUpdate;
    QString ListBoxToUpdateField;
    bool ShowDisplayText = false;
    // A pick-list window to use instead of a free one of the pool.
    QPointer<THlp> HelpForm;
    // The LookupCod value of the lookup dataset's current record, refreshed
    // at every change of the text.
    QString CodeText;
    bool CodeIsNull = true;

    using Event = std::function<void(TNukListBoxNoDb &)>;
    Event OnNeedHelp;
    Event BeforeHelpListOpen;
    Event AfterHelpListClosed;
    // The box's own change event (after the box's bookkeeping).
    Event OnChange;

    bool BoxModified() const { return m_modified; }
    void RefreshText();
    void OpenAndRefresh();
    void ClearSilently();
    // Every visible field of the lookup dataset as a column, 100 pixels each.
    void DisplayAllVisibleFields();
    void DoNeedHelp();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void change();

private:
    void setTextDetached(const QString &text);

    QPointer<TDataSet> m_lookupDataset;
    QString m_lookupField;
    bool m_modified = false;
    bool m_changeDetached = false;
    QString m_escText;
};
