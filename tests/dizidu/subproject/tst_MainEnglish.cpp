// The sub-project window in English: every named control of the list
// below shows its English text (typos of the older interface fixed), on
// every page; only the controls listed as laid out otherwise below may
// differ.
#include "dizidu/contracts/DM.h"
#include "dizidu/subproject/Main.h"
#include "tests/support/AllRights.h"
#include "tests/support/QuietMain.h"

#include "business/CustomerNumber.h"
#include "core/data/NukTable.h"
#include "core/lib/MessageBoxes.h"
#include "core/lib/MultiLanguage.h"
#include "core/lib/ProgramParams.h"
#include "core/schema/UpgradeDatabaseSchema.h"
#include "tests/support/TestDatabase.h"
#include "ui/login/ErrorMsg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

namespace T {
// Says which text of a control an entry is about, and so how shown() reads it. caption, label and
// menu are read alike, as the visible caption, but menu also changes the search: the main menu is
// asked for the item first. hint and hintCleared both read the tooltip; hintCleared marks the
// entries that expect none. radio reads the options of a group.
enum Kind { caption, label, hint, hintCleared, menu, radio };
}

// One expectation: the control called name, read in the way of kind, shows english. The members
// are filled by position in the table below, so their order here must match the order of the
// braces there.
struct TEnglish
{
    // Used in the failure lines and compared with the area of the still-open list, so both tables
    // must spell it exactly alike. It does not narrow the search for the control, which covers the
    // whole window.
    const char *area;
    T::Kind kind;
    // The object name of the control, or the name under which the main menu knows the item. It is
    // compared whole and with its case.
    const char *name;
    // The expected text in UTF-8, as the user reads it: no shortcut marks, and a space where the
    // control breaks the line. The options of a radio group are joined with '|' in their order. An
    // empty string expects the control to show nothing.
    const char *english;
};

