#pragma once

#include <QString>
#include <QWidget>

namespace lists {

// A captioned box of the filter tool bars: the caption on one line (cut with an ellipsis),
// 5 of space, and the child in a box 32 high.
class FilteredWidgetView : public QWidget {
    Q_OBJECT

public:
    static constexpr int childHeight = 32;
    static constexpr int spacing = 5;

    FilteredWidgetView(const QString &caption, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
};

} // namespace lists
