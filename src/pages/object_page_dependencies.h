#pragma once

// What the object page needs of the record controller, the record form, the save path, the
// task drawer and the e-mail offers. Each member has a default: the full record controller, a
// labelled stand-in for a view not built yet, or the shared helpers (the message dialog, the
// offline leave handler, the close navigation). Tests install their own.

#include "meta/keys/record_key.h"
#include "meta/records/record_controller.h"
#include "pages/leave_rules.h"
#include "query/context_query.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace form {
class SharedFieldFilter;
}

namespace record {
class UiContext;
}

namespace pages {

// The record controller an object page owns: the interface the field states use, plus what
// the page reads and its end.
class PageRecordController : public meta::RecordController {
public:
    // The record key names a saved item or a new one with its creation time.
    virtual bool loaded() const = 0;
    virtual miravolt_api::ObjectKey objectKey() const = 0;
    virtual bool disposed() const = 0;
    // Once: stops loading and listening; further calls do nothing.
    virtual void dispose() = 0;
};

using InitialSourceLoader = std::function<QCoro::Task<meta::MessagePtr>(meta::RecordKey key)>;

// The outcome of a save started by the page.
struct SaveOutcome {
    bool saved = false;
    // The save path closed the page's tab and opened the object under its new key.
    bool reopened = false;
};

struct RecordFormArguments {
    // None: the primary form.
    std::optional<std::string> tabId;
    bool isPreviewDialog = false;
    meta::MessagePtr formConfig;
    std::vector<std::string> filteredFormFieldsMap;
    // Followed by the form when given, in place of filteredFormFieldsMap.
    std::shared_ptr<form::SharedFieldFilter> sharedFieldFilter;
    // The form asks the page to assemble its tabs again.
    std::function<void()> requestRebuild;
};

using ViewBuilder = std::function<QWidget *(QWidget *parent)>;

// A tab of the object view builder: its id, title, content and icon.
struct BuiltTab {
    std::string id;
    std::string title;
    ViewBuilder content;
    // None: the tab has no icon of its own.
    ViewBuilder icon;
    // The list query of a tab that lists related objects.
    std::optional<query::ContextQuery> query;
    // An empty stand-in of the form-configuration preview.
    bool placeholder = false;
    // Raised when a tab of the same id gets different content, so that the page builds its
    // view anew.
    int version = 0;
};

struct ObjectPageDependencies {
    // The controller of the page's record, working in `context` (a child of the page).
    std::function<std::unique_ptr<PageRecordController>(record::UiContext *context, const meta::RecordKey &key,
                                                        InitialSourceLoader initialSource,
                                                        std::function<void()> onCleared)>
        makeController;
    // Saves the controller's object record; `reopen` as the page's reopen choice.
    std::function<QCoro::Task<SaveOutcome>(QWidget *context, PageRecordController &controller, std::optional<bool> reopen)>
        submit;
    std::function<QWidget *(PageRecordController &controller, const RecordFormArguments &arguments, QWidget *parent)>
        recordForm;
    std::function<QWidget *(PageRecordController &controller, QWidget *parent)> taskDrawer;
    // The record's leave guard around a view that edits the record.
    std::function<QWidget *(PageRecordController &controller, ViewBuilder child, QWidget *parent)> recordWillPop;
    // Replaces the page's object view builder with a fixed tab list (tests); unset: the page
    // builds its tabs with its own builder.
    std::function<std::vector<BuiltTab>(PageRecordController &controller)> builderTabs;
    // The asset's transactions list of the valuation tab's expanded mode.
    std::function<QWidget *(PageRecordController &controller, QWidget *parent)> valuationTransactions;
    // Asks `question`; none when dismissed by a tap outside.
    std::function<QCoro::Task<std::optional<LeaveAnswer>>(QWidget *context, const LeaveQuestion &question)> ask;
    std::function<QCoro::Task<void>(QWidget *context, PageRecordController &controller)> offlineLeave;
    std::function<bool()> offline;
    // The e-mail offers run once after the page's first frame, in this order: for a new action
    // (`isNewAction`), then for an action made from a new defect (the page's flag). The
    // defaults offer nothing.
    std::function<QCoro::Task<void>(QWidget *context, PageRecordController &controller, bool isNewAction)>
        offerEmailForNewAction;
    std::function<QCoro::Task<void>(QWidget *context, PageRecordController &controller, bool fromNewDefect)>
        offerEmailForActionFromNewDefect;
    std::function<void(QWidget *context)> closePage;

    static const ObjectPageDependencies &current();
    // Unset members take their defaults.
    static void install(ObjectPageDependencies dependencies);
};

class ScopedObjectPageDependencies {
public:
    explicit ScopedObjectPageDependencies(ObjectPageDependencies dependencies);
    ~ScopedObjectPageDependencies();
    ScopedObjectPageDependencies(const ScopedObjectPageDependencies &) = delete;
    ScopedObjectPageDependencies &operator=(const ScopedObjectPageDependencies &) = delete;

private:
    ObjectPageDependencies m_previous;
};

} // namespace pages
