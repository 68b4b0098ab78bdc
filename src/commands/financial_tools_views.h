#pragma once

// What the financial tools' commands need of screens and stores built above them: the postings
// dialog, the posting preview, the transaction comment dialog, the user preference a tool's
// filter is remembered in and the notification scope a posting's job is named to. The commands
// hand a widget-free state or request to a member; command_views builds the widget and src/app
// installs the set. Each default prints what it was asked and completes as dismissed.

#include "commands/record_command.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace miravolt_api {
class JobKey;
class ObjectKey;
class RecordSet;
}

namespace commands {

// One posting of the postings list.
struct PostingItem {
    std::int32_t postId = 0;
    miravolt_api::ObjectType objectType{};
    // Local time.
    QDateTime date;
    std::string description;

    bool operator==(const PostingItem &) const = default;
};

enum class PostingDialogEvent { accept, clear };

// The state of the postings dialog: the selected posting (none at first), and the button the
// user pressed. "Clear" and "Accept" are enabled only while a posting is selected; pressing
// one records it and asks the view to close (closeRequested).
class PostingsDialogState final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<PostingItem> &selected() const { return m_selected; }
    // The list's selection callback: the newly selected posting, none when deselected.
    void select(std::optional<PostingItem> posting);
    bool buttonsEnabled() const { return m_selected.has_value(); }
    // Ignored while no posting is selected.
    void press(PostingDialogEvent event);
    const std::optional<PostingDialogEvent> &pressed() const { return m_pressed; }
    bool acceptPostings() const { return m_pressed == PostingDialogEvent::accept; }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    std::optional<PostingItem> m_selected;
    std::optional<PostingDialogEvent> m_pressed;
};

// The preview of a posting: the record set's rows in a grid, one column per record-set column
// headed by its caption, grouped by the columns captioned `groupingColumns`, in that order.
struct PostingPreviewRequest {
    std::shared_ptr<const miravolt_api::RecordSet> recordSet;
    std::vector<std::string> groupingColumns;
    // The part of the window's height the grid takes.
    double heightFraction = 0.8;
};

struct FinancialToolsViews {
    // The dialog "Postings" over `context` (a tap outside closes it), showing the postings list
    // and driving `state`; completes when it has closed.
    std::function<QCoro::Task<void>(QObject *context, std::shared_ptr<PostingsDialogState> state)> postingsDialog;
    // The dialog "Preview" ("Cancel", "Post"); true when the user pressed "Post".
    std::function<QCoro::Task<bool>(QObject *context, PostingPreviewRequest request)> previewDialog;
    // The transaction comment dialog prefilled with `comment`: the trimmed text when the user
    // pressed "Ok", none when he cancelled.
    std::function<QCoro::Task<std::optional<std::string>>(QObject *context, std::string comment)> commentDialog;
    // Writes the user preference `name` with `value`; a failure is not reported.
    std::function<QCoro::Task<void>(std::string name, std::int64_t value)> writeUserPreference;
    // Names the job to the notification scope nearest to `context`, so that its error dialog
    // offers the job's errors.
    std::function<void(QObject *context, const miravolt_api::JobKey &job)> setJobKeyValue;
    // The postings list the postings dialog shows, built in `parent`: it loads the server's
    // postings and hands every new selection to `onSelected`. Null without a list.
    std::function<QWidget *(QWidget *parent, std::function<void(std::optional<PostingItem>)> onSelected)> postingsList;

    static const FinancialToolsViews &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(FinancialToolsViews views);
};

// Installs a set for its lifetime and puts the previous one back (tests).
class ScopedFinancialToolsViews {
public:
    explicit ScopedFinancialToolsViews(FinancialToolsViews views);
    ~ScopedFinancialToolsViews();
    ScopedFinancialToolsViews(const ScopedFinancialToolsViews &) = delete;
    ScopedFinancialToolsViews &operator=(const ScopedFinancialToolsViews &) = delete;

private:
    std::unique_ptr<FinancialToolsViews> m_previous;
};

} // namespace commands
