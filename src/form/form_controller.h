#pragma once

// What a record form needs of the controller of its record: the controller the field states
// bind to, whether it has loaded, the form items of its loaded description, and the
// collapsed groups it reads from the device preferences.

#include "meta/records/record_controller.h"
#include "meta/runtime/async.h"
#include "record/form_items.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace form {

class FormController {
public:
    virtual ~FormController() = default;

    // The controller field states bind to.
    virtual std::shared_ptr<meta::RecordController> recordController() const = 0;
    virtual bool loaded() const = 0;
    // The form items of the loaded description; null while there is none.
    virtual std::shared_ptr<record::FormItemCollection> formItemCollection() const = 0;
    // Reads the collapsed groups of the record's object type.
    virtual QCoro::Task<void> setPreferencesForExcludeCollapseGroups() = 0;
    // The collapsed groups last read; none before the first read.
    virtual std::optional<std::set<std::string>> hiddenGroups() const = 0;
    virtual std::string formHiddenGroupsKey() const = 0;
    // Asked right after refresh(): completes when the reload it asked for has ended, with any
    // reload queued behind a running one. None where the controller cannot tell; then only
    // its states tell.
    virtual std::optional<meta::Completion<>> refreshDone() const { return std::nullopt; }

    const meta::Record &record() const { return recordController()->currentState()->objectRecord(); }
    void refresh() const { recordController()->refresh(); }
    int subscribe(std::function<void()> listener) const { return recordController()->subscribe(std::move(listener)); }
    void unsubscribe(int subscription) const { recordController()->unsubscribe(subscription); }
};

} // namespace form
