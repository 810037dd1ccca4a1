#pragma once

#include <QObject>
#include <QString>

class TDM;
class TDataSet;
class TField;
class TNukParams;

// The projects facet of the contracts data module: the project list (Tb_Pr)
// with the filter every project list applies, its guards and lookups, the
// services of the working window when the project or the contract changes,
// and the building structure (the selection lists and the editing tree). It
// works on the module's connection and datasets (DM->Projects, a child of
// the module); the module hooks the handlers. A refusal shows its message and
// aborts silently (NukAbort); database errors propagate.
class TProjects : public QObject
{
public:
    explicit TProjects(TDM &dm);

    // --- project, contract and structure services of the working window
    // The condition every project list applies: open projects (all with the
    // window's "show finished projects"), those of the user unless the user
    // sees all.
    QString ProjectFilter() const;
    // Reopens the projects with ProjectFilter, and " AND " extra when given.
    void OpenProjects(const QString &extraCondition = {});
    // The project's space models, kinds and spaces for the current project.
    void OpenProjectSpaceTables();
    // The window's layout, the contract's detail datasets closed, the
    // active page reopened and the old bills listed: run when the contract
    // changes.
    void AfterContractChange();
    // The combined-spaces row of Tb_SpWA2: a space that is the empty text.
    bool IsMerubaSpSelected() const;
    void Tb_PrNewRecord(TDataSet &dataSet);
    void Tb_PrAfterScroll(TDataSet &dataSet);
    void Tb_TprSivugGetText(TField &sender, QString &text, bool displayText);
    void Tb_TprSivugSetText(TField &sender, const QString &text);
    void Tb_TprHithashbenotGetText(TField &sender, QString &text, bool displayText);
    void Tb_TprHithashbenotSetText(TField &sender, const QString &text);
    void Tb_TprAfterOpen(TDataSet &dataSet);
    void Tb_PrkBeforeInsert(TDataSet &dataSet);
    void Tb_TatPrkBeforeInsert(TDataSet &dataSet);
    void Tb_SpWANewRecord(TDataSet &dataSet);
    void Tb_KablanimNewRecord(TDataSet &dataSet);

    // --- building structure: the selection lists (Tb_Mivnim, Tb_Prk,
    // Tb_TatPrk) and the editing tree (Tb_Mivnim2 > Tb_Prk2 > Tb_TatPrk2)
    void OpenMivnim(bool withAll);
    void OpenPrakim(bool withAll);
    void OpenTatPrakim(bool withAll);
    void OpenMivnim2();
    void FilterCaption(QString &text) const;
    void SyncLevelsToItem();
    // Before delete in the editing tree: a level with a discount stays.
    void Tb_Mivnim2BeforeDelete(TDataSet &dataSet);
    // Closes the datasets that depend on the contract's items; each is
    // rebuilt when next opened.
    void RefreshContractDatasets();
    // The levels of the current item, for the levels summary.
    QString SummaryMivne, SummaryPrk, SummaryTatPrk;

    // --- projects: the guards of Tb_Pr, its "all" lists and the lookups
    // Gives the parameter of ProjectFilter's user subquery its value (the
    // login user) in a dataset's or command's parameters; nothing when the
    // user sees every project.
    void BindProjectFilter(TNukParams &params) const;
    void Tb_PrBeforeEdit(TDataSet &dataSet);
    void Tb_PrBeforeInsert(TDataSet &dataSet);
    void Tb_PrBeforeDelete(TDataSet &dataSet);
    void Tb_HavarotAllBeforeOpen(TDataSet &dataSet);
    // "" when the project is missing.
    // The column of the project's row as text ("" when null or missing); a
    // name that is not a column of Pr is refused with an error.
    bool ProjectHasUniformItems(const QString &pr) const;

private:
    TDM &m_dm;

};
