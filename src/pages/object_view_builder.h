#pragma once

// The tabs of an object page that depend on the open object: lists of related objects, the
// "Related Items" tab of related actions, defects and requests, and the dedicated views (map,
// documents, diary, costs, schedules, response times, contractor and security pages). One
// builder belongs to one page; `build` may run any number of times: it adds the tabs that are
// missing, takes out "Action Dates" when the action stops repeating, and checks "Related
// Items" again when the record's relations may have changed. The tab list is observable: the
// page assembles its tabs again on `changed`.

#include "pages/object_page_dependencies.h"
#include "pages/related_items.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pages {

namespace builder_tabs {
inline constexpr const char *assets = "Assets";
inline constexpr const char *assetInspections = "Asset Inspections";
inline constexpr const char *inspectionHistory = "Inspection History";
inline constexpr const char *subContractors = "Sub Contractors";
inline constexpr const char *documents = "Documents";
inline constexpr const char *actions = "Actions";
inline constexpr const char *relatedItems = "Related Items";
inline constexpr const char *actionCategories = "Action Categories";
inline constexpr const char *diaryNotes = "Diary Notes";
inline constexpr const char *standardActions = "Standard Actions";
inline constexpr const char *standardDefects = "Standard Defects";
inline constexpr const char *standardInspections = "Standard Inspections";
inline constexpr const char *responseTimes = "Response Times";
inline constexpr const char *actionDates = "Action Dates";
inline constexpr const char *estimatesAndCosts = "Estimates and Costs";
inline constexpr const char *security = "Security";
} // namespace builder_tabs

// What the builder reads of the server, the session and the screen; the defaults read the
// signed-in session and the offline mode.
struct ViewBuilderEnvironment {
    std::function<bool(std::string_view version)> apiAtLeast;
    std::function<bool()> offline;
    std::function<bool()> hasConfiguredDocuments;
    std::function<bool()> isUserContractor;
    std::function<int()> userContractorId;
    // The desktop tabbed layout is in force where the content is built.
    std::function<bool(const QWidget *context)> workstation;

    // Unset members filled with the defaults.
    static ViewBuilderEnvironment withDefaults(ViewBuilderEnvironment environment = {});
};

// The page's tab factory: makes one tab of the builder.
using BuildView = std::function<BuiltTab(PageRecordController &controller, std::string id, std::string title,
                                         ViewBuilder icon, ViewBuilder content)>;

// "<type name> Location": the id and title of the map tab.
std::string mapTabId(miravolt_api::ObjectType type);
// The parent asset of an asset, action or defect on the map; none for any other type.
std::optional<query::ContextQuery> mapTabFindParentQuery(const miravolt_api::ObjectKey &key);

class ObjectViewBuilder final : public QObject {
    Q_OBJECT
public:
    ObjectViewBuilder(BuildView buildView, bool isPreviewDialog, PageRecordController &controller,
                      ViewBuilderEnvironment environment = {}, QObject *parent = nullptr);
    ~ObjectViewBuilder() override;

    void build();

    const std::vector<BuiltTab> &tabs() const { return m_tabs; }
    bool relatedItemsTabStarted() const { return m_relatedItemsTabStarted; }
    // The sections of the "Related Items" tab now in the list; empty without one.
    const std::vector<RelatedSection> &relatedSections() const { return m_relatedSections; }

Q_SIGNALS:
    // The tab list was replaced (the "Related Items" step).
    void changed();

private:
    RelatedItemsInputs relatedInputs() const;
    miravolt_api::ObjectKey objectKey() const;
    bool isNewObject() const;
    bool isRecordLoaded() const;
    // The new-object rule: a new object gets the tab only in offline mode.
    bool newObjectBlocked() const;
    std::optional<std::int64_t> actionTypeValue() const;

    void append(const std::string &id, const std::string &title, ViewBuilder icon, ViewBuilder content,
                std::optional<query::ContextQuery> query = std::nullopt);
    void appendPlaceholder(const std::string &id, const std::string &title, ViewBuilder icon);
    void appendList(ViewBuilder icon, query::ContextQuery query, const std::string &title,
                    std::optional<std::string> id = std::nullopt);

    void appendRelatedAssets();
    void appendRelatedAssetInspections();
    void appendSubContractorTab();
    void appendDocumentTab();
    void appendRelatedActions();
    void appendRelatedItemsTab();
    void appendCategories();
    void appendDiaryNoteTab();
    void appendStandardActionsTab();
    void appendStandardDefectsTab();
    void appendStandardInspectionsTab();
    void appendResponseTime();
    void appendRepeatableActionsTab();
    void appendEstimateAndCostTab();
    void appendMapTab();
    void appendSecurityTab();

    bool showEstimateAndCostTab() const;
    bool isActionAssignedToContractor() const;

    // Works out the sections after the current event-loop turn and puts the tab in (or takes
    // it out, or leaves it when its sections stayed the same).
    void startRelatedItems();
    QCoro::Task<void> runRelatedItems();
    void placeRelatedItems(std::vector<RelatedSection> sections);

    BuildView m_buildView;
    bool m_isPreviewDialog;
    PageRecordController &m_controller;
    ViewBuilderEnvironment m_environment;
    std::vector<BuiltTab> m_tabs;
    bool m_relatedItemsTabStarted = false;
    std::optional<std::int64_t> m_actionType;
    bool m_relatedRunning = false;
    bool m_relatedPending = false;
    std::vector<RelatedSection> m_relatedSections;
    int m_nextVersion = 1;
};

} // namespace pages
