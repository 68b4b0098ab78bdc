#pragma once

#include "widgets/icons/icon_spec.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QWidget>

#include <optional>

namespace widgets {

// The icon of an object type: `dark` for a brightness that is not light, `completed` for a
// completed action, defect or request or a disposed asset. A type without an icon of its own
// gives Kind::Default.
IconSpec objectTypeIconSpec(miravolt_api::ObjectType type, std::optional<double> size, bool dark, bool completed);

class ObjectTypeIcon final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<double> size;
        // None: the brightness of the theme in force (always light).
        std::optional<bool> dark;
        bool completed = false;
        // Shown for a type without an icon; the Material indeterminate_check_box otherwise.
        QWidget *defaultIcon = nullptr;
    };

    ObjectTypeIcon(miravolt_api::ObjectType objectType, Options options, QWidget *parent = nullptr);

    const IconSpec &spec() const { return m_spec; }
    QWidget *icon() const { return m_icon; }

private:
    IconSpec m_spec;
    QWidget *m_icon = nullptr;
};

} // namespace widgets
