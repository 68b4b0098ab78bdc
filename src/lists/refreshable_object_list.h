#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace lists {

// The frame of a list that reloads: it refreshes 20 ms after it is made and once more after
// it is first shown, on F5, and on a downward drag at the top of its content. A refresh that
// throws is logged and swallowed.
class RefreshableObjectList : public QWidget {
    Q_OBJECT

public:
    using RefreshFunction = std::function<QCoro::Task<void>()>;
    static constexpr int firstRefreshMs = 20;
    static constexpr int dragDistance = 60;

    explicit RefreshableObjectList(RefreshFunction refresh, QWidget *parent = nullptr);

    // Replaces the content (the old one is deleted).
    void setContent(QWidget *content);
    // A part put into the content later: a drag down at the top of its scroll areas refreshes.
    void followDrags(QWidget *part);
    QWidget *content() const { return m_content; }
    QCoro::Task<void> refresh();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RefreshFunction m_refresh;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    // Runs the refresh of the list's start once: its second trigger (the first frame after
    // the 20 ms one, or the other way round) would load the list a second time.
    void startRefresh();

    bool m_shownOnce = false;
    bool m_started = false;
    int m_pressY = -1;
};

} // namespace lists
