// Asking for device permissions and reading barcodes, over a scripted permission service, a
// scripted scanning page and recording prompts.

#include "widgets/device/device_permissions.h"

#include "meta/results/err.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using platform::PermissionKind;
using platform::PermissionStatus;
using widgets::PermissionExplanationAnswer;

namespace {

// The script shared by the test and its fakes: status, answers and explanationAnswer are what the
// fakes reply, and the other fields record what was asked or shown.
struct PermissionScript {
    // Empty stands for a status that could not be read.
    std::optional<PermissionStatus> status = PermissionStatus::granted;
    // Used up from the front, one for each request; once it is empty, a request is answered with
    // denied.
    std::deque<PermissionStatus> answers;
    int requests = 0;
    int settingsOpened = 0;
    std::vector<QString> explained;
    std::vector<QString> informed;
    std::vector<std::string> errors;
    PermissionExplanationAnswer explanationAnswer = PermissionExplanationAnswer::later;
};

// Installs fakes for the permission service and the prompts before each test, all of them reading
// and writing one script, so a test only changes the script and looks at what was recorded.
class DevicePermissionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widgets::setLocationPermissionIgnored(false);
        // The lambdas hold their own share of the script, so it lives as long as they do and does
        // not depend on the fixture object.
        auto s = script;
        platform::PermissionService service;
        service.status = [s](PermissionKind) -> QCoro::Task<std::optional<PermissionStatus>> { co_return s->status; };
        service.request = [s](PermissionKind) -> QCoro::Task<PermissionStatus> {
            ++s->requests;
            // The answer is copied before the pop, which would otherwise destroy the element being
            // read.
            PermissionStatus answer = s->answers.empty() ? PermissionStatus::denied : s->answers.front();
            if (!s->answers.empty())
                s->answers.pop_front();
            co_return answer;
        };
        service.openSettings = [s] { ++s->settingsOpened; };
        // install hands back the service that was active before, which TearDown installs again.
        previousService = platform::PermissionService::install(service);
        widgets::DevicePrompts prompts;
        prompts.explain = [s](QWidget *, QString message) -> QCoro::Task<PermissionExplanationAnswer> {
            s->explained.push_back(message);
            co_return s->explanationAnswer;
        };
        prompts.inform = [s](QWidget *, QString message) -> QCoro::Task<void> {
            s->informed.push_back(message);
            co_return;
        };
        prompts.showError = [s](QWidget *, meta::FailurePtr error) -> QCoro::Task<void> {
            s->errors.push_back(error->errorCode() + ": " + error->message().value_or(""));
            co_return;
        };
        previousPrompts = widgets::DevicePrompts::install(prompts);
    }
    void TearDown() override
    {
        platform::PermissionService::install(previousService);
        widgets::DevicePrompts::install(previousPrompts);
        platform::BarcodeScanner::installPage(previousPage);
        // The ignored flag lives outside the fixture, so a "later" answer would otherwise carry
        // over into the next test.
        widgets::setLocationPermissionIgnored(false);
    }
    // Runs the request to its end and returns the outcome. The null parent is enough because the
    // fake prompts ignore it.
    bool ask(PermissionKind kind) { return testing_support::runTask(widgets::tryRequestPermission(nullptr, kind)); }
    void scanPageAnswers(std::variant<std::optional<QString>, platform::ScanError> answer)
    {
        previousPage = platform::BarcodeScanner::installPage(
            [answer](QObject *, platform::ScanOptions options)
                -> QCoro::Task<std::variant<std::optional<QString>, platform::ScanError>> {
                // Checks what scanBarcode passes to the page. EXPECT is required here: a failing
                // ASSERT would use a plain return, which a coroutine does not allow.
                EXPECT_EQ(options.scanLineColor, "#ff6666");
                EXPECT_EQ(options.cancelText, "Cancel");
                co_return answer;
            });
    }

    std::shared_ptr<PermissionScript> script = std::make_shared<PermissionScript>();
    platform::PermissionService previousService;
    widgets::DevicePrompts previousPrompts;
    platform::BarcodeScanner::Page previousPage = platform::BarcodeScanner::installPage({});
};

TEST_F(DevicePermissionsTest, StorageDeniedTwiceIsExplainedAndAnswersFalseWithoutASecondRequest)
{
    script->status = PermissionStatus::denied;
    script->answers = {PermissionStatus::denied};
    EXPECT_FALSE(ask(PermissionKind::storage));
    // One refused request leads straight to the explanation; storage gets no second request.
    EXPECT_EQ(script->requests, 1);
    ASSERT_EQ(script->explained.size(), 1u);
    EXPECT_EQ(script->explained[0], "The storage permission is required. \n\nYou can change the storage permission by "
                                    "opening Settings > App permissions");

    // Opening the settings still answers false, since the permission has not been granted by then.
    // The count of one also shows that the earlier "later" answer opened nothing.
    script->explanationAnswer = PermissionExplanationAnswer::openSettings;
    script->answers = {PermissionStatus::permanentlyDenied};
    EXPECT_FALSE(ask(PermissionKind::storage));
    EXPECT_EQ(script->settingsOpened, 1);
}

