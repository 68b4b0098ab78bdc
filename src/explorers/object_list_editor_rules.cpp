/*
 * Turns the state of an editor page into plain values that its widgets act on, such as which
 * control to show or which record to open. Apart from the two shared widths, nothing is kept
 * between calls. The results depend on each other: the account flag set by chooseEditorDetails is
 * what makes the view load with accountReloadParameters after a save.
 */
#include "explorers/object_list_editor_rules.h"

#include "record/current_object.h"
#include "widgets/navigation/drawer_width.h"

#include <algorithm>

namespace explorers {

widgets::ObservableReal &objectListEditorDrawerWidth()
{
    // Made on the first call and then kept, so pages opened later start with the width the last
    // drag left.
    static widgets::ObservableReal width(editorPaneStartWidth);
    return width;
}

widgets::ObservableReal &objectHierarchyEditorDrawerWidth()
{
    static widgets::ObservableReal width(editorPaneStartWidth);
    return width;
}

double draggedEditorPaneWidth(double width, double dx)
{
    // From 404, a drag of 400 gives 804 and is held at 700; a drag of -200 gives 204 and is held
    // at 230.
    return std::clamp(width + dx, editorPaneMinimumWidth, editorPaneMaximumWidth);
}

NewItemControl newItemControlFor(const std::optional<EditorActions> &actions)
{
    if (!actions || actions->empty())
        return NewItemControl::None;
    return actions->size() == 1 ? NewItemControl::Button : NewItemControl::Menu;
}

bool isAccountObjectType(miravolt_api::ObjectType type)
{
    return type == miravolt_api::ObjectType_User || type == miravolt_api::ObjectType_Group;
}

EditorDetails chooseEditorDetails(bool hasFixedDetails, const miravolt_api::RecordKey &current)
{
    EditorDetails details;
    if (hasFixedDetails) {
        details.kind = EditorDetails::Kind::Fixed;
        return details;
    }
    // An absent object key reads as ObjectType_None.
    const miravolt_api::ObjectKey &key = current.objectkey();
    if (key.objecttype() == miravolt_api::ObjectType_None)
        return details;
    details.kind = EditorDetails::Kind::ObjectPage;
    // Set for this kind only, so a caller must check the kind before it dereferences the key.
    details.recordKey = meta::RecordKey(meta::RecordType::Object, key);
    details.account = isAccountObjectType(key.objecttype());
    return details;
}

LoadHierarchyParameters accountReloadParameters(bool workstation)
{
    miravolt_api::ObjectKey root;
    root.set_objecttype(miravolt_api::ObjectType_User);
    root.set_int32value(0);
    LoadHierarchyParameters parameters;
    parameters.objectKey = root;
    parameters.nodeKey = root;
    parameters.includeSiblings = workstation;
    parameters.purgeExisting = true;
    parameters.includeFiles = false;
    parameters.includeInactiveItems = true;
    // Captures nothing, so it can run after the page that asked for the load is gone.
    parameters.onLoaded = [](const miravolt_api::ObjectKey &loaded) {
        record::currentHierarchyFocus().setCurrentForHierarchy(meta::RecordKey(meta::RecordType::Object, loaded));
    };
    return parameters;
}

} // namespace explorers
