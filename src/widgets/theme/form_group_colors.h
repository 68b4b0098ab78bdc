#pragma once

// The colours of a record form's groups by the kind of object the form belongs to.

#include <QColor>
#include <QString>

#include <set>

namespace widgets {

enum class FormGroupKind { Request, Defect, Action, Other };

const std::set<QString> &actionFormIDs();
const std::set<QString> &defectFormIDs();

// "request_view" first, then the defect forms, then the action forms; anything else Other.
FormGroupKind formGroupKind(const QString &formId);

// Group header background.
QColor getColorForObjectType(const QString &formId);
// Group title and expand icon; white for every form under the old brand.
QColor getGroupTextColorForObjectType(const QString &formId);
// Underline of a sub-group title; white for every form under the old brand.
QColor getSubGroupUnderLineColorForObjectType(const QString &formId);
// Group header background while hovered (new brand only); the same under both brands.
QColor getHoverColorForObjectType(const QString &formId);

} // namespace widgets
