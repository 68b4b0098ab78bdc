/*
 * Answers the filter builder page's questions from the state of a ViewEditorController and carries
 * out its save. The rules up to the tabs keep no state of their own: they combine whether the
 * filter is new, whether it is a query filter and which views are selected. For a save,
 * buildSaveRequest turns the controller into a message, saveEditedCriterion sends it, and the id
 * it answers is the input of saveOutcome, where 0 stands for failure. QuerySqlSync does keep
 * state, the last record set version and a first-change flag, and compares texts before replacing
 * them so that its two directions do not feed each other endlessly.
 */
#include "query/filter_builder_rules.h"

#include "api/helpers/financial_utilities.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/filter_builder_helper.h"
#include "query/query_dependencies.h"
#include "query/view_manager_dependencies.h"
#include "wire/forms/text_form.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace query {

namespace {

bool isBlank(const std::string &text)
{
    // Text of nothing but white space counts as blank too.
    return QString::fromStdString(text).trimmed().isEmpty();
}

std::string signedInUser()
{
    // There may be no session, or a session without a summary; both give an empty name.
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    return session && session->summary() ? session->summary()->applicationusername() : std::string();
}

miravolt_api::ObjectType contextType(const ViewEditorController &controller)
{
    return ContextQuery::selectObjectTypeForContext(controller.viewContext);
}

int selectedViewsNamed(const ViewEditorController &controller, std::initializer_list<const char *> names)
{
    // Counts views, not distinct names: two selected views with the same context count as 2.
    return int(std::count_if(controller.selectedViews.begin(), controller.selectedViews.end(),
                             [&](const miravolt_api::ViewContext &view) {
                                 return std::any_of(names.begin(), names.end(),
                                                    [&](const char *name) { return view.context() == name; });
                             }));
}

// Not a coroutine: the call keeps its own copy of the request.
QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> sendCriterionFilter(miravolt_api::CriterionFilter request)
{
    return api::currentApiClient().call(
        [request](const api::Api &api) { return api.view().updateCriterionFilter(request); });
}

bool isQueryFilter(const ViewEditorController &controller)
{
    return controller.filter.filtertype() == miravolt_api::QueryBuilderFilter;
}

} // namespace

std::string simpleFormatSql(const std::string &text)
{
    // The order matters: the two-word joins come before "JOIN", so their line breaks are already
    // in place when the lookbehind of the "JOIN" pass checks for them.
    static const std::array<const char *, 13> keywords = {"SELECT",    "FROM",  "WHERE",    "INNER JOIN", "LEFT JOIN",
                                                          "RIGHT JOIN", "FULL JOIN", "JOIN", "GROUP BY",   "ORDER BY",
                                                          "HAVING",    "AND",   "OR"};
    QString sql = QString::fromStdString(text);
    for (const char *keyword : keywords) {
        const QString word = QString::fromLatin1(keyword);
        // The word boundaries keep "OR" from matching inside "ORDER". escape() also escapes the
        // blank of a two-word keyword, which is turned back into a plain one, so exactly one blank
        // is matched.
        QString pattern = QStringLiteral("\\b") + QRegularExpression::escape(word).replace(QStringLiteral("\\ "),
                                                                                             QStringLiteral(" ")) +
                          QStringLiteral("\\b");
        // A join already placed as the second word of a two-word join stays where it is.
        if (word == QLatin1String("JOIN"))
            pattern = QStringLiteral("(?<!\\nINNER )(?<!\\nLEFT )(?<!\\nRIGHT )(?<!\\nFULL )") + pattern;
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        // "a inner join b" becomes "a \nINNER JOIN b" in the "INNER JOIN" pass, and the later
        // "JOIN" pass leaves it alone because "\nINNER " stands before the word.
        sql.replace(expression, QStringLiteral("\n") + word);
    }
    // A blank that already followed the comma stays, so "a, b" is indented by five blanks and
    // "a,b" by four.
    sql.replace(QLatin1Char(','), QStringLiteral(",\n    "));
    // Trimming also removes the line break put before a keyword that opens the text.
    return sql.trimmed().toStdString();
}

bool isNewFilter(const ViewEditorController &controller)
{
    return controller.filter.filterid() == 0;
}

