/*
 * Keeps one program-wide set of hooks that the creation commands call through. A set passes
 * through the default filler before it is stored, so code reading the current set finds a callable
 * in each member and need not test for an empty one. Installing assigns into the same stored
 * object, and the scoped class copies that object first and puts the copy back when it is
 * destroyed.
 */
#include "commands/creation_dependencies.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "record/header_service.h"
#include "record/object_record_service.h"
#include "store/record_store.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

namespace commands {

namespace {

// Takes the set by value and fills only the empty members. A set that brings just isDesktop keeps
// it and gets the other seven defaults.
CreationDependencies creationWithDefaults(CreationDependencies d)
{
    // Answers none, which a caller reads as a cancelled selection.
    if (!d.selectObject)
        d.selectObject = [](QObject *, ObjectSelectorRequest request)
            -> QCoro::Task<std::optional<miravolt_api::ObjectKey>> {
            meta::consolePrint("selectObject " + request.query.key() + " \"" + request.title + "\"");
            co_return std::nullopt;
        };
    if (!d.objectListPage)
        d.objectListPage = [](QWidget *, const ObjectListPageRequest &request) -> QWidget * {
            meta::consolePrint("objectListPage " + request.query.key() + " \"" + request.title + "\"");
            return nullptr;
        };
    if (!d.fetchHeader)
        d.fetchHeader = [](miravolt_api::ObjectType type, std::int32_t id) { return record::fetchHeader(type, id); };
    if (!d.stashedHeader)
        d.stashedHeader = [](miravolt_api::ObjectKey key) {
            return store::recordStore().getStashItemObjectHeaderData(std::move(key));
        };
    if (!d.linkedStandardAction)
        d.linkedStandardAction = [](miravolt_api::ObjectKey key) {
            return store::recordStore().getStdActionIdFromDefectObjectKey(std::move(key));
        };
    if (!d.localObject)
        d.localObject = [](miravolt_api::ObjectKey key) -> QCoro::Task<meta::MessagePtr> {
            QCoro::Task<std::optional<meta::Result<meta::MessagePtr>>> reading =
                record::ObjectRecordService::fetchObjectDataFromLocalDB(std::move(key), nullptr);
            const std::optional<meta::Result<meta::MessagePtr>> read = co_await std::move(reading);
            // No answer, a failed read and a success without a value all become a null message, so
            // the caller cannot tell them apart.
            if (!read || read->isFailure() || !read->value())
                co_return meta::MessagePtr();
            co_return *read->value();
        };
    if (!d.isDesktop)
        d.isDesktop = [] { return true; };
    if (!d.requestPermission)
        d.requestPermission = [] {
            const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
            // Without a session the answer is Permission_NotSet, so a test for edit permission
            // fails.
            return session ? session->requestPermission() : miravolt_api::Permission_NotSet;
        };
    return d;
}

CreationDependencies &installedCreationDependencies()
{
    // Built at the first use. A reference obtained earlier stays valid after an install but then
    // shows the new members.
    static CreationDependencies dependencies = creationWithDefaults({});
    return dependencies;
}

} // namespace

const CreationDependencies &CreationDependencies::current()
{
    return installedCreationDependencies();
}

void CreationDependencies::install(CreationDependencies dependencies)
{
    // Nothing carries over from the set before: installing an empty set brings every default back.
    installedCreationDependencies() = creationWithDefaults(std::move(dependencies));
}

// The copy is taken in the initialiser, before the body replaces the set. Scopes must end in the
// reverse order of their start, or an outer set is restored too early.
ScopedCreationDependencies::ScopedCreationDependencies(CreationDependencies dependencies)
    : m_previous(std::make_unique<CreationDependencies>(CreationDependencies::current()))
{
    CreationDependencies::install(std::move(dependencies));
}

ScopedCreationDependencies::~ScopedCreationDependencies()
{
    CreationDependencies::install(std::move(*m_previous));
}

} // namespace commands
