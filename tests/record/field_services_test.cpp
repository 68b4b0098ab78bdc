// The field states' view of the session once the program installed it.
#include "record/field_services.h"

#include "meta/metadata/api_version_gate.h"
#include "meta/records/record_controller.h"
#include "meta/values/api_version_gate.h"

#include "record_test_support.h"

#include <gtest/gtest.h>

namespace {

// Starts each test with the three process-wide hooks emptied, so that whatever a test sees must
// come from installFieldServices or from the tested defaults.
class FieldServicesTest : public record_testing::RecordServiceTest {
protected:
    ~FieldServicesTest() override
    {
        // Hands back the hooks saved at construction; otherwise the ones installed by the test
        // would stay active for later tests.
        meta::setFieldSessionProvider(previousSession);
        meta::setApiVersionGate(previousGate);
        meta::setOlderThanApiVersion(previousOlder);
    }

    // Each setter returns the hook it replaces, so one initializer both saves the old hook and
    // clears it before the test body runs.
    meta::FieldSessionProvider previousSession = meta::setFieldSessionProvider({});
    meta::ApiVersionGate previousGate = meta::setApiVersionGate({});
    meta::OlderThanApiVersion previousOlder = meta::setOlderThanApiVersion({});
};

TEST_F(FieldServicesTest, FieldStatesReadTheSessionOfTheStore)
{
    // With no hook installed the two questions have fixed answers: "at least" is false even for
    // 4.0.0, and "older than" is true even for 1.0.0.
    EXPECT_FALSE(meta::apiVersionAtLeast("4.0.0"));
    EXPECT_TRUE(meta::olderThanApiVersion("1.0.0"));
    record::installFieldServices();
    // The bounds pin the session at 4.4.3: an equal version counts as "at least" but not as "older
    // than", and 4.4.4 is already too new.
    EXPECT_TRUE(meta::apiVersionAtLeast("4.4.3"));
    EXPECT_FALSE(meta::apiVersionAtLeast("4.4.4"));
    EXPECT_TRUE(meta::olderThanApiVersion("4.5.0"));
    EXPECT_FALSE(meta::olderThanApiVersion("4.4.3"));
    ASSERT_TRUE(meta::currentFieldSession());
    EXPECT_EQ(meta::currentFieldSession()->assetValuationPermission, miravolt_api::Permission_NotSet);

    // The answers follow the session the store holds now.
    connect("4.3.0");
    EXPECT_FALSE(meta::apiVersionAtLeast("4.4.3"));
    EXPECT_TRUE(meta::olderThanApiVersion("4.3.1"));
    api::MiravoltApiSession::Fields fields = api::sessionStore().model().apiSession()->fields();
    // The summary is copied before it is changed, because the session still in the store may share
    // it through the pointer.
    auto summary = std::make_shared<miravolt_api::SessionSummary>(*fields.summary);
    // The session carries the permission as text; the field session is expected to give the
    // matching enum value.
    summary->set_assetvaluationpermission("PermissionType_Edit");
    fields.summary = std::move(summary);
    api::setSession.dispatch(api::sessionStore().model().withApiSession(api::MiravoltApiSession(std::move(fields))));
    testing_support::processPendingEvents();
    EXPECT_EQ(meta::currentFieldSession()->assetValuationPermission, miravolt_api::Permission_Edit);

    // Removes just the API session and keeps the rest of the model, after which there is no field
    // session at all, rather than one with default values.
    api::SessionModel::Fields without = api::sessionStore().model().fields();
    without.apiSession.reset();
    api::setSession.dispatch(api::SessionModel(std::move(without)));
    testing_support::processPendingEvents();
    EXPECT_FALSE(meta::currentFieldSession());
}

} // namespace
