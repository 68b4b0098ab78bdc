#pragma once

// An open action or standard action whose form holds a task list field, on a fake record
// controller that takes back every state the field writes; and small task builders.

#include "actions/action_task_rules.h"

#include "meta/metadata/miravolt_attribute.h"
#include "meta/values/api_decimal.h"
#include "meta/values/api_version_gate.h"
#include "meta/values/object_value.h"
#include "support/api_version_gate_scope.h"
#include "support/fake_record_controller.h"
#include "support/test_record_state.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace task_testing {

class TaskAttribute final : public meta::MiravoltAttribute {
public:
    TaskAttribute(miravolt_api::ObjectType type, std::string path) : MiravoltAttribute(type, std::move(path)) {}
    std::string toString() const override { return "TaskAttribute(" + path() + ")"; }
};

inline miravolt_api::ActionTask task(int id, int order, std::string name = "Task")
{
    miravolt_api::ActionTask t;
    t.set_taskid(id);
    t.set_ordr(order);
    t.set_taskname(std::move(name));
    return t;
}

inline miravolt_api::DecimalValue decimalOf(const char *text)
{
    miravolt_api::DecimalValue value;
    *value.mutable_value() = *meta::ApiDecimal::tryParse(text);
    return value;
}

inline miravolt_api::ActionAssignment assignment(int id, std::string description = "Fitter")
{
    miravolt_api::ActionAssignment a;
    a.set_assignmentid(id);
    a.set_resourcedescription(std::move(description));
    return a;
}

inline miravolt_api::ActionTaskList listOf(std::vector<miravolt_api::ActionTask> tasks)
{
    miravolt_api::ActionTaskList list;
    for (miravolt_api::ActionTask &t : tasks)
        *list.add_items() = std::move(t);
    return list;
}

using testing_support::GateScope;

// The record of `type` and id 1 whose form has `field` (the type's task field when empty)
// holding `tasks`, locked by `lock`; its written states come back through the feed.
struct TaskRecord {
    std::shared_ptr<testing_support::FakeRecordController> controller;
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;

    void open(miravolt_api::ObjectType type, miravolt_api::ActionTaskList tasks, std::string field = "",
              std::vector<std::string> lock = {})
    {
        // The old feed puts its predecessor back first.
        feed.reset();
        if (field.empty())
            field = actions::taskListFieldName(type);
        const auto value = meta::ObjectValue::of(std::make_shared<const miravolt_api::ActionTaskList>(std::move(tasks)));
        miravolt_api::ObjectKey key;
        key.set_objecttype(type);
        key.set_int32value(1);
        controller = testing_support::FakeRecordController::withFields({{field, value}}, key);
        controller->items = std::vector<meta::FormFieldData>{
            {meta::Field(std::make_shared<TaskAttribute>(type, field)), field, value}};
        if (!lock.empty()) {
            auto locked = testing_support::TestRecordState::copyOf(controller->state);
            locked->recordLock = std::make_shared<miravolt_api::Lock>();
            for (const std::string &s : lock)
                locked->recordLock->add_status(s);
            controller->state = locked;
        }
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(controller);
    }

    // The task list of the latest state handed to the record, or null.
    std::shared_ptr<const miravolt_api::ActionTaskList> written(const std::string &field = "Tasks") const
    {
        if (!feed || feed->dispatched.empty())
            return nullptr;
        const meta::LooseValue payload = feed->dispatched.back()->objectRecord().currentValue(field)->loosePayload();
        return std::dynamic_pointer_cast<const miravolt_api::ActionTaskList>(std::get<meta::WireMessage>(payload));
    }
};

} // namespace task_testing
