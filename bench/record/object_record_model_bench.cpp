// loadImpl plus buildRecord of the object record model on a 300-field asset form, with every
// call answered at once by a fake channel (an attribute set of 20 fields, 10 custom input
// configurations, 5 system code lists), against RecordFormDescription::forObjectRecord alone
// on the same form and message. The transformers and their sort must not cost more than
// building the items: the run fails above a ratio of 2.
#include "record/object_record_model.h"

#include "api/session/session_dependencies.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "api/transport/client_channel_factory.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/metadata/attribute_reference.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/metadata_registry.h"
#include "support/fake_preference_store.h"
#include "support/recording_channel.h"
#include "support/run_task.h"

#include "client_test_support.h"
#include "session_test_data.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoreApplication>

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace miravolt_api;

// Only the threshold below which main prints a note. The run goes on either way, and setup() does
// not cut the list of paths to it.
constexpr int kFields = 300;

// Answers every call at once with the reply kept for its method.
class AnsweringChannel final : public api::Channel {
public:
    // Keyed by the full method path with its leading slash, as in
    // "/miravolt_api.AssetService/GetAsset", and holding the encoded reply message. setup() fills
    // it before the first call is made.
    std::map<std::string, QByteArray> replies;

    // The request messages and options are ignored, so a method gets the same reply whatever was
    // asked.
    std::unique_ptr<api::CallStream> start(const api::MethodInfo &method, std::vector<QByteArray>,
                                           const api::CallOptions &) override
    {
        testing_support::RecordingChannel::Reply reply;
        const auto found = replies.find(method.path.toStdString());
        // A method without a kept reply ends with Unimplemented and carries its path as the
        // message, so an error that reaches the benchmark can show which reply has to be added in
        // setup().
        if (found == replies.end())
            reply.status = api::Status{api::StatusCode::Unimplemented, QString::fromLatin1(method.path)};
        else
            reply.messages.push_back(found->second);
        // The reply has to be queued before start, so that the recorder already has it when the
        // call begins. The recorder gets an empty request, as nothing here looks at what was sent.
        m_recorder.queueReply(std::move(reply));
        return m_recorder.start(method, {}, {});
    }

private:
    testing_support::RecordingChannel m_recorder;
};

struct Setup {
    std::shared_ptr<AnsweringChannel> channel = std::make_shared<AnsweringChannel>();
    // The same message goes straight to forObjectRecord in one benchmark and, encoded, into the
    // GetAsset reply for the other, so both sides describe the same record.
    std::shared_ptr<const AssetEntity> asset;
    std::vector<std::string> paths; // the first 300 fields of the asset form
};

