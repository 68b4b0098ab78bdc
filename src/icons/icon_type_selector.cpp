/*
 * Makes the type drop-down through one program-wide factory slot, or as a bold combo box while the
 * slot is empty. Replacing the factory leaves drop-downs already made as they are.
 */
#include "icons/icon_type_selector.h"

#include <QComboBox>
#include <QFont>

namespace icons {

namespace {

IconTypeSelectorFactory &installed()
{
    // Built at first use, so a factory can be installed even during static initialisation.
    static IconTypeSelectorFactory factory;
    return factory;
}

IconTypeSelector plainSelector(IconTypeSelectorRequest request, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->addItems(request.types);
    box->setPlaceholderText(request.hint);
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
    const auto show = [box](const QString &value) {
        const QSignalBlocker quiet(box);
        // findText gives -1 for an unknown value, which makes the box show the hint.
        box->setCurrentIndex(box->findText(value));
    };
    show(request.value);
    // activated fires on the user's choice alone, so setValue never calls back into onChanged.
    QObject::connect(box, &QComboBox::activated, box, [box, onChanged = std::move(request.onChanged)](int index) {
        if (onChanged)
            onChanged(index < 0 ? std::nullopt : std::optional<QString>(box->itemText(index)));
    });
    return {box, show};
}

} // namespace

IconTypeSelector makeIconTypeSelector(IconTypeSelectorRequest request, QWidget *parent)
{
    return installed() ? installed()(std::move(request), parent) : plainSelector(std::move(request), parent);
}

IconTypeSelectorFactory setIconTypeSelectorFactory(IconTypeSelectorFactory factory)
{
    return std::exchange(installed(), std::move(factory));
}

} // namespace icons
