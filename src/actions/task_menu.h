#pragma once

// The task menu of a task row: a popup of entries, each a tile with an icon. An entry does not
// close the menu by itself; its action closes it where it should.

#include "widgets/icons/icon_glyphs.h"

#include <QFrame>

#include <functional>
#include <vector>

class QPushButton;

namespace actions {

class TaskMenu final : public QFrame {
    Q_OBJECT
public:
    struct Entry {
        QString text;
        widgets::Glyph icon;
        std::function<void()> action;
    };

    explicit TaskMenu(std::vector<Entry> entries, QWidget *parent = nullptr);

    // Shows the menu below `anchor`.
    void popUp(QWidget *anchor);
    QStringList texts() const;
    // The entry's tile, or null.
    QPushButton *entry(const QString &text) const;

private:
    std::vector<QPushButton *> m_buttons;
};

} // namespace actions
