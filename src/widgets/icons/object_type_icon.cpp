/*
 * Turns an object type and its state into an IconSpec, then builds the widget that shows it. The
 * mapping creates no widget: it chooses among asset images, plain images, font glyphs and the
 * Default kind for types it has no case for. The constructor stores the resulting spec, settles
 * what Default means for this instance and puts at most one icon widget into its layout.
 */
#include "widgets/icons/object_type_icon.h"

#include <QHBoxLayout>

#include <cmath>

namespace widgets {

using namespace miravolt_api;

namespace {

// Callers pass the bare file name: "asset.png" becomes "images/icons/asset.png".
IconSpec image(const QString &name, std::optional<int> size)
{
    return IconSpec{.kind = IconSpec::Kind::Image, .asset = QStringLiteral("images/icons/") + name, .size = size};
}

// Unlike image(), this takes the whole path and leaves the size unset, so a size the caller asked
// for does not reach these icons.
IconSpec plainImage(const QString &path)
{
    return IconSpec{.kind = IconSpec::Kind::PlainImage, .asset = path};
}

// A default-constructed QColor is invalid, so a glyph given no colour carries an invalid one in
// its spec, not black.
IconSpec glyph(Glyph g, std::optional<int> size, QColor color = QColor())
{
    return IconSpec{.kind = IconSpec::Kind::Glyph, .glyph = g, .size = size, .color = color};
}

} // namespace

IconSpec objectTypeIconSpec(ObjectType type, std::optional<double> size, bool dark, bool completed)
{
    // Rounds to the nearest whole pixel, halves away from zero: 15.5 becomes 16. A missing size
    // stays nullopt and does not turn into 0.
    const std::optional<int> px = size ? std::optional<int>(int(std::lround(*size))) : std::nullopt;
    // Completed wins over dark, and a null name means the type has no such variant, so the next
    // test decides. A completed asset in the dark gives asset_disposed.png, while a completed
    // inspection in the dark gives inspection_white.png.
    auto pick = [&](const char *plain, const char *whenDark, const char *whenCompleted) {
        if (completed && whenCompleted)
            return image(QString::fromLatin1(whenCompleted), px);
        if (dark && whenDark)
            return image(QString::fromLatin1(whenDark), px);
        return image(QString::fromLatin1(plain), px);
    };
    switch (type) {
    case ObjectType_Asset: return pick("asset.png", "asset_white.png", "asset_disposed.png");
    case ObjectType_StandardAction:
    case ObjectType_Action: return pick("action.png", nullptr, "action_completed.png");
    case ObjectType_ActionCategory: return pick("action_category.png", nullptr, nullptr);
    case ObjectType_StandardDefect:
    case ObjectType_Defect: return pick("defect.png", nullptr, "defect_completed.png");
    case ObjectType_DefectHistory: return pick("defect.png", nullptr, nullptr);
    case ObjectType_Request: return pick("request.png", nullptr, "request_completed.png");
    case ObjectType_StandardInspection:
    case ObjectType_AssetInspection:
    case ObjectType_ConditionHistory:
    case ObjectType_Inspection: return pick("inspection.png", "inspection_white.png", nullptr);
    case ObjectType_LogBook: return pick("logbook.png", "logbook_white.png", nullptr);
    case ObjectType_View: return glyph(materialIcon("view_list"), px);
    case ObjectType_AssetType: return pick("type.png", "type_white.png", nullptr);
    case ObjectType_CyclicAction: return pick("action_cyclic.png", nullptr, nullptr);
    // The requested size is dropped here. The colour is read as alpha, red, green, blue, so the
    // leading FF makes it opaque.
    case ObjectType_Contractor: return glyph(materialIcon("group"), std::nullopt, QColor::fromRgba(0xFF2196F3));
    case ObjectType_Code: return glyph(materialIcon("line_weight_sharp"), std::nullopt);
    case ObjectType_MapView: return glyph(materialIcon("location_pin"), px);
    case ObjectType_DiaryEntry: return pick("diary_note.png", "diary_note_white.png", nullptr);
    case ObjectType_DocumentContainer: return pick("folder_icon.png", nullptr, nullptr);
    // 15 applies only when the caller gave no size; a size of 20.4 still gives 20.
    case ObjectType_AttributeSet: return glyph(fontAwesomeGlyph(0xf192), px.value_or(15), QColor::fromRgba(0xFF3375CC));
    case ObjectType_ValuationTransaction: return glyph(materialIcon("assured_workload_sharp"), px.value_or(15));
    // Goes round pick(), so the size, dark and completed have no effect on this icon.
    case ObjectType_Resource: return image("resource_library.png", std::nullopt);
    case ObjectType_ResourceL: return plainImage("images/icons/person_resource.png");
    case ObjectType_ResourceE: return plainImage("images/icons/equipment_resource.png");
    case ObjectType_ResourceM: return plainImage("images/icons/material_resource.png");
    case ObjectType_ResourceC: return plainImage("images/icons/contractor_resource.png");
    case ObjectType_ExpiryDateCalculator: return pick("expiry_date_calculator.png", nullptr, nullptr);
    case ObjectType_ReplacementCostModification: return pick("replacement_cost_modification.png", nullptr, nullptr);
    case ObjectType_User: return pick("account_permissions.png", nullptr, nullptr);
    case ObjectType_BatchValuation: return pick("batch_valuation.png", nullptr, nullptr);
    case ObjectType_BatchIndexation: return pick("batch_indexation.png", nullptr, nullptr);
    case ObjectType_BatchDepreciation: return pick("batch_depreciation.png", nullptr, nullptr);
    case ObjectType_BatchRollBack: return pick("batch_rollback.png", nullptr, nullptr);
    case ObjectType_PostTransactions: return pick("post_transactions.png", nullptr, nullptr);
    case ObjectType_Report: return glyph(fontAwesomeGlyph(0xf478), std::nullopt);
    case ObjectType_Filter: return glyph(fontAwesomeGlyph(0xf002), 16);
    // The size is kept so that the constructor can pass it on to its substitute glyph.
    default: return IconSpec{.kind = IconSpec::Kind::Default, .size = px};
    }
}

// An unset dark counts as false. The caller gives up options.defaultIcon, which must be allocated
// with new: it ends up either in the layout or deleted.
ObjectTypeIcon::ObjectTypeIcon(ObjectType objectType, Options options, QWidget *parent)
    : QWidget(parent), m_spec(objectTypeIconSpec(objectType, options.size, options.dark.value_or(false), options.completed))
{
    setObjectName(QStringLiteral("objectTypeIcon"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_spec.kind == IconSpec::Kind::Default) {
        // The caller's widget is used only for the Default kind. The spec then stays Default, so
        // spec() does not describe the widget shown.
        if (options.defaultIcon) {
            m_icon = options.defaultIcon;
        } else {
            // Overwriting the spec keeps spec() in step with the glyph shown, at the size that was
            // asked for.
            m_spec = glyph(materialIcon("indeterminate_check_box"), m_spec.size);
        }
    }
    // m_icon is already set here only when the caller's default widget was taken.
    if (!m_icon)
        m_icon = iconWidget(m_spec);
    // Without an icon widget the layout stays empty and icon() returns null.
    if (m_icon)
        layout->addWidget(m_icon);
    // The icon takes the default it was given; one it does not show goes.
    if (options.defaultIcon && options.defaultIcon != m_icon)
        delete options.defaultIcon;
}

} // namespace widgets

#include "moc_object_type_icon.cpp"
