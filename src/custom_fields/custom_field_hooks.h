#pragma once

// The screens of later libraries that custom inputs show inside record forms, reached through
// hooks src/app installs (custom_fields may not use explorers or admin). A hook not installed
// shows a plain label naming its screen and "not available yet".

#include <QWidget>

#include <functional>
#include <string>

namespace meta {
class FieldState;
}

namespace custom_fields {

struct CustomFieldHooks {
    // The grid of the server-extension hooks of the extension configuration form, made with
    // the field's state; the grid reads and writes the hooks itself.
    std::function<QWidget *(meta::FieldState &state, QWidget *parent)> extensionConfigurationGrid;
    // The integration flows page; it keeps its own data.
    std::function<QWidget *(QWidget *parent)> flowsPage;
    // The editable grid of one section of the attribute set in the field ("AttributeSet"),
    // given the section's field-name prefix, title and row-caption prefix; the grid writes
    // the whole set back into the field after each edit.
    std::function<QWidget *(const std::string &fieldNamePrefix, const std::string &sectionTitle,
                            const std::string &rowCaptionPrefix, meta::FieldState &state, QWidget *parent)>
        userFieldGrid;
};

const CustomFieldHooks &customFieldHooks();
// Installs `hooks` and answers the ones installed before.
CustomFieldHooks setCustomFieldHooks(CustomFieldHooks hooks);

// What a screen not built yet shows: its name and "not available yet".
QWidget *customFieldStandIn(const QString &screenName, QWidget *parent);

} // namespace custom_fields
