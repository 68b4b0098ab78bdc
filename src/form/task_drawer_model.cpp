/*
 * Decides what a task drawer offers and shows. update() sorts the commands into lists by the page
 * and by their captions, and the look functions then turn those lists into rows, asking for
 * captions and availability with the parameters held at that moment. New parameters therefore
 * change rows at once, but the lists only at the next update(). Beside the model stand the reading
 * and filtering of a record's links, the bookkeeping of when the list is drawn, and the hover that
 * widens a collapsed drawer through the shared width.
 */
#include "form/task_drawer_model.h"

#include "query/context_query.h"

#include "meta/keys/deep_link.h"
#include "meta/keys/object_key.h"

#include <algorithm>
#include <variant>

namespace form {

using miravolt_api::ObjectType;

// The width is made on the first call and handed out by reference, so a set() through one caller
// is seen by the others.
widgets::ObservableReal &kTaskDrawerWidth()
{
    static widgets::ObservableReal width(kTaskDrawerOpenWidth);
    return width;
}

TaskDrawerModel::TaskDrawerModel(record::CallerParameters parameters, bool forMultipleSelection)
    : m_parameters(std::move(parameters)), m_forMultiple(forMultipleSelection)
{
}

bool TaskDrawerModel::isSubMenuCommand(const Command &command)
{
    static const ObjectType tabTypes[] = {miravolt_api::ObjectType_Action, miravolt_api::ObjectType_Asset,
                                          miravolt_api::ObjectType_CyclicAction, miravolt_api::ObjectType_Defect,
                                          miravolt_api::ObjectType_Request};
    return std::ranges::any_of(tabTypes, [&](ObjectType type) {
        return meta::isRelatedType(type) && record::isCommandAvailableOnRecordTab(command, type);
    });
}

// Reads the page type from m_page, not from an argument, so update() has to store the page before
// calling it.
TaskDrawerModel::Commands TaskDrawerModel::eligible(const Commands &modelCommands, bool forRecordTab) const
{
    if (modelCommands.empty())
        return {};
    const ObjectType recordType = m_parameters.recordKey.objectKey().objecttype();
    Commands list;
    for (const Command &command : modelCommands) {
        if (record::commandHidden(command, m_parameters) || isSubMenuCommand(command))
            continue;
        const bool forSelection = record::commandServesType(command, recordType) &&
                                  record::commandSupportsMultipleSelection(command, m_parameters);
        // The two drawers split the commands: with the same parameters, a command goes to the
        // multiple-selection drawer or to the single-record one, not both. One that serves the
        // record's type but does not support multiple selection makes `forSelection` false, so it
        // stays with the single record.
        if (forSelection == m_forMultiple)
            list.push_back(command);
    }
    // Without a related list the record-tab result is simply the ordinary list, so a filled
    // m_recordTab does not by itself mean there is a section.
    if (!forRecordTab || m_page.pageType == miravolt_api::ObjectType_None)
        return list;
    // Starts again from `modelCommands`, because the loop above has dropped the commands that act
    // on related lists, which are the ones wanted here.
    Commands tab;
    for (const Command &command : modelCommands) {
        if (meta::isRelatedType(m_page.pageType) && record::isCommandAvailableOnRecordTab(command, m_page.pageType))
            tab.push_back(command);
    }
    return tab;
}

void TaskDrawerModel::update(const Commands &modelCommands, const TaskDrawerPage &page)
{
    m_page = page;
    m_eligible = eligible(modelCommands, false);
    m_recordTab = eligible(modelCommands, true);
    m_new.clear();
    m_logBook.clear();
    m_other.clear();
    // Each eligible command lands in exactly one group and keeps its order there. The caption
    // decides, so "New Log Book" goes to the log book group although it starts with "New".
    for (const Command &command : m_eligible) {
        const QString text = caption(command);
        if (isLogBookCaption(text))
            m_logBook.push_back(command);
        else if (isNewCaption(text))
            m_new.push_back(command);
        else
            m_other.push_back(command);
    }
}

QString TaskDrawerModel::caption(const Command &command) const
{
    return QString::fromStdString(record::getCaption(command, m_parameters));
}

bool TaskDrawerModel::available(const Command &command) const
{
    return record::commandAvailable(command, m_parameters);
}

bool TaskDrawerModel::groupShown(const Commands &commands) const
{
    return std::ranges::any_of(commands, [&](const Command &command) { return available(command); });
}

bool TaskDrawerModel::tilePageAllows(const Command &command) const
{
    const ObjectType type = m_page.pageType;
    // For a page listing defects with nothing selected, a command available on the defect tab
    // gives false. Selecting a row, or a page type of None, makes it true again, as does the id
    // "export_to_excel".
    return !(type != miravolt_api::ObjectType_None && !m_page.hasSelectedKeys && meta::isRelatedType(type) &&
             record::isCommandAvailableOnRecordTab(command, type) && command.id != "export_to_excel");
}

bool TaskDrawerModel::tileEnabled(const Command &command) const
{
    return tilePageAllows(command) && record::commandEnabled(command, m_parameters);
}

std::vector<TaskDrawerLook::Row> TaskDrawerModel::availableRows(const Commands &commands, bool tiles) const
{
    // A record's change looks at every command of the drawer: its availability is asked once
    // here, and the enabled test of an available command needs it no more.
    std::vector<TaskDrawerLook::Row> made;
    // Rows of the New and Log Book groups come with `tiles` false and skip the page's rule; tiles
    // must pass it as well. Unavailable commands get no row at all, rather than a disabled one.
    for (const Command &command : commands)
        if (available(command))
            made.push_back({command, caption(command),
                            (!tiles || tilePageAllows(command)) &&
                                record::commandEnabledOnceAvailable(command, m_parameters)});
    return made;
}

std::optional<TaskDrawerTypeHeader> TaskDrawerModel::typeHeader(bool collapsed) const
{
    const ObjectType type = m_parameters.recordKey.objectKey().objecttype();
    const QString name = singularNameForObjectType(type);
    if (collapsed || type == miravolt_api::ObjectType_None || name.isEmpty())
        return std::nullopt;
    // Being eligible is enough here: "edit_view" turns the title to "View" even while the command
    // is not available. The form id still follows the type, and is empty for a type such as Asset
    // that has none.
    const bool view = std::ranges::any_of(m_eligible, [](const Command &command) { return command.id == "edit_view"; });
    return TaskDrawerTypeHeader{view ? QStringLiteral("View") : name, formIdForObjectType(type)};
}

bool TaskDrawerModel::sectionShown() const
{
    // Both tests are needed, since without a page type m_recordTab holds the ordinary commands,
    // which must not appear a second time as a section.
    return !m_recordTab.empty() && m_page.pageType != miravolt_api::ObjectType_None;
}

TaskDrawerSectionLook TaskDrawerModel::sectionLook() const
{
    TaskDrawerSectionLook look;
    look.shown = sectionShown();
    // A hidden section returns with its name and tiles empty, so two hidden looks compare equal
    // and cause no redraw, whatever the commands behind them.
    if (!look.shown)
        return look;
    look.name = sectionName();
    for (const TaskDrawerLook::Row &row : availableRows(m_recordTab, true))
        look.tiles.push_back({row.command.id, row.caption, row.enabled});
    return look;
}

bool TaskDrawerLook::sameLayout(const TaskDrawerLook &other) const
{
    // Compares the commands alone, in order, and fails on different lengths. A row whose caption
    // or enabled state changed still matches, while the links below are compared whole, so a link
    // that merely becomes enabled counts as a new layout.
    const auto sameEntries = [](const std::vector<Row> &a, const std::vector<Row> &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const Row &x, const Row &y) { return x.command == y.command; });
    };
    return collapsed == other.collapsed && typeHeader == other.typeHeader && sameEntries(newRows, other.newRows) &&
           sameEntries(logBookRows, other.logBookRows) && links == other.links &&
           sameEntries(otherTiles, other.otherTiles) && sectionShown == other.sectionShown &&
           sectionName == other.sectionName && sectionFormId == other.sectionFormId &&
           sameEntries(sectionTiles, other.sectionTiles);
}

