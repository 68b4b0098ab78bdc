/*
 * Checks three pieces of form logic through plain calls: how a style field is previewed, which
 * typed "today" expressions are accepted, and how a token is requested and handed over. The first
 * two are static functions tested by input and result. The token tests install a scripted issuer
 * for the length of each test, and a request stays suspended until the test completes it. Events
 * must then be processed before the outcome shows in the recorded callbacks.
 */
#include "form/generate_token_model.h"
#include "form/style_preview_rules.h"
#include "form/today_calculation.h"

#include "form_fixture.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace form;

// A pixel counts as 0.75 points, so 2 gives 1.5 and 4 gives 3.0. A whole result keeps one decimal,
// and nothing is rounded: 0.1 shows the full digits of the floating-point product.
TEST(StylePreviewRulesTest, LineWidthsInPoints)
{
    EXPECT_EQ(StylePreviewRules::pixelToPoint(2), QStringLiteral("1.5 pts"));
    EXPECT_EQ(StylePreviewRules::pixelToPoint(4), QStringLiteral("3.0 pts"));
    EXPECT_EQ(StylePreviewRules::pixelToPoint(1), QStringLiteral("0.75 pts"));
    EXPECT_EQ(StylePreviewRules::pixelToPoint(0.1), QStringLiteral("0.07500000000000001 pts"));
}

TEST(StylePreviewRulesTest, PreviewFollowsTheStyleType)
{
    using Kind = StylePreview::Kind;
    miravolt_api::Style line;
    line.set_styletype("line_style");
    line.mutable_linestyle()->set_strokewidth(2);
    const StylePreview linePreview = StylePreviewRules::preview(line, std::nullopt, "MapStyle", miravolt_api::ObjectType_Asset);
    EXPECT_EQ(linePreview.kind, Kind::Line);
    EXPECT_EQ(linePreview.lineWidth, 2);
    EXPECT_EQ(linePreview.pointsText, QStringLiteral("1.5 pts"));

    miravolt_api::Style icon;
    icon.set_styletype("icon_style");
    icon.mutable_fontstyle()->set_codepoint(61441); // no size, colour or family: not valid
    // A code point alone does not make a usable icon, so the preview falls back to the icon of the
    // object type passed in. The field name then decides `completed`: CompletedIconM4 sets it and
    // ProposedIconM4 does not.
    const StylePreview typeIcon = StylePreviewRules::preview(icon, "icon_style", "CompletedIconM4", miravolt_api::ObjectType_Asset);
    EXPECT_EQ(typeIcon.kind, Kind::ObjectTypeIcon);
    EXPECT_EQ(typeIcon.objectType, miravolt_api::ObjectType_Asset);
    EXPECT_TRUE(typeIcon.completed);
    EXPECT_FALSE(StylePreviewRules::preview(icon, "icon_style", "ProposedIconM4", miravolt_api::ObjectType_Asset).completed);

    miravolt_api::Style shape;
    shape.set_styletype("shape_style");
    // The type is set but the shape message is not, which gives a framed text naming the missing
    // input, unlike the unframed prompt for a style without a type.
    const StylePreview emptyShape = StylePreviewRules::preview(shape, std::nullopt, "MapStyle", miravolt_api::ObjectType_Asset);
    EXPECT_EQ(emptyShape.kind, Kind::Text);
    EXPECT_EQ(emptyShape.text, QStringLiteral("Empty ShapeStyle input"));
    EXPECT_TRUE(emptyShape.framed);

    const miravolt_api::Style none;
    const StylePreview prompt = StylePreviewRules::preview(none, std::nullopt, "MapStyle", miravolt_api::ObjectType_Asset);
    EXPECT_EQ(prompt.text, QStringLiteral("Tap to select a style"));
    EXPECT_FALSE(prompt.framed);
    // With no style to go by, the expected type passed as second argument picks the wording:
    // icon_style asks for an icon, and nullopt asks for a style.
    EXPECT_EQ(StylePreviewRules::preview(none, "icon_style", "ProposedIconM4", miravolt_api::ObjectType_Asset).text,
              QStringLiteral("Tap to select an icon"));
}

