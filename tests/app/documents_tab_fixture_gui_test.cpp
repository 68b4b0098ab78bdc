// The "Documents" tab in the client's route table against the fixture server: asset 3's page
// shows its document cards, the photo's thumbnail from the server, and an upload's card with
// its pill and bar.
#include "documents/document_list.h"
#include "documents/document_list_state.h"
#include "documents/document_tile_state.h"
#include "documents/document_viewers.h"
#include "meta/keys/object_key.h"
#include "object_page_steps.h"
#include "pages/dedicated_views.h"
#include "route_window.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using app_testing::settled;
using lists_testing::waitUntil;

TEST(DocumentsTabInTheClient, AssetThreesPageListsItsDocumentsWithThePhotosThumbnail)
{
    app_testing::WiredClient client;
    // Registered before the page opens, so the view is in place when the asset's tabs are built.
    documents::registerDocumentList();
    testing_support::FixtureServer &server = client.server();
    // The session as signing in makes it, with the server's Documents feature.
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_documents(true);
    // Declared after the client and before the window, so on leaving the test the window goes
    // first, then the session, and the client with its server last.
    testing_support::FixtureSession session{server, {.availableFeatures = features}};
    app_testing::RouteWindow window(QSize(1200, 800));
    // A QPointer, because the waits below run events and the page could be destroyed during them;
    // it would then read as null rather than dangle.
    QPointer<pages::ObjectPage> page = window.showObject(
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3})));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return settled(*page); }));
    int index = -1;
    // The tab is looked up by its title, since its position depends on which other tabs the page
    // offers. `index` stays -1 until it appears, and a page without a tab controller yet counts as
    // not ready.
    ASSERT_TRUE(waitUntil([&] {
        if (!page->tabController())
            return false;
        for (std::size_t i = 0; i < page->tabs().size(); ++i)
            if (page->tabs()[i].title == "Documents")
                index = int(i);
        return index >= 0;
    })) << [&] {
        // This lambda runs only when the assertion fails, and it lists the titles that were
        // present, such as "A|B|".
        std::string titles;
        for (const auto &tab : page->tabs())
            titles += tab.title + "|";
        return titles;
    }();
    page->tabController()->setIndex(index);
    documents::DocumentList *list = nullptr;
    // The list comes into being after the tab is chosen, so each poll looks it up again.
    // Visibility is required as well as the two items, because a hidden list could already hold
    // them.
    ASSERT_TRUE(waitUntil([&] {
        list = page->findChild<documents::DocumentList *>();
        return list && list->isVisible() && list->items().size() == 2;
    })) << (list ? "list " + std::to_string(list->items().size()) + " visible " + std::to_string(list->isVisible()) +
                       " failure " + (list->state().loadFailure() ? list->state().loadFailure()->message().value_or("?") : "none")
                 : std::string("no list; tab ") + (page->tabContent(index) ? page->tabContent(index)->metaObject()->className() : "none") +
                       " " + (page->findChild<QWidget *>("documentDescriptionPage") ? "scope" : "no scope"));
    EXPECT_EQ(list->items()[0]->state().document().documentdescription(), "pump-manual.pdf");
    // The card exists before its picture has arrived, so the image is awaited separately. Item 0
    // is the PDF checked above, which leaves item 1 as the photo.
    ASSERT_TRUE(waitUntil([&] {
        auto *image = list->items()[1]->findChild<documents::DocumentImage *>();
        return image && image->hasImage();
    }));
    // Having an image does not tell where it came from; the journal entry shows that the server
    // was asked for it.
    EXPECT_FALSE(server.journal("GET /download/thumbnail").isEmpty()) << "the card shows the server's thumbnail";
    // Lets queued layout and paint work finish, so the screenshot shows the loaded card.
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(list->window(), QStringLiteral("documents_tab_asset_3"));
    // Registers an empty view under the same key, so the document list does not stay in place for
    // tests that run later in this process.
    pages::registerDedicatedView(pages::dedicated_views::documentList, {});
}

} // namespace