// The same name may stand here more than once under different kinds: DBRadioGroup1 is checked as a
// caption for the title Type and as radio for Income|Outcome|General. The order of the entries has
// no effect on the result, only on the order of the failure lines. N33 expects Hebrew even in the
// English window, since it is the entry that switches the interface to Hebrew.
const TEnglish kEnglish[] = {
    {"Window frame", T::caption, "SpeedButton5", ""},
    {"Window frame", T::caption, "SpeedButton2", ""},
    {"Window frame", T::caption, "SpeedButton6", "Exit"},
    {"Window frame", T::label, "Label1", "Project"},
    {"Window frame", T::label, "Label2", "Contract"},
    {"Window frame", T::label, "Label56", "Contractor"},
    {"Window frame", T::hint, "SpeedButton1", "New"},
    {"Window frame", T::hint, "SpeedButton3", "Edit"},
    {"Window frame", T::hint, "SpeedButton4", "Delete"},
    {"Window frame", T::hint, "SpeedButton9", "Print"},
    {"Window frame", T::hint, "SpeedButton43", "Tools"},
    {"Main menu", T::menu, "N1", "System"},
    {"Main menu", T::menu, "N2", "Project"},
    {"Main menu", T::menu, "N9", "Contract"},
    {"Tab sheets", T::caption, "TabPratim", "Properties"},
    {"Tab sheets", T::caption, "TabKK", "Quantities List"},
    {"Tab sheets", T::caption, "TabHoz", "Terms"},
    {"Tab sheets", T::caption, "TabDiv", "Progress Report"},
    {"Tab sheets", T::caption, "TabHH", "Bills"},
    {"Tab sheets", T::caption, "TabBpraz", "Estimating"},
    {"Tab sheets", T::caption, "TabHeshMisgeret", "Framework Bills"},
    {"Tab sheets", T::caption, "TabHashvaa", "Proposals Comparison"},
    {"Settings tab", T::caption, "GroupBox5", "Display Format (Number Of Decimal Places)"},
    {"Settings tab", T::caption, "GroupBox11", "Rounding (Number Of Decimal Places)"},
    {"Settings tab", T::caption, "GroupBox1", "Item Display Format"},
    {"Settings tab", T::caption, "DBCheckBox1", "Building"},
    {"Settings tab", T::caption, "DBCheckBox2", "Chapter"},
    {"Settings tab", T::caption, "DBCheckBox3", "Sub Chapter"},
    {"Settings tab", T::caption, "DBCheckBox4", "Item"},
    {"Settings tab", T::caption, "DBCheckBox21", "Digits Only"},
    {"Settings tab", T::caption, "GroupBox2", "Advanced"},
    {"Settings tab", T::caption, "DBCheckBox5", "By Spaces"},
    {"Settings tab", T::caption, "DBCheckBox6", "Frozen"},
    {"Settings tab", T::caption, "DBCheckBox12", "Quotation"},
    {"Settings tab", T::caption, "DBRadioGroup1", "Type"},
    {"Settings tab", T::caption, "DBCheckBox9", "Framework Contract"},
    {"Settings tab", T::caption, "GroupBox14", "Currency"},
    {"Settings tab", T::radio, "DBRadioGroup1", "Income|Outcome|General"},
    {"Settings tab", T::label, "Label109", "Approval route type"},
    {"Settings tab", T::label, "Label3", "Digits"},
    {"Settings tab", T::label, "Label4", "Digits"},
    {"Settings tab", T::label, "Label5", "Digits"},
    {"Settings tab", T::label, "Label6", "Digits"},
    {"Settings tab", T::label, "Label7", "Item Code"},
    {"Settings tab", T::label, "Label8", "Default Increment"},
    {"Settings tab", T::label, "Label26", "Resource"},
    {"Settings tab", T::label, "Label74", "Total Framework"},
    {"Settings tab", T::label, "Label103", "Default Contractor"},
    {"Settings tab", T::label, "Label15", "Quantity"},
    {"Settings tab", T::label, "Label16", "Unit Price"},
    {"Settings tab", T::label, "Label17", "Cost"},
    {"Settings tab", T::label, "Label68", "% Completion"},
    {"Settings tab", T::label, "Label100", "Resource Quantity"},
    {"Settings tab", T::label, "Label59", "Prc After Discount"},
    {"Settings tab", T::label, "Label67", "Item Cost"},
    {"Settings tab", T::label, "Label77", "Contract"},
    {"Settings tab", T::label, "Label78", "Payment"},
    {"Bill-of-quantities tab, pages", T::caption, "TabKK_Ragil", "Normal View"},
    {"Bill-of-quantities tab, pages", T::caption, "TabKK_Sp", "Matrix View"},
    {"Bill-of-quantities tab, regular view", T::caption, "SpeedButton7", "Properties>>"},
    {"Bill-of-quantities tab, regular view", T::caption, "FilterBtn", "Find"},
    {"Bill-of-quantities tab, regular view", T::caption, "Tab_Sa_Properties", "Properties"},
    {"Bill-of-quantities tab, regular view", T::caption, "Tab_Sa_Bakara", "Dizidu"},
    {"Bill-of-quantities tab, regular view", T::caption, "Tab_Sa_Div", "Report"},
    {"Bill-of-quantities tab, regular view", T::caption, "Tab_Sa_Rem", "Rem"},
    {"Bill-of-quantities tab, regular view", T::caption, "Tab_Sa_tkz", "Link"},
    {"Bill-of-quantities tab, regular view", T::caption, "Tab_Sa_MoreInfo", "Info"},
    {"Bill-of-quantities tab, regular view", T::caption, "TabHiyuvKbl", "Debit"},
    {"Bill-of-quantities tab, regular view", T::label, "Label9", "Building"},
    {"Bill-of-quantities tab, regular view", T::label, "Label10", "Chapter"},
    {"Bill-of-quantities tab, regular view", T::label, "Label11", "Sub Chapter"},
    {"Bill-of-quantities tab, regular view", T::label, "Label28", "Item Type"},
    {"Bill-of-quantities tab, regular view", T::label, "Label90", "Space"},
    {"Bill-of-quantities tab, regular view", T::label, "Label115", "Model"},
    {"Bill-of-quantities tab, regular view", T::label, "Label119", "Search"},
    {"Bill-of-quantities tab, regular view", T::label, "Label44", "Space Type"},
    {"Bill-of-quantities tab, regular view", T::label, "Label43", "Total Cost"},
    {"Bill-of-quantities tab, regular view", T::label, "Label43B", "Total regular"},
    {"Bill-of-quantities tab, regular view", T::label, "Label33", "Item"},
    {"Bill-of-quantities tab, regular view", T::label, "Label34", "Description"},
    {"Bill-of-quantities tab, regular view", T::label, "Label35", "Unit"},
    {"Bill-of-quantities tab, regular view", T::label, "Label37", "Price"},
    {"Bill-of-quantities tab, regular view", T::label, "Label66", "Discount %"},
    {"Bill-of-quantities tab, regular view", T::label, "Label36", "Quantity"},
    {"Bill-of-quantities tab, regular view", T::label, "Label38", "Cost"},
    {"Bill-of-quantities tab, regular view", T::label, "Label41", "Type"},
    {"Bill-of-quantities tab, item pages", T::caption, "DBCheckBox15", "Linking"},
    {"Bill-of-quantities tab, item pages", T::caption, "DBCheckBox17", "Delay"},
    {"Bill-of-quantities tab, item pages", T::caption, "DBCheckBox19", "Advanced"},
    {"Bill-of-quantities tab, item pages", T::caption, "DBCheckBox18", "Reduction"},
    {"Bill-of-quantities tab, item pages", T::caption, "DBCheckBox20", "Sum"},
    {"Bill-of-quantities tab, item pages", T::caption, "DBCheckBox16", "Discounts"},
    {"Bill-of-quantities tab, item pages", T::caption, "DBCheckBox11", "Final"},
    {"Bill-of-quantities tab, item pages", T::label, "Label42", "Dizidu Qty"},
    {"Bill-of-quantities tab, item pages", T::label, "Label60", "First Report"},
    {"Bill-of-quantities tab, item pages", T::label, "Label62", "Final Report"},
    {"Bill-of-quantities tab, item pages", T::label, "Label61", "Monthly Report"},
    {"Bill-of-quantities tab, item pages", T::label, "Label111", "Inserted by"},
    {"Bill-of-quantities tab, item pages", T::label, "Label112", "Approved by"},
    {"Bill-of-quantities tab, item pages", T::label, "Label113", "Updated by"},
    {"Bill-of-quantities tab, item pages", T::label, "Label114", "Inserted Date"},
    {"Bill-of-quantities tab, item pages", T::label, "Label110", "Contract for debit"},
    {"Bill-of-quantities tab, item pages", T::label, "Label40", "Resource\\Qty Factor"},
    {"Bill-of-quantities tab, item pages", T::label, "Label81", "Building"},
    {"Bill-of-quantities tab, item pages", T::label, "Label83", "Chapter"},
    {"Bill-of-quantities tab, item pages", T::label, "Label84", "Sub Chapter"},
    {"Bill-of-quantities tab, matrix view", T::hint, "SpeedButton33", "Select spaces to display"},
    {"Bill-of-quantities tab, matrix view", T::hint, "SpeedButton34", "Export to Excel"},
    {"Contract tab, pages", T::caption, "TabMore", "Info"},
    {"Contract tab, pages", T::caption, "TabHoz_Klali", "General"},
    {"Contract tab, pages", T::caption, "TabSheet1", "Advanced Payments"},
    {"Contract tab, pages", T::caption, "TabSheet2", "Reductions"},
    {"Contract tab, pages", T::caption, "TabHozHan", "Discounts"},
    {"Contract tab, pages", T::caption, "Tab_HozFiles", "Files"},
    {"Contract tab, pages", T::caption, "Tab_tkz", "Dizidu Framework"},
    {"Contract tab, pages", T::caption, "Tab_tkz2", "Dizidu Link"},
    {"Contract tab, general page", T::caption, "GroupBox12", "Currency"},
    {"Contract tab, general page", T::caption, "GroupBox24", "Payments"},
    {"Contract tab, general page", T::caption, "DBRadioGroup6", "Payment Method"},
    {"Contract tab, general page", T::caption, "DBCheckBox24", "Do not pay"},
    {"Contract tab, general page", T::caption, "DBRadioGroup5", "Reckoning"},
    {"Contract tab, general page", T::caption, "DBCheckBox13", "Price Increase"},
    {"Contract tab, general page", T::caption, "DBCheckBox14", "Price Reduction"},
    {"Contract tab, general page", T::caption, "DBCheckBox22", "Ignore absorption for Reduction"},
    {"Contract tab, general page", T::caption, "GroupBox19", "Reductions"},
    {"Contract tab, general page", T::caption, "Panel58", "Completion Report Limitations"},
    {"Contract tab, general page", T::caption, "GroupBox20", "Options"},
    {"Contract tab, general page", T::caption, "GroupBox21", "Schedule"},
    {"Contract tab, general page", T::caption, "GroupBox18", "Remarks"},
    {"Contract tab, general page", T::caption, "DBCheckBox7", "Allow Report Above Contract Qty"},
    {"Contract tab, general page", T::caption, "DBCheckBox10", "Allow Negative Bill"},
    {"Contract tab, general page", T::caption, "GroupBox7", "Payment Terms (Current+)"},
    {"Contract tab, general page", T::caption, "GroupBox4", "First Payment"},
    {"Contract tab, general page", T::caption, "GroupBox8", "Second Payment"},
    {"Contract tab, general page", T::caption, "GroupBox9", "Third Payment"},
    {"Contract tab, general page", T::caption, "GroupBox6", "VAT"},
    {"Contract tab, general page", T::radio, "DBRadioGroup6", "Cash|Check|Credit Card|Bank Transfer"},
    {"Contract tab, general page", T::radio, "DBRadioGroup5", "Fixed|Quantity"},
    {"Contract tab, general page", T::radio, "DBRadioGroup2", "Without|Contract|Dizidu"},
    {"Contract tab, general page", T::label, "Label80", "Resource"},
    {"Contract tab, general page", T::label, "Label21", "Index"},
    {"Contract tab, general page", T::label, "Label22", "Base"},
    {"Contract tab, general page", T::label, "Label23", "Value"},
    {"Contract tab, general page", T::label, "Label29", "Linkage %"},
    {"Contract tab, general page", T::label, "Label30", "Absorption %"},
    {"Contract tab, general page", T::label, "Label25", "Delay %"},
    {"Contract tab, general page", T::label, "Label70", "Contract"},
    {"Contract tab, general page", T::label, "Label71", "Payment"},
    {"Contract tab, general page", T::label, "Label118", "Contact"},
    {"Contract tab, general page", T::label, "Label108", "Approval route type"},
    {"Contract tab, general page", T::label, "Label27", "Status"},
    {"Contract tab, general page", T::label, "Label57", "Signing Date"},
    {"Contract tab, general page", T::label, "Label20", "Contractor"},
    {"Contract tab, general page", T::label, "Label96", "Insur %"},
    {"Contract tab, general page", T::label, "Label97", "Site Services %"},
    {"Contract tab, general page", T::label, "Label98", "Start"},
    {"Contract tab, general page", T::label, "Label99", "Finish"},
    {"Contract tab, general page", T::label, "Label89", "Contracts Remarks"},
    {"Contract tab, general page", T::label, "Label91", "Default Remark For Bill"},
    {"Contract tab, general page", T::label, "Label12", "All Bills"},
    {"Contract tab, general page", T::label, "Label13", "First Bill"},
    {"Contract tab, general page", T::label, "Label14", "Last Bill"},
    {"Contract tab, general page", T::label, "Label47", "Percent"},
    {"Contract tab, general page", T::label, "Label48", "All Bills"},
    {"Contract tab, general page", T::label, "Label49", "First Bill"},
    {"Contract tab, general page", T::label, "Label50", "Last Bill"},
    {"Contract tab, general page", T::label, "Label51", "Percent"},
    {"Contract tab, general page", T::label, "Label52", "All Bills"},
    {"Contract tab, general page", T::label, "Label53", "First Bill"},
    {"Contract tab, general page", T::label, "Label54", "Last Bill"},
    {"Contract tab, general page", T::label, "Label55", "Percent"},
    {"Contract tab, general page", T::label, "Label24", "Type"},
    {"Contract tab, general page", T::label, "Label31", "Factor"},
    {"Contract tab, general page", T::label, "Label32", "Percent"},
    {"Contract tab, other pages", T::caption, "GroupBox17", "Client Info"},
    {"Contract tab, other pages", T::caption, "DBRadioGroup4", "Bill Comparison - Back to back"},
    {"Contract tab, other pages", T::label, "Label92", "Name"},
    {"Contract tab, other pages", T::label, "Label93", "Street"},
    {"Contract tab, other pages", T::label, "Label94", "City"},
    {"Contract tab, other pages", T::label, "Label95", "Contact person"},
    {"Contract tab, other pages", T::label, "Label19", "% Refund"},
    {"Contract tab, other pages", T::label, "Label39", "General Discount"},
    {"Execution-report tab", T::caption, "TabDiv_Ragil", "Normal View"},
    {"Execution-report tab", T::caption, "TabDiv_Sp", "Matrix View"},
    {"Execution-report tab", T::caption, "RadioGroup8", "Type"},
    {"Execution-report tab", T::caption, "RadioGroup1", "Progress Report"},
    {"Execution-report tab", T::radio, "RadioGroup8", "Accumulated %|Accumulated"},
    {"Execution-report tab", T::radio, "RadioGroup1", "Aggregate|Monthly|% Completion"},
    {"Execution-report tab", T::label, "Label87", "Total accumulative"},
    {"Execution-report tab", T::label, "Label86", "Current Month"},
    {"Execution-report tab", T::label, "Label18", "Bill Num"},
    {"Execution-report tab", T::label, "Label45", "Bill Num"},
    {"Execution-report tab", T::label, "Label46", "% Completion"},
    {"Bills tab", T::caption, "GroupBox22", "Display"},
    {"Bills tab", T::caption, "CheckBox6", "linkage"},
    {"Bills tab", T::caption, "CheckBox7", "Bill info"},
    {"Bills tab", T::caption, "CheckBox4", "Accountancy info"},
    {"Bills tab", T::caption, "CheckBox5", "Remarks"},
    {"Bills tab", T::caption, "SpeedButton12", "New"},
    {"Bills tab", T::caption, "SpeedButton13", "Delete"},
    {"Bills tab", T::caption, "TabSheet4", "Files"},
    {"Bills tab", T::caption, "TabSheet3", "Payments"},
    {"Cost-analysis tab", T::caption, "GroupBox16", "Prices updated to"},
    {"Cost-analysis tab", T::caption, "CheckBox1", "Display estimating update"},
    {"Cost-analysis tab", T::caption, "CheckBox8", "Display loading"},
    {"Cost-analysis tab", T::caption, "RadioGroup2", "Display Items"},
    {"Cost-analysis tab", T::caption, "TabTkzMash", "Resources Dizidu"},
    {"Cost-analysis tab", T::caption, "TabNituah", "Estimation"},
    {"Cost-analysis tab", T::caption, "RadioGroup4", "Quantities"},
    {"Cost-analysis tab", T::caption, "SpeedButton25", "Items >>"},
    // The item filter has one choice more than the older interface had.
    {"Cost-analysis tab", T::radio, "RadioGroup2",
     "With Estimating|Without Estimating|With Updated Estimating|With Remarks|With Forced Price|All"},
    {"Cost-analysis tab", T::radio, "RadioGroup4", "Contract|Implementing|Dizidu"},
    {"Cost-analysis tab", T::hint, "SpeedButton41", "Tools"},
    {"Cost-analysis tab", T::hint, "SpeedButton16", "Copy Estimation From Other Item"},
    {"Cost-analysis tab", T::hint, "SpeedButton30", "Get Contractor Item"},
    {"Cost-analysis tab", T::hintCleared, "CheckBox1", ""},
    {"Cost-analysis tab", T::hintCleared, "CheckBox8", ""},
    {"Framework bills tab", T::label, "Label75", "Total Bills"},
    {"Framework bills tab", T::label, "Label76", "Total Framework"},
    {"Bid-comparison tab", T::caption, "TabHashvaaKblList", "Contractors List"},
    {"Bid-comparison tab", T::caption, "TabHashvaaPrc", "Prices"},
    {"Bid-comparison tab", T::caption, "TabHashvaaComparison", "Comparison"},
    {"Bid-comparison tab", T::caption, "ReshimotSaTab", "Items list"},
    {"Bid-comparison tab", T::label, "Label79", "Contractor"},
    {"Bid-comparison tab", T::hint, "SpeedButton26", "Create File For Tender"},
    {"Bid-comparison tab", T::hint, "SpeedButton27", "Loading Prices From File"},
    {"Bid-comparison tab", T::hint, "SpeedButton28", "Copy Prices"},
    {"Bid-comparison tab, comparison page", T::caption, "RadioGroup3", "Chapters"},
    {"Bid-comparison tab, comparison page", T::caption, "RadioGroup10", "Items"},
    {"Bid-comparison tab, comparison page", T::caption, "RadioGroup6", "Display"},
    {"Bid-comparison tab, comparison page", T::caption, "RadioGroup9", "Columns order"},
    {"Bid-comparison tab, comparison page", T::caption, "CheckBox9", "100% reference"},
    {"Bid-comparison tab, comparison page", T::caption, "CheckBox2", "Group By Chapters"},
    {"Bid-comparison tab, comparison page", T::caption, "Label101", "Total"},
    {"Bid-comparison tab, comparison page", T::caption, "Label102", "Missing Prices"},
    {"Bid-comparison tab, comparison page", T::radio, "RadioGroup3", "All|Select"},
    // The items choice has one more than the older interface had.
    {"Bid-comparison tab, comparison page", T::radio, "RadioGroup10", "All|List|Unsummed|Comparison Quantity"},
    {"Bid-comparison tab, comparison page", T::radio, "RadioGroup6", "Price|Cost|Price & Cost"},
    {"Bid-comparison tab, comparison page", T::radio, "RadioGroup9", "Contractor #|Total Cost"},
    {"Bid-comparison tab, comparison page", T::radio, "RadioGroup7", "Building|Chapter|Sub Chapter"},
    {"Bid-comparison tab, comparison page", T::label, "Label85", "Instead Of Missing Price"},
    {"System menu", T::menu, "N13", "Tables"},
    {"System menu", T::menu, "N26", "Projects"},
    {"System menu", T::menu, "N5", "indexes"},
    {"System menu", T::menu, "N10", "VAT"},
    {"System menu", T::menu, "N4", "MOSH Units"},
    {"System menu", T::menu, "N29", "Contractors & Suppliers"},
    {"System menu", T::menu, "N30", "System Chapters"},
    {"System menu", T::menu, "N27", "Help"},
    {"System menu", T::menu, "N79", "Comparison To Accountancy"},
    {"System menu", T::menu, "N86", "Reports"},
    {"System menu", T::menu, "N87", "Advanced Payments Summary"},
    {"System menu", T::menu, "N18", "View"},
    {"System menu", T::menu, "N19", "Show Finished Projects"},
    {"System menu", T::menu, "N33", "החלף שפת ממשק לעברית"},
    {"System menu", T::menu, "N147", "Bills Approval"},
    {"System menu", T::menu, "N145", "New items"},
    {"System menu", T::menu, "N106", "Adv functions"},
    {"System menu", T::menu, "N158", "Backup & Restore"},
    {"System menu", T::menu, "N130", "Error tracking"},
    {"System menu", T::menu, "N154", "Close"},
    {"System menu", T::menu, "N142", "Item default setting"},
    {"System menu", T::menu, "N131", "Item prices"},
    {"System menu", T::menu, "N150", "Expenses by gl codes"},
    {"System menu", T::menu, "N157", "Debits report"},
    {"System menu", T::menu, "N163", "Expenses by suppliers / contractors"},
    {"System menu", T::menu, "N107", "Importing projects from Old Nuk"},
    {"System menu", T::menu, "N111", "Restore a project from another database"},
    {"System menu", T::menu, "N159", "Backup"},
    {"System menu", T::menu, "N160", "Restore"},
    {"Project menu", T::menu, "N6", "Tables"},
    {"Project menu", T::menu, "N25", "Contracts"},
    {"Project menu", T::menu, "N14", "Spaces"},
    {"Project menu", T::menu, "N22", "Reports"},
    {"Project menu", T::menu, "N23", "Preparation Forms List Printing"},
    {"Project menu", T::menu, "N31", "Bills Summary For Project"},
    {"Project menu", T::menu, "N80", "Advanced Payments Summary"},
    {"Project menu", T::menu, "N8", "Dizidu Transfer"},
    {"Project menu", T::menu, "N12", "Nuk Contracts List"},
    {"Project menu", T::menu, "N91", "Advance Tools"},
    {"Project menu", T::menu, "N92", "Recalculate Resource Distribution"},
    {"Sub-project menu", T::menu, "N35", "Tables"},
    {"Sub-project menu", T::menu, "N36", "Buildings, Chapters & Sub Chapters"},
    {"Sub-project menu", T::menu, "N88", "Disciplines"},
    {"Sub-project menu", T::menu, "N3", "Import Quantities List"},
    {"Sub-project menu", T::menu, "N45", "Import SKN Format File"},
    {"Sub-project menu", T::menu, "N46", "Import Excel File In Nuk Format"},
    {"Sub-project menu", T::menu, "N15", "Quantities List Copies"},
    {"Sub-project menu", T::menu, "N16", "Copy Quantities Between Items"},
    {"Sub-project menu", T::menu, "N20", "Copy Quantities Between Spaces"},
    {"Sub-project menu", T::menu, "N24", "Copy Items, Quantities And Prices To Contract"},
    {"Sub-project menu", T::menu, "N34", "Copy Buildings And Chapters"},
    {"Sub-project menu", T::menu, "N81", "Progress Report Copies"},
    {"Sub-project menu", T::menu, "N39", "Estimation Copies"},
    {"Sub-project menu", T::menu, "N37", "Copy Estimation Prices To Quantities List"},
    {"Sub-project menu", T::menu, "N66", "Copy Quantities List Prices To Resource Quantity In Estimation"},
    {"Sub-project menu", T::menu, "N41", "Nuk Dos System"},
    {"Sub-project menu", T::menu, "N42", "Previous Bills Printing"},
    {"Sub-project menu", T::menu, "N48", "Advance Tools"},
    {"Sub-project menu", T::menu, "N125", "Copy Quantities And Prices"},
    {"Sub-project menu", T::menu, "N138", "Update Items Properties"},
    {"Sub-project menu", T::menu, "N49", "Change Item Code"},
    {"Sub-project menu", T::menu, "N61", "Set Dizidu Quantities By Completion"},
    {"Sub-project menu", T::menu, "N62", "Set Contracts Quantities By Completion"},
    {"Sub-project menu", T::menu, "N63", "Delete Progress Report"},
    {"Sub-project menu", T::menu, "N65", "Delete Items"},
    {"Sub-project menu", T::menu, "N101", "Change resource in estimation"},
    {"Sub-project menu", T::menu, "N83", "Recalculate Resource Distribution"},
    {"Sub-project menu", T::menu, "N56", "Reports"},
    {"Sub-project menu", T::menu, "N54", "Quantities List"},
    {"Sub-project menu", T::menu, "N57", "Preparation Form"},
    {"Sub-project menu", T::menu, "N58", "Regular"},
    {"Sub-project menu", T::menu, "N59", "Matrix"},
    {"Sub-project menu", T::menu, "N60", "Contract"},
    {"Sub-project menu", T::menu, "N85", "Items resources division"},
    {"Sub-project menu", T::menu, "N90", "Estimation Summary"},
    {"Sub-project menu", T::menu, "N74", "Backup & Restore"},
    {"Sub-project menu", T::menu, "N75", "Contract Backup"},
    {"Sub-project menu", T::menu, "N76", "Contract Restore"},
    {"Print menus", T::menu, "N50", "Bill Printing"},
    {"Print menus", T::menu, "N51", "Bill Printing With All Contract Items"},
    {"Print menus", T::menu, "N95", "By Spaces Group By Spaces"},
    {"Print menus", T::menu, "N96", "By Spaces Without Spaces Quantities"},
    {"Print menus", T::menu, "N53", "Bills Summary"},
    {"Print menus", T::menu, "N102", "By Items"},
    {"Print menus", T::menu, "N103", "By Spaces"},
    {"Print menus", T::menu, "N104", "Items Summary"},
    {"Print menus", T::menu, "N108", "By Cost"},
    {"Print menus", T::menu, "N109", "As Displayed"},
    {"Print menus", T::menu, "N110", "By Items With Intermediate Summing Up"},
};

