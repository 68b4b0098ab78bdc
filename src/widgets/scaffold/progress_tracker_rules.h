#pragma once

// What the progress tracker view shows for its model: the content, or a status strip with
// its text, colours, leading indicator, subtitle and tap action. Widget-free.

#include <QColor>
#include <QString>

#include <optional>

namespace meta {
class ProgressTrackerModel;
}

namespace widgets {

// How long the strip stays invisible after it is built, and how long it then fades in.
inline constexpr int kProgressStripDelayMs = 250;
inline constexpr int kProgressStripFadeMs = 500;

struct ProgressStripLook {
    // False: the content shows.
    bool showStrip = false;
    QString text;
    QColor textColor;
    QColor backgroundColor;
    // The response-time indicator leads the text.
    bool leadingIndicator = false;
    // The owner's subtitle and tap action are offered (only while the failure is ambiguous).
    bool offersOwnerActions = false;
};

// The strip shows while the model is modal and nothing is loading. A failed model reads its
// text at 45 % black (60 % white when `dark`) on no background and without the indicator;
// otherwise white text on grey after the indicator. `fixedText` replaces the model's status.
ProgressStripLook progressStripLook(const meta::ProgressTrackerModel &model, bool dark,
                                    const std::optional<QString> &fixedText = std::nullopt);

} // namespace widgets
