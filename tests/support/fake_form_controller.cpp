/*
 * Connects record states dispatched by the code under test to the fake controllers that show them.
 * While at least one controller lives, route is the dispatcher in force and hands each state to
 * the controllers with the same storage key. The form items and the record both come from one
 * description, built from the message, form and key.
 */
#include "support/fake_form_controller.h"

#include "meta/keys/record_key.h"
#include "record/form_hidden_groups.h"
#include "record/record_form_description.h"

#include <stdexcept>

namespace testing_support {

namespace {

// Every fake form controller alive: a dispatched state goes to the controllers of its key.
std::vector<FakeFormController *> &liveControllers()
{
    static std::vector<FakeFormController *> live;
    return live;
}

meta::RecordStateDispatcher &previousDispatcher()
{
    static meta::RecordStateDispatcher previous;
    return previous;
}

void route(std::shared_ptr<const meta::RecordState> next)
{
    const std::string key = next->recordKey().storageKey();
    // The list is copied because setState tells subscribers, and one of them may create a
    // controller and grow the original during the loop.
    const auto live = liveControllers();
    for (FakeFormController *controller : live) {
        if (controller->records->state->recordKey().storageKey() == key)
            controller->records->setState(next);
    }
}

} // namespace

FakeFormController::FakeFormController()
{
    // Only the first controller saves the previous dispatcher; a second one would save route
    // itself. The last to go restores it, whatever the order of destruction.
    if (liveControllers().empty())
        previousDispatcher() = meta::setRecordStateDispatcher(route);
    liveControllers().push_back(this);
}

FakeFormController::~FakeFormController()
{
    std::erase(liveControllers(), this);
    if (liveControllers().empty())
        meta::setRecordStateDispatcher(std::exchange(previousDispatcher(), {}));
}

std::shared_ptr<FakeFormController> FakeFormController::forObject(
    const miravolt_api::ObjectKey &key, std::shared_ptr<const google::protobuf::Message> message,
    const meta::MiravoltFormMeta &form, bool loaded)
{
    auto controller = std::make_shared<FakeFormController>();
    controller->records = std::make_shared<FakeRecordController>();
    controller->message = std::move(message);
    // Only the address is kept, so the form must outlive the controller.
    controller->form = &form;
    controller->key = key;
    controller->isLoaded = loaded;
    controller->rebuildItems();
    return controller;
}

void FakeFormController::rebuildItems()
{
    auto built = record::RecordFormDescription::forObjectRecord(meta::RecordKey(meta::RecordType::Object, key),
                                                                message, *form);
    if (!built.value())
        throw std::runtime_error("the test form did not build");
    const auto &description = *built.value();
    // The items are replaced before setState, so subscribers it tells already find the new ones.
    items = std::make_shared<record::FormItemCollection>(description.formItems());
    auto state = std::make_shared<TestRecordState>();
    state->record = description.record();
    records->setState(std::move(state));
}

void FakeFormController::setRecord(meta::Record record)
{
    auto state = TestRecordState::copyOf(records->state);
    state->record = std::move(record);
    records->setState(std::move(state));
}

QCoro::Task<void> FakeFormController::setPreferencesForExcludeCollapseGroups()
{
    ++preferenceReads;
    const std::optional<std::set<std::string>> read = co_await record::readFormHiddenGroups(key.objecttype());
    // A failed or absent read keeps groups already known; only a first read turns into an empty
    // set, which marks the preferences as read.
    if (read)
        hidden = *read;
    else if (!hidden)
        hidden = std::set<std::string>();
}

std::string FakeFormController::formHiddenGroupsKey() const { return record::formHiddenGroupsKey(key.objecttype()); }

} // namespace testing_support
