#pragma once

// The filter bar's editor of find conditions in workstation mode: a panel floating below the
// bar over a transparent layer filling the window (a click on the layer and "Escape" close it
// like "Cancel"). It edits the bar's own list of conditions in place; only "Apply" turns them
// into a query for the list, and closes it.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QFrame;
class QScrollArea;
class QVBoxLayout;

namespace record {
class CodeFieldService;
}

namespace lists {

class FilterAndSearchToolBar;

class FilterConditionsPopup final : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 800;
    static constexpr int gapBelowBar = 6;
    static constexpr int rightInset = 16;

    // A child of `window`, raised above its pages; the bar's box and the window's height are
    // captured now.
    FilterConditionsPopup(FilterAndSearchToolBar *bar, QWidget *window);

    QFrame *panel() const { return m_panel; }
    // The context of the listed objects' fields; none: the rows take no space.
    const std::optional<std::string> &context() const { return m_context; }
    // Builds the content again from the bar's list of conditions.
    void redraw();
    // Redraws after the current event (a button may be replaced by the redraw it asks for).
    void requestRedraw();

    void addCondition();
    QCoro::Task<void> apply();
    // Takes the keyboard (so that "Escape" reaches it) and, when it goes, hands it back to the
    // widget that had it.
    void takeFocus();
    void handBackFocus();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    QWidget *conditionRow(int index);

    QPointer<FilterAndSearchToolBar> m_bar;
    QPointer<QWidget> m_focusBefore;
    std::optional<std::string> m_context;
    QPoint m_barBottomRight;
    int m_maxHeight;
    QFrame *m_panel;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QWidget *m_actions = nullptr;
    bool m_redrawPending = false;
};

} // namespace lists
