#pragma once

// The frame of the explorers' and editors' action bars, and the bar built from a list of
// button descriptions. Which entry becomes what, and what a press does, is decided by
// explorer_action_bar_rules.h; these widgets only show it.

#include "explorers/explorer_action_bar_rules.h"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace explorers {

// The bar frame: a one-pixel grey border (30 % opacity) around a row with the secondary
// buttons on the left (12 pixels in) and the buttons on the right, the space between them.
QWidget *BuildActionBarWithSecondaryButtons(QWidget *context, const std::vector<QWidget *> &buttons,
                                            const std::vector<QWidget *> &secondaryButtons, QWidget *parent = nullptr);

// The "more" button of a bar's menu: under the new brand theme a grey circle with a shadow
// while the pointer is over it.
class ExplorerBarMenuButton final : public QToolButton {
    Q_OBJECT
public:
    explicit ExplorerBarMenuButton(bool newBrandTheme, QWidget *parent = nullptr);
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void restyle();
    bool m_newBrand;
    bool m_hovered = false;
};

// The menu button of an editor's new-item entries: one 48-pixel tile per entry, in order,
// whose tap runs the entry's callback. The menu is the button's child.
ExplorerBarMenuButton *buildNewItemMenuButton(const std::vector<std::pair<QString, std::function<void()>>> &entries,
                                              bool newBrandTheme, QWidget *parent = nullptr);

class DynamicExplorerActionBar final : public QWidget {
    Q_OBJECT
public:
    DynamicExplorerActionBar(std::vector<ButtonData> buttons, std::optional<miravolt_api::ObjectHeader> focused,
                             bool noUsableFocus, bool newBrandTheme, QWidget *parent = nullptr);

    const std::vector<ButtonData> &buttons() const { return m_buttons; }
    // The popup menu, when the bar has one.
    QMenu *menu() const { return m_menu; }
    // Chooses a menu entry as the menu would.
    void choose(const QString &label);

private:
    std::vector<ButtonData> m_buttons;
    std::optional<miravolt_api::ObjectHeader> m_focused;
    bool m_noUsableFocus;
    QMenu *m_menu = nullptr;
};

} // namespace explorers
