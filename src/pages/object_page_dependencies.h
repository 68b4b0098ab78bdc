#pragma once

// What the object page needs of the record controller, the record form, the save path, the
// task drawer and the object view builder. Each member has a default: the page's own loading
// controller, a labelled stand-in for a view not built yet, or the shared helpers (the
// message dialog, the offline leave handler, the close navigation). Tests install their own.

#include "meta/keys/record_key.h"
#include "meta/records/record_controller.h"
#include "pages/leave_rules.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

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
    // The form asks the page to assemble its tabs again.
    std::function<void()> requestRebuild;
};

// A tab of the object view builder: its id, title and content.
struct BuiltTab {
    std::string id;
    std::string title;
    std::function<QWidget *(QWidget *parent)> content;
};

struct ObjectPageDependencies {
    std::function<std::unique_ptr<PageRecordController>(const meta::RecordKey &key, InitialSourceLoader initialSource,
                                                        std::function<void()> onCleared)>
        makeController;
    // Saves the controller's object record; `reopen` as the page's reopen choice.
    std::function<QCoro::Task<SaveOutcome>(QWidget *context, PageRecordController &controller, std::optional<bool> reopen)>
        submit;
    std::function<QWidget *(PageRecordController &controller, const RecordFormArguments &arguments, QWidget *parent)>
        recordForm;
    std::function<QWidget *(PageRecordController &controller, QWidget *parent)> taskDrawer;
    // The builder's current tabs for the controller's record (none until the builder lands).
    std::function<std::vector<BuiltTab>(PageRecordController &controller)> builderTabs;
    // The asset's transactions list of the valuation tab's expanded mode.
    std::function<QWidget *(PageRecordController &controller, QWidget *parent)> valuationTransactions;
    // Asks `question`; none when dismissed by a tap outside.
    std::function<QCoro::Task<std::optional<LeaveAnswer>>(QWidget *context, const LeaveQuestion &question)> ask;
    std::function<QCoro::Task<void>(QWidget *context, PageRecordController &controller)> offlineLeave;
    std::function<bool()> offline;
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
