// Organisation administration without a display: the requests' methods, addresses and bodies,
// the answer readers, the role texts, the user list's filters, role and enabled rules, the
// picture change of the administration page and the two forms, over services answered by hand.
#include "api/http/organisation_admin_requests.h"
#include "admin/organisation_admin_state.h"
#include "fake_organisation_admin.h"

#include "meta/results/err.h"
#include "meta/results/http_service_error.h"
#include "meta/runtime/async.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <deque>

namespace organisation_admin_test {

using testing_support::runTask;
using testing_support::startTask;
using testing_support::FakeAdminWorld;
using testing_support::ownOrganisation;
using testing_support::userOf;
using testing_support::demoUsers;
using api::Role;
using Users = std::vector<api::User>;

// Returns the ids in the order shownUsers() gives them, so comparing with a vector checks the row
// order as well as which users pass the filters.
std::vector<std::string> shownIds(const admin::LicenceManagementState &state)
{
    std::vector<std::string> ids;
    for (const api::User &user : state.shownUsers())
        ids.push_back(user.id);
    return ids;
}

// Runs the body through the same encoder type the HTTP layer offers and returns the JSON as text.
// The comparison is therefore exact down to key order and to whether a value is quoted.
template <typename Request>
std::string bodyOf(const Request &request)
{
    return api::HttpEndpointRequestEncoding::encodeJson(request.body()).text().toStdString();
}

// Each row pairs a request that was really built with the literal method, address and body it has
// to produce, so a renamed key or a changed path shows up as a text difference.
TEST(OrganisationAdminRequests, SendTheirMethodAddressAndTextValuedBodies)
{
    struct Case {
        QByteArray method;
        QString address;
        std::string body;
    };
    const QUrl base(QStringLiteral("https://services.test"));
    // The requests are unrelated types, so a generic lambda flattens each one into a Case before
    // it goes into the table. It holds base by reference, which is fine because both live until
    // the test ends.
    const auto caseOf = [&base](const auto &request) {
        return Case{request.endpoint().method, request.createUri(base).toString(), bodyOf(request)};
    };
    // Roles and flags travel as JSON text, not as numbers or booleans: Customer is "5",
    // Customer_Administrator "4", Customer_IT_Administrator "3", and a disabled flag is "true" or
    // "false". The GET request carries its parameters in the query and encodes an empty object as
    // its body. The user and agent role requests take their arguments in opposite order and also
    // write their keys in opposite order.
    const std::vector<std::pair<Case, Case>> cases = {
        {caseOf(api::UpdateOrganisationImageRequest(QStringLiteral("data:image/jpeg;base64,AA=="))),
         {"POST", "https://services.test/api/accounts/update-organisation-image",
          R"({"Avatar":"data:image/jpeg;base64,AA=="})"}},
        {caseOf(api::UpdateOrganisationImageRequest(QString())),
         {"POST", "https://services.test/api/accounts/update-organisation-image", R"({"Avatar":""})"}},
        {caseOf(api::GetUsersRequest(ownOrganisation)),
         {"GET", "https://services.test/api/accounts/users?OrganisationID=org-demo&IncludeAgents=true", "{}"}},
        {caseOf(api::SetIfDisabledUserRequest(QStringLiteral("u1"), true)),
         {"POST", "https://services.test/api/accounts/disable-user", R"({"ID":"u1","Disabled":"true"})"}},
        {caseOf(api::SetIfDisabledUserRequest(QStringLiteral("u1"), false)),
         {"POST", "https://services.test/api/accounts/disable-user", R"({"ID":"u1","Disabled":"false"})"}},
        {caseOf(api::SetUserRoleRequest(Role::Customer, QStringLiteral("u1"))),
         {"POST", "https://services.test/api/accounts/set-user-role", R"({"Role":"5","UserID":"u1"})"}},
        {caseOf(api::SetAgentRoleRequest(QStringLiteral("a1"), Role::Customer_IT_Administrator)),
         {"POST", "https://services.test/api/accounts/set-agent-role", R"({"UserID":"a1","Role":"3"})"}},
        {caseOf(api::AddUserRequest(QStringLiteral("n@x.test"), QStringLiteral("New"), QStringLiteral("Person"))),
         {"POST", "https://services.test/api/accounts/add-user",
          R"({"UserName":"n@x.test","FirstName":"New","LastName":"Person"})"}},
        {caseOf(api::GrantUserAccessToOrganisationRequest(QStringLiteral("e@p.test"), ownOrganisation,
                                                            Role::Customer_Administrator)),
         {"POST", "https://services.test/api/accounts/grant-access-to-organisation",
          R"({"User":"e@p.test","OrganisationID":"org-demo","UserRole":"4"})"}},
    };
    for (const auto &[made, expected] : cases) {
        // The method and body checks print the address because nothing else in the loop tells
        // which row failed.
        EXPECT_EQ(made.method, expected.method) << made.address.toStdString();
        EXPECT_EQ(made.address, expected.address);
        EXPECT_EQ(made.body, expected.body) << made.address.toStdString();
    }
}

TEST(OrganisationAdminRequests, ReadTheUsersArrayAndTheCreatedUser)
{
    // One user object as the service answers it. Here Role is the number 4 and Disabled a real
    // boolean, unlike the requests, which send both as text.
    const QString user = QStringLiteral(
        R"({"ID":"u1","FirstName":"Ann","LastName":"Lee","DisplayName":"Ann L.","Username":"ann@demo.test",)"
        R"("OrganisationID":"org-demo","OrganisationName":"Demo Water","Role":4,"Disabled":false})");
    // The list reader wants an array: the object wrapped in brackets gives one user, while the
    // same object on its own has to throw.
    const Users users = api::GetUsersRequest::decodeResponseBody("[" + user + "]");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].displayName, "Ann L.");
    EXPECT_EQ(users[0].role, Role::Customer_Administrator);
    EXPECT_ANY_THROW(api::GetUsersRequest::decodeResponseBody(user));

    // The removed piece includes its trailing comma, so the rest stays valid JSON. Without a
    // display name the reader joins first and last name, giving "Ann Lee"; with one, "Ann L."
    // wins.
    QString withoutName = user;
    withoutName.replace(QStringLiteral(R"("DisplayName":"Ann L.",)"), QString());
    EXPECT_EQ(api::AddUserRequest::decodeResponseBody(withoutName).displayName, "Ann Lee");
    EXPECT_EQ(api::AddUserRequest::decodeResponseBody(user).displayName, "Ann L.");
    // The created user is read the other way round from the list: a single object is expected and
    // an array is an error.
    EXPECT_ANY_THROW(api::AddUserRequest::decodeResponseBody(QStringLiteral("[]")));
}

