#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class TDataSet;
class TField;
class TNukGrid;

enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

// One column of a TNukGrid: the column settings of a data grid (field, title,
// width, visibility, read-only, button style, pick list, alignment) and the
// lookup, display and hint settings of the system's grids. The grid owns its
// columns; a column's index is its position in the grid.
class TnukColumn
{
public:
    explicit TnukColumn(TNukGrid *grid);
    TnukColumn(const TnukColumn &) = delete;
    TnukColumn &operator=(const TnukColumn &) = delete;

    TNukGrid *Grid() const { return m_grid; }
    int Index() const;
    // The field of the grid's dataset the column shows; nullptr when the
    // dataset is closed or has no such field.
    TField *Field() const;

    QString FieldName;
    QString TitleCaption;
    int Width = 64;
    bool Visible = true;
    bool ReadOnly = false;
    TColumnButtonStyle ButtonStyle = TColumnButtonStyle::cbsAuto;
    QStringList PickList;
    int DropDownRows = 7;
    // Empty: the field's alignment.
    Qt::Alignment Alignment;
    bool KeepFieldAlignment = false;

    // Pick-list source for a column whose field is not a lookup field.
    TDataSet *LookupDataset = nullptr;
    QString LookupKeyFields;
    QString KeyFields;
    QString LookupResultField;
    QString DisplayFields;
    QString DisplayFieldsWidth;
    bool MemoDisp = false;
    bool BooleanDisp = false;
    QString Hint;
    QString AlternativeToMemo;
    bool IsL2R = false;

    bool AutoEditBoolean() const { return m_autoEditBoolean; }
    // Kept False unless the column's field is a Boolean one (or it has none).
    void SetAutoEditBoolean(bool on);

    // Hidden by design, yet offered in the grid's displayed-columns menu.
    bool Choosable = false;
    // Design layout, taken once per grid; OrgIndex is -1 until then.
    int OrgWidth = 0;
    bool OrgVisible = true;
    int OrgIndex = -1;
    // Position read from the user's saved layout.
    int SavedPosition = 0;
    // A pick-list window this column uses instead of a free one.
    QPointer<QWidget> HelpForm;
    // Delete may clear the column even when it is read-only.
    bool AllowClear = false;

    // The effective alignment (column's, else the field's).
    Qt::Alignment EffectiveAlignment() const;
    // The title caption, else the field's display name.
    QString Caption() const;

private:
    TNukGrid *m_grid;
    bool m_autoEditBoolean = false;
};
