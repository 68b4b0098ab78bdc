/*
 * Lets a test make up the command list that a model or drawer reads, and afterwards see what was
 * asked and run. Commands::add creates a view, lets the script change its flags and appends the
 * entry to `list`. All views made by one builder write to its log, so runs of different commands
 * appear there in the order they were started.
 */
#pragma once

// Scripted record commands for the task drawer's tests: each answers the predicates it was
// given and records its runs.

#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "record/record_controller.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace task_drawer_testing {

// The context and controller are plain pointers and not owned, so a test may follow them only
// while those objects live.
struct CommandRun {
    std::string id;
    QObject *context = nullptr;
    record::CallerParameters parameters;
    record::RecordController *controller = nullptr;
};

struct ScriptedCommand final : record::RecordCommandViewModel {
    std::string id;
    std::string text;
    bool hidden = false;
    bool multiple = false;
    std::set<miravolt_api::ObjectType> tabTypes;
    bool availableOption_ = true;
    bool enabledOption_ = true;
    bool throwOnRun = false;
    // Mutable because the predicates are const, and so that a test can reset it through a pointer
    // to const.
    mutable int availabilityAsked = 0;
    record::RecordCommandIcon iconValue;
    std::shared_ptr<std::vector<CommandRun>> runs = std::make_shared<std::vector<CommandRun>>();

    std::string caption() const override { return text; }
    record::RecordCommandIcon icon() const override { return iconValue; }
    bool commandHidden(const record::CallerParameters &) const override { return hidden; }
    bool commandSupportsMultipleSelection(const record::CallerParameters &) const override { return multiple; }
    bool isCommandAvailableOnRecordTab(miravolt_api::ObjectType type) const override { return tabTypes.contains(type); }
    bool availableOption(const record::CallerParameters &) const override
    {
        ++availabilityAsked;
        return availableOption_;
    }
    bool enabledOption(const record::CallerParameters &) const override { return enabledOption_; }
    // Not a coroutine itself, so a scripted exception leaves the call directly instead of
    // travelling in the task. The run is logged before the caller awaits anything, and done()
    // supplies an already finished task.
    QCoro::Task<void> run(QObject *context, record::CallerParameters parameters,
                          record::RecordController *controller) const override
    {
        if (throwOnRun)
            throw std::runtime_error("the command could not start");
        runs->push_back({id, context, std::move(parameters), controller});
        return done();
    }

private:
    static QCoro::Task<void> done() { co_return; }
};

// Builds the commands of one model, sharing one run log.
class Commands {
public:
    // A command of `types` captioned `caption`; `script` sets its predicates.
    template <typename Script = void (*)(ScriptedCommand &)>
    Commands &add(std::string id, std::string caption, std::vector<miravolt_api::ObjectType> types,
                  Script script = [](ScriptedCommand &) {})
    {
        auto view = std::make_shared<ScriptedCommand>();
        view->id = id;
        view->text = std::move(caption);
        view->runs = runs;
        // Runs after the id, caption and shared log are set, so a script can override these as
        // well.
        script(*view);
        list.push_back({std::move(id), std::move(types), view});
        return *this;
    }

    std::vector<std::string> ids(const std::vector<record::RecordCommandEntry> &commands) const
    {
        std::vector<std::string> result;
        for (const record::RecordCommandEntry &command : commands)
            result.push_back(command.id);
        return result;
    }

    std::vector<record::RecordCommandEntry> list;
    std::shared_ptr<std::vector<CommandRun>> runs = std::make_shared<std::vector<CommandRun>>();
};

} // namespace task_drawer_testing