TEST(RoleDisplayName, NamesTheFourRolesAndStaff)
{
    // The flag in the middle changes the text just for Unknown, which is empty without it and the
    // staff text with it. Customer reads "User" either way, so a known role takes precedence over
    // the flag.
    const std::vector<std::tuple<Role, bool, std::string>> cases = {
        {Role::Customer_IT_Administrator, false, "IT Administrator"},
        {Role::Customer_Administrator, false, "Administrator"},
        {Role::Customer, false, "User"},
        {Role::Contact, false, "User without access"},
        {Role::Miravolt_Services_Administrator, false, "Miravolt Staff"},
        {Role::Miravolt_Staff, false, "Miravolt Staff"},
        {Role::Unknown, false, ""},
        {Role::Unknown, true, "Miravolt Staff"},
        {Role::Customer, true, "User"},
    };
    for (const auto &[role, maker, text] : cases)
        EXPECT_EQ(api::roleDisplayName(role, maker), text) << api::toString(role) << " maker " << maker;
}

// The filter starts at true (enabled users) and each tap moves it on: true, then no filter, then
// false, then true again. The rows shown are derived from the users already loaded.
TEST(LicenceManagementState, EnabledFilterCyclesWithoutARequestAndActionsFollowTheShownUsers)
{
    FakeAdminWorld world;
    admin::LicenceManagementState state(world.services());
    runTask(state.reload());
    // u2 is the disabled one of the five demo users, so it is missing here and is the single row
    // left once the filter is false.
    EXPECT_EQ(shownIds(state), (std::vector<std::string>{"u1", "u3", "u4", "a1"}));
    EXPECT_TRUE(state.appBarActionsVisible());

    state.tapEnabledFilter();
    EXPECT_EQ(state.enabledFilter(), std::nullopt);
    EXPECT_EQ(shownIds(state).size(), 5u);
    state.tapEnabledFilter();
    EXPECT_EQ(state.enabledFilter(), false);
    EXPECT_EQ(shownIds(state), (std::vector<std::string>{"u2"}));
    state.tapEnabledFilter();
    EXPECT_EQ(state.enabledFilter(), true);
    // One users call after three taps shows that the single request came from reload() and that
    // tapping filters locally.
    EXPECT_EQ(world.calls, (std::vector<QString>{"users org-demo"}));

    // No disabled user left: the app bar loses its actions.
    world.usersAnswer = meta::Result<Users>::success({userOf("u1", "Ann", Role::Customer)});
    // The filter is back at true here, so two taps bring it to false. The one loaded user is
    // enabled, which leaves no rows although the load succeeded, and the actions follow the rows
    // rather than the load.
    runTask(state.reload());
    state.tapEnabledFilter();
    state.tapEnabledFilter();
    EXPECT_TRUE(state.shownUsers().empty());
    EXPECT_FALSE(state.appBarActionsVisible());
}

