#pragma once

// The rules of the filter builder's criteria canvas and view field panels: where drop zones
// show, which parts of a condition row show, the join toggle, a condition's tooltip, the
// date choices, the field list width, field identifiers, sections and the prepared
// condition of a field line. The widgets only draw what these decide.

#include "query/view_editor_controller.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace query {

// Drop zones of an item during a canvas drag: the dragged item is not the item itself, the
// pointer is inside the item and the item is the controller's hovered item.
bool isHoveredForDrop(const ViewEditorController &controller, const CriterionItemPtr &item, bool pointerInside);
// A dragged group over a condition of a group: no zones on the condition.
bool hideInternalDropArea(const ViewEditorController &controller, const CriterionItemPtr &item);
// The three zones around a condition.
bool showDropArea(const ViewEditorController &controller, const CriterionItemPtr &item, bool pointerInside);
// The three zones around a group.
bool showGroupDropArea(const ViewEditorController &controller, const CriterionItemPtr &item, bool pointerInside);
// The label of a drop zone ("Drop Here" when it has none).
QString dropZoneLabel(const QString &label);
// The zones' width from the measured width of the middle box: none before the first
// measurement; 250 while the box has no size; less 14 when above 0.
std::optional<int> dropZoneWidth(std::optional<int> measured);

// A condition row's parts.
bool showCompareOperator(const CriterionItemData &item);
miravolt_api::ValueType conditionValueType(const CriterionItemData &item);
// The operator the condition holds now (its holder's, else its criterion's).
miravolt_api::CompareOperator conditionOperator(const CriterionItemData &item);
bool showInputViews(const CriterionItemData &item);
bool showRangeView(const CriterionItemData &item);
bool showDateChoiceSelection(const CriterionItemData &item);
// The operators offered for the condition and the one shown as chosen.
std::vector<miravolt_api::CompareOperator> offeredOperators(const CriterionItemData &item);
miravolt_api::CompareOperator shownOperator(const CriterionItemData &item);
// "v_Assets.AssetID = 7": the context path, the operator's SQL word and the display value.
std::string queryMessage(const CriterionItemData &item);

// The join button shows under every item but the last of its group.
bool showsJoinButton(const CriterionItemData &item);
// Flips the item's join (its criterion's Join empty for a last item or one without parent),
// marks the filter edited and notifies.
void toggleJoin(ViewEditorController &controller, const CriterionItemPtr &item);

// The field list beside the canvas.
inline constexpr int initialFieldListWidth = 404;
int resizedFieldListWidth(int width, int delta);

// Date choices: the server's, asked for once per canvas and added without repeats.
QCoro::Task<void> getDateChoiceList(QPointer<ViewEditorController> controller);
void addDateChoice(ViewEditorController &controller, const miravolt_api::DateChoice &choice);
// The date-time fields of the filter's own view as date choices ("Assets;57"), replacing the
// earlier ones; only while the server's choices and the views are present. Not notified.
void updateFieldDateChoices(ViewEditorController &controller);

// Field panels.
struct FieldIdentifier {
    std::int32_t fieldId = 0;
    std::string view;
};
// "12@Assets"; none unless it splits at "@" into two parts with an integer first.
std::optional<FieldIdentifier> parseFieldIdentifier(const std::string &text);
// The chosen output fields from the server's identifiers, in their order, against availableViews.
std::vector<miravolt_api::ViewField> fieldsForIdentifiers(const ViewEditorController &controller,
                                                          const std::vector<std::string> &identifiers);
// The tooltip of a field line: the path part after the first "." (up to the next), or the path.
std::string fieldTooltip(const std::string &contextPath);
// The fields of a section that the search text (any case) finds in their label.
std::vector<miravolt_api::ViewField> searchedFields(const std::vector<miravolt_api::ViewField> &fields,
                                                    const QString &search);
// A section's fields in label order.
std::vector<miravolt_api::ViewField> sortedByLabel(const miravolt_api::ViewContext &view);
// The expanded index after a section is opened or closed.
int expandedAfter(int expanded, int index, bool open);
bool sectionStartsOpen(const ViewEditorController &controller, int index, int expanded);
// The condition a field line prepares: EqualTo, a criterion over the field's attribute.
CriterionItemPtr prepareFieldCondition(const ViewEditorController &controller, const miravolt_api::ViewField &field);
// A tap on a field line: marks edited and, in a selectable section, toggles the output field
// (querySQL emptied when none is left).
void handleFieldClick(ViewEditorController &controller, const miravolt_api::ViewField &field, bool selectable);
// A tap on an available view's line: deselecting drops its output fields; querySQL emptied
// when none is left; marks edited; toggles the view.
void handleAvailableViewClick(ViewEditorController &controller, const miravolt_api::ViewContext &view);

} // namespace query