TEST(StylePreviewRulesTest, AssetTypeFieldsShowTheAssetAndTheSelectorDialogNeedsTheWorkstation)
{
    EXPECT_EQ(StylePreviewRules::objectTypeOf(testing_support::assetTypeField("MapStyle")), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(StylePreviewRules::objectTypeOf(testing_support::assetField("AssetNotes")), miravolt_api::ObjectType_Asset);
    EXPECT_TRUE(StylePreviewRules::isSelectorDialog(true, false));
    EXPECT_FALSE(StylePreviewRules::isSelectorDialog(true, true));
    EXPECT_FALSE(StylePreviewRules::isSelectorDialog(false, false));
}

// The outer spaces go, while case and inner spaces stay: " today " is kept as "today" and "Today +
// 7" is unchanged. A sign needs a number after it, so "today+" is invalid. Blank input is ignored
// with an empty text, not reported as an error.
TEST(TodayCalculationTest, AcceptsTodayWithAnOptionalOffset)
{
    using O = TodayCalculation::Outcome;
    const struct {
        const char *text;
        O outcome;
        const char *kept;
    } cases[] = {{"Today + 7", O::Accepted, "Today + 7"}, {"TODAY-3", O::Accepted, "TODAY-3"},
                 {" today ", O::Accepted, "today"},     {"today+", O::Invalid, "today+"},
                 {"tomorrow", O::Invalid, "tomorrow"},  {"  ", O::Ignored, ""}};
    for (const auto &c : cases) {
        const auto result = TodayCalculation::validate(QString::fromUtf8(c.text));
        EXPECT_EQ(result.outcome, c.outcome) << c.text;
        EXPECT_EQ(result.text, QString::fromUtf8(c.kept)) << c.text;
    }
    EXPECT_EQ(TodayCalculation::errorTitle(), QStringLiteral("Error"));
    const meta::FailurePtr result = TodayCalculation::errorResult();
    const auto *error = dynamic_cast<const meta::Err *>(result.get());
    // Stops here if the failure is of another class, as the next checks dereference the pointer.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->status(), meta::ErrStatusCode::unhandled);
    EXPECT_EQ(error->message(), "Invalid date format.\nPlease try again.");
}

namespace {

// Answers each request when the test completes it.
class ScriptedIssuer final : public ApiTokenIssuer {
public:
    std::vector<QString> names;
    // Empty until the first request, so a test may complete it only after generate() has passed
    // the name check. Each request replaces it, which leaves room for one waiting request.
    std::optional<meta::Completion<meta::Result<QString>>> pending;

    QCoro::Task<meta::Result<QString>> createToken(const api::SessionModel &, const QString &name) override
    {
        // A QCoro task runs at once up to its first suspension, so the name is recorded and the
        // completion exists by the time the call returns.
        names.push_back(name);
        pending.emplace();
        co_return co_await *pending;
    }
};

class GenerateTokenModelTest : public ::testing::Test {
protected:
    // `issuer` must stay declared above `previous`: members are initialised in declaration order,
    // and this call needs the finished issuer.
    GenerateTokenModelTest() : previous(setApiTokenIssuer(issuer)) {}
    // Puts the former issuer back, so that later tests do not reach this fixture's scripted one.
    ~GenerateTokenModelTest() override { setApiTokenIssuer(previous); }

    // The callbacks capture the fixture, so a model using them must not outlive it. The flag that
    // comes with a message is dropped, and only the text can be checked.
    GenerateTokenModel::Callbacks callbacks()
    {
        return {.onToken = [this](const std::optional<QString> &token) { tokens.push_back(token); },
                .onMessage = [this](bool, const QString &message) { messages.push_back(message); },
                .onClose = [this] { ++closes; }};
    }

    std::shared_ptr<ScriptedIssuer> issuer = std::make_shared<ScriptedIssuer>();
    std::shared_ptr<ApiTokenIssuer> previous;
    std::vector<std::optional<QString>> tokens;
    std::vector<QString> messages;
    int closes = 0;
};

} // namespace

TEST_F(GenerateTokenModelTest, TheNameIsCheckedBeforeAnyRequest)
{
    GenerateTokenModel model(callbacks());
    model.generate();
    // Three characters are still too few, since the length must exceed 3. An empty name gets a
    // message of its own, and neither case closes the dialog.
    model.setApplicationName(QStringLiteral("abc"));
    model.generate();
    EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("Application name needed to generate token"),
                                              QStringLiteral("Application name must be greater than 3 characters")}));
    EXPECT_TRUE(issuer->names.empty());
    EXPECT_EQ(closes, 0);
}

TEST_F(GenerateTokenModelTest, ATokenGoesToTheOwnerAndNeverToTheConsole)
{
    // Capturing starts before the model is made, so output from its whole life is searched for the
    // token.
    meta::ConsoleCapture console;
    GenerateTokenModel model(callbacks());
    model.setApplicationName(QStringLiteral(" abcd"));
    model.generate();
    ASSERT_EQ(issuer->names, std::vector<QString>{QStringLiteral(" abcd")}) << "the name goes as typed";
    EXPECT_TRUE(model.busy());
    EXPECT_FALSE(model.generateEnabled());
    model.generate();
    EXPECT_EQ(issuer->names.size(), 1u) << "one request at a time";

    issuer->pending->complete(meta::Result<QString>::success(QStringLiteral("s3cr3t-t0ken")));
    testing_support::processPendingEvents();
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(tokens, (std::vector<std::optional<QString>>{QStringLiteral("s3cr3t-t0ken")}));
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Successfully generated token")});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(console.text().find("s3cr3t"), std::string::npos);
}

TEST_F(GenerateTokenModelTest, NoTokenAndFailuresCloseTheDialog)
{
    GenerateTokenModel model(callbacks());
    model.setApplicationName(QStringLiteral("abcd"));
    model.generate();
    // A success without a value still reaches the owner, as nullopt, and closes the dialog without
    // a message.
    issuer->pending->complete(meta::Result<QString>::empty());
    testing_support::processPendingEvents();
    EXPECT_EQ(tokens, (std::vector<std::optional<QString>>{std::nullopt}));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(closes, 1);

    // The same model is used again after closing: it keeps its name, and the issuer sets up a new
    // completion for this request.
    model.generate();
    issuer->pending->complete(meta::Result<QString>(meta::Err(meta::ErrStatusCode::unhandled, "refused")));
    testing_support::processPendingEvents();
    EXPECT_EQ(tokens.size(), 1u) << "a failure leaves the owner's token alone";
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Error generating token")});
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(model.busy());
}