// The text filter works on top of the enabled filter, which stays at its starting value here. That
// is why the empty text brings back four users and not five.
TEST(LicenceManagementState, TextFilterMatchesNameUserNameOrganisationAndRole)
{
    FakeAdminWorld world;
    admin::LicenceManagementState state(world.services());
    runTask(state.reload());
    // The texts are typed in lower case but still find names such as "Ann" and role texts such as
    // "Administrator". "staff" finds u3 through its role text, so the filter has to search the
    // text shown for the role and not its number.
    const std::vector<std::pair<QString, std::vector<std::string>>> cases = {
        {QStringLiteral("ann"), {"u1"}},
        {QStringLiteral("eve@demo"), {"a1"}},
        {QStringLiteral("partner"), {"a1"}},
        {QStringLiteral("staff"), {"u3"}},
        {QStringLiteral("administrator"), {"u1"}},
        {QString(), {"u1", "u3", "u4", "a1"}},
    };
    for (const auto &[text, ids] : cases) {
        // The same state serves every row of the table, so each text must replace the one before
        // it instead of narrowing its result further.
        state.setTextFilter(text);
        EXPECT_EQ(shownIds(state), ids) << text.toStdString();
    }
}

// The selection belongs to the user, not to the row number. a1 is picked at row 3, is found at row
// 0 while the text filter hides the others, and is at row 0 again after a reload that returns
// nobody else.
TEST(LicenceManagementState, SelectionFollowsTheUserAcrossReloadsAndFilters)
{
    FakeAdminWorld world;
    admin::LicenceManagementState state(world.services());
    runTask(state.reload());
    state.changeSelectedRow(3); // a1
    EXPECT_TRUE(state.isRowSelected(3));
    state.setTextFilter(QStringLiteral("eve"));
    EXPECT_TRUE(state.isRowSelected(0));
    state.setTextFilter(QString());
    // The answer holds a newly built a1, so the selection has to survive the replacement of the
    // loaded list and cannot rest on an element of the old one.
    world.usersAnswer = meta::Result<Users>::success({userOf("a1", "Eve", Role::Customer, false, "org-partner")});
    runTask(state.reload());
    EXPECT_TRUE(state.isRowSelected(0));
    // A row of -1 clears the selection.
    state.changeSelectedRow(-1);
    EXPECT_FALSE(state.isRowSelected(0));
}

TEST(LicenceManagementState, RoleRules)
{
    // One row describes a user under a given maker organisation: what the role cell offers, and
    // which call, if any, follows when "User" is chosen. Control and changeable are separate
    // because u4 shows a control that cannot be used.
    struct Case {
        std::string userId;
        std::optional<QString> maker;
        bool control;
        bool changeable;
        QString text;
        // The first call expected after the choice; nullopt means that setRole must return without
        // sending anything.
        std::optional<QString> sent; // choosing "User"
    };
    // u1 and a1 get the same new role through different requests, user-role and agent-role, so the
    // state has to pick the request by the kind of user. Sending the wrong one would show up in
    // the recorded call.
    const std::vector<Case> cases = {
        {"u1", std::nullopt, true, true, "Administrator", "user-role u1 5"},
        {"a1", std::nullopt, true, true, "User", "agent-role a1 5"},
        {"u3", std::nullopt, false, false, "Miravolt Staff", std::nullopt},
        {"u4", std::nullopt, true, false, "", std::nullopt},
        // In the maker's organisation the cell reads "Miravolt Staff" without a control.
        {"u1", QStringLiteral("org-demo"), false, false, "Administrator", std::nullopt},
        {"u1", QStringLiteral("org-other"), true, true, "Administrator", "user-role u1 5"},
    };
    for (const Case &c : cases) {
        FakeAdminWorld world;
        world.maker = c.maker;
        admin::LicenceManagementState state(world.services());
        state.tapEnabledFilter(); // all users
        runTask(state.reload());
        const auto found = std::find_if(state.shownUsers().begin(), state.shownUsers().end(),
                                        [&c](const api::User &user) { return user.id == c.userId; });
        // Stops the test when the user is not among the shown rows, since the next line would
        // otherwise dereference the end iterator.
        ASSERT_NE(found, state.shownUsers().end());
        const api::User user = *found;
        SCOPED_TRACE(c.userId + " maker " + c.maker.value_or("none").toStdString());
        EXPECT_EQ(state.showsRoleControl(user), c.control);
        EXPECT_EQ(state.canChangeRole(user), c.changeable);
        EXPECT_EQ(state.roleText(user.role), c.text);
        // Drops the users call made by reload() above, so that what is recorded from here on comes
        // from setRole alone.
        world.calls.clear();
        // setRole is called even for users whose role may not change. The rule must therefore hold
        // inside the method and not just in the control that is shown or hidden.
        runTask(state.setRole(QString::fromStdString(user.id), Role::Customer));
        if (c.sent)
            EXPECT_EQ(world.calls, (std::vector<QString>{*c.sent, "users org-demo"})); // reloaded
        else
            EXPECT_TRUE(world.calls.empty());
    }
}