TEST_F(DevicePermissionsTest, DeniedCameraIsRequestedTwiceAndNeverExplained)
{
    script->status = PermissionStatus::denied;
    // Unlike storage, the camera is asked for again after a refusal: the first answer is denied,
    // the second granted, and the result is true.
    script->answers = {PermissionStatus::denied, PermissionStatus::granted};
    EXPECT_TRUE(ask(PermissionKind::camera));
    EXPECT_EQ(script->requests, 2);
    EXPECT_TRUE(script->explained.empty());
}

TEST_F(DevicePermissionsTest, LocationIsExplainedUntilLaterThenOnlyRequestedUntilTheFlagIsReset)
{
    // A permanently denied location goes to the explanation without a request, and the default
    // "later" answer sets the ignored flag.
    script->status = PermissionStatus::permanentlyDenied;
    EXPECT_FALSE(ask(PermissionKind::location));
    ASSERT_EQ(script->explained.size(), 1u);
    EXPECT_EQ(script->explained[0], "Maps use your Location to position the map. \n\nYou can change the Location "
                                    "permission by opening " + widgets::locationHow());
    EXPECT_TRUE(widgets::locationPermissionIgnored());
    EXPECT_EQ(script->requests, 0);

    // With the flag set, the explanation is skipped and a request is made even though the status
    // still reads permanently denied. The explained count stays at one.
    script->answers = {PermissionStatus::granted};
    EXPECT_TRUE(ask(PermissionKind::location));
    EXPECT_EQ(script->explained.size(), 1u);
    EXPECT_EQ(script->requests, 1);

    // Clearing the flag brings the explanation back, which raises the count to two.
    widgets::setLocationPermissionIgnored(false);
    EXPECT_FALSE(ask(PermissionKind::location));
    EXPECT_EQ(script->explained.size(), 2u);
}

TEST_F(DevicePermissionsTest, GrantedLimitedAndFailedReads)
{
    // Limited access counts as granted. A failed read and a restricted status both count as
    // refused, and none of the three leads to a request.
    script->status = PermissionStatus::limited;
    EXPECT_TRUE(ask(PermissionKind::photos));
    script->status = std::nullopt;
    EXPECT_FALSE(ask(PermissionKind::photos));
    script->status = PermissionStatus::restricted;
    EXPECT_FALSE(ask(PermissionKind::photos));
    EXPECT_EQ(script->requests, 0);
}

TEST_F(DevicePermissionsTest, ScanAnswersTheTextTheEmptyTextOrNothing)
{
    using platform::ScanError;
    // page is what the scanning page returns: a text, nothing when cancelled, or an error.
    // expected is what scanBarcode should make of it.
    struct Case {
        std::variant<std::optional<QString>, ScanError> page;
        std::optional<PermissionStatus> camera;
        std::optional<QString> expected;
        std::size_t informed;
        std::vector<std::string> errors;
    };
    // Cancelling gives the empty text, while an empty optional means that the scan failed or was
    // not permitted. Without camera permission even a scanned "12345" is dropped and the user is
    // informed. With permission, platform and format errors end silently, and only the "other"
    // kind is shown as an error.
    const std::vector<Case> cases = {
        {QString("12345"), PermissionStatus::granted, QString("12345"), 0, {}},
        {std::nullopt, PermissionStatus::granted, QString(""), 0, {}},
        {QString("12345"), PermissionStatus::denied, std::nullopt, 1, {}},
        {ScanError{ScanError::Kind::other, {}, "boom"}, PermissionStatus::permanentlyDenied, std::nullopt, 1, {}},
        {ScanError{ScanError::Kind::platform, "CAMERA_BROKEN", "x"}, PermissionStatus::granted, std::nullopt, 0, {}},
        {ScanError{ScanError::Kind::format, {}, "bad code"}, PermissionStatus::granted, std::nullopt, 0, {}},
        {ScanError{ScanError::Kind::other, {}, "boom"}, PermissionStatus::granted, std::nullopt, 0,
         {"ErrStatusCode.invalid_argument: Scan failed: boom"}},
    };
    for (const Case &c : cases) {
        // All rows share one script, so what the previous row recorded has to go first.
        script->informed.clear();
        script->errors.clear();
        script->status = c.camera;
        scanPageAnswers(c.page);
        EXPECT_EQ(testing_support::runTask(widgets::scanBarcode(nullptr)), c.expected);
        EXPECT_EQ(script->informed.size(), c.informed);
        // Guards the index below, as the list is empty for rows that inform nobody.
        if (c.informed) {
            EXPECT_EQ(script->informed[0], widgets::kCameraNotPermitted);
        }
        EXPECT_EQ(script->errors, c.errors);
    }
}

} // namespace
