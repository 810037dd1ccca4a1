#pragma once

#include <QTabWidget>
#include <functional>

// A tab widget whose switches can be refused: before the page changes
// OnChanging is asked with the page being left (a false answer, or an
// exception, keeps that page); after it, OnChange runs. A program-made
// switch through SetActivePageSilently runs neither.
class TPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TPageControl(QWidget *parent = nullptr);

    std::function<bool(QWidget *leaving)> OnChanging;
    std::function<void()> OnChange;

    QWidget *ActivePage() const { return currentWidget(); }
    void SetActivePageSilently(QWidget *page);
    // Makes the page the active one as a user's click does (handlers run).
    void SetActivePage(QWidget *page) { setCurrentWidget(page); }

private:
    void pageChanged(int index);

    int m_lastIndex = -1;
    bool m_silent = false;
};
