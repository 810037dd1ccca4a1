#pragma once

#include <QString>
#include <functional>
#include <vector>

// What the sub-project window asks about the user and the installation
// when its rights and customer switches are applied.
class TRightsContext
{
public:
    virtual ~TRightsContext() = default;
    virtual bool HasRight(const QString &column) = 0;
    virtual bool IsSuperUser() = 0;
    virtual int Customer() = 0;
    // A Boolean column of the settings row.
    virtual bool SetupFlag(const QString &column) = 0;
};

// The effect of a rule on each of its targets. A target is a control or menu
// item of the window by object name, "Grid.Field" for a grid column,
// "Dataset.Field" for a field, or a dataset of the data module by name.
enum class TRightEffect {
    Disable,         // disabled when the condition holds
    EnableIf,        // enabled exactly when the condition holds
    ReadOnly,        // read-only when the condition holds
    Hide,            // hidden when the condition holds
    ShowIf,          // visible exactly when the condition holds
    DatasetReadOnly, // the dataset refuses writes itself when the condition holds
    Caption,         // the text replaces the caption or label when the condition holds
    SuperUserOnly,   // disabled when the condition holds, its tooltip saying who may use it
    NoIndexPrompt,   // the index library stops asking for missing values
};

struct TRightRule
{
    const char *what; // the condition in words, for a reader of the table
    std::function<bool(TRightsContext &)> when;
    TRightEffect effect;
    std::vector<const char *> targets;
    const char *text = nullptr; // Caption only
};

// Every rule the window applies once, at its first show, in order. Rows
// whose targets belong to windows that do not exist yet (the bill form, the
// bill-approval window, the bulk item-attribute form) join when those do.
const std::vector<TRightRule> &SubprojectRightRules();
