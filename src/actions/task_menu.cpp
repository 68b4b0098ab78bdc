/*
 * Builds a popup frame with one flat button per entry, stacked from top to bottom, and places it
 * under a given widget. The buttons are kept in entry order, so the list of texts and the lookup
 * by text read straight from them.
 */
#include "actions/task_menu.h"

#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace actions {

namespace {
constexpr int entryHeight = 48;
}

TaskMenu::TaskMenu(std::vector<Entry> entries, QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("TaskMenu"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    const QColor color = widgets::MiravoltTheme::of(parent).focusedTextColor();
    for (Entry &entry : entries) {
        auto *button = new QPushButton(entry.text, this);
        button->setObjectName(entry.text);
        button->setFlat(true);
        button->setFixedHeight(entryHeight);
        button->setMinimumWidth(260);
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(QIcon(widgets::glyphPixmap(entry.icon, 20, color)));
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 16px;"));
        // The action moves into the connection, which owns it from then on; the entry's text and
        // icon were used before. An empty action gives a button that does nothing.
        connect(button, &QPushButton::clicked, this, [action = std::move(entry.action)] {
            if (action)
                action();
        });
        layout->addWidget(button);
        m_buttons.push_back(button);
    }
}

void TaskMenu::popUp(QWidget *anchor)
{
    adjustSize();
    // A popup is a window of its own, so the anchor's lower left corner is converted to screen
    // coordinates.
    move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
}

QStringList TaskMenu::texts() const
{
    QStringList shown;
    for (const QPushButton *button : m_buttons)
        shown << button->text();
    return shown;
}

QPushButton *TaskMenu::entry(const QString &text) const
{
    // With equal texts the first entry wins.
    for (QPushButton *button : m_buttons)
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace actions

#include "moc_task_menu.cpp"
