#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class TDM;
class TDataSource;
class TNukListBoxNoDb;
class TNukListBtn;
class TNukTable;

// The target of a copy: a project, one of its contracts (version 0) and,
// for a contract handled by spaces, one space. The frame keeps its own
// datasets: moving through it never moves the data module's current
// project or contract (the source of the copy). Only the projects and the
// contract kinds the user may see are listed. A copy dialog embeds it and
// reads TargetPr, TargetTpr, TargetIsSp and TargetSp.
class TSelectToTprFrame : public QFrame
{
    Q_OBJECT
public:
    // dm must outlive the frame.
    explicit TSelectToTprFrame(TDM &dm, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // project
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // contract
    TNukListBoxNoDb *NukListBoxNoDb3 = nullptr; // space
    TNukListBtn *NukListBtn1 = nullptr, *NukListBtn2 = nullptr, *NukListBtn3 = nullptr;
    TNukTable *Tb_Pr = nullptr, *Tb_Tpr = nullptr, *Tb_Sp = nullptr;
    TDataSource *Ds_Pr = nullptr;
    // Fired after every change of the choice.
    std::function<void()> OnUserAction;

    // The lists for a new showing, on the module's current project and
    // contract.
    void Prepare();
    void SetSpaceEnabled(bool enabled);
    // For dialogs without a target space.
    void HideSpace();
    void SetEnglishCaptions();
    void NukListBoxNoDb1Change();
    void NukListBoxNoDb2Change();

    QString TargetPr() const;
    QString TargetTpr() const;
    bool TargetIsSp() const;
    // The chosen space ("" when the selector is off).
    QString TargetSp() const;

private:
    TDM &m_dm;
    bool m_spaceEnabled = false;
};
