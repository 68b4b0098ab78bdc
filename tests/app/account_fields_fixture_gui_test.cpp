// The user, group and extension configuration forms in the client, against the fixture server:
// user 1 "Dana Reyes" (a services account) shows her permission levels and check lists with her
// e-mail fixed, and lowering her asset level lowers her valuation level with it in the saved
// change set; user 2 "Sam Okafor" (no services account, locked "Read Only") shows "No valid
// email" and dimmed lists; group 1 shows its levels and lists; the extensions page hosts the
// extension grid and the flows page.
#include "object_page_steps.h"
#include "route_window.h"

#include "custom_fields/record_input_registry.h"
#include "custom_fields/user_account_inputs.h"
#include "custom_fields/user_account_rules.h"
#include "form/combo_box.h"
#include "form/enumeration_inputs.h"
#include "form/record_form.h"
#include "form/save_record_button.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "meta/values/api_version_gate.h"
#include "meta/metadata/api_version_gate.h"
#include "pages/object_page.h"
#include "record/field_services.h"
#include "support/screenshot.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using app_testing::rowOf;
using app_testing::showsLabel;

using lists_testing::waitUntil;

// The session's version gates and the custom input registry, as the client's wiring installs
// them.
class AccountFieldWiring {
public:
    // Each setter hands back what was installed before, so passing an empty value both clears the
    // global and yields the old one for the destructor. The body then installs the client's own
    // services and registry.
    AccountFieldWiring()
        : m_gate(meta::setApiVersionGate({})), m_olderThan(meta::setOlderThanApiVersion({})),
          m_session(meta::setFieldSessionProvider({}))
    {
        record::installFieldServices();
        custom_fields::installRecordInputRegistry();
    }
    // Puts back all four process-wide settings, so a later test in the same process finds what was
    // there before this object.
    ~AccountFieldWiring()
    {
        record::installRecordInputConfigurations(m_registry);
        meta::setApiVersionGate(m_gate);
        meta::setOlderThanApiVersion(m_olderThan);
        meta::setFieldSessionProvider(m_session);
    }
    // Not copyable: a second object would restore the same old settings again, possibly over newer
    // ones.
    AccountFieldWiring(const AccountFieldWiring &) = delete;
    AccountFieldWiring &operator=(const AccountFieldWiring &) = delete;

private:
    // Read by its own initialiser, which runs before the constructor's body, so it holds the
    // earlier registry and not the one installed there.
    record::RecordInputConfigurationsPtr m_registry = record::recordInputConfigurations();
    meta::ApiVersionGate m_gate;
    meta::OlderThanApiVersion m_olderThan;
    meta::FieldSessionProvider m_session;
};

// The names the check list of the row shows, in order.
QStringList checkListNames(form::RecordField *row)
{
    // A row that is null or has no check list yet gives an empty list. The waits can therefore
    // pass rowOf() straight in and poll until the expected number of names is there.
    QStringList names;
    if (auto *list = row ? row->findChild<custom_fields::PermissionCheckBoxField *>() : nullptr)
        for (QLabel *name : list->names())
            names << name->text();
    return names;
}

// Scrolls the page's form so that `row` is on screen.
void showRow(QWidget *page, QWidget *row)
{
    if (auto *form = page->findChild<form::RecordForm *>())
        form->ensureWidgetVisible(row);
    // Lets the scroll take effect before the caller takes its screenshot.
    testing_support::processPendingEvents();
}

meta::RecordKey objectOf(miravolt_api::ObjectType type, int id)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(type, {.id = id}));
}

// Reads the level out of either form a value can carry it in, a plain number or an enumeration
// member, so the tests can compare it with a Permission constant in both cases. A payload of any
// other kind gives none, which equals no level. `row` must not be null.
std::optional<std::int64_t> level(form::RecordField *row)
{
    const meta::ValuePtr value = row->fieldState().currentValue();
    const meta::LooseValue loose = value ? value->loosePayload() : meta::LooseValue();
    if (const auto *number = std::get_if<std::int64_t>(&loose))
        return *number;
    if (const auto *member = std::get_if<meta::WireEnumValue>(&loose))
        return member->number();
    return std::nullopt;
}

// Members are destroyed in reverse order: the window with its pages goes first, while the gates
// and the input registry are still installed, then the wiring restores the old settings, and the
// client goes last.
class AccountFieldsInTheClient : public ::testing::Test {
protected:
    app_testing::WiredClient client;
    AccountFieldWiring wiring;
    app_testing::RouteWindow window{QSize(1100, 1400)};
};

