#pragma once

#include <QDialog>

class QComboBox;
class TDatabase;

// The modal project picker: the projects of Pr by code and description.
class TSelectProjectForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectProjectForm(TDatabase *database, QWidget *parent = nullptr);

    QComboBox *ProjectBox() const { return m_box; }
    // The code of the chosen project, '' when none.
    QString Project() const;

private:
    QComboBox *m_box;
};

// Shows the project picker; the chosen project code, '' on cancel.
QString SelectProject(TDatabase *database);
