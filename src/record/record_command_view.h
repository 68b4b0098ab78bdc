#pragma once

// What a task drawer reads of one record command and how it runs it. The command framework
// implements RecordCommandViewModel for each record command and registers it with the
// command's entry; the drawer goes only through the functions below, which apply the type
// rules around the command's own options.

#include "meta/keys/record_key.h"
#include "meta/records/record.h"
#include "meta/values/icon.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace record {

class ObjectRecordState;
class RecordController;
struct RecordCommandEntry;

// What a caller hands to a command: the record it was started on, the page's current
// filter, the record's controller and the place on screen it was started from.
struct CallerParameters {
    meta::RecordKey recordKey;
    meta::Record record;
    std::optional<miravolt_api::Filter> filter;
    QPointer<RecordController> controller;
    QPointer<QObject> context;

    // The record store's active copy of the caller's record; null without one.
    std::shared_ptr<const ObjectRecordState> getState() const;
};

// The icon of a command: a glyph of an icon font (with its own colour when set), a Material
// icon by name, or an image of the assets; none when all are empty.
struct RecordCommandIcon {
    std::optional<meta::Icon> glyph;
    std::string materialName;
    // "images/icons/…png".
    std::string imageAsset;

    bool empty() const { return !glyph && materialName.empty() && imageAsset.empty(); }
    bool operator==(const RecordCommandIcon &) const = default;
};

class RecordCommandViewModel {
public:
    virtual ~RecordCommandViewModel() = default;

    virtual std::string caption() const = 0;
    // A caption that depends on the caller; none: the fixed one.
    virtual std::optional<std::string> dynamicCaption(const CallerParameters &) const { return std::nullopt; }
    virtual RecordCommandIcon icon() const { return {}; }
    virtual bool commandHidden(const CallerParameters &) const { return false; }
    virtual bool commandSupportsMultipleSelection(const CallerParameters &) const { return false; }
    // The command acts on the selection of the related list of `type` shown on a record tab.
    virtual bool isCommandAvailableOnRecordTab(miravolt_api::ObjectType) const { return false; }
    // The command's own availability and enabled options (the type rules come first).
    virtual bool availableOption(const CallerParameters &) const { return true; }
    virtual bool enabledOption(const CallerParameters &) const { return true; }
    // Runs the command for the caller; reports its own failures. An exception means it could
    // not be started.
    virtual QCoro::Task<void> run(QObject *context, CallerParameters parameters, RecordController *controller) const = 0;
};

// The dynamic caption, else the fixed one; the id for an entry without a view.
std::string getCaption(const RecordCommandEntry &command, const CallerParameters &parameters);
RecordCommandIcon commandIcon(const RecordCommandEntry &command);
// An entry without a view has nothing to show and counts as hidden.
bool commandHidden(const RecordCommandEntry &command, const CallerParameters &parameters);
bool commandSupportsMultipleSelection(const RecordCommandEntry &command, const CallerParameters &parameters);
bool isCommandAvailableOnRecordTab(const RecordCommandEntry &command, miravolt_api::ObjectType type);
// True when the types hold ObjectType_None; else the caller's type must be among them and
// the availability option hold.
bool commandAvailable(const RecordCommandEntry &command, const CallerParameters &parameters);
// Unless the types hold ObjectType_None: false when the caller's type is not among them or
// the availability option fails; then the enabled option.
bool commandEnabled(const RecordCommandEntry &command, const CallerParameters &parameters);
// commandEnabled of a command that commandAvailable has just found available, without asking
// its availability again: its enabled option.
bool commandEnabledOnceAvailable(const RecordCommandEntry &command, const CallerParameters &parameters);
// Whether the command's types include `type` (ObjectType_None in them does not count).
bool commandServesType(const RecordCommandEntry &command, miravolt_api::ObjectType type);
// Runs the command's view; for an entry without a view, posts a record error of the caller's
// record that is shown (the user asked for the command).
QCoro::Task<void> runCommand(const RecordCommandEntry &command, QObject *context, CallerParameters parameters,
                             RecordController *controller);

} // namespace record
