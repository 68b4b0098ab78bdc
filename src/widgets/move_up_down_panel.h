#pragma once

// The narrow column of four move buttons beside a table: "Move to Top" and "Move Up" follow
// one enabled flag, "Move Down" and "Move to Bottom" the other. A disabled button shows the
// forbidden cursor and does nothing.

#include <QWidget>

#include <functional>

namespace widgets {

class IconButton;

class MoveUpDownPanel final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> toTop;
        std::function<void()> up;
        std::function<void()> down;
        std::function<void()> toBottom;
    };

    MoveUpDownPanel(bool canMoveUp, bool canMoveDown, Callbacks callbacks, QWidget *parent = nullptr);

    void setEnabledFlags(bool canMoveUp, bool canMoveDown);
    IconButton *toTopButton() const { return m_toTop; }
    IconButton *upButton() const { return m_up; }
    IconButton *downButton() const { return m_down; }
    IconButton *toBottomButton() const { return m_toBottom; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Callbacks m_callbacks;
    IconButton *m_toTop = nullptr;
    IconButton *m_up = nullptr;
    IconButton *m_down = nullptr;
    IconButton *m_toBottom = nullptr;
};

} // namespace widgets
