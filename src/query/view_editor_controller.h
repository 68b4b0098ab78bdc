#pragma once

// The observable state of one filter builder page: the filter, its criterion tree, for a
// query filter the views and output fields chosen and the SQL text, and the canvas's
// drag-and-drop state. The canvas, the field panels and the editors read its fields and call
// its operations; `changed` follows each change that the setters and operations announce.
// The controller loads its filter from the server as soon as it is made.

#include "meta/results/result.h"
#include "query/criterion_item_data.h"
#include "query/filter_editor_host.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace query {

// Where the pointer is over the hovered item during a drag.
enum class HoverState { NOT_HOVERING, HOVERING_ON, HOVERING_TOP, HOVERING_BOTTOM };
// "HoverState.HOVERING_ON".
std::string hoverStateText(HoverState state);

// The fields updateFilter may write; unset ones stay as they are.
struct FilterUpdate {
    std::optional<std::string> viewContext;
    std::optional<std::int32_t> filterId;
    std::optional<std::string> filterName;
    std::optional<std::string> owner;
    std::optional<bool> system;
    std::optional<std::string> description;
    std::optional<std::int32_t> attributeId;
    std::optional<std::int32_t> stdInspectionAttributeID;
    std::optional<std::int32_t> categoryId;
    std::optional<miravolt_api::FilterType> filterType;
    std::optional<std::string> sql;
};

class ViewEditorController final : public QObject {
    Q_OBJECT

public:
    // A filter of `viewContext` with `filterId` ("New Filter" until it is loaded) and an
    // empty tree; starts loadFilterData. `host` (the page, may be null) shows a failed load
    // and closes the page; it must outlive the controller or be its ancestor.
    ViewEditorController(std::string viewContext, std::int32_t filterId, miravolt_api::FilterType filterType,
                         FilterEditorHost *host = nullptr, QObject *parent = nullptr);

    // Loads the filter, its tree and its selection. A new query filter (id 0) is first
    // created on the server; a new user view filter loads nothing. A failed load sets
    // isFilterLoadFailed, shows the failure through the host and then closes the page.
    QCoro::Task<void> loadFilterData();
    // Asks the server for the SQL of the current tree, views and output fields (true without
    // output fields, without asking); on failure posts the error and answers false.
    QCoro::Task<bool> getSqlForQuery(bool isFromRunSQL = false);
    // Stores the output fields for the filter `filterId`, or for the view context when it is
    // below 1.
    QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> saveSelectedViewFields(std::int32_t filterId = 0,
                                                                                   bool isGlobalCommand = false);
    // The field lists' request: the view context, Type_Query or Type_UserView, the three
    // attribute set keys.
    miravolt_api::ListViewFieldsQuery listViewFieldsQuery(bool forQuery) const;
    // The filter with `criteria`, the selected views and the output fields (`Order` from 1).
    miravolt_api::CriterionFilter criterionFilter(const std::vector<miravolt_api::Criterion> &criteria) const;
    // Flips useFieldNames and asks for the SQL again (not awaited).
    void toggleUseViewFieldNames();

    const CriterionItemPtr &root() const { return m_root; }
    const std::vector<CriterionItemPtr> &items() const { return m_root->subItems; }
    miravolt_api::Filter filter;
    std::vector<miravolt_api::ViewField> selectedViewFields;
    std::vector<miravolt_api::ViewContext> availableViews;
    std::vector<miravolt_api::ViewContext> selectedViews;
    std::vector<miravolt_api::QueryViewAndFields> querySelectedViews;
    std::vector<miravolt_api::QueryViewAndFields> querySelectedFields;
    bool viewSelectionPending = true;
    std::string viewContext;
    std::vector<miravolt_api::DateChoice> dateChoices;
    bool isFilterLoadFailed = false;

