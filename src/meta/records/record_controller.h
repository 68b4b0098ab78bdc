#pragma once

// What field states need of the record controller and the record store, which live in later
// libraries: a narrow interface they implement. The record states derive from RecordState.

#include "meta/metadata/field.h"
#include "meta/records/record.h"
#include "meta/records/record_state.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {

// The record model a controller loads and saves its record through; the record models
// derive from it.
class RecordModel {
public:
    virtual ~RecordModel() = default;
};

// One field item of a loaded form description.
struct FormFieldData {
    Field field;
    // The form attribute's alias, else the object attribute's path.
    std::string name;
    ValuePtr value;
};

class RecordController {
public:
    virtual ~RecordController() = default;

    virtual std::shared_ptr<const RecordState> currentState() const = 0;
    // The controller's record model; the controller owns it.
    virtual RecordModel *model() const = 0;
    // The field items of the loaded form description, in form order; none while the
    // description is not loaded or failed to load.
    virtual std::optional<std::vector<FormFieldData>> formItems() const = 0;
    virtual void markAsDirty(const Field &field, bool dirty) = 0;
    // Whether the controller's job monitor holds a server job not in an end state.
    virtual bool hasRunningJob() const = 0;
    virtual void refresh() = 0;
    // Calls `listener` on every change until unsubscribed; unsubscribing twice does nothing.
    virtual int subscribe(std::function<void()> listener) = 0;
    virtual void unsubscribe(int subscription) = 0;
    // Hands a state derived from this controller's record to the record store. The record
    // controller also keeps it as the newest state of its record, so that the next edit
    // starts from it; by default it is only dispatched.
    virtual void publish(std::shared_ptr<const RecordState> state);
};

// The record store's setRecordState action; installed by the record store, recorded by tests.
using RecordStateDispatcher = std::function<void(std::shared_ptr<const RecordState>)>;
void dispatchSetRecordState(std::shared_ptr<const RecordState> state);
RecordStateDispatcher setRecordStateDispatcher(RecordStateDispatcher dispatcher);

// What field states read of the API session (the version gate is apiVersionAtLeast): the asset valuation
// permission; none without a session.
struct FieldSessionInfo {
    miravolt_api::Permission assetValuationPermission = miravolt_api::Permission_NotSet;
};
using FieldSessionProvider = std::function<std::optional<FieldSessionInfo>()>;
std::optional<FieldSessionInfo> currentFieldSession();
FieldSessionProvider setFieldSessionProvider(FieldSessionProvider provider);

} // namespace meta
