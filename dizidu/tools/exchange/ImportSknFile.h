#pragma once

#include "BoqImport.h"

#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDM;
class TImportSknFile2;
class TNukListBtn;

// The window through which a bill of quantities enters the current contract:
// from an exchange file (.skn), from a workbook in the system's own layout,
// or a cost analysis from a workbook. The reading and writing are
// TBoqImport's; this window holds the choices, checks the code widths of an
// exchange file and lets the user pick the Hebrew encoding from five
// samples. Messages and questions go through the data module's window
// interface.
class TImportSknFile : public QDialog
{
    Q_OBJECT
public:
    explicit TImportSknFile(TDM &dm, QWidget *parent = nullptr);
    ~TImportSknFile() override;

    enum class Mode { Skn, Excel, CostAnalysis };

    QLabel *Label1;
    QLineEdit *Edit1;
    TNukListBtn *NukListBtn1;
    QGroupBox *RadioGroup1;
    QRadioButton *ItemOption[3];
    QButtonGroup *ItemOptions;
    QGroupBox *GroupBox1;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox4, *CheckBox5;
    QLineEdit *Edit2;
    QLabel *Label2;
    QToolButton *SpeedButton24;
    QPushButton *BitBtn1, *BitBtn2;
    // The encoding the file is read with (the list "7 bit" … "VVVV"); the
    // window sets it itself.
    int RadioGroup2 = 0;

    // Shows the window modally in a mode; true when it wrote.
    bool ExecuteSknImport() { return execute(Mode::Skn); }
    bool ExecuteExcelImport() { return execute(Mode::Excel); }
    bool ExecuteCostAnalysisImport() { return execute(Mode::CostAnalysis); }
    // Sets the mode's captions and flags without showing (tests).
    void SetMode(Mode mode);

    void BitBtn1Click();
    void NukListBtn1Click();
    void SpeedButton24Click();
    int AskHebrewEncoding();
    // The help file's address must be a secure one, and what came must be
    // a PDF document (by name and by content); else a refusal.
    static void CheckHelpUrl(const QString &url);
    static void CheckHelpFile(const QString &path);

    // The file dialog (the mode's filter); tests replace it.
    static std::function<QString(QWidget *parent, const QString &filter)> ChooseFile;
    // The encoding dialog shown modally, returning its choice, or -1 when
    // the user found none that reads right; tests replace it.
    static std::function<int(TImportSknFile2 &dialog)> ExecChoice;

    TImportSknFile2 *Choice() const { return m_choice; }
    TBoqImport &Import() { return m_import; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool execute(Mode mode);
    void prepareImport();
    TDM &m_dm;
    TBoqImport m_import;
    TImportSknFile2 *m_choice;
    Mode m_mode = Mode::Skn;
};
