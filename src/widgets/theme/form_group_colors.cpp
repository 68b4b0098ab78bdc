/*
 * Picks the colours of a form's groups in two steps: the form id is sorted into one of four kinds,
 * and the kind is the index into a row of four colours. Where the brand matters, its flag is read
 * on each call, so a colour fetched earlier does not follow a later switch of brand.
 */
#include "widgets/theme/form_group_colors.h"

#include "widgets/observable_values.h"

#include <array>

namespace widgets {

namespace {

using ColorRow = std::array<QRgb, 4>; // request, defect, action, other

// The enum value is the index, so the order of FormGroupKind and of every row must stay the same.
// For "defect_view" the kind is Defect, index 1, and the new-brand header colour is 0xFFFAEBEB.
QColor pick(const ColorRow &row, const QString &formId)
{
    return QColor::fromRgba(row[static_cast<std::size_t>(formGroupKind(formId))]);
}

bool newBrand()
{
    return newBrandThemeActive().value();
}

const QColor groupWhite = QColor::fromRgba(0xFFFFFFFF);

} // namespace

const std::set<QString> &actionFormIDs()
{
    // Membership counts, not the prefix: "completion_details" is an action form, so its hover
    // colour is 0xFFFFC26C.
    static const std::set<QString> ids{"action_view",           "action_identity",
                                       "action_cost_details",   "action_details",
                                       "action_category_user_fields", "action_completion_view",
                                       "action_general_information",  "completion_details",
                                       "new_manage_sub_actions"};
    return ids;
}

const std::set<QString> &defectFormIDs()
{
    static const std::set<QString> ids{"defect_identity", "defect_details", "defect_user_fields", "defect_view"};
    return ids;
}

FormGroupKind formGroupKind(const QString &formId)
{
    // The match is exact and case-sensitive; an empty or unlisted id falls through to Other and
    // still gets a colour.
    if (formId == QLatin1String("request_view"))
        return FormGroupKind::Request;
    if (defectFormIDs().contains(formId))
        return FormGroupKind::Defect;
    if (actionFormIDs().contains(formId))
        return FormGroupKind::Action;
    return FormGroupKind::Other;
}

QColor getColorForObjectType(const QString &formId)
{
    static const ColorRow newRow{0xFFE6F0E6, 0xFFFAEBEB, 0xFFFEECCF, 0xFFE1F0FD};
    static const ColorRow oldRow{0xFF4CAF50, 0xFFF44336, 0xFFFF9800, 0xFF2196F3};
    return pick(newBrand() ? newRow : oldRow, formId);
}

QColor getGroupTextColorForObjectType(const QString &formId)
{
    static const ColorRow newRow{0xFF245D26, 0xFF972A2B, 0xFF843E0C, 0xFF0F548E};
    return newBrand() ? pick(newRow, formId) : groupWhite;
}

QColor getSubGroupUnderLineColorForObjectType(const QString &formId)
{
    static const ColorRow newRow{0xFF3E9D43, 0xFFE65F5D, 0xFFDE690F, 0xFF168FEB};
    return newBrand() ? pick(newRow, formId) : groupWhite;
}

QColor getHoverColorForObjectType(const QString &formId)
{
    static const ColorRow row{0xFF9DDC9D, 0xFFFEBCBB, 0xFFFFC26C, 0xFF9DD3FF};
    return pick(row, formId);
}

} // namespace widgets