std::string shownOwner(const ViewEditorController &controller, const std::string &routeOwner)
{
    if (!isNewFilter(controller))
        return controller.filter.owner().empty() ? std::string("<Empty>") : controller.filter.owner();
    return routeOwner.empty() ? signedInUser() : routeOwner;
}

std::string ownerToStore(const ViewEditorController &controller, const std::string &routeOwner)
{
    // A stored filter's owner is taken directly, not through shownOwner, because the "<Empty>"
    // placeholder is for display and must not be saved as a name.
    return isNewFilter(controller) ? shownOwner(controller, routeOwner) : controller.filter.owner();
}

bool isActionViewSelected(const ViewEditorController &controller)
{
    return controller.viewContext == "Actions" || selectedViewsNamed(controller, {"Actions"}) > 0;
}

bool shouldShowAssetAttributes(const ViewEditorController &controller)
{
    switch (contextType(controller)) {
    case miravolt_api::ObjectType_Asset:
    case miravolt_api::ObjectType_Action:
    case miravolt_api::ObjectType_Defect:
    case miravolt_api::ObjectType_AssetInspection: return true;
    default: break;
    }
    // More than one is needed here: "Assets" alone counts 1 and is not enough, "Assets" with
    // "Asset Types" counts 2.
    return isQueryFilter(controller) && selectedViewsNamed(controller, {"Assets", "Asset Types"}) > 1;
}

bool shouldShowInspectionsAttributes(const ViewEditorController &controller)
{
    if (contextType(controller) == miravolt_api::ObjectType_AssetInspection)
        return true;
    return isQueryFilter(controller) && selectedViewsNamed(controller, {"Asset Inspections"}) > 0;
}

bool filterDetailsStartOpen(const ViewEditorController &controller)
{
    return isNewFilter(controller) || controller.readOnly();
}

bool showsUseFieldNames(const ViewEditorController &controller)
{
    return isQueryFilter(controller) && isBlank(controller.filter.sql());
}

bool textChangeMarksEdited(bool alreadyEdited, const QString &name, const QString &description,
                           const QString &initialName, const QString &initialDescription)
{
    // False means that there is nothing to mark. It does not clear an earlier mark, so typing the
    // initial name back leaves an edited filter edited.
    return !alreadyEdited && !(name == initialName && description == initialDescription);
}

std::string attributeSetContext(miravolt_api::ObjectType type)
{
    return ContextQuery::selectContextForObjectType(type).value_or(std::string());
}

miravolt_api::CriterionFilter buildSaveRequest(ViewEditorController &controller)
{
    const std::vector<miravolt_api::Criterion> criteria = FilterBuilderHelper::criteriaToSend(controller.root());
    // This changes the controller's own filter, not only the request. With SQL text and a chosen
    // field Sql is emptied, with SQL text alone it is stored, and with blank SQL text Sql stays as
    // it was. It has to happen before the request is built below.
    if (isQueryFilter(controller) && !isBlank(controller.querySQL()))
        controller.filter.set_sql(controller.selectedViewFields.empty() ? controller.querySQL() : std::string());
    return controller.criterionFilter(criteria);
}

QCoro::Task<int> saveEditedCriterion(miravolt_api::CriterionFilter request)
{
    QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> sent = sendCriterionFilter(std::move(request));
    const meta::Result<miravolt_api::ChangeSetResult> result = co_await std::move(sent);
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return 0;
    }
    // Runs only after a successful answer, so a failed save leaves the trees and the refresh flag
    // untouched.
    QueryDependencies::current().reloadHierarchyBranch(
        meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = 0}));
    ViewManagerDependencies::current().toggleRefresh();
    // A successful answer without an object key also gives 0, although the reload and the refresh
    // have been triggered by then.
    if (!result.value() || !result.value()->has_objectkey())
        co_return 0;
    co_return result.value()->objectkey().int32value();
}

SaveOutcome saveOutcome(int savedId, bool isUserViewFilter, const std::string &viewContext)
{
    if (savedId <= 0)
        return SaveOutcome::Failed;
    // The type is derived from the context name, so the same user view filter can lead to either
    // outcome depending on the context it was opened in.
    if (isUserViewFilter && !api::isTypeFinancialUtility(ContextQuery::selectObjectTypeForContext(viewContext)))
        return SaveOutcome::OpenList;
    return SaveOutcome::CloseLater;
}

