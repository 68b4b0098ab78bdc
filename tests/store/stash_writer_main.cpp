// Checks states of assets 1, 2, 3, … into the stash of "records.db" in the folder given as
// the first argument, without end, printing each asset's id once its check-in has returned.
// The durability test kills it in the middle of a check-in.
#include "store/sql_record_repository.h"

#include "record/object_state.h"

#include "meta/keys/object_key.h"
#include "meta/values/string_value.h"
#include "platform/app_paths.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

meta::RecordStatePtr stateOf(int id)
{
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = id}));
    // A state of some size, so that a check-in spans several pages.
    const meta::Record record = meta::Record(key,
                                             std::make_shared<const meta::RecordValue>(
                                                 meta::RecordFieldMap{{"AssetDescription",
                                                                       std::make_shared<const meta::StringValue>(
                                                                           std::string(20000, 'a' + id % 26))}},
                                                 ""),
                                             meta::Revision())
                                    .updated({{"AssetDescription", meta::makeUpdate(std::make_shared<const meta::StringValue>(
                                                                       "edit " + std::to_string(id)))}});
    return std::make_shared<const record::ObjectRecordState>(
        meta::RecordStateFields{.i = id, .status = meta::StashItemStatus::SavedModifiedForLater}, record);
}

QCoro::Task<void> writeWithoutEnd(store::SqlRecordRepository &repository)
{
    co_await repository.init();
    for (int id = 1;; ++id) {
        co_await repository.checkin(stateOf(id));
        std::printf("%d\n", id);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    platform::setApplicationDataFolder(QString::fromLocal8Bit(argv[1]));
    store::SqlRecordRepository repository("records.db");
    auto writing = writeWithoutEnd(repository);
    return application.exec();
}
