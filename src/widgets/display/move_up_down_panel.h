#pragma once

// The 40-pixel column of four icon buttons that moves the selected item of a list: "Move to
// Top", "Move Up", "Move Down", "Move to Bottom". Stateless: the owner passes the callbacks and
// whether moving up and down is allowed, and builds it again (setFlags) when that changes. A
// disabled button runs nothing.

#include <QFrame>

#include <array>
#include <functional>

namespace widgets {

class IconButton;

class MoveUpDownPanel final : public QFrame {
    Q_OBJECT
public:
    using MoveCallback = std::function<void(bool)>;
    MoveUpDownPanel(MoveCallback toTop, MoveCallback up, MoveCallback down, MoveCallback toBottom, bool canMoveUp,
                    bool canMoveDown, QWidget *parent = nullptr);

    void setFlags(bool canMoveUp, bool canMoveDown);
    // Top to bottom: to top, up, down, to bottom.
    IconButton *button(int index) const { return m_buttons[std::size_t(index)]; }

private:
    std::array<IconButton *, 4> m_buttons{};
};

} // namespace widgets