TaskDrawerLook TaskDrawerModel::look(bool collapsed, const std::vector<miravolt_api::CustomHyperlink> &links) const
{
    TaskDrawerLook look;
    look.collapsed = collapsed;
    look.typeHeader = typeHeader(collapsed);
    // A group is shown when one of its commands is available: when it has a row.
    look.newRows = availableRows(m_new, false);
    look.logBookRows = availableRows(m_logBook, false);
    for (const miravolt_api::CustomHyperlink &link : links)
        look.links.push_back({link.title(), link.link(), link.isenabled()});
    look.otherTiles = availableRows(m_other, true);
    look.sectionShown = sectionShown();
    // The section's fields are filled only when it shows, so a hidden section cannot make two
    // looks differ.
    if (look.sectionShown) {
        look.sectionName = sectionName();
        look.sectionFormId = sectionFormId();
        look.sectionTiles = availableRows(m_recordTab, true);
    }
    return look;
}

QString TaskDrawerModel::sectionName() const
{
    const std::optional<std::string> name = query::ContextQuery::selectContextForObjectType(m_page.pageType);
    return name ? QString::fromStdString(*name) : QString();
}

bool TaskDrawerModel::isLogBookCaption(const QString &caption)
{
    return caption.contains(QStringLiteral("Log Book"));
}

