#pragma once

// The rules of the save control, of leaving a record view, of the record page of command
// forms and of the form-configuration preview. Widget-free.

#include "meta/keys/record_key.h"
#include "meta/records/record.h"
#include "meta/records/stash_status.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <google/protobuf/message.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace form {

// The save control of one record.
struct SaveControlRules {
    enum class Status { None, Busy, Broken };
    enum class Choice { SaveControl, SaveControlAndTasks, TasksOnly, Nothing };
    enum class Colour { White, Black };

    std::optional<meta::OpState> op;
    // The last result is an error.
    bool resultIsError = false;
    // The working copy's change count; none when not known.
    std::optional<std::size_t> nChanges;
    bool changesAreRequiredToSubmit = true;
    bool inDialog = false;
    bool hasEndDrawer = false;
    bool hasSaveAction = true;
    bool completionForm = false;
    bool workstation = false;
    bool newBrandTheme = false;
    bool financialUtility = false;

    Status status() const;
    // Of the theme's small headline size.
    double sizeFactor() const { return status() == Status::Busy ? 0.75 : 1.1; }
    // (No operation and no change required) or the count unknown or above 0.
    bool enabled() const;
    // Pressing saves only without an operation and while enabled.
    bool pressable() const { return !op && enabled(); }
    // Outside a dialog a disabled control is not shown at all; inside it is shown disabled.
    Choice choice() const;
    // The operation's name while one runs.
    std::optional<std::string> toolTip() const;
    Colour colour() const { return completionForm || !workstation ? Colour::White : Colour::Black; }
    // The "Save" text button of the new brand is not shown for a financial utility.
    bool showsTextButton() const { return !financialUtility; }
};

// What a request to close a record view does.
struct LeaveDecision {
    enum class Action {
        // The controller is disposed, the view is closing already, or a save runs.
        Nothing,
        // Offline: the shared handling of changes takes over.
        HandleChangesOffline,
        // "You have unsaved changes": "Discard", "Stash", "Save".
        AskUnsavedChanges,
        // A never-saved new object without changes: close, the store untouched.
        Close,
        // An existing record without changes: store a settled state (when loaded), unload it,
        // close.
        SettleUnloadAndClose,
    };
    enum class Choice { Discard, Stash, Save };

    bool disposed = false;
    bool closing = false;
    bool saving = false;
    bool hasChanges = false;
    bool newObject = false;
    bool offline = false;
    bool loaded = false;
    bool commandRecord = false;

    Action action() const;
    // Whether the settled state is stored before unloading.
    bool storesSettledState() const { return action() == Action::SettleUnloadAndClose && loaded; }
    // The stash status a choice stores (none for "Save", which goes through the save path).
    std::optional<meta::StashItemStatus> storedStatus(Choice choice) const;
    // The status of the settled state of a record without changes.
    meta::StashItemStatus settledStatus() const
    {
        return commandRecord ? meta::StashItemStatus::SavedModifiedForLater
                             : meta::StashItemStatus::CacheUnmodifiedForLater;
    }
    // "Discard" and "Stash" close at once; "Save" only once the save has succeeded.
    static bool closesAfter(Choice choice, bool saveSucceeded)
    {
        return choice != Choice::Save || saveSucceeded;
    }
};

// The record page of a command form.
struct RecordPageRules {
    // "Complete" for an action marked (or with a sub-action marked) as completed, else "Save".
    static std::string buildLabelText(const meta::Record &record);
    // The sub-action flags in index order until the first without a value.
    static bool hasAnySubActionMarkedCompleted(const meta::Record &record);
    // The second button of the page's bar.
    static bool isButtonEnable(const meta::Record &record, const std::optional<meta::OpState> &op,
                               std::optional<std::size_t> nChanges);
    // In a dialog, or a "reports" record.
    static bool isCurrentDialogShowing(bool inDialog, const meta::RecordKey &key)
    {
        return inDialog || key.typeParameter() == "reports";
    }
    static bool isFromNewMapViewPage(const meta::RecordKey &key);
};

// The form-configuration preview of a standard action or standard defect.
struct PreviewSetup {
    // A defect for a standard defect, an action for anything else.
    static miravolt_api::ObjectType previewType(const miravolt_api::ObjectKey &standardObject);
    // A new object of the preview type, keyed by the current time of the clock in force.
    static meta::RecordKey recordKey(const miravolt_api::ObjectKey &standardObject);
    // The "AttributeSetKey" id of the standard object's header; 0 when unset.
    static std::int32_t attributeSetId(const miravolt_api::ObjectHeader &header);
    // A defect (or action) entity naming the standard object and the attribute set.
    static std::shared_ptr<google::protobuf::Message> initialSource(const miravolt_api::ObjectKey &standardObject,
                                                                   std::int32_t attributeSetId);
};

} // namespace form
