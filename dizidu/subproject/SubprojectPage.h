#pragma once

#include <QWidget>

class QVBoxLayout;

// A page of the sub-project window's page control. The page's own controls
// go into Content; a page whose controls are not built yet shows its content
// disabled, with a tooltip that says so. Captions are given in both
// languages and chosen by the interface language.
class TSubprojectPage : public QWidget
{
    Q_OBJECT
public:
    TSubprojectPage(const QString &name, const QString &english, const QString &hebrew, QWidget *parent = nullptr);

    QString Caption() const;
    QWidget *Content = nullptr;
    QVBoxLayout *ContentLayout = nullptr;
    // Marks the content as not available, saying why (again: the new
    // reason replaces the old).
    void SetNotAvailable(const QString &tooltip);
    bool Available() const { return m_available; }
    // The page's controls are built: the not-available note goes.
    void SetAvailable();

private:
    QString m_english, m_hebrew;
    bool m_available = true;
};