TEST(LicenceManagementState, RefusedChangesPostTheirTextAndDoNotReload)
{
    FakeAdminWorld world;
    admin::LicenceManagementState state(world.services());
    runTask(state.reload());
    world.calls.clear();
    // The last argument is the text the service gave with its 403; it is what the user should
    // read, so it must reach the notification unchanged.
    world.changeAnswer = meta::HttpServiceError("services.test", "POST", "/api/accounts/set-user-role", 403, {},
                                                std::string("Not allowed for this user"));
    runTask(state.setRole(QStringLiteral("u1"), Role::Customer));
    // The argument says whether the user is to be enabled, while the request carries the disabled
    // flag, so false is sent as "disable u1 true".
    runTask(state.setEnabled(QStringLiteral("u1"), false));
    // No "users org-demo" follows either call: a refused change leaves the loaded list alone. The
    // flag of the first row below also stays as it was, so the state does not change a row ahead
    // of the answer.
    EXPECT_EQ(world.calls, (std::vector<QString>{"user-role u1 5", "disable u1 true"}));
    EXPECT_EQ(world.postedTexts(), (std::vector<std::string>{"Not allowed for this user", "Not allowed for this user"}));
    EXPECT_FALSE(state.shownUsers()[0].disabled);

    // An agent's box cannot be changed; a member's sends the opposite flag and reloads.
    world.calls.clear();
    // An empty result counts as success here, which is why the accepted change further down is
    // followed by a reload.
    world.changeAnswer = meta::Result<api::EmptyResponse>::empty();
    runTask(state.setEnabled(QStringLiteral("a1"), false));
    EXPECT_TRUE(world.calls.empty());
    // One tap removes the enabled filter, so the disabled u2 is among the shown users before it is
    // enabled.
    state.tapEnabledFilter();
    runTask(state.setEnabled(QStringLiteral("u2"), true));
    EXPECT_EQ(world.calls, (std::vector<QString>{"disable u2 false", "users org-demo"}));
}

TEST(LicenceManagementState, AFailedLoadLeavesAnEmptyTableAndOneNotificationWhenItHasAText)
{
    FakeAdminWorld world;
    admin::LicenceManagementState state(world.services());
    // A load that fails before any HTTP answer still carries a text, and that text is posted as it
    // is.
    world.usersAnswer = meta::Err(meta::ErrStatusCode::deadline_exceeded, "The server is unreachable");
    runTask(state.reload());
    EXPECT_TRUE(state.shownUsers().empty());
    EXPECT_FALSE(state.appBarActionsVisible());
    ASSERT_EQ(world.postedTexts(), (std::vector<std::string>{"The server is unreachable"}));
    // The posted error has its own code: it equals that of an invalid_argument error, although the
    // load failed with deadline_exceeded. The text is taken over, the code is not.
    EXPECT_EQ(world.posted[0]->errorCode(), meta::Err(meta::ErrStatusCode::invalid_argument, "").errorCode());

    world.posted.clear();
    // With no message given, the raw text in the last argument is what gets posted. The list is
    // cleared first so that the earlier notification is not counted again.
    world.usersAnswer = meta::HttpServiceError("services.test", "GET", "/api/accounts/users", 500, {}, {}, {},
                                               std::string("raw failure text"));
    runTask(state.reload());
    EXPECT_EQ(world.postedTexts(), (std::vector<std::string>{"raw failure text"}));

    world.posted.clear();
    // With a bare status and no text there is nothing to tell the user; failureText reports that
    // as nullopt rather than as an empty string.
    world.usersAnswer = meta::HttpServiceError("services.test", "GET", "/api/accounts/users", 500);
    EXPECT_EQ(admin::failureText(world.usersAnswer.error()), std::nullopt);
}

