#pragma once

// The icon picker's type drop-down. The picker cannot reach the record form's drop-down, so the
// program installs a factory that makes one (src/app); without it the picker shows a plain
// drop-down of its own.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace icons {

struct IconTypeSelectorRequest {
    QStringList types;
    QString value;
    // Shown in place of a value that is not among the types.
    QString hint;
    // A choice; none for a choice without a value.
    std::function<void(std::optional<QString>)> onChanged;
};

struct IconTypeSelector {
    QWidget *widget = nullptr;
    // Shows `value` as the choice (the picker holds the value).
    std::function<void(const QString &value)> setValue;
};

using IconTypeSelectorFactory = std::function<IconTypeSelector(IconTypeSelectorRequest request, QWidget *parent)>;

// The installed factory's drop-down, else the plain one.
IconTypeSelector makeIconTypeSelector(IconTypeSelectorRequest request, QWidget *parent);
// Installs `factory` (none: the plain drop-down) and answers the one it replaced.
IconTypeSelectorFactory setIconTypeSelectorFactory(IconTypeSelectorFactory factory);

} // namespace icons
