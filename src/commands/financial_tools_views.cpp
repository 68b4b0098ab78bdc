/*
 * Holds the state behind the postings dialog and one process-wide set of view functions for the
 * financial tools. Each way into that set passes through financialViewsWithDefaults, so callers
 * can invoke a member without testing it for empty. ScopedFinancialToolsViews swaps the set and
 * restores it through the same install call.
 */
#include "commands/financial_tools_views.h"

#include "meta/log/console.h"

#include "miravolt_software/api_v4/value.pb.h"

namespace commands {

// Selecting an equal posting emits nothing, which keeps listeners from refreshing needlessly.
// Equality covers all fields of PostingItem, not just the id.
void PostingsDialogState::select(std::optional<PostingItem> posting)
{
    if (posting == m_selected)
        return;
    m_selected = std::move(posting);
    Q_EMIT changed();
}

// The button is stored before either signal, so a slot that reacts to closeRequested can already
// read acceptPostings().
void PostingsDialogState::press(PostingDialogEvent event)
{
    if (!m_selected)
        return;
    m_pressed = event;
    Q_EMIT changed();
    Q_EMIT closeRequested();
}

namespace {

// Fills only the empty members: a set that brings just previewDialog keeps it and gets the other
// five as printing defaults.
FinancialToolsViews financialViewsWithDefaults(FinancialToolsViews views)
{
    if (!views.postingsDialog)
        views.postingsDialog = [](QObject *, std::shared_ptr<PostingsDialogState>) -> QCoro::Task<void> {
            meta::consolePrint("no postings dialog");
            co_return;
        };
    if (!views.previewDialog)
        views.previewDialog = [](QObject *, PostingPreviewRequest request) -> QCoro::Task<bool> {
            meta::consolePrint("no posting preview for " + std::to_string(request.groupingColumns.size()) +
                               " grouping columns");
            co_return false;
        };
    if (!views.commentDialog)
        views.commentDialog = [](QObject *, std::string comment) -> QCoro::Task<std::optional<std::string>> {
            meta::consolePrint("no transaction comment dialog for \"" + comment + "\"");
            co_return std::nullopt;
        };
    if (!views.writeUserPreference)
        views.writeUserPreference = [](std::string name, std::int64_t value) -> QCoro::Task<void> {
            meta::consolePrint("no user preferences to write " + name + " = " + std::to_string(value));
            co_return;
        };
    if (!views.setJobKeyValue)
        views.setJobKeyValue = [](QObject *, const miravolt_api::JobKey &job) {
            meta::consolePrint("no notification scope for job " + job.job_id());
        };
    if (!views.postingsList)
        views.postingsList = [](QWidget *, std::function<void(std::optional<PostingItem>)>) -> QWidget * {
            meta::consolePrint("no postings list");
            return nullptr;
        };
    return views;
}

// Starts out with the defaults, so current() works before anything is installed.
FinancialToolsViews &installedFinancialViews()
{
    static FinancialToolsViews views = financialViewsWithDefaults({});
    return views;
}

} // namespace

// The reference is to the one set that install() overwrites in place, so it shows the new members
// afterwards.
const FinancialToolsViews &FinancialToolsViews::current()
{
    return installedFinancialViews();
}

void FinancialToolsViews::install(FinancialToolsViews views)
{
    installedFinancialViews() = financialViewsWithDefaults(std::move(views));
}

// The copy in the initializer list is taken before the body installs the new set. Nested scopes
// must end in reverse order to restore the right one.
ScopedFinancialToolsViews::ScopedFinancialToolsViews(FinancialToolsViews views)
    : m_previous(std::make_unique<FinancialToolsViews>(FinancialToolsViews::current()))
{
    FinancialToolsViews::install(std::move(views));
}

ScopedFinancialToolsViews::~ScopedFinancialToolsViews()
{
    FinancialToolsViews::install(std::move(*m_previous));
}

} // namespace commands

#include "moc_financial_tools_views.cpp"
