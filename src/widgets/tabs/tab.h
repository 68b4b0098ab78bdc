#pragma once

// One tab of the workstation tab view, as its owner (the page navigation controller) creates
// it: the title, the icon, the close glyph, what closing it does and the page it shows.

#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/icon_spec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace widgets {

struct Tab {
    // Identifies the tab's header across updates (so that its rendered width can be measured
    // and its widget kept); unique among the tabs of one view.
    quint64 key = 0;
    // The title, shown on one line with an ellipsis.
    QString text;
    std::optional<IconSpec> icon;
    Glyph closeIcon = materialIcon(QStringLiteral("close"));
    // Called when the tab is closed; the owner removes it (or asks the page first).
    std::function<void()> onClosed;
    // Lets the owner recognise an already open page.
    QString semanticLabel;
    // The page shown while the tab is current; owned by the tab's owner.
    QPointer<QWidget> body;
};

} // namespace widgets
