#pragma once

#include <QWidget>

class QScrollArea;

namespace lists {

class HorizontalScrollbar;

// A table that scrolls both ways: vertically with the usual bar, horizontally through the
// thumb of a HorizontalScrollbar on the bottom edge. With the features in development on
// (read when it is made), the table is given at least the available width, so a narrow
// table still fills it.
class ConstrainedVerticalHorizontalScrollbars : public QWidget {
    Q_OBJECT

public:
    explicit ConstrainedVerticalHorizontalScrollbars(QWidget *content, QWidget *parent = nullptr);

    QScrollArea *scrollArea() const { return m_area; }
    HorizontalScrollbar *horizontalScrollbar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollArea *m_area;
    HorizontalScrollbar *m_bar;
    QWidget *m_content;
    bool m_fillWidth;
};

} // namespace lists
