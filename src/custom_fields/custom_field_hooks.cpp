/*
 * Keeps one set of hooks for the whole process, which can be read by reference or exchanged, and
 * makes the placeholder label for a screen.
 */
#include "custom_fields/custom_field_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

namespace custom_fields {

namespace {

CustomFieldHooks &installedCustomFieldHooks()
{
    static CustomFieldHooks hooks;
    return hooks;
}

} // namespace

const CustomFieldHooks &customFieldHooks() { return installedCustomFieldHooks(); }

CustomFieldHooks setCustomFieldHooks(CustomFieldHooks hooks)
{
    // After the swap the parameter holds the previous set, which the caller can install again
    // later.
    std::swap(installedCustomFieldHooks(), hooks);
    return hooks;
}

QWidget *customFieldStandIn(const QString &screenName, QWidget *parent)
{
    auto *label = new QLabel(screenName + QStringLiteral("\n\nnot available yet"), parent);
    label->setObjectName(QStringLiteral("notAvailableYet"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace custom_fields
