#pragma once

// The style picker of the map subsystem, which installs its own at start-up. Until then
// nothing is installed and a tap on a style input chooses nothing.

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace meta {
class FormAttribute;
}

namespace form {

struct StylePickerRequest {
    std::shared_ptr<const meta::FormAttribute> formAttribute;
    miravolt_api::Style initialStyle;
    bool selectorDialog = false;
    miravolt_api::ObjectType objectType = miravolt_api::ObjectType_None;
    miravolt_api::Style presentStyle;
};

class StylePicker {
public:
    virtual ~StylePicker() = default;
    // The style chosen (the selection made); none when cancelled.
    virtual QCoro::Task<std::optional<miravolt_api::Style>> layerPicker(QWidget *from, StylePickerRequest request) = 0;
};

// The picker installed; none before one is.
StylePicker *stylePicker();
// Installs `picker` (none to remove) and answers the one it replaced.
std::shared_ptr<StylePicker> setStylePicker(std::shared_ptr<StylePicker> picker);

// Builds the preview the style input shows for a shape style, or for a complete style
// (`composite`); the map installs its own at start-up. None installed, or a null answer: the
// input paints its plain stand-in.
using StylePreviewBuilder = std::function<QWidget *(const miravolt_api::Style &style, bool composite, QWidget *parent)>;
const StylePreviewBuilder &stylePreviewBuilder();
// Installs `builder` (none to remove) and answers the one it replaced.
StylePreviewBuilder setStylePreviewBuilder(StylePreviewBuilder builder);

// Marks the app drawer: a style picker opened inside it is no selector dialog.
struct AppDrawerMarker {};

} // namespace form
