#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QScrollBar>

namespace lists {

// Scrollable content with a plain vertical bar: thumb 12 thick, radius 7, 0xFFBDBDBD, on a
// white track, draggable. The builder makes the content for the bar it is given (the
// caller's, or one this view makes and releases). With `show` the bar is always visible;
// without, only while the content overflows.
class WithScrollbar : public QWidget {
    Q_OBJECT

public:
    using Builder = std::function<QWidget *(QScrollBar *controller)>;

    WithScrollbar(const Builder &builder, QScrollBar *controller = nullptr, bool show = true, QWidget *parent = nullptr);
    ~WithScrollbar() override;

    QScrollBar *controller() const { return m_controller; }
    bool ownsController() const { return m_ownsController; }

private:
    void updateVisibility();

    QPointer<QScrollBar> m_controller;
    bool m_ownsController;
    bool m_show;
};

} // namespace lists
