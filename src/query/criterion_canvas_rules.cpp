/*
 * Decides what the filter builder's criteria editor shows and how clicks change its state, through
 * free functions over a ViewEditorController and its criterion items. Drop areas rest on
 * isHoveredForDrop, while a condition row's parts rest largely on conditionValueType and
 * conditionOperator, which prefer the holder's state to the item's stored data. Date choices share
 * one controller list, where server entries must be present before field entries can be added. The
 * click handlers change the controller's selections, clear the query SQL when no output field is
 * left and mark the filter edited.
 */
#include "query/criterion_canvas_rules.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/metadata/compare_operator_type.h"
#include "query/field_criterion_holder.h"
#include "query/filter_builder_helper.h"

#include <QStringList>

#include <algorithm>

namespace query {

namespace {

// A null on either side never matches, not even another null, so callers can pass an unset hovered
// or dragged item without a check of their own.
bool same(const CriterionItemPtr &a, const CriterionItemPtr &b)
{
    return a && b && (a == b || a->sameItem(*b));
}

// Both parts must match: two choices with one id but different names count as different and can
// stand side by side in the list.
bool sameChoice(const miravolt_api::DateChoice &a, const miravolt_api::DateChoice &b)
{
    return a.id() == b.id() && a.name() == b.name();
}

// Not a coroutine: the call keeps its own copy of the request.
QCoro::Task<meta::Result<miravolt_api::DescribeEnumerationResult>> describeDateChoices()
{
    miravolt_api::DescribeEnumerationRequest request;
    request.add_enumerationtypenames("EnumerationType_DateChoice");
    return api::currentApiClient().call(
        [request](const api::Api &api) { return api.knowledgeBase().describeEnumeration(request); });
}

// Tells the two kinds of entry in the shared list apart by id. Field choices are built as
// context;fieldId, such as "Assets;57", while server choices get a plain number, such as "3",
// which cannot contain a semicolon.
bool isFieldChoice(const miravolt_api::DateChoice &choice)
{
    return choice.id().find(';') != std::string::npos;
}

} // namespace

bool isHoveredForDrop(const ViewEditorController &controller, const CriterionItemPtr &item, bool pointerInside)
{
    // The pointer being inside is not enough; the controller's hovered item must agree, so one
    // item at a time claims the drop. The last test keeps an item from being dropped on itself.
    return pointerInside && same(controller.hoveredItemData(), item) && controller.draggedItemData() &&
           !same(controller.draggedItemData(), item);
}

bool hideInternalDropArea(const ViewEditorController &controller, const CriterionItemPtr &item)
{
    const CriterionItemPtr parent = item->parentItem();
    return controller.draggedItemData() && controller.draggedItemData()->isGroup && parent && parent->isGroup;
}

bool showDropArea(const ViewEditorController &controller, const CriterionItemPtr &item, bool pointerInside)
{
    // The hover test must come first: it is false for a null item, and the two tests after it
    // dereference the item.
    return isHoveredForDrop(controller, item, pointerInside) && !hideInternalDropArea(controller, item) &&
           !item->isGroup;
}

bool showGroupDropArea(const ViewEditorController &controller, const CriterionItemPtr &item, bool pointerInside)
{
    return isHoveredForDrop(controller, item, pointerInside) && item->isGroup;
}

QString dropZoneLabel(const QString &label)
{
    return label.isEmpty() ? QStringLiteral("Drop Here") : label;
}

std::optional<int> dropZoneWidth(std::optional<int> measured)
{
    if (!measured)
        return std::nullopt;
    // A measured 0 falls back to 250 and gives 236, while a measured 300 gives 286.
    const int width = *measured > 0 ? *measured : 250;
    return width > 0 ? width - 14 : width;
}

bool showCompareOperator(const CriterionItemData &item)
{
    return !item.viewField || item.viewField->objectattribute().valuetype() != miravolt_api::ValueType_Boolean;
}

// The holder's field comes first because it reflects the condition as it is being edited; the
// item's own field is the fallback. With neither, Unknown makes showInputViews hide the inputs.
miravolt_api::ValueType conditionValueType(const CriterionItemData &item)
{
    if (item.criterionController && item.criterionController->state().viewField())
        return chooseSpecializedType(*item.criterionController->state().viewField());
    if (item.viewField)
        return chooseSpecializedType(*item.viewField);
    return miravolt_api::ValueType_Unknown;
}

miravolt_api::CompareOperator conditionOperator(const CriterionItemData &item)
{
    if (item.criterionController)
        return item.criterionController->state().compareOperator();
    return item.criterion ? item.criterion->compareoperator() : miravolt_api::CompareOperator_None;
}

bool showInputViews(const CriterionItemData &item)
{
    // These three operators take no typed value, so the row needs no input for them. An unknown
    // value type also hides the inputs, whatever the operator.
    const miravolt_api::CompareOperator op = conditionOperator(item);
    return op != miravolt_api::CompareOperator_NotEmpty && op != miravolt_api::CompareOperator_NotSet &&
           op != miravolt_api::CompareOperator_InSpatialSelection &&
           conditionValueType(item) != miravolt_api::ValueType_Unknown;
}

bool showRangeView(const CriterionItemData &item)
{
    return conditionOperator(item) == miravolt_api::CompareOperator_RangeInclusive;
}

bool showDateChoiceSelection(const CriterionItemData &item)
{
    if (!item.viewField)
        return false;
    const miravolt_api::ValueType type = item.viewField->objectattribute().valuetype();
    return type == miravolt_api::ValueType_Date || type == miravolt_api::ValueType_DateTime;
}

std::vector<miravolt_api::CompareOperator> offeredOperators(const CriterionItemData &item)
{
    return meta::CompareOperatorType::forValueType(conditionValueType(item), true).operators();
}

miravolt_api::CompareOperator shownOperator(const CriterionItemData &item)
{
    const std::vector<miravolt_api::CompareOperator> offered = offeredOperators(item);
    const miravolt_api::CompareOperator current = conditionOperator(item);
    // An operator that is not on offer, for instance after the field's type changed, is replaced
    // by the first offered one for display only; the condition itself is not altered. With nothing
    // on offer the held operator is shown.
    if (std::find(offered.begin(), offered.end(), current) != offered.end())
        return current;
    return offered.empty() ? current : offered.front();
}

std::string queryMessage(const CriterionItemData &item)
{
    const std::string path = item.viewField ? item.viewField->contextpath() : std::string();
    const std::string word = meta::CompareOperatorType::getOperatorSQL(conditionOperator(item));
    const std::string value =
        item.criterionController ? FilterBuilderHelper::getDisplayValue(item.criterionController->state()) : "";
    return path + " " + word + " " + value;
}

bool showsJoinButton(const CriterionItemData &item)
{
    return item.parentItem() && !item.isLastItem;
}

void toggleJoin(ViewEditorController &controller, const CriterionItemPtr &item)
{
    controller.setFilterEdited(true);
    // Anything other than "And" becomes "And", so an unset join turns into "And" on the first
    // toggle.
    item->join = item->join == "And" ? "Or" : "And";
    // The item keeps its flipped join even where the criterion gets an empty one, because a last
    // item or one without a parent has nothing after it to join. The test mirrors showsJoinButton.
    if (item->criterion)
        item->criterion->set_join(!item->parentItem() || item->isLastItem ? std::string() : item->join);
    Q_EMIT controller.changed();
}

int resizedFieldListWidth(int width, int delta)
{
    // Keeps the list between 230 and 700: from 404, a drag of 100 gives 504, one of 400 stops at
    // 700 and one of -300 stops at 230.
    return std::clamp(width + delta, 230, 700);
}

QCoro::Task<void> getDateChoiceList(QPointer<ViewEditorController> controller)
{
    const meta::Result<miravolt_api::DescribeEnumerationResult> answer = co_await describeDateChoices();
    // The controller may have been destroyed while the request was pending, which the QPointer
    // reveals as null. A failed or empty answer leaves the list unchanged.
    if (!controller || !answer.isSuccess() || !answer.value() || answer.value()->enumerations_size() == 0)
        co_return;
    for (const miravolt_api::EnumerationItem &value : answer.value()->enumerations(0).values()) {
        miravolt_api::DateChoice choice;
        choice.set_id(std::to_string(value.value()));
        choice.set_name(value.displayvalue().value());
        // Checked again for each entry because addDateChoice emits changed, and a slot connected
        // to it may delete the controller.
        if (!controller)
            co_return;
        addDateChoice(*controller, choice);
    }
}

void addDateChoice(ViewEditorController &controller, const miravolt_api::DateChoice &choice)
{
    const bool present = std::any_of(controller.dateChoices.begin(), controller.dateChoices.end(),
                                     [&](const miravolt_api::DateChoice &c) { return sameChoice(c, choice); });
    // A repeat returns before the signal, so listeners are notified only when the list really
    // grew.
    if (present)
        return;
    controller.dateChoices.push_back(choice);
    Q_EMIT controller.changed();
}

void updateFieldDateChoices(ViewEditorController &controller)
{
    if (controller.availableViews.empty() || controller.dateChoices.empty())
        return;
    // Earlier field choices go first, so those of a previous filter context do not linger and
    // repeated calls do not pile up entries.
    std::erase_if(controller.dateChoices, isFieldChoice);
    // Only the server's entries were there: none left means none were present to begin with.
    if (controller.dateChoices.empty())
        return;
    std::vector<miravolt_api::DateChoice> collected;
    for (const miravolt_api::ViewContext &view : controller.availableViews) {
        if (view.context() != controller.filter.context())
            continue;
        for (const miravolt_api::ViewField &field : view.viewfields()) {
            // Only DateTime fields qualify; plain Date fields are left out, although
            // showDateChoiceSelection accepts both types.
            if (field.objectattribute().valuetype() != miravolt_api::ValueType_DateTime)
                continue;
            miravolt_api::DateChoice choice;
            choice.set_id(view.context() + ";" + std::to_string(field.fieldid()));
            choice.set_name(field.label());
            if (std::none_of(collected.begin(), collected.end(),
                             [&](const miravolt_api::DateChoice &c) { return sameChoice(c, choice); }))
                collected.push_back(choice);
        }
    }
    // Field choices go after the server's, in the order of the view's fields. No signal is
    // emitted, so a caller that needs a redraw must trigger it.
    controller.dateChoices.insert(controller.dateChoices.end(), collected.begin(), collected.end());
}

std::optional<FieldIdentifier> parseFieldIdentifier(const std::string &text)
{
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char('@'));
    // "12@Assets" gives field 12 of view "Assets". "12" and "12@A@B" fail here with one and three
    // parts, and "x@Assets" fails at the integer conversion below.
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const int id = parts[0].toInt(&ok);
    if (!ok)
        return std::nullopt;
    return FieldIdentifier{.fieldId = id, .view = parts[1].toStdString()};
}

