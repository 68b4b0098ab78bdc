#pragma once

// The index of a set of tabs: how many pages there are, which one is current, and a change
// signal. Bars and tab views follow it; moving it may be animated by whoever shows it.

#include <QObject>

namespace widgets {

class TabController : public QObject {
    Q_OBJECT
public:
    explicit TabController(int length, int initialIndex = 0, QObject *parent = nullptr);

    int length() const { return m_length; }
    int index() const { return m_index; }
    // The index before the last move.
    int previousIndex() const { return m_previousIndex; }
    // Whether the last move asked for an animation.
    bool animating() const { return m_animating; }

    // Moves to `index` (clamped to the pages); tells the listeners when it changed.
    void animateTo(int index);
    void setIndex(int index);
    // A new page count; the index is kept within it.
    void setLength(int length);

Q_SIGNALS:
    void changed();

private:
    void move(int index, bool animated);

    int m_length;
    int m_index;
    int m_previousIndex;
    bool m_animating = false;
};

} // namespace widgets
