/*
 * Works out how one tree row looks and reacts from its ObjectHeader and a few flags the caller
 * passes in, and keeps nothing between calls but one constant list of types. The functions lean on
 * one another: wideRowInsets clamps what workstationLeftInset returns, expanderKind asks
 * hideArrowIcon, and treeItemIcon falls back on treeItemIconType. singleTapPlan opens nothing
 * itself; it returns a description that HierarchyBrowserState carries out. In the longer functions
 * the order of the tests is part of the rule.
 */
#include "explorers/hierarchy_browser_rules.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"
#include "query/context_query.h"
#include "record/hierarchy.h"
#include "widgets/icons/font_style_icon.h"
#include "widgets/icons/object_type_icon.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <algorithm>

namespace explorers {

using namespace miravolt_api;

namespace {

bool isOneOf(ObjectType type, std::initializer_list<ObjectType> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Shared by treeItemName and singleTapPlan, so that both agree on the four types.
// ObjectType_Resource itself is not among them.
bool isResourceLibraryType(ObjectType type)
{
    return isOneOf(type, {ObjectType_ResourceL, ObjectType_ResourceE, ObjectType_ResourceM, ObjectType_ResourceC});
}

// fromRgba reads 0xAARRGGBB: alpha 0x73 is 115 of 255, about 45 % black, and 0x99 below is 153 of
// 255, 60 % white.
QColor black45() { return QColor::fromRgba(0x73000000); }
QColor white60() { return QColor::fromRgba(0x99FFFFFF); }

} // namespace

const std::vector<ObjectType> &objectTypeListToHideOrganisationNode()
{
    static const std::vector<ObjectType> types{
        ObjectType_AttributeSet, ObjectType_Resource,  ObjectType_Function,  ObjectType_OrganisationUnit,
        ObjectType_Location,     ObjectType_ActionCategory, ObjectType_AssetType, ObjectType_Filter,
        ObjectType_User,         ObjectType_Hierarchy, ObjectType_ResourceL, ObjectType_ResourceE,
        ObjectType_ResourceM,    ObjectType_ResourceC, ObjectType_Query,
    };
    return types;
}

QString viewObjectActionId(ObjectType type)
{
    return QStringLiteral("View ") + QString::fromStdString(meta::objectTypeName(type));
}

bool viewableObject(ObjectType type)
{
    return isOneOf(type, {ObjectType_Action, ObjectType_Asset, ObjectType_AttributeSet, ObjectType_Contractor,
                          ObjectType_ActionCategory, ObjectType_Resource});
}

bool searchViewHiddenForObjectSelectorDialog(ObjectType type)
{
    return isOneOf(type, {ObjectType_Asset, ObjectType_AssetType, ObjectType_DocumentContainer});
}

QString hierarchySelectorTitle(const std::optional<QString> &title, ObjectType type)
{
    // A title that is set but empty still wins; the fallback is for no title at all.
    if (title)
        return *title;
    return QString::fromStdString(meta::objectTypeName(type)) + QStringLiteral(" Selector");
}

bool defaultSelectEnabled(const ObjectHeader &header)
{
    const ObjectKey &key = header.objectkey();
    if (meta::isRootObjectKey(key))
        return false;
    // Either number is enough: a key with int32value 0 whose filter id is 12 passes, one with 0
    // and 0 does not.
    return key.int32value() >= 1 || meta::getValidFilterId(key) >= 1;
}

bool selectionCountsAsEmpty(const ObjectHeader &header, bool insideObjectListEditor)
{
    if (header.objectkey().objecttype() == ObjectType_Asset)
        return false;
    return meta::isEmptyObjectKey(header.objectkey(), insideObjectListEditor);
}

QString noFacilitiesText()
{
    return QStringLiteral("No facilities are available for your use.\n\n Contact a Miravolt Administrator to grant you "
                          "access.");
}

bool isDeletedNode(const ObjectHeader &header)
{
    // Status is text, not a flag: "True" and "TRUE" count as deleted, while an empty status or "1"
    // does not.
    return QString::fromStdString(header.status()).toLower() == QLatin1String("true");
}

bool hidesOrganisationRoot(const ObjectHeader &header, const std::optional<std::string> &organisationName,
                           bool shouldShowOrganizationRoot)
{
    if (shouldShowOrganizationRoot || !organisationName)
        return false;
    const std::vector<ObjectType> &types = objectTypeListToHideOrganisationNode();
    if (std::find(types.begin(), types.end(), header.objectkey().objecttype()) == types.end())
        return false;
    return header.objectname() == *organisationName;
}

QString treeItemTooltip(const ObjectHeader &header)
{
    const ObjectKey &key = header.objectkey();
    if (!header.has_parentkey())
        return {};
    if (key.objecttype() == ObjectType_User && key.has_stringvalue())
        return {};
    // Negative ids, like the -1 to -4 that mark the attribute set groups in the browser state, get
    // no tooltip.
    if (key.int32value() < 0)
        return {};
    const QString id = QString::number(key.int32value());
    const QString suffix = header.codevalue().empty() ? QString()
                                                      : QLatin1Char('\n') + QString::fromStdString(header.codevalue());
    // With id 42 and code value P7 an asset reads "Asset ID : 42 ", a line break and "P7". With no
    // code value the suffix is empty and the text ends after the space.
    const auto labelled = [&](const char *label) { return QString::fromLatin1(label) + id + QLatin1Char(' ') + suffix; };
    switch (key.objecttype()) {
    case ObjectType_Asset:
        return labelled("Asset ID : ");
    case ObjectType_AssetType:
        return labelled("Type ID : ");
    case ObjectType_ActionCategory:
        return labelled("Category ID: ");
    case ObjectType_OrganisationUnit:
        return labelled("Org ID: ");
    case ObjectType_DocumentContainer:
    case ObjectType_User:
        return {};
    case ObjectType_Filter:
    case ObjectType_Query: {
        // Filters and queries show the filter id taken from the key instead of int32value, and
        // leave out the code value. Below 1 there is no usable id, hence no tooltip.
        const std::int64_t filterId = meta::getValidFilterId(key);
        return filterId < 1 ? QString() : QStringLiteral("ID : ") + QString::number(filterId);
    }
    case ObjectType_Resource:
        return labelled("Resource ID: ");
    default:
        return labelled("ID : ");
    }
}

int workstationLeftInset(ObjectType type, int depth, bool inDialog, bool shouldShowOrganizationRoot)
{
    // One level adds 15 to a base that depends on the type, except for attribute sets in a dialog,
    // which stay flat at 5. At depth 2 an organisation unit gets 35 with its root shown and 27
    // with it hidden. Depth 0 can go below zero: -3 with the root hidden, -10 for an asset type in
    // a dialog.
    switch (type) {
    case ObjectType_AttributeSet:
        return inDialog ? 5 : depth * 15 + 30;
    case ObjectType_Resource:
    case ObjectType_Function:
    case ObjectType_OrganisationUnit:
    case ObjectType_Location:
    case ObjectType_Filter:
    case ObjectType_User:
    case ObjectType_ActionCategory:
    case ObjectType_Hierarchy:
    case ObjectType_ResourceL:
    case ObjectType_ResourceE:
    case ObjectType_ResourceM:
    case ObjectType_ResourceC:
    case ObjectType_Query:
        // A hidden organisation root takes no level.
        return shouldShowOrganizationRoot ? depth * 15 + 5 : (depth - 1) * 15 + 12;
    case ObjectType_AssetType:
        return inDialog ? (depth - 1) * 15 + 5 : depth * 15 + 10;
    default:
        return depth * 15 + 5;
    }
}

QMargins wideRowInsets(ObjectType type, int depth, bool workstation, bool inDialog, bool shouldShowOrganizationRoot)
{
    // QMargins takes left, top, right, bottom. The clamp turns the -3 of a depth 0 row under a
    // hidden root into 0.
    if (workstation)
        return {std::max(0, workstationLeftInset(type, depth, inDialog, shouldShowOrganizationRoot)), 5, 5, 5};
    return {depth * 25 + 5, 16, 7, 16};
}

QMargins narrowRowInsets(bool workstation)
{
    return workstation ? QMargins(15, 5, 20, 5) : QMargins(16, 16, 20, 16);
}

QString treeItemName(const ObjectHeader &header)
{
    const ObjectKey &key = header.objectkey();
    // No id, no string and no timestamp mark the key as the root of its library. int32value reads
    // 0 both when unset and when set to 0. Without a context for the type the node's own name is
    // used.
    if (key.int32value() == 0 && !key.has_stringvalue() && !key.has_timestampvalue() &&
        isResourceLibraryType(key.objecttype())) {
        if (const std::optional<std::string> context = query::ContextQuery::selectContextForObjectType(key.objecttype()))
            return QString::fromStdString(*context);
    }
    return QString::fromStdString(header.objectname());
}

ObjectType treeItemIconType(const ObjectHeader &header)
{
    if (!header.context().empty())
        return query::ContextQuery::selectObjectTypeForContext(header.context());
    return header.objectkey().objecttype();
}

widgets::IconSpec treeItemIcon(const ObjectHeader &header, int size, bool ignoreContext)
{
    // Icon data in the header wins, then the file glyph, then the type icon. ignoreContext matters
    // for the last step alone.
    widgets::IconSpec spec = widgets::parseIconData(QString::fromStdString(header.icondata()), size);
    if (spec.kind != widgets::IconSpec::Kind::None)
        return spec;
    if (header.isfile())
        return widgets::IconSpec{.kind = widgets::IconSpec::Kind::Glyph,
                                 .glyph = widgets::Glyph{widgets::IconFont::Material, 0xe24d},
                                 .size = size,
                                 .color = QColor::fromRgba(0xFF757575)};
    spec = widgets::objectTypeIconSpec(ignoreContext ? header.objectkey().objecttype() : treeItemIconType(header), size,
                                       false, false);
    // Every icon of a row is drawn at the row's size.
    spec.size = size;
    return spec;
}

bool hideArrowIcon(const ObjectHeader &header, const record::HierarchyListView &listView)
{
    const ObjectKey &key = header.objectkey();
    if (meta::isRootObjectKey(key))
        return false;
    if (key.objecttype() == ObjectType_DocumentContainer && !header.isfile())
        return false;
    // A complete tree can answer from its own nodes. In an incomplete one a child may just not be
    // loaded yet, so the server's haschildren flag decides.
    if (listView.hierarchy().complete())
        return record::ObjectHeaderExtensions::isLeaf(header, listView.hierarchy());
    return !header.haschildren();
}

ExpanderLook::Kind expanderKind(const ObjectHeader &header, const record::HierarchyListView &listView,
                                bool apiAtLeast431)
{
    // With the older API hideArrowIcon is not consulted: roots and folders get no exception, and a
    // leaf keeps an arrow that does not turn.
    if (apiAtLeast431)
        return hideArrowIcon(header, listView) ? ExpanderLook::Kind::Blank : ExpanderLook::Kind::TurningArrow;
    return record::ObjectHeaderExtensions::isLeaf(header, listView.hierarchy()) ? ExpanderLook::Kind::StillArrow
                                                                                : ExpanderLook::Kind::TurningArrow;
}

QColor expanderColor(bool selected, bool arrowHovered, bool expanded, bool dark, const QColor &focusedTextColor)
{
    // The tests run from strongest to weakest: a selected row keeps the accent under the pointer,
    // and hover beats expansion.
    if (selected)
        return QColor::fromRgba(0xFF40C4FF);
    if (arrowHovered)
        return QColor(Qt::black);
    if (expanded)
        return focusedTextColor;
    return dark ? white60() : black45();
}

QColor narrowNameColor(bool isBefore, bool selected, bool rootSelected, bool dark, const QColor &focusedTextColor)
{
    if (isBefore && !selected && rootSelected)
        return dark ? white60() : black45();
    return focusedTextColor;
}

NarrowTrailing narrowTrailing(bool selected, bool loading, bool isBefore)
{
    if (selected)
        return loading ? NarrowTrailing::BusyTick : NarrowTrailing::Tick;
    return isBefore ? NarrowTrailing::LeftArrow : NarrowTrailing::RightArrow;
}

QColor selectionDecorationColor(bool hovered, bool selected, bool dark, const QColor &hoveredItemColor)
{
    if (selected)
        return dark ? QColor::fromRgba(0x1AFFFFFF) : QColor::fromRgba(0xFFCDE8FF);
    if (hovered)
        return hoveredItemColor;
    return dark ? QColor::fromRgba(0x1F000000) : QColor::fromRgba(0x99FFFFFF);
}

QColor selectionBorderColor()
{
    return QColor::fromRgba(0xFFEEEEEE);
}

// The special cases come first and the plain object last. Asset 42, tapped while navigating with
// its row mounted, matches neither editor case nor the branch for ids below 1 and ends as
// OpenObject, or as OpenIfDownloaded when offline. When nothing fits, the plan keeps its default
// kind, Nothing.
SingleTapPlan singleTapPlan(const ObjectHeader &header, bool navigating, bool mounted, bool offline)
{
    const ObjectKey &key = header.objectkey();
    const ObjectType type = key.objecttype();
    SingleTapPlan plan;
    if (navigating && (type == ObjectType_ActionCategory || isResourceLibraryType(type)) && !meta::isRootObjectKey(key)) {
        plan.kind = SingleTapPlan::Kind::EditorRecordKey;
        // The editor key is built from type and id alone; a string or timestamp in the node's key
        // is not carried over.
        plan.editorKey.mutable_objectkey()->set_objecttype(type);
        plan.editorKey.mutable_objectkey()->set_int32value(key.int32value());
        return plan;
    }
    if (navigating && type == ObjectType_User && meta::getValidFilterId(key) > 0) {
        plan.kind = SingleTapPlan::Kind::EditorRecordKey;
        // Users and groups both arrive here as ObjectType_User; the text "Group" in the key's
        // string, matched with its case, tells them apart.
        const bool group = key.stringvalue().find("Group") != std::string::npos;
        plan.editorKey.mutable_objectkey()->set_objecttype(group ? ObjectType_Group : ObjectType_User);
        plan.editorKey.mutable_objectkey()->set_int32value(std::int32_t(meta::getValidFilterId(key)));
        return plan;
    }
    if (key.int32value() < 1 || !mounted || !navigating) {
        // mounted and navigating hold in this case, so the branch was entered for an id below 1:
        // the object is known by its timestamp instead.
        if (offline && key.has_timestampvalue() && mounted && navigating) {
            plan.kind = SingleTapPlan::Kind::OpenStashed;
            return plan;
        }
        if (key.has_stringvalue()) {
            if (type == ObjectType_Filter) {
                plan.filterId = meta::getValidFilterId(key);
                if (plan.filterId > 0) {
                    plan.kind = SingleTapPlan::Kind::ShowView;
                    plan.mapView = meta::getContextFromStringPath(key) == "MapViews";
                }
            } else if (type == ObjectType_Query) {
                plan.filterId = meta::getValidFilterId(key);
                if (plan.filterId != 0)
                    plan.kind = SingleTapPlan::Kind::ShowQueryFilter;
            }
        }
        return plan;
    }
    plan.kind = offline ? SingleTapPlan::Kind::OpenIfDownloaded : SingleTapPlan::Kind::OpenObject;
    return plan;
}

} // namespace explorers
