// The form registry of object types and the record model contract.
#include "record/object_form_descriptions.h"
#include "record/record_model.h"

#include "shipped_metadata.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace miravolt_api;
using record::ObjectFormDescriptionRegistry;

// Pins the lookup from object type to form description, and what a record model gets from its base
// class. The registry tests read the fixed configurations, compare them with the shipped metadata
// and filter a command list through a replaced provider. The model test creates models through a
// factory wrapper and uses a small model whose load fails, so the way of an error through load()
// can be seen. The command provider is shared state, so the test that replaces it puts the
// previous one back.
TEST(ObjectFormDescriptionRegistryTest, FormIdsByType)
{
    EXPECT_EQ(ObjectFormDescriptionRegistry::configs().size(), 41u);
    EXPECT_EQ(ObjectFormDescriptionRegistry::find(ObjectType_DefectHistory).formId, "defect_view");
    EXPECT_EQ(ObjectFormDescriptionRegistry::find(ObjectType_ResourceL).formId, "resource_labour_view");
    EXPECT_EQ(ObjectFormDescriptionRegistry::find(ObjectType_Resource).formId, "resource_labour_view");
    // The id is matched letter by letter, and the list of unshipped forms in the next test repeats
    // this spelling. The two have to change together.
    EXPECT_EQ(ObjectFormDescriptionRegistry::find(ObjectType_FleetForecast).formId, "fleet_forcast_view");
    EXPECT_EQ(ObjectFormDescriptionRegistry::find(ObjectType_Filter).formId, "");
    // Filter has an entry and find() returns it, while a type without an entry makes find() throw
    // rather than return a default.
    EXPECT_THROW(ObjectFormDescriptionRegistry::find(ObjectType_Inspection), std::out_of_range);
}

TEST(ObjectFormDescriptionRegistryTest, EveryOtherFormIsShipped)
{
    // Ids in this set are skipped by the loop. A new configuration whose form is not in the
    // shipped metadata fails the test until its id is added here.
    const std::set<std::string> notShipped{"", "fleet_forcast_view", "code_list_form", "cyclic_action_view"};
    const auto &forms = testing_support::shippedMetadata().registry->forms();
    for (const auto &config : ObjectFormDescriptionRegistry::configs()) {
        if (!notShipped.contains(config.formId)) {
            EXPECT_TRUE(forms.find(config.formId)) << config.formId;
        }
    }
}

TEST(ObjectFormDescriptionRegistryTest, CommandsKeepRegistryOrder)
{
    record::RecordCommandRegistry registry;
    registry.add({"copy", {ObjectType_Asset}});
    // ObjectType_None works as a wildcard: the command is offered for an asset although it does
    // not name that type.
    registry.add({"pin", {ObjectType_None}});
    registry.add({"complete", {ObjectType_Action}});
    registry.add({"move", {ObjectType_Action, ObjectType_Asset}});
    record::RecordCommandRegistryProvider previous = record::setRecordCommandRegistryProvider([registry] { return registry; });
    std::vector<std::string> ids;
    for (const auto &command : ObjectFormDescriptionRegistry::find(ObjectType_Asset).commands())
        ids.push_back(command.id);
    // Of the four commands, "complete" names just Action and drops out. The other three keep the
    // order in which they were added.
    EXPECT_EQ(ids, (std::vector<std::string>{"copy", "pin", "move"}));
    record::setRecordCommandRegistryProvider(std::move(previous));
}

class CountingModel final : public record::RecordModel {
public:
    explicit CountingModel(meta::RecordKey key) : m_key(std::move(key)) {}
    const meta::RecordKey &recordKey() const override { return m_key; }
    QCoro::Task<meta::Result<record::RecordFormDescription>> buildRecord() override
    {
        co_return meta::Result<record::RecordFormDescription>(meta::Err(meta::ErrStatusCode::cancelled, "unused"));
    }

protected:
    QCoro::Task<meta::Result<>> loadImpl() override
    {
        // The text is unique to this override, so finding it in the result of load() proves that
        // load() ran loadImpl() and passed its error on.
        co_return meta::Result<>(meta::Err(meta::ErrStatusCode::not_found, "from loadImpl"));
    }

private:
    meta::RecordKey m_key;
};

TEST(RecordModelTest, TheContract)
{
    std::vector<meta::Duration> ages;
    const record::RecordServiceWrapper wrapper([&](const meta::RecordKey &key, meta::Duration maxAge) {
        ages.push_back(maxAge);
        return std::make_unique<CountingModel>(key);
    });
    const meta::RecordKey key(meta::RecordType::Object, ObjectKey());
    const auto first = wrapper.selectModel(key);
    const auto second = wrapper.selectModel(key);
    EXPECT_NE(first.get(), second.get());
    // Two entries show that the factory ran once per selectModel() call, and that leaving out the
    // age hands it zero.
    EXPECT_EQ(ages, (std::vector<meta::Duration>{meta::Duration::zero(), meta::Duration::zero()}));

    const meta::Result<> loaded = testing_support::runTask(first->load());
    EXPECT_EQ(loaded.error()->message(), "from loadImpl");
    EXPECT_TRUE(first->commands().empty());
    EXPECT_FALSE(first->reloadRequired());
    first->dispose();
    EXPECT_TRUE(first->progressModel().disposed());
}

} // namespace