TEST(LicenceManagementState, TheLastReloadWins)
{
    FakeAdminWorld world;
    // Holding the answers keeps both reloads pending, so the test can finish them in any order
    // through userAnswers, where index 0 belongs to the first request.
    world.holdUsers = true;
    admin::LicenceManagementState state(world.services());
    auto first = startTask(state.reload());
    auto second = startTask(state.reload());
    EXPECT_EQ(state.loadedUsers(), std::nullopt);
    // The newer request is answered first and the older one after it. If the late answer were
    // applied, the demo users u1, u3, u4 and a1 would be shown instead of u1 alone.
    world.userAnswers.at(1).complete(meta::Result<Users>::success({userOf("u1", "Ann", Role::Customer)}));
    world.userAnswers.at(0).complete(meta::Result<Users>::success(demoUsers()));
    testing_support::waitFor([&] { return first.isDone() && second.isDone(); });
    EXPECT_EQ(shownIds(state), (std::vector<std::string>{"u1"}));
}

TEST(ServicesAdministrationState, UpdatesThePictureWhileBusyAndKeepsTheSentAvatar)
{
    FakeAdminWorld world;
    admin::ServicesAdministrationState state(world.services());
    EXPECT_EQ(state.organisationInfo().id, "org-demo");
    EXPECT_EQ(state.organisationInfo().name, "Demo Water");
    EXPECT_EQ(state.organisationInfo().avatar, std::nullopt);

    // An engaged heldChange keeps the picture request open until the test completes it, which
    // makes the busy period observable.
    world.heldChange.emplace();
    auto update = startTask(state.updatePicture(nullptr));
    // Two calls mean that the picture was chosen and the update was sent; before that, the checks
    // below could run too early.
    testing_support::waitFor([&] { return world.calls.size() == 2; });
    EXPECT_TRUE(state.busy());
    // Both buttons do nothing while busy.
    runTask(state.removePicture());
    runTask(state.updatePicture(nullptr));
    // The expected call is the word "image", a space and the data URL with the file's bytes in
    // base64. The two attempts made while busy must add neither a second "choose" nor a second
    // "image".
    const QString sent = "image data:image/jpeg;base64," + QString::fromLatin1(QByteArray("picture bytes").toBase64());
    EXPECT_EQ(world.calls, (std::vector<QString>{"choose", sent}));
    world.heldChange->complete(meta::Result<api::EmptyResponse>::empty());
    testing_support::waitFor([&] { return update.isDone(); });
    EXPECT_FALSE(state.busy());
    // The service answers with an empty response, so the new avatar can come just from what was
    // sent. mid(6) cuts off "image " with its six characters and leaves the data URL.
    EXPECT_EQ(state.organisationInfo().avatar, sent.mid(6).toStdString());
    EXPECT_TRUE(world.posted.empty());
}