// Controls of pages built before this list was checked whole that still
// carry another name or another English text (';' lists by area); each
// waits for its page's own work. Every other control must match, and a
// control that is not listed here may not go missing or wrong.
struct TStillOpen
{
    // Must equal the area of the entries it excuses, letter for letter; a changed heading in the
    // big table would silently end the exemption and bring its controls back under the check.
    const char *area;
    // Object names parted by ';' without spaces, since the parts are compared as they are and a
    // space would become part of the name.
    const char *names;
};
// A name is excused only under its own area, and there for every kind. Several rows may share an
// area, as the two for the print menus do: one excuses N53, the other N102. Taking a name out puts
// the control back under the full check, which is the step to take once its page shows the listed
// text.
const TStillOpen kStillOpen[] = {
    // Laid out otherwise here: one payment-terms grid instead of three
    // boxes, a three-way limit instead of one box, and no options box.
    {"Contract tab, general page",
     "GroupBox20;Panel58;DBCheckBox7;GroupBox4;GroupBox8;GroupBox9;Label12;Label13;Label14;Label47;Label48;Label49;"
     "Label50;Label51;Label52;Label53;Label54;Label55;Label32"},
    {"Bid-comparison tab", "SpeedButton28"},
    {"Bid-comparison tab, comparison page", "Label85"},
    {"Print menus", "N53"},
    // Captioned by the contract's layout: a contract without spaces shows
    // the regular view as the window's own tab, and its print item reads
    // "Print" rather than "By Items".
    {"Bill-of-quantities tab, pages", "TabKK_Ragil"},
    {"Execution-report tab", "TabDiv_Ragil"},
    {"Print menus", "N102"},
};

