/*
 * Provides demo users and a FakeAdminWorld whose services() returns callbacks that record each
 * request and reply from the world's fields. A test sets the answers, hands the services to the
 * code it checks and then reads calls and posted. Most callbacks keep a pointer to the world, so
 * it must outlive them and must not be moved or copied in their place. Answers are read when a
 * callback runs and can be changed between calls. User lists and picture updates can also be held
 * open until the test completes them.
 */
#pragma once

// Organisation administration's services answered by hand, with demo users of one
// organisation and one agent; every call is written down.

#include "admin/organisation_admin_state.h"

#include "meta/results/err.h"
#include "meta/runtime/async.h"

#include <QByteArray>

#include <deque>
#include <stdexcept>

namespace testing_support {

using admin::OrganisationAdminServices;
using api::Role;
using Users = std::vector<api::User>;

// userOf() and the profile below spell out the same id, so a change here has to be made there too.
inline const QString ownOrganisation = QStringLiteral("org-demo");

inline api::User userOf(std::string id, std::string name, Role role, bool disabled = false,
                 std::string organisation = "org-demo")
{
    api::User user{};
    user.id = std::move(id);
    user.displayName = name;
    user.username = name + "@demo.test";
    user.organisationId = std::move(organisation);
    // Reads the stored id, because the parameter has been moved from by now.
    user.organisationName = user.organisationId == "org-demo" ? "Demo Water" : "Partner Ltd";
    user.role = role;
    user.disabled = disabled;
    return user;
}

// One user for each case worth telling apart: an administrator, a disabled customer, a staff
// member, an unknown role, and a customer who belongs to another organisation.
inline Users demoUsers()
{
    return {userOf("u1", "Ann", Role::Customer_Administrator), userOf("u2", "Bob", Role::Customer, true),
            userOf("u3", "Cat", Role::Miravolt_Staff), userOf("u4", "Dan", Role::Unknown),
            userOf("a1", "Eve", Role::Customer, false, "org-partner")};
}

// Services answered by hand; every call is written down.
struct FakeAdminWorld {
    std::vector<QString> calls;
    // Filled only while holdUsers is set, with one completion per request in the order asked. A
    // test can complete them in another order to let an older request answer last.
    std::deque<meta::Completion<meta::Result<Users>>> userAnswers;
    bool holdUsers = false;
    meta::Result<Users> usersAnswer = meta::Result<Users>::success(demoUsers());
    // Shared by setDisabled, setRole and updateImage, so a failure put here affects all three.
    meta::Result<api::EmptyResponse> changeAnswer = meta::Result<api::EmptyResponse>::empty();
    meta::Result<api::User> addAnswer = meta::Result<api::User>::success(userOf("n1", "New", Role::Customer));
    meta::Result<QString> grantAnswer = meta::Result<QString>::success(QStringLiteral("Access granted"));
    // When set, only updateImage waits for it; disabling a user and changing a role still answer
    // at once.
    std::optional<meta::Completion<meta::Result<api::EmptyResponse>>> heldChange;
    // An empty optional stands for a chooser that returned no picture.
    std::optional<QByteArray> chosenPicture = QByteArray("picture bytes");
    bool chooserThrows = false;
    std::optional<QString> maker;
    bool admin = true;
    QString databaseOrganisation = ownOrganisation;
    std::vector<meta::FailurePtr> posted;

    OrganisationAdminServices services()
    {
        OrganisationAdminServices s;
        s.getUsers = [this](QString organisation) -> QCoro::Task<meta::Result<Users>> {
            calls.push_back("users " + organisation);
            if (!holdUsers)
                co_return meta::Result<Users>(usersAnswer);
            meta::Completion<meta::Result<Users>> answer;
            // The stored copy and the one awaited below share their answer, so completing the
            // stored one resumes this request.
            userAnswers.push_back(answer);
            co_return co_await answer;
        };
        s.setDisabled = [this](QString id, bool disabled) -> QCoro::Task<meta::Result<api::EmptyResponse>> {
            calls.push_back(QStringLiteral("disable %1 %2").arg(id, disabled ? "true" : "false"));
            co_return meta::Result<api::EmptyResponse>(changeAnswer);
        };
        s.setRole = [this](QString id, Role role, bool agent) -> QCoro::Task<meta::Result<api::EmptyResponse>> {
            // The form of arg() with several arguments takes strings only, so the role's index is
            // filled in by a second call. An agent u2 is written as "agent-role u2" followed by
            // that index.
            calls.push_back(QStringLiteral("%1 %2 %3").arg(agent ? "agent-role" : "user-role", id).arg(api::roleIndex(role)));
            co_return meta::Result<api::EmptyResponse>(changeAnswer);
        };
        s.addUser = [this](QString user, QString first, QString last) -> QCoro::Task<meta::Result<api::User>> {
            calls.push_back(QStringLiteral("add %1 %2 %3").arg(user, first, last));
            co_return meta::Result<api::User>(addAnswer);
        };
        s.grant = [this](QString user, QString organisation, Role role) -> QCoro::Task<meta::Result<QString>> {
            calls.push_back(QStringLiteral("grant %1 %2 %3").arg(user, organisation).arg(api::roleIndex(role)));
            co_return meta::Result<QString>(grantAnswer);
        };
        s.updateImage = [this](QString avatar) -> QCoro::Task<meta::Result<api::EmptyResponse>> {
            calls.push_back("image " + avatar);
            if (heldChange)
                co_return co_await *heldChange;
            co_return meta::Result<api::EmptyResponse>(changeAnswer);
        };
        s.choosePicture = [this](QWidget *) -> QCoro::Task<std::optional<QByteArray>> {
            calls.push_back(QStringLiteral("choose"));
            // Thrown inside the coroutine, so the exception reaches the code that awaits the task.
            // The call is already recorded by then.
            if (chooserThrows)
                throw std::runtime_error("unreadable");
            co_return chosenPicture;
        };
        s.encodePicture = [](const QByteArray &bytes) -> std::optional<QString> {
            // These exact bytes play the part of data that cannot be read as a picture; other
            // bytes come back as Base64 text. Encoding is not recorded in calls.
            if (bytes == "no image")
                return std::nullopt;
            return QString::fromLatin1(bytes.toBase64());
        };
        // Asked anew on each use, so a test can switch the open database's organisation midway.
        // The name and the profile below stay fixed.
        s.databaseOrganisationId = [this] { return databaseOrganisation; };
        s.databaseOrganisationName = [] { return QStringLiteral("Demo Water"); };
        s.profile = [] {
            api::ProfileInfo profile{};
            profile.organisationId = "org-demo";
            profile.organisationName = "Demo Water";
            return std::optional<api::ProfileInfo>(profile);
        };
        s.makerOrganisationId = [this] { return maker; };
        s.isOrganisationAdmin = [this] { return admin; };
        s.postError = [this](meta::FailurePtr error) { posted.push_back(std::move(error)); };
        return s;
    }

    std::vector<std::string> postedTexts() const
    {
        std::vector<std::string> texts;
        // A failure without a message adds an empty text, so the positions match those in posted.
        for (const auto &failure : posted)
            texts.push_back(failure->message().value_or(""));
        return texts;
    }
};

} // namespace testing_support
