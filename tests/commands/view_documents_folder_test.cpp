// "View Documents Folder" on an asset's default document location: offered on a writable field,
// the browser "Find File" opened at the document root or at the field's folder, nothing written
// to the field, and "View File" fetching the file by its path from the fixture and viewing it,
// or showing the failure.
#include "field_menu_test_support.h"

#include "commands/view_documents_folder.h"

#include "api/helpers/info_notification.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <gtest/gtest.h>

namespace view_documents_folder_test {

using namespace field_menu_testing;

// The path travels as the string value of a DocumentContainer key, the same kind of key the tests
// expect as the root and start of the browser request.
miravolt_api::ObjectKey folder(const std::string &path)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_DocumentContainer);
    key.set_stringvalue(path);
    return key;
}

// Without a path, `stored` stays empty and the field has no value at all. That differs from a
// stored key whose path is "", and the first test runs both.
FieldSpec location(std::optional<std::string> path, bool readOnly = false)
{
    FieldSpec spec{.path = "DefaultDocumentLocation", .readOnly = readOnly};
    if (path)
        spec.stored = {{"DefaultDocumentLocation", hierarchyOf(folder(*path))}};
    return spec;
}

class ViewDocumentsFolderTest : public ::testing::Test {
protected:
    // Both screens are replaced by coroutines that record their argument and finish at once, so a
    // command awaiting them goes on without any window.
    ViewDocumentsFolderTest()
    {
        commands::installDocumentsFolderScreens(
            [this](QObject *, commands::DocumentsFolderBrowserRequest request) -> QCoro::Task<void> {
                browsed.push_back(request);
                co_return;
            },
            [this](QObject *, miravolt_api::Document document) -> QCoro::Task<void> {
                viewed.push_back(document);
                co_return;
            });
        // The call hands back the poster it replaces, which is kept so that the destructor can put
        // it back.
        previousError = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { errors.push_back(n); });
    }
    // The installed functions capture `this` and are held outside the fixture, so they have to be
    // replaced before its vectors go away.
    ~ViewDocumentsFolderTest() override
    {
        commands::installDocumentsFolderScreens({}, {});
        meta::setNotificationPoster(previousError);
    }

    std::vector<commands::DocumentsFolderBrowserRequest> browsed;
    std::vector<miravolt_api::Document> viewed;
    std::vector<meta::UnknownErrorNotification> errors;
    meta::NotificationPoster previousError;
    QObject context;
};

TEST_F(ViewDocumentsFolderTest, TheBrowserStartsAtTheFieldsFolderOrTheRoot)
{
    const commands::FieldCommand command = commands::newViewDocumentsFolderCommand();
    {
        OpenField readOnly(location(std::nullopt, true));
        EXPECT_FALSE(command.fields().commandAvailable(readOnly.state)) << "not offered on a read-only field";
    }
    // Each pair is a stored path and the start it must give: no value and an empty path both start
    // at "/", while "/Plans/" starts there itself. The root stays "/" in all three rounds, so the
    // user can still climb out of the field's folder.
    for (const auto &[stored, start] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, "/"}, {std::string(""), "/"}, {std::string("/Plans/"), "/Plans/"}}) {
        // Emptied for each round, so that the size of 1 below counts this run alone.
        browsed.clear();
        OpenField field(location(stored));
        ASSERT_TRUE(command.fields().commandAvailable(field.state));
        command.fields().run(&context, field.state);
        ASSERT_EQ(browsed.size(), 1u);
        EXPECT_EQ(browsed[0].title, "Find File");
        EXPECT_EQ(browsed[0].actionCaption, "View File");
        EXPECT_EQ(browsed[0].root.objecttype(), miravolt_api::ObjectType_DocumentContainer);
        EXPECT_EQ(browsed[0].root.stringvalue(), "/");
        EXPECT_EQ(browsed[0].start.stringvalue(), start);
        EXPECT_FALSE(field.changeOf("DefaultDocumentLocation")) << "nothing is written to the field";
    }
}

TEST_F(ViewDocumentsFolderTest, ViewFileFetchesTheFileByItsPathOrShowsTheFailure)
{
    // The server is shared between tests, so its state and journal are cleared first; the count of
    // one request below depends on it.
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    server.control("DELETE", QStringLiteral("journal"));
    testing_support::FixtureSession session(server);
    // Called directly with a path, as if the node had been picked, so no browser is involved.
    testing_support::runTask(commands::openDocumentsFolderNode(&context, "/Plans/pump-manual.pdf"));
    ASSERT_EQ(viewed.size(), 1u);
    EXPECT_EQ(viewed[0].documentid(), 1);
    const QJsonArray sent = server.journal(QStringLiteral("DocumentService/GetDocumentFromBlobPath"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["request"].toObject()["FullPath"].toString(), "/Plans/pump-manual.pdf");

    testing_support::runTask(commands::openDocumentsFolderNode(&context, "/Plans/none.pdf"));
    // Still 1 from the first call: a failed fetch opens no viewer and reports through the
    // notification poster instead.
    EXPECT_EQ(viewed.size(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].signedOut) << "always shown";
}

} // namespace view_documents_folder_test