    bool isDraggedFromEditor() const { return m_isDraggedFromEditor; }
    const CriterionItemPtr &draggedItemData() const { return m_dragged; }
    const CriterionItemPtr &hoveredItemData() const { return m_hovered; }
    HoverState lastHoveredState() const { return m_lastHoveredState; }
    bool isFilterEdited() const { return m_isFilterEdited; }
    bool isFilterLoading() const { return m_isFilterLoading; }
    bool useFieldNames() const { return m_useFieldNames; }
    const std::string &querySQL() const { return m_querySQL; }
    const std::optional<miravolt_api::RecordSet> &recordSet() const { return m_recordSet; }
    // Counts the record sets set so far, so a listener can tell a new one from the last seen.
    int recordSetVersion() const { return m_recordSetVersion; }
    std::int32_t assetAttributeID() const { return m_assetAttributeID; }
    std::int32_t inspectionAttributeID() const { return m_inspectionAttributeID; }
    std::int32_t selectedCategoryID() const { return m_selectedCategoryID; }

    void setDraggedFromEditor(bool value);
    void setDraggedItemData(CriterionItemPtr item);
    void setHoveredItemData(CriterionItemPtr item);
    void setLastHoveredState(HoverState state);
    void setFilterEdited(bool value);
    void setFilterLoading(bool value);
    void setUseFieldNames(bool value);
    void setQuerySQL(std::string sql);
    void setRecordSet(std::optional<miravolt_api::RecordSet> records);
    // These three tell the listeners only when the value changes.
    void setAssetAttributeID(std::int32_t id);
    void setInspectionAttributeID(std::int32_t id);
    void setSelectedCategoryID(std::int32_t id);
    // Only tells the listeners.
    void hasSql(bool);

    // (AttributeSet, id), id -1 when below 1.
    miravolt_api::ObjectKey assetAttributeSetKey() const;
    miravolt_api::ObjectKey inspectionAttributeSetKey() const;
    miravolt_api::ObjectKey categoryAttributeSetKey() const;
    // An application administrator may edit anything; others may not edit another user's
    // query filter (owners compared in any letter case; no session counts as another user).
    bool readOnly() const;

    void updateFilter(const FilterUpdate &update);
    // Selects the views and fields of availableViews that the loaded selection names.
    void setViewsSelectedIfAvailable();
    // availableViews from a ListViewFields answer: one view per caption before "|", in order
    // of first appearance, fields of no object type left out; then, with `reapplySelection`,
    // setViewsSelectedIfAvailable.
    void fillAvailableViews(const miravolt_api::ViewContext &fields, bool reapplySelection = true);

    // A drop on the canvas's free area: a new condition of the item's field, or (from the
    // canvas itself) the drop handled as onto the hovered item.
    void addItem(const CriterionItemPtr &item);
    // The first operator offered for the type; EqualTo when none is.
    static miravolt_api::CompareOperator getEligibleOperator(miravolt_api::ValueType type);
    // A drop onto the hovered item, by where the pointer is over it.
    void onDragAccept(const CriterionItemPtr &dragged);
    void removeItem(const CriterionItemPtr &item);
    void ungroupItem(const CriterionItemPtr &group);

    void moveToTop(const miravolt_api::ViewField &field);
    void moveUp(const miravolt_api::ViewField &field);
    void moveDown(const miravolt_api::ViewField &field);
    void moveToBottom(const miravolt_api::ViewField &field);
    void handleViewFieldSelection(const miravolt_api::ViewField &field);
    void handleQueryViewSelection(const miravolt_api::ViewContext &view);
    void clearSelectedViewFields();
    bool isViewFieldSelected(const miravolt_api::ViewField &field) const;

Q_SIGNALS:
    void changed();

private:
    void applyLoaded(const miravolt_api::CriterionFilter &loaded);

    FilterEditorHost *m_host = nullptr;
    CriterionItemPtr m_root;
    bool m_isDraggedFromEditor = false;
    CriterionItemPtr m_dragged;
    CriterionItemPtr m_hovered;
    HoverState m_lastHoveredState = HoverState::NOT_HOVERING;
    bool m_isFilterEdited = false;
    bool m_isFilterLoading = false;
    bool m_useFieldNames = false;
    std::string m_querySQL;
    std::optional<miravolt_api::RecordSet> m_recordSet;
    int m_recordSetVersion = 0;
    std::int32_t m_assetAttributeID = -1;
    std::int32_t m_inspectionAttributeID = -1;
    std::int32_t m_selectedCategoryID = -1;
};

} // namespace query
