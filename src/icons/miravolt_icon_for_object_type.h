#pragma once

// The icon of an object from its type and its caller's hints (a deleted object, a file among
// folders, a resource's kind, a user account, an attribute set, the object's own icon text).
// It holds no state of its own: every redraw chooses its element afresh from the ambient icon
// theme, so a change of the theme's brightness shows at the next redraw.

#include "icons/miravolt_icon_rules.h"

#include <QWidget>

#include <memory>

namespace icons {

class MiravoltIconForObjectType final : public QWidget {
    Q_OBJECT
public:

    explicit MiravoltIconForObjectType(miravolt_api::ObjectType objectType, QWidget *parent = nullptr);
    // The key and the header the fields point at are copied.
    explicit MiravoltIconForObjectType(const ObjectTypeIconInput &fields, QWidget *parent = nullptr);
    ~MiravoltIconForObjectType() override;

    miravolt_api::ObjectType objectType() const;
    // The element this icon draws now.
    MiravoltIconElement element() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Fields;
    std::unique_ptr<Fields> m_fields;
};

} // namespace icons
