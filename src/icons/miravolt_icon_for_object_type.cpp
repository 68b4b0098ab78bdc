/*
 * Shows the icon that chooseObjectTypeIcon picks for an object's type and hints. The constructor
 * copies the hints into Fields; after that element() joins them with the ambient theme on every
 * call, and both sizeHint and paintEvent start from it. The chosen element is never stored, so
 * layout and painting follow the same rules without a cache to refresh.
 */
#include "icons/miravolt_icon_for_object_type.h"

#include "icons/miravolt_icon.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QEvent>
#include <QPainter>

namespace icons {

// Owns the key and header that ObjectTypeIconInput merely points at, so the caller's objects may
// go once the constructor returns.
struct MiravoltIconForObjectType::Fields {
    miravolt_api::ObjectType objectType;
    std::optional<double> size;
    std::optional<miravolt_api::ObjectKey> objectKey;
    QString iconText;
    bool isFile = false;
    bool isDeleted = false;
    std::optional<miravolt_api::ObjectHeader> header;

    // The result points into this object; use it while the Fields live and their key and header
    // stay unchanged.
    ObjectTypeIconInput input() const
    {
        return ObjectTypeIconInput{objectType, size, objectKey ? &*objectKey : nullptr, iconText, isFile, isDeleted,
                                   header ? &*header : nullptr};
    }
};

MiravoltIconForObjectType::MiravoltIconForObjectType(const ObjectTypeIconInput &options, QWidget *parent)
    : QWidget(parent),
      m_fields(std::make_unique<Fields>(Fields{options.objectType, options.size, std::nullopt, options.iconText,
                                               options.isFile, options.isDeleted, std::nullopt}))
{
    setObjectName(QStringLiteral("miravoltIconForObjectType"));
    if (options.objectKey)
        m_fields->objectKey = *options.objectKey;
    if (options.header)
        m_fields->header = *options.header;
    // element() reads m_fields, so the key and header must be copied first. The policy is settled
    // here once: an empty element takes whatever room the layout offers, while others keep their
    // hint.
    const bool fills = element().kind == MiravoltIconElement::Kind::EmptyElement;
    setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, fills ? QSizePolicy::Expanding : QSizePolicy::Fixed);
}

MiravoltIconForObjectType::MiravoltIconForObjectType(miravolt_api::ObjectType objectType, QWidget *parent)
    : MiravoltIconForObjectType(ObjectTypeIconInput{.objectType = objectType}, parent)
{
}

MiravoltIconForObjectType::~MiravoltIconForObjectType() = default;

miravolt_api::ObjectType MiravoltIconForObjectType::objectType() const
{
    return m_fields->objectType;
}

MiravoltIconElement MiravoltIconForObjectType::element() const
{
    return chooseObjectTypeIcon(m_fields->input(), ambientIcons(this));
}

QSize MiravoltIconForObjectType::sizeHint() const
{
    const MiravoltIconElement chosen = element();
    const QSize content = elementContentSize(chosen);
    // A 20-unit picture with the inset 0, 5, 5, 5 asks for 25 by 30.
    return {content.width() + chosen.inset.left() + chosen.inset.right(),
            content.height() + chosen.inset.top() + chosen.inset.bottom()};
}

bool MiravoltIconForObjectType::event(QEvent *event)
{
    // Each of these can change the ambient values that the size hint was computed from, so the
    // layout must ask again.
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange: updateGeometry(); break;
    default: break;
    }
    return QWidget::event(event);
}

void MiravoltIconForObjectType::paintEvent(QPaintEvent *)
{
    const MiravoltIconElement chosen = element();
    QPainter painter(this);
    // Left and top move the drawing; right and bottom count only in the size hint.
    paintIconElement(painter, QPointF(chosen.inset.left(), chosen.inset.top()), chosen, devicePixelRatioF());
}

} // namespace icons

#include "moc_miravolt_icon_for_object_type.cpp"