TEST_F(AccountFieldsInTheClient, AUserWithAServicesAccountKeepsHerValuationLevelUnderHerAssetLevel)
{
    // A QPointer turns null if the page is deleted while the test processes events, where a plain
    // pointer would dangle.
    QPointer<pages::ObjectPage> page = window.showObject(objectOf(miravolt_api::ObjectType_User, 1));
    ASSERT_TRUE(page);
    // The rows and the names in their lists arrive over several event rounds, so this waits for
    // the expected counts, two reports and one group. The names themselves are compared
    // afterwards, which gives a readable difference when one is wrong.
    ASSERT_TRUE(waitUntil([&] {
        return rowOf(page, "AssetsPermission") && rowOf(page, "AssetValuationPermission") &&
               checkListNames(rowOf(page, "ReportsPermission")).size() == 2 &&
               checkListNames(rowOf(page, "GroupMembership")).size() == 1 && rowOf(page, "Email");
    }));
    EXPECT_EQ(checkListNames(rowOf(page, "ReportsPermission")),
              (QStringList{QStringLiteral("Asset summary"), QStringLiteral("Work orders")}));
    EXPECT_EQ(checkListNames(rowOf(page, "FacilityPermissions")), QStringList{QStringLiteral("Depot")});
    EXPECT_EQ(checkListNames(rowOf(page, "GroupMembership")), QStringList{QStringLiteral("Field staff")});
    EXPECT_TRUE(rowOf(page, "Email")->fieldState().readOnly()) << "the e-mail names the services account";
    // The opposite of user 2, whose DisplayName row is expected to be empty and whose page shows
    // the label looked for on the next line.
    EXPECT_FALSE(rowOf(page, "DisplayName")->isEmptyRow());
    EXPECT_FALSE(showsLabel(page, QStringLiteral("No valid email")));

    form::RecordField *assets = rowOf(page, "AssetsPermission");
    form::RecordField *valuation = rowOf(page, "AssetValuationPermission");
    auto *field = assets->findChild<custom_fields::ObjectPermissionField *>();
    // Checked before the waits below, which follow both pointers without looking at them again.
    ASSERT_TRUE(field && field->input()->dropdown());
    // Both levels load the one enumeration at once; each drop-down shows it when it arrives.
    ASSERT_TRUE(waitUntil([&] {
        return field->input()->dropdown()->loaded() &&
               valuation->findChild<form::EnumerationInput *>()->dropdown()->loaded();
    }));
    form::ComboBox<miravolt_api::EnumerationItem> *combo = field->input()->dropdown()->comboBox();
    ASSERT_TRUE(combo);
    // The starting level has to be above ReadOnly, or choosing ReadOnly later would not lower
    // anything.
    EXPECT_EQ(combo->closedText(), "Edit");
    showRow(page, rowOf(page, "GroupMembership"));
    testing_support::saveScreenshot(page.data(), QStringLiteral("account_fields_user_with_services_account"));

    // The user lowers "Assets permission" to ReadOnly: the valuation level follows.
    client.server().control("DELETE", QStringLiteral("journal"));
    combo->openMenu();
    // The row is looked up by its text among the texts the open menu shows, so the test does not
    // depend on their order. indexOf() gives -1 for a missing text, which the next check stops
    // before it is used as a row.
    const qsizetype row = combo->shownTexts().indexOf(QStringLiteral("ReadOnly"));
    ASSERT_GE(row, 0) << combo->shownTexts().join(',').toStdString();
    combo->chooseShownRow(int(row));
    // The test touches only the asset level, so the valuation level can reach ReadOnly only
    // through the rule that ties the two. While the level is none or still the old one the
    // comparison is false and the wait goes on.
    ASSERT_TRUE(waitUntil([&] { return level(valuation) == miravolt_api::Permission_ReadOnly; }));
    EXPECT_EQ(level(assets), miravolt_api::Permission_ReadOnly);
    // The control is asked for again at each use and not kept, since it may appear only once the
    // page has unsaved changes.
    ASSERT_TRUE(waitUntil([&] { return page->hasUnsavedChanges() && page->saveControl(); }));
    // The press waits until the control's rules hold no `op`.
    ASSERT_TRUE(waitUntil([&] { return !page->saveControl()->rules().op; }));
    page->saveControl()->press();
    QJsonArray updates;
    // The save travels to the server asynchronously, so the journal is polled; the lambda leaves
    // the last answer in `updates` for the checks below.
    ASSERT_TRUE(waitUntil([&] {
        updates = client.server().journal(QStringLiteral("AccountService/UpdateUser"));
        return !updates.isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    const QJsonObject updated = sent["Updated"].toObject();
    EXPECT_EQ(updated["AssetsPermission"].toString(), "Permission_ReadOnly") << QJsonDocument(sent).toJson().toStdString();
    EXPECT_EQ(updated["AssetValuationPermission"].toString(), "Permission_ReadOnly")
        << QJsonDocument(sent).toJson().toStdString();
    // "Updated" carries the values and "Changes" the names of the changed fields. The valuation
    // level was never chosen by hand, so finding its name here shows that a change made by the
    // rule is saved like one made by the user.
    const QJsonArray changes = sent["Changes"].toArray();
    EXPECT_TRUE(changes.contains(QStringLiteral("AssetsPermission")) &&
                changes.contains(QStringLiteral("AssetValuationPermission")))
        << QJsonDocument(sent).toJson().toStdString();
}

TEST_F(AccountFieldsInTheClient, AUserWithoutAServicesAccountShowsNoValidEmail)
{
    QPointer<pages::ObjectPage> page = window.showObject(objectOf(miravolt_api::ObjectType_User, 2));
    ASSERT_TRUE(page);
    // Two report names are expected here as well: the locked user still sees his lists, only their
    // boxes cannot be used.
    ASSERT_TRUE(waitUntil([&] {
        return rowOf(page, "ServiceErrorField") && checkListNames(rowOf(page, "ReportsPermission")).size() == 2;
    }));
    // Waited for separately, because the row's being there does not mean that its text is shown
    // yet.
    ASSERT_TRUE(waitUntil([&] { return showsLabel(page, QStringLiteral("No valid email")); }));
    EXPECT_TRUE(rowOf(page, "DisplayName")->isEmptyRow());
    EXPECT_TRUE(rowOf(page, "Role")->isEmptyRow());
    // Sam is locked "Read Only": his lists are dimmed, his e-mail fixed, the Miravolt flags not.
    for (QCheckBox *check :
         rowOf(page, "ReportsPermission")->findChild<custom_fields::PermissionCheckBoxField *>()->checkBoxes())
        EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(rowOf(page, "Email")->fieldState().readOnly());
    // Checked so that a change which makes the whole form read-only for a locked user does not go
    // unnoticed.
    EXPECT_FALSE(rowOf(page, "MiravoltUser")->fieldState().readOnly());
    EXPECT_FALSE(rowOf(page, "MiravoltAdministrator")->fieldState().readOnly());
    // Nothing is compared after this; it only keeps the screenshot from showing a drop-down that
    // is still loading.
    ASSERT_TRUE(waitUntil([&] {
        auto *input = rowOf(page, "AssetsPermission")->findChild<form::EnumerationInput *>();
        return input && input->dropdown() && input->dropdown()->loaded();
    }));
    testing_support::saveScreenshot(page.data(), QStringLiteral("account_fields_user_without_services_account"));
}

TEST_F(AccountFieldsInTheClient, AGroupShowsItsLevelsAndItsLists)
{
    QPointer<pages::ObjectPage> page = window.showObject(objectOf(miravolt_api::ObjectType_Group, 1));
    ASSERT_TRUE(page);
    // Both rows may still be missing in the first rounds; checkListNames() then gives an empty
    // list and the wait continues.
    ASSERT_TRUE(waitUntil([&] {
        return checkListNames(rowOf(page, "ReportsPermission")).size() == 2 &&
               checkListNames(rowOf(page, "FacilityPermissions")).size() == 1;
    }));
    form::RecordField *valuation = rowOf(page, "AssetValuationPermission");
    // A group's valuation level uses the same kind of field as a user's asset level. The check
    // also protects the wait below, which uses the row without testing it.
    ASSERT_TRUE(valuation && valuation->findChild<custom_fields::ObjectPermissionField *>());
    // The combo box is part of the condition because it is dereferenced right after the wait.
    ASSERT_TRUE(waitUntil([&] {
        auto *input = valuation->findChild<form::EnumerationInput *>();
        return input->dropdown() && input->dropdown()->loaded() && input->dropdown()->comboBox();
    }));
    EXPECT_EQ(valuation->findChild<form::EnumerationInput *>()->dropdown()->comboBox()->closedText(), "ReadOnly");
    testing_support::saveScreenshot(page.data(), QStringLiteral("account_fields_group"));
}

TEST_F(AccountFieldsInTheClient, TheExtensionsPageHostsTheGridAndTheFlowsPage)
{
    QPointer<pages::ObjectPage> page =
        window.showObject(objectOf(miravolt_api::ObjectType_ExtensionConfiguration, 1));
    ASSERT_TRUE(page);
    custom_fields::ConnectionFlowsFields *flows = nullptr;
    // `flows` is assigned inside the condition, and only once the extension grid has been found.
    // The wait succeeds when both exist, so `flows` is not null after it.
    ASSERT_TRUE(waitUntil([&] {
        return page->findChild<custom_fields::ExtensionConfigurationFields *>() &&
               (flows = page->findChild<custom_fields::ConnectionFlowsFields *>());
    }));
    // The flows page sits in a box of fixed height within the form and does not grow with its
    // content.
    EXPECT_EQ(flows->height(), custom_fields::ConnectionFlowsFields::boxHeight);
    // The rows keep their labels around the hosted screens.
    EXPECT_TRUE(showsLabel(page, QStringLiteral("Connection flows")));
    EXPECT_TRUE(showsLabel(page, QStringLiteral("Get extension configurations")));
    testing_support::saveScreenshot(page.data(), QStringLiteral("account_fields_extensions_page"));
}

} // namespace
