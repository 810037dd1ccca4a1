#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TDM;
class TNukListBoxNoDb;
class TQuery;

// Chooses the source and target projects of a copy between projects, among
// the projects the user may see. The caller sets the caption. OK with one
// project on both sides says so and keeps the dialog open (the copies
// refuse the same project too).
class TCopyBetweenPr : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyBetweenPr(TDM &dm, QWidget *parent = nullptr);
    ~TCopyBetweenPr() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    TNukListBoxNoDb *NukListBoxNoDb1 = nullptr; // from
    TNukListBoxNoDb *NukListBoxNoDb2 = nullptr; // to
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    TQuery *Tb_FromPr = nullptr, *Tb_ToPr = nullptr;

    // The chosen projects' codes and descriptions ('' when none).
    QString FromPr() const;
    QString ToPr() const;
    QString FromTeur() const;
    QString ToTeur() const;
    // Reopens both project lists with the user's project filter.
    void OpenProjects();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDM &m_dm;
    void applyEnglishCaptions();
};