Setup &setup()
{
    // Runs once, at the call in main; the benchmarks then share the result. It loads the metadata
    // through a task, so it has to come after the application object is made.
    static Setup s = [] {
        Setup out;
        // The registry is put in place before the form metadata is asked for, here and later in
        // BM_ForObjectRecord.
        meta::MetadataRegistry::setApplication(testing_support::runTask(meta::MetadataRegistry::load()));
        for (const auto &node : record::ObjectRecordService::formMetadata(ObjectType_Asset).tree()->toFieldLists()) {
            // Nodes of other kinds are passed over; only field lists add to the paths, in the
            // order of the tree.
            if (const auto *list = dynamic_cast<const meta::FormTreeFields *>(node.get()))
                for (const meta::Field &field : list->items())
                    out.paths.push_back(field.name());
        }
        auto asset = std::make_shared<AssetEntity>();
        asset->set_assetid(3);
        // This is the id given to the attribute set below, which ties the asset to that set.
        asset->mutable_attributeid()->set_value(1);
        asset->mutable_record()->set_assetdescription("Inlet Pump 1");
        out.asset = asset;
        out.channel->replies["/miravolt_api.AssetService/GetAsset"] = testing_support::RecordingChannel::encode(*asset);

        // An attribute set governing 20 fields of the form, 15 of them in the set.
        GetAttributeSetFieldNamesResponse names;
        auto *entry = names.add_fieldnames();
        entry->set_objecttype(ObjectType_Asset);
        AttributeSetsResult sets;
        AttributeSet *set = sets.add_attributesets();
        set->set_attributeid(1);
        set->set_attributetype(ObjectType_Asset);
        for (int i = 0; i < 20; ++i) {
            // Spreads the 20 fields over the form in steps of 13: the positions are 0, 13, 26 and
            // so on to 247. They are distinct as long as the form has at least 248 fields, and the
            // remainder needs a list that is not empty.
            const std::string &path = out.paths[std::size_t(i * 13 % out.paths.size())];
            entry->add_fieldnames(path);
            // Leaves out i = 3, 7, 11, 15 and 19. These five are named as governed fields but are
            // missing from the set itself, so both cases occur in the measured build.
            if (i % 4 != 3) {
                auto *field = set->add_fields();
                field->set_fieldname(path);
                field->set_caption("Set " + path);
                // The order falls while the position in the form rises, from 20 for i = 0 to 2 for
                // i = 18, so the set asks for the reverse of the form's own sequence.
                field->set_order(20 - i);
            }
        }
        out.channel->replies["/miravolt_api.KnowledgeBaseService/GetAttributeSetFieldNames"] =
            testing_support::RecordingChannel::encode(names);
        out.channel->replies["/miravolt_api.KnowledgeBaseService/ListAttributeSets"] =
            testing_support::RecordingChannel::encode(sets);

        GetCodeListsResult lists;
        for (int i = 0; i < 5; ++i) {
            CodeList *list = lists.add_lists();
            list->mutable_codelistname()->set_value("System " + std::to_string(i));
            list->set_description("System list " + std::to_string(i));
            for (int c = 0; c < 20; ++c)
                list->add_items()->set_description("Code " + std::to_string(c));
        }
        out.channel->replies["/miravolt_api.KnowledgeBaseService/GetCodeLists"] =
            testing_support::RecordingChannel::encode(lists);

        // Ten custom input configurations: nine on fields of the form, the last for every field.
        std::vector<record::RecordInputConfiguration> configurations;
        // The nine positions are 7, 38, 69 and so on to 255. With 256 fields or more they stay
        // inside the list and miss the 20 governed positions, as none of them is a multiple of 13.
        // The remainder is taken before the 7 is added, so a shorter form needs these numbers
        // checked again.
        for (int i = 0; i < 9; ++i) {
            configurations.push_back(record::RecordInputConfiguration{
                .id = "custom " + std::to_string(i),
                .readOnly = [](const meta::Record *) { return true; },
                .captionRewrite = [](const google::protobuf::Message &, const meta::Field &field) {
                    return std::optional<std::string>("Custom " + field.name());
                },
                .attributes = {std::make_shared<const meta::AttributeReference>(
                    ObjectType_Asset, out.paths[std::size_t(7 + i * 31 % out.paths.size())])}});
        }
        configurations.push_back(record::RecordInputConfiguration{
            .id = "any", .hasInputBuilder = true,
            .attributes = {std::make_shared<const meta::AttributeReference>(ObjectType_None, "_._")}});
        record::installRecordInputConfigurations(
            std::make_shared<const record::RecordInputConfigurations>(std::move(configurations)));
        return out;
    }();
    return s;
}