// Tells whether an entry is excused from the check. Both the area and the name must match: Label85
// is excused on the comparison page of the bid tab, but an entry of that name in another area
// would still be checked.
bool stillOpen(const char *area, const QString &name)
{
    // All the rows are searched, because a second row may carry the same area. qstrcmp compares
    // the characters and not the pointers. Splitting the list before the search makes whole names
    // match: a search for Label1 does not hit Label12, as a plain substring search would.
    for (const TStillOpen &o : kStillOpen)
        if (qstrcmp(o.area, area) == 0
            && QString::fromUtf8(o.names).split(QLatin1Char(';')).contains(name))
            return true;
    return false;
}

// The text as shown: a single "&" marks a shortcut letter, "&&" is one "&".
QString oneLine(QString text)
{
    // A caption broken over two lines counts as one: "Normal\nView" becomes "Normal View" and so
    // matches its entry in the table.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString shown;
    // Builds the text without the shortcut marks. "&Print" gives "Print", and "Price && Cost"
    // gives "Price & Cost", which is how the table writes it. Removing every '&' in one replace
    // would lose the real one in such texts.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // For a doubled mark the second character is kept and the index moves onto it, so the
            // loop's own step goes past the pair and does not take it for a new shortcut. The
            // bounds test comes first, so a lone '&' at the very end is dropped without reading
            // beyond the text.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                shown += text[++i];
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// What the user reads on the control as a caption.
QString captionOf(QObject *o)
{
    // The order of these tests matters. Menus, buttons, group boxes and labels are widgets too, so
    // they must be recognised before the general widget case, which would answer with a tab's text
    // or with a label lying inside them.
    if (auto *a = qobject_cast<QAction *>(o))
        return oneLine(a->text());
    if (auto *m = qobject_cast<QMenu *>(o))
        return oneLine(m->title());
    // Covers push buttons, check boxes and radio buttons at once, since they share this base
    // class.
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return oneLine(b->text());
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return oneLine(g->title());
    if (auto *l = qobject_cast<QLabel *>(o))
        return oneLine(l->text());
    // What is left are plain widgets, which have no caption of their own. A tab widget keeps its
    // pages inside an inner stacked widget, so the page's direct parent is not the tab widget, and
    // the loop has to climb until it meets one.
    if (auto *w = qobject_cast<QWidget *>(o)) {
        // A page: its tab's text.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
                // Only a page itself has an index. A panel lying somewhere on a page gets -1 here
                // and goes on to the label search below. A page returns at this point, so a label
                // placed directly on it is never taken for its caption.
                const int i = tabs->indexOf(w);
                if (i >= 0)
                    return oneLine(tabs->tabText(i));
                // The nearest tab widget decides. If the widget is not one of its pages, it cannot
                // be a page of a tab widget further out, so climbing on would find nothing.
                break;
            }
        // A panel's caption is the label it holds.
        if (auto *l = w->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            return oneLine(l->text());
    }
    // A visible marker instead of an empty string: entries that expect "" must be met by a control
    // whose text is really empty, not by an object that can have no caption. The marker also shows
    // up in the failure line and tells that the name was found but on the wrong sort of object.
    return QStringLiteral("<no caption>");
}

// Reads from the object the text that the kind asks for, in the form the table uses, so the caller
// can compare the two strings directly. It returns a marker in angle brackets when the object
// cannot have such a text.
QString shown(QObject *o, T::Kind kind)
{
    // A radio group is a box holding a button group: the user reads the box.
    if (qobject_cast<QButtonGroup *>(o) && o->parent())
        o = o->parent();
    // The switch works on the object after the step above. A button group only manages its buttons
    // and is not a widget, so without that step its title would read as missing and its options
    // would not be found among its children.
    switch (kind) {
    case T::hint:
    case T::hintCleared:
        // Qt answers with the action's own text when no tooltip was set, so a tooltip equal to the
        // text counts as no hint and gives an empty string. Without this, an action lacking a hint
        // would seem to have one.
        if (auto *a = qobject_cast<QAction *>(o))
            return a->toolTip() == a->text() ? QString() : a->toolTip();
        if (auto *w = qobject_cast<QWidget *>(o))
            return w->toolTip();
        // Neither an action nor a widget. As this is not empty, even an entry that expects a
        // cleared hint fails on such an object.
        return QStringLiteral("<no hint>");
    case T::radio: {
        QStringList items;
        // Takes the radio buttons at any depth under the box, in the order Qt lists the children,
        // so the order of the options is checked along with their words. A box with the buttons
        // Fixed and Quantity gives "Fixed|Quantity"; an option too many, one missing or two
        // swapped all change the joined string. With no radio button the result is empty.
        for (QRadioButton *b : o->findChildren<QRadioButton *>())
            items << oneLine(b->text());
        return items.join(QLatin1Char('|'));
    }
    default:
        return captionOf(o);
    }
}

} // namespace

