/*
 * Turns the state of a progress model into a plain value for a view to paint, settling whether
 * there is a strip first and its text and colours after.
 */
#include "widgets/scaffold/progress_tracker_rules.h"

#include "meta/runtime/progress_tracker_model.h"

namespace widgets {

ProgressStripLook progressStripLook(const meta::ProgressTrackerModel &model, bool dark,
                                    const std::optional<QString> &fixedText)
{
    ProgressStripLook look;
    look.showStrip = model.modal() && !model.loading();
    // A hidden look keeps the defaults of the struct, its colours invalid and its text empty.
    if (!look.showStrip)
        return look;
    look.text = fixedText.value_or(QString::fromStdString(model.status()));
    look.offersOwnerActions = model.failureIsAmbiguous();
    if (model.failed()) {
        look.textColor = dark ? QColor::fromRgbF(1, 1, 1, 0.6) : QColor::fromRgbF(0, 0, 0, 0.45);
        look.backgroundColor = QColor(Qt::transparent);
        look.leadingIndicator = false;
    } else {
        look.textColor = QColor(Qt::white);
        look.backgroundColor = QColor::fromRgba(0xFF9E9E9E);
        look.leadingIndicator = true;
    }
    return look;
}

} // namespace widgets
