#pragma once

// The header row that stands in for an app bar on pages without one, and the wrapper that
// keeps a narrow list clear of the window's left and top insets only.

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace widgets {

class IconButton;

// 45 pixels high in workstation mode, 55 otherwise, on `newAppbarBackgroundColor`. Without
// `onMenu`: a dark square holding a white menu button ("Back", pops the navigator), then the
// brand's logo; with it: a menu button in the primary colour ("Navigation menu") calling it.
class PseudoAppBarHeader final : public QWidget {
    Q_OBJECT
public:
    explicit PseudoAppBarHeader(std::function<void()> onMenu = {}, QWidget *parent = nullptr);

    IconButton *menuButton() const { return m_menu; }
    // The square behind the back button; null with a menu callback.
    QWidget *square() const { return m_square; }

private:
    IconButton *m_menu;
    QWidget *m_square = nullptr;
};

class SafeAreaWithoutBottomAndRightPadding final : public QWidget {
    Q_OBJECT
public:
    explicit SafeAreaWithoutBottomAndRightPadding(QWidget *child, QWidget *parent = nullptr);

    // The insets of the window's screen that the child keeps clear of: left and top only.
    static QMargins paddingFor(const QMargins &insets);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QPointer<QWidget> m_window;
};

} // namespace widgets
