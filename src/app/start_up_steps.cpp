#include "app/start_up_steps.h"

#include "query/context_query_storage.h"
#include "record/current_object.h"

namespace app {

shell::StartUpSteps startUpSteps()
{
    shell::StartUpSteps steps;
    // The hierarchy editors follow the object the pages make current.
    steps.initCurrentObjectTracking = &record::initCurrentObjectTracking;
    // The stored query state of maps and filters lives under the application data folder.
    steps.initStoredContextQueries = &query::ContextQueryStorage::initData;
    steps.deleteStoredContextQueries = []() -> QCoro::Task<void> {
        query::ContextQueryStorage::deleteAllData();
        co_return;
    };
    return steps.withDefaults();
}

} // namespace app
