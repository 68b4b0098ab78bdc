// The tenant ids page's rules without a display: the identifiers typed, whether they changed,
// the text box's filter, the two requests, and the load and submit of the state over services
// the tests answer by hand.
#include "admin/tenant_ids_rules.h"

#include "form/text_editing_controller.h"
#include "form/text_formatters.h"
#include "form/text_input_configuration.h"
#include "meta/results/err.h"
#include "support/run_task.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

namespace tenant_ids_test {

using testing_support::runTask;
using TenantLoadResult = meta::Result<api::GetAzureTenantIDsResponse>;
using TenantSubmitResult = meta::Result<api::EmptyResponse>;

TEST(TenantIdRules, TypedIdsAndChanges)
{
    struct Case {
        QString text;
        QStringList ids;
    };
    // Blanks, commas, semicolons and line breaks all separate, and a run of them counts as one, so
    // no empty id comes out. Repeated ids and the case of letters are kept: "x\nx" gives two ids.
    const std::vector<Case> cases{
        {"a b,c\n\nd", {"a", "b", "c", "d"}},
        {"a  b", {"a", "b"}},
        {"a,,b", {"a", "b"}},
        {"a;b", {"a", "b"}},
        {"x\nx", {"x", "x"}},
        {"", {}},
        {" ,\n", {}},
        {"Ab-1", {"Ab-1"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(admin::updatedTenantIds(c.text), c.ids) << c.text.toStdString();

    const QStringList loaded{"a", "b"};
    // Absent ids mean that nothing has been loaded, and no text counts as a change then. An empty
    // list is a loaded answer, so typing "n" against it is a change, as the last check shows.
    EXPECT_FALSE(admin::tenantIdsChanged(std::nullopt, "anything")) << "no change while the ids are absent";
    EXPECT_FALSE(admin::tenantIdsChanged(loaded, "a\nb"));
    // The text is split before it is compared, so a different separator is no change, while order,
    // case and repeats are.
    EXPECT_FALSE(admin::tenantIdsChanged(loaded, "a,b")) << "the same ids on one line";
    EXPECT_TRUE(admin::tenantIdsChanged(loaded, "b\na")) << "a new order";
    EXPECT_TRUE(admin::tenantIdsChanged(loaded, "a\nB")) << "case counts";
    EXPECT_TRUE(admin::tenantIdsChanged(loaded, "a\nb\nb"));
    EXPECT_TRUE(admin::tenantIdsChanged(loaded, ""));
    EXPECT_FALSE(admin::tenantIdsChanged(QStringList(), ""));
    EXPECT_TRUE(admin::tenantIdsChanged(QStringList(), "n"));
}

TEST(TenantIdRules, TheTextBoxDropsEverythingButLettersDigitsDashCommaBlankAndLineBreak)
{
    const form::TextInputConfiguration configuration = admin::tenantIdsInputConfiguration();
    EXPECT_EQ(configuration.inputType, QStringLiteral("multiline"));
    EXPECT_EQ(form::TextEditorRules(configuration).mode(), form::TextEditorRules::Mode::MultiLine);
    const form::TextFormatters formatters = form::TextEditorRules(configuration).formatters(true);
    // Plays one edit from an empty box to the whole text, as a paste would, and returns what the
    // formatters let through.
    const auto typed = [&](const QString &text) {
        return form::applyFormatters(formatters, form::EditedText{}, form::EditedText::caretAtEnd(text)).text;
    };
    // Dropped characters leave no gap, so "a;b" turns into the single id "ab". The semicolon
    // separates ids in updatedTenantIds(), but typing cannot bring one into the box.
    EXPECT_EQ(typed("a;b\tc.d/e_f"), "abcdef");
    EXPECT_EQ(typed("Ab-1, 2\nz"), "Ab-1, 2\nz");
    // Letters means the plain Latin ones: the accented letter is dropped and the digit stays.
    EXPECT_EQ(typed(QString::fromUtf8("é1")), "1");
}

TEST(TenantIdRules, TheRequestsNameTheOrganisationAndListTheIdsInOrder)
{
    const admin::GetAzureTenantIdsRequest get("org-1");
    EXPECT_EQ(get.endpoint().method, "GET");
    EXPECT_EQ(get.createUri(QUrl("https://services.test")).toString(),
              "https://services.test/api/accounts/get-azure-tenant-ids?OrganisationID=org-1");
    // The organisation travels in the query of the address, which leaves the body an empty object.
    EXPECT_EQ(get.endpoint().encoder(get.body()).text(), "{}");

    const admin::SetAzureTenantIdRequest set("org-1", {"b", "a"});
    EXPECT_EQ(set.endpoint().method, "POST");
    EXPECT_EQ(set.endpoint().path, "/api/accounts/set-azure-tenant-id");
    // Each id is wrapped in an object of its own, and "b" stays before "a": the list is sent as
    // given, not sorted.
    EXPECT_EQ(set.body(), (api::JsonBody{{"OrganisationID", "org-1"},
                                         {"ExternalIdentityProviderOrganisations",
                                          api::JsonBody::array({{{"TenantID", "b"}}, {{"TenantID", "a"}}})}}));
    EXPECT_EQ(set.endpoint().encoder(set.body()).contentType(), QStringLiteral("application/json"));
    // With no ids the key is still there and holds an empty array, not null. This is the body that
    // removing every id leads to.
    EXPECT_EQ(admin::SetAzureTenantIdRequest("org-1", {}).body()["ExternalIdentityProviderOrganisations"],
              api::JsonBody::array());
}

// Records what the state asks for and answers from plain fields. The lambdas capture this object
// and read the fields at each call, so a test can change an answer between two calls, and the
// object has to outlive the state.
struct FakeTenantWorld {
    QString databaseOrganisation = "org-1";
    // Equal to the database's organisation by default, which lets a submit through. It is optional
    // so that a profile without an organisation can be played too.
    std::optional<QString> profileOrganisation = QString("org-1");
    std::vector<QString> loads;
    // The empty id in the middle is there to be dropped: the state should keep "t1" and "t2".
    TenantLoadResult loadAnswer = TenantLoadResult::success({{"t1", "", "t2"}});
    std::vector<std::pair<QString, QStringList>> submits;
    TenantSubmitResult submitAnswer = TenantSubmitResult::empty();
    std::vector<meta::FailurePtr> posted;
    QStringList printed;

    admin::TenantIdsServices services()
    {
        admin::TenantIdsServices services;
        // The organisation is taken by value, so it lives in the coroutine's frame. These fakes
        // never suspend, so the load is over as soon as it is called; the test of a late answer
        // puts its own load in place of this one.
        services.load = [this](QString organisationId) -> QCoro::Task<TenantLoadResult> {
            loads.push_back(organisationId);
            co_return loadAnswer;
        };
        services.submit = [this](QString organisationId, QStringList ids) -> QCoro::Task<TenantSubmitResult> {
            submits.emplace_back(organisationId, ids);
            co_return submitAnswer;
        };
        services.databaseOrganisationId = [this] { return databaseOrganisation; };
        services.profileOrganisationId = [this] { return profileOrganisation; };
        services.postError = [this](meta::FailurePtr error) { posted.push_back(std::move(error)); };
        services.print = [this](const QString &line) { printed << line; };
        return services;
    }
};

TEST(TenantIdRules, ALoadShowsTheServersIdsOneALineWithoutEmptyOnes)
{
    FakeTenantWorld world;
    admin::TenantIdsState state(world.services());
    // No ids are loaded yet, so there is nothing a submit could be a change from.
    EXPECT_FALSE(state.submitVisible());
    int loaded = 0;
    QObject::connect(&state, &admin::TenantIdsState::loaded, [&] { ++loaded; });
    runTask(state.load());
    EXPECT_EQ(world.loads, std::vector<QString>{"org-1"});
    EXPECT_EQ(state.tenantIds(), (QStringList{"t1", "t2"}));
    EXPECT_EQ(state.textController().text(), "t1\nt2");
    // Putting the loaded ids into the box must not count as an edit, although the text did change.
    EXPECT_FALSE(state.submitVisible());
    EXPECT_EQ(loaded, 1);

    // Editing shows the button; restoring the loaded text hides it again.
    state.textController().setText("t2\nt1");
    EXPECT_TRUE(state.submitVisible());
    state.textController().setText("t1\nt2");
    EXPECT_FALSE(state.submitVisible());

    // An id holding a blank is split at once, so the button shows right after the load.
    world.loadAnswer = TenantLoadResult::success({{"tenant one", "t3"}});
    // Two loaded ids become three when the text is split: "tenant", "one" and "t3". The comparison
    // with the loaded list therefore finds a change without any typing.
    runTask(state.load());
    EXPECT_EQ(state.textController().text(), "tenant one\nt3");
    EXPECT_TRUE(state.submitVisible());
}

TEST(TenantIdRules, ALoadEndingAfterAnEditKeepsTheEdit)
{
    FakeTenantWorld world;
    QObject answered;
    admin::TenantIdsServices services = world.services();
    // Replaces the fake's load with one that waits for a signal, so the test decides when the
    // answer comes.
    services.load = [&](QString) -> QCoro::Task<TenantLoadResult> {
        co_await qCoro(&answered, &QObject::objectNameChanged);
        co_return TenantLoadResult::success({{"t1", "t2"}});
    };
    admin::TenantIdsState state(std::move(services));
    int loaded = 0;
    QObject::connect(&state, &admin::TenantIdsState::loaded, [&] { ++loaded; });
    // A QCoro task starts running when it is called, so the load is already waiting for its answer
    // when the text is edited on the next line.
    QCoro::Task<void> loading = state.load();
    state.textController().setText("t1\nt2\nt3");
    // The name was empty before, so setting it emits objectNameChanged and resumes the load.
    // Setting an equal name would emit nothing and leave it waiting.
    answered.setObjectName(QStringLiteral("answered"));
    runTask(std::move(loading));
    EXPECT_EQ(state.textController().text(), "t1\nt2\nt3") << "the typed id is not lost";
    // The ids are taken over even though the text is not. The typed "t3" is then measured against
    // the server's list, and that is why the button shows.
    EXPECT_EQ(state.tenantIds(), (QStringList{"t1", "t2"}));
    EXPECT_TRUE(state.submitVisible());
    EXPECT_EQ(loaded, 0) << "the load put nothing into the text box";
}

TEST(TenantIdRules, AFailedLoadLeavesNoIdsAndPostsTheFailure)
{
    FakeTenantWorld world;
    world.loadAnswer = TenantLoadResult(meta::Err(meta::ErrStatusCode::unhandled, "tenant service down"));
    admin::TenantIdsState state(world.services());
    int loaded = 0;
    QObject::connect(&state, &admin::TenantIdsState::loaded, [&] { ++loaded; });
    runTask(state.load());
    // A failed load leaves an empty list, not absent ids. With absent ids no text would count as a
    // change, and the button could not appear for "new-id" below.
    EXPECT_EQ(state.tenantIds(), QStringList());
    EXPECT_EQ(state.textController().text(), "");
    EXPECT_FALSE(state.submitVisible());
    ASSERT_EQ(world.posted.size(), 1u);
    EXPECT_EQ(world.posted[0]->message(), "tenant service down");
    EXPECT_EQ(loaded, 0);
    state.textController().setText("new-id");
    EXPECT_TRUE(state.submitVisible());
}

TEST(TenantIdRules, ASubmitSendsTheTypedIdsAndLoadsAgainOrKeepsTheTextOnFailure)
{
    FakeTenantWorld world;
    admin::TenantIdsState state(world.services());
    runTask(state.load());
    // Line breaks and a comma are mixed on purpose: the submit must send four separate ids, in the
    // order typed.
    state.textController().setText("t1\nt2\nn1,n2");
    runTask(state.submit());
    ASSERT_EQ(world.submits.size(), 1u);
    EXPECT_EQ(world.submits[0].first, "org-1");
    EXPECT_EQ(world.submits[0].second, (QStringList{"t1", "t2", "n1", "n2"}));
    EXPECT_EQ(world.printed, QStringList{"Successfully set Azure Tenant ID for orgID org-1"});
    // The first load and the one that follows the successful submit.
    EXPECT_EQ(world.loads.size(), 2u) << "a success loads again";

    // Everything deleted sends an empty list.
    state.textController().setText("");
    // This succeeds as well and brings the third load, which the last check of the test counts.
    runTask(state.submit());
    ASSERT_EQ(world.submits.size(), 2u);
    EXPECT_TRUE(world.submits[1].second.isEmpty());

    // Changed after the state was built; the fake reads the answer at each submit.
    world.submitAnswer = TenantSubmitResult(meta::Err(meta::ErrStatusCode::unhandled, "refused"));
    state.textController().setText("kept");
    runTask(state.submit());
    // A load after the failure would have offered the server's ids in place of what was typed.
    // Keeping the text lets the user submit again.
    EXPECT_EQ(state.textController().text(), "kept");
    EXPECT_TRUE(state.submitVisible());
    ASSERT_EQ(world.posted.size(), 1u);
    EXPECT_EQ(world.posted[0]->message(), "refused");
    EXPECT_EQ(world.loads.size(), 3u) << "no load after a failure";
}

TEST(TenantIdRules, IdsLoadedForAnotherOrganisationAreNotWrittenOverTheProfilesOne)
{
    // The database's organisation stays "org-1" in both rounds. Once the profile names "org-2" and
    // once it names none, and a missing organisation must be refused just like a different one.
    for (const std::optional<QString> &profile : {std::optional<QString>("org-2"), std::optional<QString>()}) {
        FakeTenantWorld world;
        world.profileOrganisation = profile;
        admin::TenantIdsState state(world.services());
        runTask(state.load());
        state.textController().setText("x");
        runTask(state.submit());
        // The refusal comes before the service is called. It is posted as a failure like the
        // others, and the typed text stays.
        EXPECT_TRUE(world.submits.empty());
        ASSERT_EQ(world.posted.size(), 1u);
        EXPECT_EQ(world.posted[0]->message(), admin::otherOrganisationRefusal().toStdString());
        EXPECT_EQ(state.textController().text(), "x");
    }
}

} // namespace tenant_ids_test