ContextQuery savedFilterListQuery(int savedId)
{
    return ContextQuery({.filterID = savedId, .withoutDefaultCriteria = true});
}

QString savedFilterTabLabel(int savedId)
{
    return QString::fromStdString(wire::textForm(meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = savedId})));
}

// The test is for empty, not blank, SQL: a text of blanks alone counts as SQL here, unlike in
// showsUseFieldNames.
bool isEditorsVisible(const ViewEditorController &controller)
{
    // A stored selection of output fields counts before the field lists have resolved it:
    // the lists that resolve it live in the tabs this decides on.
    return controller.querySQL().empty() || !controller.selectedViewFields.empty() ||
           !controller.querySelectedFields.empty();
}

std::vector<QString> queryEditorTabs(bool editorsVisible, bool resultSeen)
{
    // The order of the pushes is the order of the tabs. The SQL tab is present in both cases, so
    // the list is not empty.
    std::vector<QString> tabs;
    if (editorsVisible) {
        tabs.push_back(viewAndFieldsTab);
        tabs.push_back(criteriaTab);
    }
    tabs.push_back(sqlTab);
    if (resultSeen)
        tabs.push_back(resultTab);
    return tabs;
}

QuerySqlSync::QuerySqlSync(ViewEditorController *controller, View view, QObject *parent)
    : QObject(parent), m_controller(controller), m_view(std::move(view))
{
    // Taking over the current version keeps a record set that already exists from being announced
    // as new; its Result tab is accounted for through m_resultSeen instead.
    m_lastRecordSetVersion = controller->recordSetVersion();
    m_resultSeen = controller->recordSet().has_value();
}

QString QuerySqlSync::initialText() const
{
    // m_controller is a QPointer and turns null when the controller is destroyed first, hence the
    // check here and in the methods below.
    return m_controller ? QString::fromStdString(simpleFormatSql(m_controller->filter.sql())) : QString();
}

void QuerySqlSync::applyStoredSql()
{
    if (m_controller)
        m_controller->setQuerySQL(m_controller->filter.sql());
}

void QuerySqlSync::onSqlTextChanged()
{
    if (!m_controller)
        return;
    // Decided, and the flag cleared, before the controller is told: setting the SQL can notify
    // listeners, and a change arriving from there must already count as a later one.
    const bool marks = !m_firstChange && !m_controller->isFilterEdited();
    m_firstChange = false;
    // The text first: the edited mark's notification must find both the same.
    m_controller->setQuerySQL(m_view.text().toStdString());
    // Checked again because listeners of the call above may have destroyed the controller.
    if (m_controller && marks)
        m_controller->setFilterEdited(true);
    // Without SQL text isEditorsVisible becomes true, so the view and criteria tabs have to come
    // back.
    if (m_controller && m_controller->querySQL().empty()) {
        Q_EMIT m_controller->changed();
        m_view.rebuildTabs();
    }
}

void QuerySqlSync::onControllerChanged()
{
    if (!m_controller)
        return;
    // The new version is stored before any callback runs, so a nested call does not announce the
    // same record set twice.
    if (m_controller->recordSetVersion() != m_lastRecordSetVersion) {
        m_lastRecordSetVersion = m_controller->recordSetVersion();
        const std::optional<miravolt_api::RecordSet> records = m_controller->recordSet();
        // m_resultSeen is left alone when the records go, so a Result tab once earned is kept.
        if (!records) {
            m_view.recordSetChanged(records);
            return;
        }
        m_resultSeen = true;
        // The records are handed over before the tabs are rebuilt, so that they are there when the
        // Result tab appears.
        m_view.recordSetChanged(records);
        m_view.rebuildTabs();
    }
    const QString sql = QString::fromStdString(m_controller->querySQL());
    // Replacing the text leads back to onSqlTextChanged, which sets querySQL; the round trip ends
    // here once both texts are equal.
    if (m_view.text() != sql)
        m_view.replaceText(sql);
}

} // namespace query

#include "moc_filter_builder_rules.cpp"