// Looks up each identifier by view context and then by field id, and copies the match. Malformed
// or unknown identifiers are skipped without notice, so the result can be shorter than the input;
// a repeated identifier yields its field twice.
std::vector<miravolt_api::ViewField> fieldsForIdentifiers(const ViewEditorController &controller,
                                                          const std::vector<std::string> &identifiers)
{
    std::vector<miravolt_api::ViewField> fields;
    for (const std::string &text : identifiers) {
        const std::optional<FieldIdentifier> identifier = parseFieldIdentifier(text);
        if (!identifier)
            continue;
        const auto view = std::find_if(controller.availableViews.begin(), controller.availableViews.end(),
                                       [&](const miravolt_api::ViewContext &v) { return v.context() == identifier->view; });
        if (view == controller.availableViews.end())
            continue;
        const auto field = std::find_if(view->viewfields().begin(), view->viewfields().end(),
                                        [&](const miravolt_api::ViewField &f) { return f.fieldid() == identifier->fieldId; });
        if (field != view->viewfields().end())
            fields.push_back(*field);
    }
    return fields;
}

std::string fieldTooltip(const std::string &contextPath)
{
    const QStringList parts = QString::fromStdString(contextPath).split(QLatin1Char('.'));
    // "v_Assets.AssetID" gives "AssetID", "a.b.c" gives "b", and a path without a dot is returned
    // whole.
    return parts.size() > 1 ? parts[1].toStdString() : contextPath;
}

