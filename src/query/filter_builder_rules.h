#pragma once

// The rules of the filter builder page, its filter details and its query editor: which
// controls show, the owner to store, the save request and what a save leads to, the tabs of
// the query editor and the shown SQL text. The page's widgets only draw what these decide.

#include "query/context_query.h"
#include "query/view_editor_controller.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace query {

// The SQL text as shown: each keyword on a new line in upper case, each "," followed by a line
// break and four blanks, trimmed. Literals are formatted like any other text; the result is
// for display only and never sent.
std::string simpleFormatSql(const std::string &text);

// Filter details.
bool isNewFilter(const ViewEditorController &controller);
// The name on the owner line: a stored filter's owner ("<Empty>" when it has none); for a new
// filter `routeOwner` unless empty, else the signed-in user's ApplicationUsername.
std::string shownOwner(const ViewEditorController &controller, const std::string &routeOwner);
// What a save stores as Owner: shownOwner for a new filter, the filter's own Owner otherwise.
std::string ownerToStore(const ViewEditorController &controller, const std::string &routeOwner);
bool isActionViewSelected(const ViewEditorController &controller);
bool shouldShowAssetAttributes(const ViewEditorController &controller);
bool shouldShowInspectionsAttributes(const ViewEditorController &controller);
// "View Details" starts open for a new or a read-only filter.
bool filterDetailsStartOpen(const ViewEditorController &controller);
// "Use field names in SQL": a query filter whose Sql is blank.
bool showsUseFieldNames(const ViewEditorController &controller);
// Whether a change of the name or description marks the filter edited.
bool textChangeMarksEdited(bool alreadyEdited, const QString &name, const QString &description,
                           const QString &initialName, const QString &initialDescription);
// The list context of `type` for an attribute set drop-down ("" when none).
std::string attributeSetContext(miravolt_api::ObjectType type);

// The save request: the criteria of the controller's tree after the join step, the selected
// views and the output fields; a query filter with SQL text stores it only while no output
// field is chosen (the server writes the SQL of chosen fields).
miravolt_api::CriterionFilter buildSaveRequest(ViewEditorController &controller);
// Sends the request; on success the filter branch of the trees is reloaded (not awaited),
// the refresh flag flips and the saved id is answered; on failure the error is posted and 0
// answered.
QCoro::Task<int> saveEditedCriterion(miravolt_api::CriterionFilter request);

enum class SaveOutcome {
    // The save failed: the edits stay, nothing closes.
    Failed,
    // A user view filter outside the financial utilities: its list opens.
    OpenList,
    // Otherwise the page closes a moment later.
    CloseLater,
};
SaveOutcome saveOutcome(int savedId, bool isUserViewFilter, const std::string &viewContext);
// The list of a saved filter: that filter, no criteria, no default criteria.
ContextQuery savedFilterListQuery(int savedId);
// The label of a saved filter's tabs: the text form of (Filter, id).
QString savedFilterTabLabel(int savedId);

// Query filter editor.
inline const QString viewAndFieldsTab = QStringLiteral("view_and_fields");
inline const QString criteriaTab = QStringLiteral("criteria");
inline const QString sqlTab = QStringLiteral("SQL");
inline const QString resultTab = QStringLiteral("Result");
// False for a filter written as SQL: SQL text and no output fields (chosen or stored).
bool isEditorsVisible(const ViewEditorController &controller);
std::vector<QString> queryEditorTabs(bool editorsVisible, bool resultSeen);

// Keeps the editor's SQL text and the controller's querySQL the same, in both directions, and
// follows the controller's record sets. The widget hands over its text and reacts to the
// callbacks; the first change of the text (the copy of the stored SQL) marks nothing.
class QuerySqlSync final : public QObject {
    Q_OBJECT

public:
    struct View {
        std::function<QString()> text;
        // Replaces the text, cursor at its end; this change reaches onSqlTextChanged.
        std::function<void(const QString &text)> replaceText;
        // The tab set is to be worked out again.
        std::function<void()> rebuildTabs;
        // A new record set (none: the old one went).
        std::function<void(const std::optional<miravolt_api::RecordSet> &records)> recordSetChanged;
    };

    QuerySqlSync(ViewEditorController *controller, View view, QObject *parent = nullptr);

    // The text the editor starts with: the stored Sql formatted.
    QString initialText() const;
    // After the first frame: querySQL becomes the stored Sql exactly.
    void applyStoredSql();
    void onSqlTextChanged();
    void onControllerChanged();

    bool resultSeen() const { return m_resultSeen; }

private:
    QPointer<ViewEditorController> m_controller;
    View m_view;
    bool m_firstChange = true;
    int m_lastRecordSetVersion = 0;
    bool m_resultSeen = false;
};

} // namespace query