bool TaskDrawerModel::isNewCaption(const QString &caption)
{
    return caption.startsWith(QStringLiteral("New")) && !isLogBookCaption(caption);
}

QString TaskDrawerModel::newRowCaption(const QString &caption)
{
    static const QString prefix = QStringLiteral("New ");
    // The prefix includes the space, while isNewCaption() tests for "New" alone. A caption such as
    // "Newest" is thus grouped as new but shown uncut.
    return caption.startsWith(prefix) ? caption.mid(prefix.size()) : caption;
}

QString TaskDrawerModel::logBookRowCaption(const QString &caption)
{
    QString text = caption;
    // Only these four word pairs are shortened and the rest of the caption stays: "New Log Book
    // Entry" becomes "New Entry", while "Export Log Book" is unchanged.
    text.replace(QStringLiteral("New Log Book"), QStringLiteral("New"));
    text.replace(QStringLiteral("Select Log Book"), QStringLiteral("Select"));
    text.replace(QStringLiteral("Open Log Book"), QStringLiteral("Open"));
    text.replace(QStringLiteral("Clear Log Book"), QStringLiteral("Clear"));
    return text;
}

QString TaskDrawerModel::formIdForObjectType(ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Request:
        return QStringLiteral("request_view");
    case miravolt_api::ObjectType_Defect:
        return QStringLiteral("defect_view");
    case miravolt_api::ObjectType_Action:
    case miravolt_api::ObjectType_CyclicAction:
        return QStringLiteral("action_view");
    default:
        return {};
    }
}

QString TaskDrawerModel::singularNameForObjectType(ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Asset:
        return QStringLiteral("Asset");
    case miravolt_api::ObjectType_Request:
        return QStringLiteral("Request");
    case miravolt_api::ObjectType_Defect:
        return QStringLiteral("Defect");
    case miravolt_api::ObjectType_Action:
        return QStringLiteral("Action");
    case miravolt_api::ObjectType_AssetInspection:
        return QStringLiteral("Asset Inspection");
    case miravolt_api::ObjectType_CyclicAction:
        return QStringLiteral("Cyclic Action");
    default:
        return {};
    }
}