std::vector<miravolt_api::ViewField> searchedFields(const std::vector<miravolt_api::ViewField> &fields,
                                                    const QString &search)
{
    const QString wanted = search.toLower();
    std::vector<miravolt_api::ViewField> shown;
    for (const miravolt_api::ViewField &field : fields)
        if (QString::fromStdString(field.label()).toLower().contains(wanted))
            shown.push_back(field);
    return shown;
}

std::vector<miravolt_api::ViewField> sortedByLabel(const miravolt_api::ViewContext &view)
{
    std::vector<miravolt_api::ViewField> fields(view.viewfields().begin(), view.viewfields().end());
    // The comparison is by bytes, so "Zone" sorts before "area". Being stable, the sort keeps
    // fields with equal labels in the view's order.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const miravolt_api::ViewField &a, const miravolt_api::ViewField &b) { return a.label() < b.label(); });
    return fields;
}

int expandedAfter(int expanded, int index, bool open)
{
    if (open)
        return index;
    // At most one section is expanded, with -1 for none. With section 2 expanded, closing 2 gives
    // -1, while closing 1 leaves 2 as it is.
    return expanded == index ? -1 : expanded;
}

bool sectionStartsOpen(const ViewEditorController &controller, int index, int expanded)
{
    // In a read-only controller all sections start open, regardless of the expanded index.
    return index == expanded || controller.readOnly();
}

