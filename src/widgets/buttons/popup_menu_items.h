#pragma once

// Popup-menu rows with the application's hover colour, plain and checked.

#include <QVariant>
#include <QWidget>
#include <QWidgetAction>

class QMenu;

namespace widgets {

class GlyphIcon;

// A row with a check box (ticked in the focused text colour, empty in 0x73000000, size 22)
// before its title; the click cursor.
class CheckedPopupMenuItem final : public QWidget {
    Q_OBJECT
public:
    CheckedPopupMenuItem(QVariant value, bool checked, bool enabled, int height, QWidget *child,
                         QWidget *parent = nullptr);

    const QVariant &value() const { return m_value; }
    bool checked() const { return m_checked; }
    GlyphIcon *checkBox() const { return m_checkBox; }

Q_SIGNALS:
    void chosen(const QVariant &value);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QVariant m_value;
    bool m_checked;
    GlyphIcon *m_checkBox;
};

// A plain row of `menu`; the menu's hover colour is the theme's hoveredItemColor.
QAction *MyPopupMenuItem(QMenu *menu, const QString &text, QVariant value = {});

// A checked row of `menu`, always enabled, 48 high, under the blue hover theme. Choosing it
// triggers the returned action (its data is the value).
QWidgetAction *MyCheckedPopupMenuItem(QMenu *menu, QVariant value, bool checked, QWidget *child);

} // namespace widgets