TEST(ServicesAdministrationState, PictureOutcomes)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> chosen;
        bool throws;
        meta::Result<api::EmptyResponse> answer;
        // Expected number of recorded calls: 1 when the flow ends at the chooser, 2 when the
        // update request was sent as well.
        std::size_t calls;
        std::vector<std::string> posted;
    };
    const meta::Result<api::EmptyResponse> ok = meta::Result<api::EmptyResponse>::empty();
    // Cancelling and choosing bytes that are no image both end silently after the chooser. A
    // chooser that throws posts a fixed text, and a refused request posts the text of its error.
    const std::vector<Case> cases = {
        {"cancelled", std::nullopt, false, ok, 1, {}},
        {"no image", QByteArray("no image"), false, ok, 1, {}},
        {"unreadable", std::nullopt, true, ok, 1, {"Failed to set image"}},
        {"refused", QByteArray("x"), false, meta::Err(meta::ErrStatusCode::failed_precondition, "Refused"), 2, {"Refused"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAdminWorld world;
        world.chosenPicture = c.chosen;
        world.chooserThrows = c.throws;
        world.changeAnswer = c.answer;
        admin::ServicesAdministrationState state(world.services());
        runTask(state.updatePicture(nullptr));
        // Busy must be released on every one of these paths, the throwing one included; otherwise
        // both picture buttons would stay dead.
        EXPECT_FALSE(state.busy());
        EXPECT_EQ(world.calls.size(), c.calls);
        EXPECT_EQ(world.postedTexts(), c.posted);
        EXPECT_EQ(state.organisationInfo().avatar, std::nullopt);
    }
}

TEST(ServicesAdministrationState, RemovingSendsTheEmptyPictureWithoutBusy)
{
    FakeAdminWorld world;
    world.heldChange.emplace();
    admin::ServicesAdministrationState state(world.services());
    auto removing = startTask(state.removePicture());
    // The request is still held at this point, so this shows that removing does not raise the busy
    // flag even while it waits.
    EXPECT_FALSE(state.busy());
    world.heldChange->complete(meta::Result<api::EmptyResponse>::empty());
    testing_support::waitFor([&] { return removing.isDone(); });
    EXPECT_EQ(world.calls, (std::vector<QString>{"image "}));
    // After removal the avatar is an empty string, which differs from the nullopt it has before
    // anything was sent.
    EXPECT_EQ(state.organisationInfo().avatar, std::optional<std::string>(""));
}

TEST(NewMiravoltAccountState, CompleteWithThreeTextsAndOneRequestAtATime)
{
    FakeAdminWorld world;
    admin::NewMiravoltAccountState state(world.services());
    EXPECT_FALSE(state.saveEnabled());
    EXPECT_EQ(state.saveToolTip(), "Please fill out the form");
    // setField takes a pointer to the member to fill. A single blank serves as the first name to
    // show that a field counts as filled once it is not empty.
    state.setField(&admin::NewMiravoltAccountState::firstName, QStringLiteral(" "));
    state.setField(&admin::NewMiravoltAccountState::lastName, QStringLiteral("Person"));
    EXPECT_FALSE(state.canSubmit());
    state.setField(&admin::NewMiravoltAccountState::email, QStringLiteral("n@x.test"));
    EXPECT_TRUE(state.canSubmit()); // blanks count
    EXPECT_EQ(state.saveToolTip(), "");

    const meta::Result<api::User> created = runTask(state.submit());
    EXPECT_TRUE(created.isSuccess());
    // The three spaces are a separator, the blank first name and another separator, so the text is
    // sent as typed and not trimmed.
    EXPECT_EQ(world.calls, (std::vector<QString>{"add n@x.test   Person"}));
    EXPECT_FALSE(state.isBusy());
}

TEST(UserGrantState, TheRoleTogglesAndTheGrantGoesToTheProfilesOrganisation)
{
    FakeAdminWorld world;
    admin::UserGrantState state(world.services());
    EXPECT_EQ(state.organisationName(), "Demo Water");
    state.setUsername(QStringLiteral("eve@partner.test"));
    EXPECT_FALSE(state.canSubmit());
    state.toggleRole(Role::Customer_Administrator);
    EXPECT_TRUE(state.canSubmit());
    // Toggling the role that is already set clears it and makes the form incomplete again, while
    // chooseRole below can be repeated and keeps the role.
    state.toggleRole(Role::Customer_Administrator);
    EXPECT_EQ(state.role(), std::nullopt);
    EXPECT_FALSE(state.saveEnabled());
    state.chooseRole(Role::Customer_Administrator);
    state.chooseRole(Role::Customer_Administrator);
    EXPECT_EQ(state.role(), Role::Customer_Administrator);

    const meta::Result<QString> granted = runTask(state.submit());
    ASSERT_TRUE(granted.isSuccess());
    EXPECT_EQ(*granted.value(), "Access granted");
    // The organisation in the call is the profile's org-demo, not something typed in, and the role
    // goes out as its number 4.
    EXPECT_EQ(world.calls, (std::vector<QString>{"grant eve@partner.test org-demo 4"}));

    // A database of another organisation: refused before anything is sent.
    world.calls.clear();
    // The form is still complete from before, so the failure comes from the database's
    // organisation differing from the profile's.
    world.databaseOrganisation = QStringLiteral("org-partner");
    EXPECT_TRUE(runTask(state.submit()).isFailure());
    EXPECT_TRUE(world.calls.empty());
}

} // namespace organisation_admin_test
