#pragma once

// The frame of record pages: an app bar with the title, the actions and (outside workstation
// mode) a back button, over the page's notification scope; and the blinking error line that
// marks the bar while the record has an error.

#include "meta/runtime/clock.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace widgets {

class IconButton;

// The line over the top edge of a bar: at rest 4 wide in `color`. Every 2 seconds a flag
// flips; each time it turns false the line narrows to 2 wide in 0xFFFFCDD2 over 500 ms
// (ease in-out) and then jumps back.
class IndicatorLine final : public QWidget {
    Q_OBJECT
public:
    explicit IndicatorLine(QWidget *bar, QColor color = QColor::fromRgba(0xFFF44336), QWidget *parent = nullptr);
    ~IndicatorLine() override;

    QWidget *bar() const { return m_bar; }
    qreal lineWidth() const;
    QColor lineColor() const;
    bool flag() const { return m_flag; }
    QVariantAnimation *animation() const { return m_animation; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void tick();
    void schedule();

    QWidget *m_bar;
    QWidget *m_line;
    QColor m_color;
    bool m_flag = false;
    QVariantAnimation *m_animation;
    meta::Timer m_timer;
};

struct ViewScaffoldOptions {
    QWidget *title = nullptr;
    // The action widgets for the bar; none (or an empty list) shows no action area.
    std::function<QList<QWidget *>(QWidget *context)> actions;
    QColor appBarColor;
    // Marks the bar with the error line.
    bool error = false;
    // The page's notification scope.
    QWidget *body = nullptr;
    // Or makes it in the page, when no body is given (a body moved into the page is polished
    // again under the style sheet with all in it).
    std::function<QWidget *(QWidget *parent)> bodyBuilder;
    QWidget *bottomBar = nullptr;
};

class ViewScaffold final : public QWidget {
    Q_OBJECT
public:
    explicit ViewScaffold(ViewScaffoldOptions options, QWidget *parent = nullptr);

    QWidget *appBar() const { return m_appBar; }
    // Null in workstation mode.
    IconButton *backButton() const { return m_back; }
    // Null without actions.
    QWidget *actionArea() const { return m_actionArea; }
    QColor iconColor() const { return m_iconColor; }
    IndicatorLine *indicatorLine() const { return m_line; }

private:
    void listenToAppController();

    QWidget *m_appBar;
    IconButton *m_back = nullptr;
    QWidget *m_actionArea = nullptr;
    IndicatorLine *m_line = nullptr;
    QColor m_iconColor;
};

} // namespace widgets
