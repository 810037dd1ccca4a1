#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;
class TDataSource;

// The data navigator with the system's Hebrew hints: buttons for first,
// prior, next, last, insert, delete, edit, post, cancel and refresh over the
// dataset of its data source (a new navigator shows insert, delete, edit,
// post and cancel). Refresh reopens the dataset on the same record.
class TNukNavigator : public QWidget
{
    Q_OBJECT
public:
    enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int ButtonCount = 10;

    explicit TNukNavigator(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    // Which buttons show, indexed by TNavigateBtn.
    void SetVisibleButtons(const QList<TNavigateBtn> &buttons);
    bool ConfirmDelete = true;
    // Each button takes the icon of its own index (ten entries).
    void SetImageList(const QList<QIcon> &icons);
    const QList<QIcon> &ImageList() const { return m_images; }
    QToolButton *Button(TNavigateBtn button) const { return m_buttons[button]; }
    // The form's answer to a button before its action, and after it.
    std::function<void(TNukNavigator &, TNavigateBtn)> BeforeAction;
    std::function<void(TNukNavigator &, TNavigateBtn)> OnClick;

    void BtnClick(TNavigateBtn button);

private:
    void updateButtons();

    QPointer<TDataSource> m_source;
    QToolButton *m_buttons[ButtonCount];
    QList<QIcon> m_images;
    QList<QMetaObject::Connection> m_links;
};