std::vector<miravolt_api::CustomHyperlink> recordHyperlinks(const meta::Record &record)
{
    if (record.recordKey().objectKey().objecttype() != miravolt_api::ObjectType_Asset)
        return {};
    const meta::LooseValue value = record["Hyperlinks"];
    const auto *message = std::get_if<meta::WireMessage>(&value);
    // The first test covers a value of another kind, the second a message pointer that is null.
    if (!message || !*message)
        return {};
    const google::protobuf::Message &wire = **message;
    // Compares type names rather than descriptors, so a message of the same type built from
    // another descriptor pool is accepted too.
    if (wire.GetDescriptor()->full_name() != miravolt_api::CustomHyperlinkList::descriptor()->full_name())
        return {};
    miravolt_api::CustomHyperlinkList list;
    // A message of the right name need not be the generated class; a dynamic one fails this cast
    // and is carried over through its bytes instead. If those do not parse, the record has no
    // links.
    if (const auto *typed = dynamic_cast<const miravolt_api::CustomHyperlinkList *>(&wire))
        list = *typed;
    else if (!list.ParseFromString(wire.SerializeAsString()))
        return {};
    // Copies the items, so the result does not depend on the record or on the local list.
    return {list.items().begin(), list.items().end()};
}

HyperlinkTarget hyperlinkTarget(const QString &link, const QString &deepLinkHost)
{
    const QString trimmed = link.trimmed();
    // Comes before the scheme test, so a link that would also pass as a web address still goes to
    // the deep-link handler. An empty host turns deep links off.
    if (!deepLinkHost.isEmpty() &&
        meta::tryParseDeepLinkForObject(trimmed.toStdString(), deepLinkHost.toStdString()))
        return {HyperlinkTarget::Kind::DeepLink, QUrl(trimmed)};
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    // Text without a scheme can be a valid relative URL, so validity alone is not enough. "page"
    // has an empty scheme and is refused, as are a web address without a host and a bare
    // "mailto:".
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !url.path().isEmpty();
    if (!web && !mail)
        return {};
    return {HyperlinkTarget::Kind::External, url};
}

QString couldNotLaunchMessage(const QString &link)
{
    return QStringLiteral("Could not launch URL: {%1}").arg(link);
}

// Two notices in a row give true, then false, so the caller starts one turn for both. The draw
// stays due until drawn() or drawnWhole() reports it done.
bool TaskDrawerDrawTurn::ask()
{
    m_due = true;
    if (m_posted)
        return false;
    m_posted = true;
    return true;
}

bool TaskDrawerDrawTurn::take()
{
    // Cleared even when nothing is due, so that the next ask() can start a turn. If a tap drew the
    // list after ask(), take() returns false and the turn has nothing to draw.
    m_posted = false;
    return m_due;
}

int TaskDrawerDrawTurn::drawnWhole()
{
    m_due = false;
    // Counts up before returning, so the first list is 1 and 0 can stand for no list, which
    // tapActs() turns down.
    return ++m_list;
}

void TaskDrawerHover::enter()
{
    // A second enter() during the wait does not restart the second, and a drawer that is already
    // open needs no hover.
    if (!isTaskDrawerCollapsed() || timerRunning())
        return;
    m_timer = meta::runAfter(std::chrono::seconds(1), m_owner, [this] {
        m_timer.reset();
        m_hovered = true;
        // Read when the drawer opens, not when the pointer came in, as the shared width may change
        // during the wait. If it was set to 304 meanwhile, exit() puts back 304 and the drawer
        // stays open.
        m_widthBefore = kTaskDrawerWidth().value();
        kTaskDrawerWidth().set(kTaskDrawerOpenWidth);
    });
}

void TaskDrawerHover::exit()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    // Leaving within the first second only cancels the timer. The width is put back only if this
    // hover opened the drawer, for example from 304 to 55, and a repeated exit() leaves it alone.
    if (m_hovered) {
        m_hovered = false;
        kTaskDrawerWidth().set(m_widthBefore);
    }
}

// The timer's callback captures `this`, so the destructor calls this to stop a pending one from
// running on a destroyed object. Unlike exit(), it does not touch the shared width.
void TaskDrawerHover::dispose()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

meta::RecordKey multipleSelectionRecordKey(ObjectType pageType, const std::string &selectedIds,
                                           std::optional<int> filterId)
{
    // The selected ids go in as one text, without being split or checked. A missing filter becomes
    // id 0, so it gives the same key as a filter whose id is 0.
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(pageType, {.stringValue = selectedIds}),
                           std::nullopt,
                           meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = filterId.value_or(0)}));
}

} // namespace form