// Builds the whole window once in English and compares it with the table in a single slot. The
// slot collects all differences before it fails, so one run shows everything that is wrong, and a
// new control needs only a new entry in the table.
class tst_MainEnglish : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Settings that hold for the whole process, made once before the slot below creates the
        // window.
        QCoreApplication::setApplicationName(QStringLiteral("Dizidu"));
        InstallMessageBoxes();
        InstallErrorMsg();
    }

    // Sets up an English window on a small database, then walks the table: find the objects of
    // each name, leave out the excused ones, read the text by kind, and sort failures into missing
    // and wrong. The local objects are declared in the order of their dependence, because C++
    // destroys them in reverse: window, data module, index service, rights, and the database last.
    void everyNamedControl()
    {
        // The language and the direction are chosen before the window exists, so that it is built
        // in English from the start and the check does not depend on a later switch.
        HebrewInterface = false;
        QApplication::setLayoutDirection(Qt::LeftToRight);
        ClearParamOverrides();
        ResetSchemaVersionCache();
        TestDatabase db;
        // One project and one contract, with no items, bills or reports: the check reads only the
        // texts of controls, so an entry of the table must not depend on such data. The contract
        // has all four parts of the item code switched on, with the lengths 2, 2, 2 and 3.
        db.exec(QStringLiteral("INSERT INTO nuk.Pr (Pr,Teur,Active,IsMihraz) VALUES ('12','Tower',1,0)"));
        db.exec(QStringLiteral("INSERT INTO nuk.Tpr (Pr,Tpr,Num,Sug,Teur,MivneLen,PrkLen,TatPrkLen,SaLen,WithMivne,WithPrk,"
                               "WithTatPrk,WithSa) VALUES ('12','0001',0,2,'Frame',2,2,2,3,1,1,1,1)"));
        ResetCustomerNumberCache();
        // The window keeps pointers to these two, so they are declared before it and are still
        // alive while it is being destroyed.
        AllRights rights;
        OfflineIndexService index;
        // The window goes before its data module.
        struct TDrop
        {
            // Runs after the window's destructor because drop is declared before main. Being a
            // destructor, it also runs when a failed QVERIFY or QCOMPARE leaves the slot early.
            // Clearing the pointer keeps a deleted module from being used through the global.
            ~TDrop()
            {
                delete DM;
                DM = nullptr;
            }
        } drop;
        QuietMain main;
        main.RunsMessageLoop = false;
        main.SetRightsContext(&rights);
        main.SetIndexServiceClient(&index);
        // The module needs the window for its constructor, and FormCreate comes after the module
        // is ready, so these steps cannot change places.
        DM = new TDM(main);
        DM->DataModuleCreate();
        main.FormCreate();
        main.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Compares just the first nine characters, the length of "Contracts", so whatever follows
        // in the title does not matter. If the window came up in the other language, the slot
        // stops here with one clear failure instead of hundreds of lines.
        QCOMPARE(main.windowTitle().left(9), QStringLiteral("Contracts"));

        // Two lists, because the remedies differ: missing holds names that no object carries,
        // wrong holds names that were found but show another text.
        QStringList wrong, missing;
        for (const TEnglish &e : kEnglish) {
            const QString name = QLatin1String(e.name);
            const QString expected = QString::fromUtf8(e.english);
            // Holds all objects of the name, at any depth in the window, since a name can belong
            // to more than one object. An item found in the main menu is taken alone, and the
            // search by name is then not made.
            QList<QObject *> found;
            // The main menu's items first; the pages' own menus (the print
            // menus) by name like any control.
            if (QAction *a = e.kind == T::menu ? main.MenuItem(name) : nullptr)
                found << a;
            else
                found = main.findChildren<QObject *>(name);
            // Skipped before both checks, so an excused control may be absent or show something
            // else without being reported. This also means that a control which already matches is
            // not noticed here while it stays on the list.
            if (stillOpen(e.area, name))
                continue;
            if (found.isEmpty()) {
                missing << QStringLiteral("%1: %2").arg(QString::fromUtf8(e.area), name);
                continue;
            }
            // One object with the expected text is enough. All the texts are still gathered, so
            // that a failure shows what each of the objects had to say.
            QStringList seen;
            bool ok = false;
            for (QObject *o : found) {
                const QString text = shown(o, e.kind);
                ok = ok || text == expected;
                seen << text;
            }
            // The separator closes one quotation and opens the next: with the texts A and B found
            // and C expected, the line ends in "A" / "B" instead of "C". All four values are
            // passed to a single arg call, which fills the places in one pass, so a percent sign
            // inside a caption is not taken for a place marker.
            if (!ok)
                wrong << QStringLiteral("%1 %2: \"%3\" instead of \"%4\"")
                             .arg(QString::fromUtf8(e.area), name, seen.join(QStringLiteral("\" / \"")), expected);
        }
        // Printed before the comparisons, because QCOMPARE leaves the slot at its first failure: a
        // missing control would otherwise hide all the wrong texts. noquote keeps the quotation
        // marks in the lines readable.
        for (const QString &line : missing + wrong)
            qInfo().noquote() << line;
        // Comparing the joined lists with an empty string, rather than testing for emptiness, puts
        // the offending names into the failure message itself.
        QCOMPARE(missing.join(QLatin1Char('\n')), QString());
        QCOMPARE(wrong.join(QLatin1Char('\n')), QString());
    }
};

// Provides the main function with the QApplication that widgets need. The moc include after it has
// to stay, since the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(tst_MainEnglish)
#include "tst_MainEnglish.moc"
