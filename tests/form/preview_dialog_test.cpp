// The form-configuration preview: a new defect (or action) key, the header fetched once, the
// object page asked for with the configuration and the initial source, an empty body when
// the header fails, and the dialog filling the screen.
#include "form/preview_form_configuration_dialog.h"

#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/runtime/async.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/defect.pb.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// The object the preview starts from. Its number, 21, comes back as the standard defect id of the
// new defect.
miravolt_api::ObjectKey standardDefect()
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_StandardDefect);
    key.set_int32value(21);
    return key;
}

TEST(PreviewDialogTest, ShowsTheObjectPageOfANewDefectFromTheStandardDefect)
{
    testing_support::FakeClock clock;
    std::vector<form::PreviewPageRequest> requests;
    // Replaces the global page factory with one that records each request and returns a plain
    // label, so the dialog can be tested without a real object page. The earlier factory goes back
    // in at the end.
    const auto previous = form::setPreviewPageFactory([&requests](const form::PreviewPageRequest &request, QWidget *parent) {
        requests.push_back(request);
        auto *page = new QLabel(QStringLiteral("object page"), parent);
        page->setObjectName(QStringLiteral("PreviewPage"));
        return page;
    });
    int fetches = 0;
    meta::Completion<std::optional<miravolt_api::ObjectHeader>> answer;
    const auto fetch = [&](const miravolt_api::ObjectKey &key) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
        ++fetches;
        EXPECT_EQ(key.int32value(), 21);
        // The copy shares its state with answer, so completing answer below wakes this fetch and
        // the test decides when the header arrives.
        meta::Completion<std::optional<miravolt_api::ObjectHeader>> waited = answer;
        co_return co_await waited;
    };
    miravolt_api::FormConfig config;
    config.add_excludegroups("Costs");
    form::PreviewFormConfigurationDialog dialog(QStringLiteral("Preview Defect Form"), config, standardDefect(), fetch);
    dialog.show();
    testing_support::processPendingEvents();
    EXPECT_EQ(dialog.geometry(), QGuiApplication::primaryScreen()->geometry());
    // The dialog is already up and filling the screen, but it has no body until the header is
    // there.
    EXPECT_FALSE(dialog.body());
    // The key is not the one passed in: a standard defect leads to a new item of type Defect.
    EXPECT_EQ(dialog.recordKey().objectKey().objecttype(), miravolt_api::ObjectType_Defect);
    EXPECT_TRUE(meta::isNewItem(dialog.recordKey()));
    EXPECT_EQ(dialog.recordKey().typeParameter(), "");

    miravolt_api::ObjectHeader header;
    header.mutable_attributesetkey()->set_int32value(6);
    answer.complete(header);
    testing_support::processPendingEvents();
    ASSERT_TRUE(dialog.body());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].formConfig->excludegroups(0), "Costs");
    // The initial source joins two origins: 21 is the number of the standard defect's key, and 6
    // is the attribute set of the fetched header.
    const auto *source = dynamic_cast<const miravolt_api::DefectEntity *>(requests[0].initialSource.get());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->record().stddefectid().value(), 21);
    EXPECT_EQ(source->attributeid().value(), 6);
    EXPECT_EQ(fetches, 1);
    testing_support::saveScreenshot(&dialog, QStringLiteral("preview_form_configuration_dialog"));

    // Without a header only the title and the close button show.
    meta::ConsoleCapture console;
    const auto none = [](const miravolt_api::ObjectKey &) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
        co_return std::nullopt;
    };
    // This dialog is never shown, so the fetch starts with its construction. Its answer is empty,
    // and the request count stays at 1 because the page factory is not called.
    form::PreviewFormConfigurationDialog failed(QStringLiteral("Preview Defect Form"), std::nullopt, standardDefect(), none);
    testing_support::processPendingEvents();
    EXPECT_FALSE(failed.body());
    EXPECT_EQ(requests.size(), 1u);
    ASSERT_TRUE(failed.findChild<QLabel *>(QStringLiteral("PreviewTitle")));
    form::setPreviewPageFactory(previous);
}

} // namespace
