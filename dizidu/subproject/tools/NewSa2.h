#pragma once

#include "NewSa.h"

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;
class TNukListBoxNoDb;
class TNukListBtn;
class TNewSa3;

// Step 2 of the add-item wizard: the item's building, chapter and
// sub-chapter, and its code. The code proposed for the chosen levels stands
// in an editable box; a blank code or one the contract already has is
// refused. The special kinds 2 to 5 take their fixed chapter (made under
// the building when missing); the other kinds choose a chapter.
class TNewSa2 : public TNewSa
{
    Q_OBJECT
public:
    explicit TNewSa2(TDM &dm, QWidget *parent = nullptr);

    QWidget *PanelSelectMivne = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb3 = nullptr; // building
    TNukListBoxNoDb *NukListBoxNoDb4 = nullptr; // chapter
    TNukListBoxNoDb *NukListBoxNoDb5 = nullptr; // sub-chapter
    TNukListBtn *NukListBtn3 = nullptr, *NukListBtn4 = nullptr, *NukListBtn5 = nullptr;
    QLabel *LabelPrk = nullptr;
    QLineEdit *EditCode = nullptr; // "קוד סעיף"
    QString NewCode;
    // The chosen kind and its text as step 1 lists it.
    std::function<int()> Kind;
    std::function<QString()> KindText;
    TNewSa3 *Step3 = nullptr;

    // The fixed chapter of a kind ("" for kinds that choose their chapter).
    static QString FixedChapter(int kind);
    void Reset();
    void EnsureFixedChapter();
    void NextClick() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildingChanged();
    void proposeCode();
};