// Builds the condition twice over: a holder whose state carries the field and EqualTo for the row
// to edit, and a criterion that describes the field by its attribute's path and caption.
// conditionOperator reads the holder first, so the new row starts at EqualTo although the
// criterion gets no operator here.
CriterionItemPtr prepareFieldCondition(const ViewEditorController &controller, const miravolt_api::ViewField &field)
{
    const miravolt_api::ObjectAttribute &attribute = field.objectattribute();
    FieldCriterionModelState state = FieldCriterionModelState::empty(0, attribute.objecttype())
                                         .updateViewField(std::make_shared<const miravolt_api::ViewField>(field))
                                         .updateCompareOperator(miravolt_api::CompareOperator_EqualTo);
    auto holder = std::make_shared<FieldCriterionHolder>(std::move(state));
    miravolt_api::Criterion criterion;
    miravolt_api::ViewFieldDefinition &definition = *criterion.mutable_viewfield();
    *definition.mutable_fielddefinition()->mutable_objectattribute() = attribute;
    definition.set_fieldname(attribute.path());
    definition.set_caption(attribute.caption());
    return CriterionItemData::create(criterion, "And",
                                     {.fieldName = field.label(),
                                      .viewField = field,
                                      .criterionController = holder,
                                      .filter = controller.filter});
}

void handleFieldClick(ViewEditorController &controller, const miravolt_api::ViewField &field, bool selectable)
{
    // Runs before the selectable test, so a click in a section that is not selectable also marks
    // the filter edited.
    controller.setFilterEdited(true);
    if (!selectable)
        return;
    controller.handleViewFieldSelection(field);
    // Must follow the selection call: only then is it known whether the click removed the last
    // output field.
    if (controller.selectedViewFields.empty())
        controller.setQuerySQL(std::string());
}

void handleAvailableViewClick(ViewEditorController &controller, const miravolt_api::ViewContext &view)
{
    // Read before handleQueryViewSelection toggles the view at the end, since it must tell whether
    // this click is a deselection.
    const bool selected = std::any_of(controller.selectedViews.begin(), controller.selectedViews.end(),
                                      [&](const miravolt_api::ViewContext &v) { return v.context() == view.context(); });
    if (selected)
        std::erase_if(controller.selectedViewFields,
                      [&](const miravolt_api::ViewField &f) { return f.qview() == view.context(); });
    // Runs whether the view is being selected or deselected, so picking a view while no output
    // field is chosen also empties the SQL.
    if (controller.selectedViewFields.empty())
        controller.setQuerySQL(std::string());
    controller.setFilterEdited(true);
    controller.handleQueryViewSelection(view);
}

} // namespace query

#include "moc_field_criterion_holder.cpp"
