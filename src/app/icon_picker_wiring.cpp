/*
 * Registers a factory that builds the type selector from a form combo box and returns it with a
 * function that sets its value later.
 */
#include "app/icon_picker_wiring.h"

#include "form/combo_box.h"
#include "icons/icon_type_selector.h"

#include <QFont>

namespace app {

void installIconTypeSelector()
{
    icons::setIconTypeSelectorFactory([](icons::IconTypeSelectorRequest request, QWidget *parent) {
        form::ComboBoxOptions options;
        options.hint = request.hint;
        options.inlineStyle = true;
        std::vector<QString> types(request.types.begin(), request.types.end());
        auto *box = new form::ComboBox<QString>(std::move(types), std::move(request.onChanged), request.value,
                                                std::move(options), {}, parent);
        // Both type names show in bold, in the closed box and in the list.
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
        // The setter holds a plain pointer to the box, so it may be called only while the box is
        // alive.
        return icons::IconTypeSelector{box, [box](const QString &value) { box->setValue(value); }};
    });
}

} // namespace app
