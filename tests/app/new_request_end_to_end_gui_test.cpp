// A new request made from the app drawer, end to end against the fixture server: the user fills
// the prefilled form and saves it; the request's own page takes the place of the form's tab,
// loaded under the key the server gave it, without asking about unsaved changes and without a
// second create call.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "pages/object_page.h"
#include "shell/models/routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <gtest/gtest.h>

namespace new_request_end_to_end {

using namespace end_to_end_testing;

class NewRequestEndToEnd : public ClientEndToEnd {
protected:
    // The shown object page, when it is the page of the request `id` and has loaded its form.
    pages::ObjectPage *requestPage(int id)
    {
        for (auto *page : root()->findChildren<pages::ObjectPage *>())
            if (const miravolt_api::ObjectKey &key = page->arguments().recordKey.objectKey();
                page->isVisible() && key.objecttype() == miravolt_api::ObjectType_Request && key.int32value() == id &&
                fieldEdit(page, "RequestDetail"))
                return page;
        return nullptr;
    }
};

TEST_F(NewRequestEndToEnd, SavedRequestOpensUnderItsServerKeyInPlaceOfTheForm)
{
    startClient();
    signInToHome();
    shell::ContextMenuRow *entry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (entry = drawerRow(root(), shell::DrawerEntry::NewRequest)) != nullptr; }));
    shell::Routes::clearTabGuard();
    click(entry);

    QWidget *form = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        form = requestPage(0);
        return form && saveBadge(form) > 0;
    })) << desktopTabTitles().join(", ").toStdString();
    EXPECT_TRUE(desktopTabTitles().contains(QStringLiteral("New Request")));
    typeIntoEditor(fieldEdit(form, "RequestDetail"), QStringLiteral("Leaking tap in the staff kitchen"));
    ASSERT_TRUE(waitUntil([&] { return (form = requestPage(0)) && saveBadge(form) > 3; }));
    screenshot(QStringLiteral("new_request_filled"));
    // The request's page opens as a new tab: the guard against a double tap opening two tabs
    // is lifted, as a second after the form's tab opened.
    shell::Routes::clearTabGuard();
    save(form);

    // The request's page under its new key, loaded, with its title on its tab.
    const auto loaded = [&] {
        pages::ObjectPage *page = requestPage(100);
        return page && !textShown(QStringLiteral("loading ...")) && !desktopTabTitles().contains(QStringLiteral("New Request")) &&
               desktopTabTitles().filter(QStringLiteral("Leaking tap")).size() == 1;
    };
    const bool shownInTime = waitUntil([&] { return loaded() || textShown(QStringLiteral("You have unsaved changes")); }, 30'000);
    screenshot(QStringLiteral("new_request_saved"));
    QStringList methods;
    for (const QJsonValue &call : server->journal())
        methods << call.toObject()["method"].toString();
    const std::string printed = console.text();
    ASSERT_TRUE(shownInTime && loaded()) << "tabs: " << desktopTabTitles().join(", ").toStdString() << topTexts().toStdString()
                                         << "\ncalls: " << methods.join(", ").toStdString()
                                         << "\nconsole:\n" << printed.substr(printed.size() > 8000 ? printed.size() - 8000 : 0);
    EXPECT_FALSE(textShown(QStringLiteral("You have unsaved changes")));
    EXPECT_EQ(server->journal(QStringLiteral("RequestService/CreateRequest")).size(), 1);
    EXPECT_EQ(fieldText(requestPage(100), "RequestDetail"), QStringLiteral("Leaking tap in the staff kitchen"));
}

} // namespace new_request_end_to_end
