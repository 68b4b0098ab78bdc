#pragma once

// The desktop form of pull-to-refresh: pressing the left button on a scroll area scrolled to
// its top and releasing it widgets::pullDistance pixels or more further down emits pulled();
// that release goes no further.
// Watches the area's viewport; owned by it.

#include <QObject>

#include <optional>

class QAbstractScrollArea;

namespace jobs_pages {

class PullGesture final : public QObject {
    Q_OBJECT

public:
    explicit PullGesture(QAbstractScrollArea *area);

Q_SIGNALS:
    void pulled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_area;
    std::optional<int> m_pressY;
};

} // namespace jobs_pages