// The baseline: it builds the form description from the message at hand, with no call to the
// channel and none of the installed configurations passed in.
void BM_ForObjectRecord(benchmark::State &state)
{
    Setup &s = setup();
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3}));
    const meta::MiravoltFormMeta &form = record::ObjectRecordService::formMetadata(ObjectType_Asset);
    for (auto _ : state) {
        const auto built = record::RecordFormDescription::forObjectRecord(key, s.asset, form);
        benchmark::DoNotOptimize(built.isSuccess());
    }
}
BENCHMARK(BM_ForObjectRecord)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_LoadAndBuild(benchmark::State &state)
{
    // Called for its effects, the installed registry and configurations; the returned data is not
    // needed here because the asset comes through the channel.
    setup();
    const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(ObjectType_Asset, {.id = 3}));
    for (auto _ : state) {
        // A new model for each pass, so that nothing held in the model itself carries over from
        // the pass before.
        record::ObjectRecordModel model(key);
        const meta::Result<> loaded = testing_support::runTask(model.load());
        // Runs after load() has finished, since it builds from what was loaded. It is called even
        // after a failed load; the check below then reports the load's error first.
        const auto built = testing_support::runTask(model.buildRecord());
        if (loaded.isFailure() || built.isFailure()) {
            // The two results have different types, so castError brings the second to the type of
            // the first for the conditional expression.
            state.SkipWithError((loaded.isFailure() ? loaded : built.castError<std::monostate>()).error()->toString().c_str());
            // SkipWithError only marks the run as failed and does not leave the loop, so the break
            // is needed.
            break;
        }
        benchmark::DoNotOptimize(built.value()->formItems().fieldItems().size());
    }
}
BENCHMARK(BM_LoadAndBuild)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    session_testing::installConfiguration();
    api::SessionDependencies::install({});
    testing_support::FakePreferenceStore preferences;
    // Declared after the preferences it refers to, so that it is destroyed before them.
    api::ScopedSessionStore sessions{preferences};
    meta::ScopedFutureValueStore futures;
    client_testing::FakePackageInfo package{QStringLiteral("4.5.12.3")};
    // Despite its name, this holds the sink that was set before. The empty one stays in place
    // during the runs, and the old one is put back before the result is printed.
    const meta::ConsoleSink quiet = meta::setConsoleSink([](std::string_view) {});
    api::MiravoltApiClient::resetChannelCache();
    const std::shared_ptr<AnsweringChannel> channel = setup().channel;
    // Replaces the way channels are made, whatever the URL and options, so the address in the
    // session below is not connected to. The capture by value keeps the channel alive as long as
    // this function is held.
    api::makeClientChannelFromHttpClientOptions = [channel](QUrl, api::HttpClientOptions) -> QCoro::Task<std::shared_ptr<api::Channel>> {
        co_return channel;
    };
    api::SessionModel model(api::SessionModel::Fields{
        .sessionParameters = api::SessionParameters(session_testing::info(QStringLiteral("D1"), QStringLiteral("A1"))),
        .servicesSession = session_testing::servicesSession(),
        .apiSession = client_testing::connectedSession(QStringLiteral("https://api.example.org"), QStringLiteral("T"), "4.4.3"),
    });
    api::setSession.dispatch(model);
    // Lets the events posted by the dispatch run now, so that the session is settled before the
    // timing starts.
    testing_support::processPendingEvents();
    if (setup().paths.size() < std::size_t(kFields))
        std::printf("the asset form has only %zu fields\n", setup().paths.size());

    bench_support::TimesReporter reporter; // microseconds per call
    bench_support::runBenchmarks(argc, argv, &reporter);
    meta::setConsoleSink(quiet);
    // MinTime(1.0) adds "/min_time:1.000" to the registered name. If the minimum time is changed
    // without this string, no time is found and the program returns 0 without checking the ratio.
    const auto alone = reporter.cpuTime("BM_ForObjectRecord/min_time:1.000");
    const auto model_ = reporter.cpuTime("BM_LoadAndBuild/min_time:1.000");
    if (!alone || !model_)
        return 0; // filtered run
    const double ratio = *model_ / *alone;
    // The times are in microseconds, hence the division by 1000: 2500 is printed as 2.500 ms.
    std::printf("loadImpl + buildRecord / forObjectRecord on %zu fields: %.3f (limit 2); %.3f ms per load and build\n",
                setup().paths.size(), ratio, *model_ / 1000.0);
    return ratio <= 2.0 ? 0 : 1;
}
