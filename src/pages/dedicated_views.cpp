/*
 * Keeps a process-wide table from view name to factory and builds widgets from it. Registration
 * swaps entries in that table, and a lookup falls back to a label when the name has no entry. The
 * documents page goes through the same lookup, inside a notification scope that runs it from a
 * builder.
 */
#include "pages/dedicated_views.h"

#include "pages/object_page_dependencies.h"

#include "meta/keys/object_key.h"
#include "widgets/notifications/notification_scope.h"

#include <QLabel>
#include <QStackedLayout>

#include <map>

namespace pages {

namespace {

std::map<std::string, DedicatedViewFactory> &factories()
{
    // Built on first use, so a registration made during static initialisation of another source
    // file still finds a constructed table.
    static std::map<std::string, DedicatedViewFactory> table;
    return table;
}

QWidget *placeholder(const std::string &name, const DedicatedViewArguments &arguments, QWidget *parent)
{
    auto *label = new QLabel(QString::fromStdString(name + " of " + meta::objectKeyString(arguments.objectKey)), parent);
    label->setObjectName(QString::fromStdString(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

DedicatedViewFactory registerDedicatedView(const std::string &name, DedicatedViewFactory factory)
{
    DedicatedViewFactory previous;
    // The old entry is moved out and erased first, because emplace leaves an existing key
    // untouched and would drop the new factory.
    if (auto found = factories().find(name); found != factories().end()) {
        previous = std::move(found->second);
        factories().erase(found);
    }
    // An empty factory is not stored. The name then has no entry, and the lookup never calls an
    // empty function.
    if (factory)
        factories().emplace(name, std::move(factory));
    return previous;
}

QWidget *makeDedicatedView(const std::string &name, const DedicatedViewArguments &arguments, QWidget *parent)
{
    if (auto found = factories().find(name); found != factories().end())
        return found->second(arguments, parent);
    return placeholder(name, arguments, parent);
}

bool hasDocumentList(miravolt_api::ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Contractor:
    case miravolt_api::ObjectType_AssetType:
    case miravolt_api::ObjectType_Asset:
    case miravolt_api::ObjectType_Action:
    case miravolt_api::ObjectType_Defect:
    case miravolt_api::ObjectType_Request:
    case miravolt_api::ObjectType_AssetInspection:
    case miravolt_api::ObjectType_StandardAction:
        return true;
    default:
        return false;
    }
}

QWidget *makeDocumentDescriptionPage(const DedicatedViewArguments &arguments, QWidget *parent)
{
    widgets::NotificationScopeOptions options;
    // The builder captures its own copy, as the caller's reference may be gone when the scope runs
    // it.
    const DedicatedViewArguments given = arguments;
    options.builder = [given](QWidget *scopeParent) {
        auto *stack = new QWidget(scopeParent);
        auto *layout = new QStackedLayout(stack);
        layout->addWidget(makeDedicatedView(dedicated_views::documentList, given, stack));
        return stack;
    };
    auto *scope = new widgets::NotificationScope(std::move(options), parent);
    scope->setObjectName(QStringLiteral("documentDescriptionPage"));
    return scope;
}

} // namespace pages
