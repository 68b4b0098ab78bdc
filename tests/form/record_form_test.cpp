// The record form over a fake controller: rows of the shipped asset form in one and two
// columns, kept rows while typing, collapsing, the choice of inputs and custom inputs, the
// field menu, labels, and the formatted text and loading overlay.
#include "form/formatted_text.h"
#include "form/record_form.h"
#include "wire/json_text.h"

#include "api/helpers/info_notification.h"
#include "api/session/deployment_configuration.h"
#include "form/compact_form_field_item.h"
#include "form/custom_input_builders.h"
#include "form/field_menu_commands.h"
#include "form/hierarchy_inputs.h"
#include "form/simple_text_editing_input.h"
#include "meta/log/console.h"
#include "meta/metadata/attribute_reference.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"
#include "meta/results/err.h"
#include "meta/values/string_value.h"
#include "widgets/display/form_field_label.h"
#include "widgets/display/progress_circle.h"
#include "widgets/display/refresh_status.h"
#include "widgets/theme/miravolt_theme.h"
#include "miravolt_software/api_v4/map_view.pb.h"
#include "meta/runtime/async.h"
#include "meta/settings/settings_catalogue.h"
#include "record/record_input_configurations.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/test_record_state.h"

#include "record_form_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPointingDevice>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace form_testing;
using form::RecordForm;
using testing_support::processPendingEvents;
using testing_support::saveScreenshot;

void setSetting(const meta::SettingPtr<bool> &setting, bool on)
{
    meta::setSetting.dispatch(meta::ISettingPtr(setting->update(on)));
    processPendingEvents();
}

form::RecordFormState::Services services()
{
    form::RecordFormState::Services services;
    services.sessionFacts = [] { return serverOf("4.4.3"); };
    services.fetchAssetHeader = [](std::int32_t) -> QCoro::Task<std::optional<miravolt_api::ObjectHeader>> {
        co_return std::nullopt;
    };
    return services;
}

// The Tab stops of `view`'s window in the order of its focus chain (the visible widgets that
// take the Tab key), each named by its row's item key and its class: the order a user tabs
// through the rows in.
std::vector<QString> tabStops(const RecordForm &view)
{
    QHash<const QWidget *, QString> rows;
    for (const auto &item : *view.state().visibleItems()) {
        if (const auto *field = std::get_if<record::FormFieldData>(&item)) {
            if (const QWidget *row = view.fieldRow(QString::fromStdString(field->key())))
                rows.insert(row, QString::fromStdString(field->key()));
        } else if (const QWidget *row = view.groupRow(QString::fromStdString(std::get<record::FormHeaderData>(item).key()))) {
            rows.insert(row, QString::fromStdString(std::get<record::FormHeaderData>(item).name));
        }
    }
    std::vector<QString> stops;
    QWidget *window = view.window();
    int steps = 0;
    for (QWidget *at = window->nextInFocusChain(); at != window && ++steps < 100000; at = at->nextInFocusChain()) {
        if ((at->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !at->isVisible())
            continue;
        QString key = QStringLiteral("(no row)");
        for (const QWidget *up = at; up; up = up->parentWidget())
            if (const auto found = rows.constFind(up); found != rows.constEnd()) {
                key = found.value();
                break;
            }
        stops.push_back(key + QLatin1Char(' ') + QLatin1String(at->metaObject()->className()));
    }
    return stops;
}

// The first place where two lists of Tab stops part, for a failure's message.
std::string firstDifference(const std::vector<QString> &got, const std::vector<QString> &wanted)
{
    std::size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at])
        ++at;
    const auto around = [at](const std::vector<QString> &list) {
        QStringList part;
        for (std::size_t i = at > 2 ? at - 2 : 0; i < list.size() && i < at + 4; ++i)
            part << list[i];
        return part.join(QStringLiteral(", ")).toStdString();
    };
    return "stop " + std::to_string(at) + " of " + std::to_string(got.size()) + " against " +
           std::to_string(wanted.size()) + ": [" + around(got) + "] against [" + around(wanted) + "]";
}

class RecordFormTest : public ::testing::Test {
protected:
    std::unique_ptr<RecordForm> openForm(form::RecordFormInputs inputs = {}, QSize size = QSize(900, 700))
    {
        auto view = std::make_unique<RecordForm>(controller, std::move(inputs), std::function<void()>{}, services());
        view->resize(size);
        view->show();
        settle(*view);
        return view;
    }
    static void settle(RecordForm &view)
    {
        for (int turn = 0; turn < 100 && !view.complete(); ++turn)
            processPendingEvents();
        processPendingEvents();
    }
    static std::vector<QString> groupNames(const RecordForm &view)
    {
        std::vector<QString> names;
        for (const auto &item : *view.state().visibleItems())
            if (const auto *header = std::get_if<record::FormHeaderData>(&item); header && !header->isSubGroup)
                names.push_back(QString::fromStdString(header->name));
        return names;
    }

    ScopedFormPreferences preferences;
    std::shared_ptr<testing_support::FakeFormController> controller = assetController();
};

TEST_F(RecordFormTest, ShowsTheAssetFormInGroupsInOneAndTwoColumns)
{
    for (const bool compact : {false, true}) {
        setSetting(meta::showCompactView(), compact);
        for (const bool columns : {false, true}) {
            SCOPED_TRACE(std::string(compact ? "compact " : "") + (columns ? "two columns" : "one column"));
            setSetting(meta::multiColumnLayoutSetting(), columns);
            auto view = openForm({}, QSize(1300, 800));
            ASSERT_TRUE(view->complete());
            const auto names = groupNames(*view);
            ASSERT_GE(names.size(), 10u);
            EXPECT_EQ(names.front(), "Identity");
            EXPECT_EQ(names.back(), "System User Fields");
            // Every visible item has its row under its key.
            for (const auto &item : *view->state().visibleItems()) {
                if (const auto *field = std::get_if<record::FormFieldData>(&item)) {
                    EXPECT_TRUE(view->fieldRow(QString::fromStdString(field->key()))) << field->key();
                }
            }
            EXPECT_TRUE(view->controlButtons());
            EXPECT_FALSE(view->overlay());
            if (columns) {
                EXPECT_EQ(view->columns(), compact ? 2 : 2);
            }
            saveScreenshot(view.get(), QStringLiteral("record_form_%1_%2")
                                           .arg(compact ? "compact" : "plain", columns ? "two_columns" : "one_column"));
        }
    }
    setSetting(meta::showCompactView(), false);
    setSetting(meta::multiColumnLayoutSetting(), false);

    // The valuation and inspection tabs show their own groups; a disposed asset that is no
    // valuation asset shows all six valuation sub-groups, retirement included, and the list of
    // its transactions.
    auto disposed = form_testing::pumpAsset();
    disposed->set_status("Disposed");
    controller = testing_support::FakeFormController::forObject(objectKey(miravolt_api::ObjectType_Asset, 3), disposed,
                                                                shippedForm("asset_view"));
    auto valuation = openForm({.tabID = std::string("asset_valuation")});
    EXPECT_EQ(groupNames(*valuation), std::vector<QString>{"Valuation"});
    std::vector<std::string> subGroups;
    for (const auto &item : *valuation->state().visibleItems())
        if (const auto *header = std::get_if<record::FormHeaderData>(&item); header && header->isSubGroup)
            subGroups.push_back(header->name);
    ASSERT_EQ(subGroups.size(), 7u);
    EXPECT_EQ(subGroups[5], "Retirement Details");
    EXPECT_EQ(subGroups.back(), "Transactions");
    saveScreenshot(valuation.get(), QStringLiteral("record_form_valuation"));
    auto inspection = openForm({.tabID = std::string("inspection_form")});
    EXPECT_EQ(groupNames(*inspection), std::vector<QString>{"Inspection"});
}

TEST_F(RecordFormTest, TwoColumnsNeedAWideBody)
{
    setSetting(meta::multiColumnLayoutSetting(), true);
    auto view = openForm({}, QSize(700, 600));
    EXPECT_EQ(view->columns(), 1);
    view->resize(1400, 600);
    processPendingEvents();
    EXPECT_EQ(view->columns(), 2);
    setSetting(meta::multiColumnLayoutSetting(), false);
}

TEST_F(RecordFormTest, ATwoColumnFormHiddenWhileItsRowsAreMadeShowsNoRowOutOfPlace)
{
    setSetting(meta::multiColumnLayoutSetting(), true);
    RecordForm view(controller, {}, std::function<void()>{}, services());
    view.resize(1300, 800);
    view.show();
    // The first screenful is placed; the form goes out of sight (another tab) while the
    // next rows are made, and comes back before the rest.
    QCoreApplication::sendPostedEvents();
    view.hide();
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(view.complete());
    // Rows waiting for their place stay out of sight, not shown loose in the content.
    const auto looseRows = [&view] {
        int loose = 0;
        for (auto *row : view.widget()->findChildren<form::RecordField *>(Qt::FindDirectChildrenOnly))
            loose += row->isVisible() ? 1 : 0;
        return loose;
    };
    view.show();
    EXPECT_EQ(looseRows(), 0);
    settle(view);
    ASSERT_TRUE(view.complete());
    EXPECT_EQ(looseRows(), 0);
    int shown = 0;
    for (auto *row : view.findChildren<form::RecordField *>())
        shown += row->isVisible() ? 1 : 0;
    EXPECT_GT(shown, 100);
    setSetting(meta::multiColumnLayoutSetting(), false);
}

TEST_F(RecordFormTest, ATwoColumnFormMadeInSlicesLaysItsRowsOutAFewDozenATurnAndEndsAsLaidOutAfresh)
{
    setSetting(meta::multiColumnLayoutSetting(), true);
    const auto madeRows = [](const QWidget &form) {
        return int(form.findChildren<form::RecordField *>().size() + form.findChildren<form::RecordGroup *>().size());
    };
    const auto shownRows = [](const QWidget &form) {
        std::vector<form::RecordField *> shown;
        for (auto *row : form.findChildren<form::RecordField *>())
            if (row->isVisible())
                shown.push_back(row);
        return shown;
    };
    struct Place {
        QPoint at;
        QSize size;
        bool operator==(const Place &) const = default;
    };
    const auto places = [&shownRows](const RecordForm &form) {
        std::vector<Place> all;
        for (form::RecordField *row : shownRows(form))
            all.push_back({row->mapTo(form.widget(), QPoint()), row->size()});
        return all;
    };
    int all = 0;
    std::size_t allShown = 0;
    {
        auto settled = openForm({}, QSize(1300, 800));
        ASSERT_TRUE(settled->complete());
        all = madeRows(*settled);
        allShown = shownRows(*settled).size();
    }
    ASSERT_GT(allShown, 150u);
    RecordForm view(controller, {}, std::function<void()>{}, services());
    view.resize(1300, 800);
    view.show();
    // Each turn either makes rows, kept out of sight, or places rows in the two columns, a few
    // dozen at the most: the first screenful, then the rows made since.
    int made = madeRows(view);
    std::size_t shown = shownRows(view).size();
    int layoutTurns = 0;
    for (int turn = 0; turn < 200 && !view.complete(); ++turn) {
        QCoreApplication::sendPostedEvents();
        const int madeNow = madeRows(view);
        const std::size_t shownNow = shownRows(view).size();
        if (turn > 0) {
            EXPECT_LE(shownNow, shown + 30) << "turn " << turn;
            EXPECT_TRUE(madeNow == made || shownNow == shown) << "turn " << turn;
        }
        layoutTurns += shownNow > shown ? 1 : 0;
        made = madeNow;
        shown = shownNow;
    }
    ASSERT_TRUE(view.complete());
    EXPECT_EQ(made, all);
    EXPECT_GE(layoutTurns, 4);
    processPendingEvents();
    EXPECT_EQ(shownRows(view).size(), allShown);
    // Where the rows stand is where the form's layouts put them when laid out afresh.
    const std::vector<Place> before = places(view);
    for (QWidget *widget : view.widget()->findChildren<QWidget *>())
        if (widget->layout())
            widget->layout()->invalidate();
    view.widget()->layout()->invalidate();
    processPendingEvents();
    EXPECT_TRUE(before == places(view));
    setSetting(meta::multiColumnLayoutSetting(), false);
}

TEST_F(RecordFormTest, TypingKeepsEveryRowFocusAndCaret)
{
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "two columns" : "one column");
        setSetting(meta::multiColumnLayoutSetting(), columns);
        controller = assetController();
        auto view = openForm({}, QSize(1300, 800));
        const QString key = QStringLiteral("asset_identity.Identity.AssetDescription");
        form::RecordField *row = view->fieldRow(key);
        ASSERT_TRUE(row);
        // The description is a growing multi-line editor.
        auto *editor = qobject_cast<QPlainTextEdit *>(row->focusTarget());
        ASSERT_TRUE(editor);

        QHash<QString, QWidget *> before;
        for (const auto &item : *view->state().visibleItems())
            if (const auto *field = std::get_if<record::FormFieldData>(&item))
                before.insert(QString::fromStdString(field->key()), view->fieldRow(QString::fromStdString(field->key())));

        QPointer<QWidget> frameBefore = row->frame();
        QPointer<QWidget> bodyBefore = row->parentWidget();
        // A tap on the row gives the input the focus.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, 2));
        processPendingEvents();
        EXPECT_TRUE(editor->hasFocus());
        // The focus stays in the row while it is drawn again: an input below it that took the
        // focus on the way would open its picker.
        QStringList focusedElsewhere;
        const QMetaObject::Connection watching =
            QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
                if (now && now != row && !row->isAncestorOf(now))
                    focusedElsewhere << QString::fromLatin1(now->metaObject()->className());
            });
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, " A");
        processPendingEvents();
        QObject::disconnect(watching);
        EXPECT_TRUE(focusedElsewhere.isEmpty()) << focusedElsewhere.join(", ").toStdString();

        EXPECT_EQ(editor->toPlainText(), "Inlet Pump 1 A");
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(editor->textCursor().position(), editor->toPlainText().size());
        const meta::LooseValue written = controller->records->state->objectRecord()["AssetDescription"];
        ASSERT_TRUE(std::holds_alternative<std::string>(written));
        EXPECT_EQ(std::get<std::string>(written), "Inlet Pump 1 A");
        EXPECT_EQ(row->focusTarget(), editor);
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_EQ(view->fieldRow(it.key()), it.value()) << it.key().toStdString();
        // The changed row is highlighted.
        auto *frame = qobject_cast<form::CompactFormFieldItem *>(row->frame());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->rules().background(), form::CompactFormFieldItemRules::Background::Highlighted);
        // Drawn again in place: the same frame and group body, the input box filled with the
        // highlight, the label the one shown.
        EXPECT_EQ(frame, frameBefore.data());
        EXPECT_EQ(row->parentWidget(), bodyBefore.data());
        const QColor highlight = widgets::MiravoltTheme::of(frame).highlightedListItemColor();
        EXPECT_EQ(frame->inputBoxFill(), highlight);
        const QRect box = frame->inputBoxRect();
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(frame->grab().toImage().pixelColor(box.right() - 4, box.bottom() - 4), highlight);
        ASSERT_TRUE(row->label());
        EXPECT_TRUE(row->label()->isVisible());
        EXPECT_EQ(row->label()->parentWidget(), frame);
        if (columns)
            saveScreenshot(view.get(), QStringLiteral("record_form_edited"));
    }
    setSetting(meta::multiColumnLayoutSetting(), false);
}

TEST_F(RecordFormTest, CollapsingRemovesRowsAndASecondFormOpensCollapsed)
{
    auto view = openForm();
    const QString identityKey = QStringLiteral("asset_identity.Identity.AssetDescription");
    ASSERT_TRUE(view->fieldRow(identityKey));
    auto *collapse = view->controlButtons()->findChild<QToolButton *>(QStringLiteral("Collapse All"));
    ASSERT_TRUE(collapse);
    collapse->click();
    settle(*view);
    EXPECT_FALSE(view->fieldRow(identityKey));
    const auto stored = wire::parseJsonText(*preferences.store.text("Asset_form_hidden_groups"));
    EXPECT_TRUE(std::find(stored.begin(), stored.end(), "Identity") != stored.end());
    saveScreenshot(view.get(), QStringLiteral("record_form_collapsed"));

    auto second = assetController();
    auto other = std::make_unique<RecordForm>(second, form::RecordFormInputs{}, std::function<void()>{}, services());
    other->show();
    settle(*other);
    EXPECT_FALSE(other->fieldRow(identityKey));

    // A tap on a header expands that group alone.
    form::RecordGroup *identity = nullptr;
    for (const auto &item : *view->state().visibleItems())
        if (const auto *header = std::get_if<record::FormHeaderData>(&item); header && header->name == "Identity")
            identity = view->groupRow(QString::fromStdString(header->key()));
    ASSERT_TRUE(identity);
    EXPECT_FALSE(identity->expanded());
    identity->toggle();
    settle(*view);
    EXPECT_TRUE(view->fieldRow(identityKey));
    EXPECT_TRUE(identity->expanded());
    EXPECT_FALSE(view->fieldRow(QStringLiteral("asset_general_information.General Information.AssetTypeID")));
}

TEST_F(RecordFormTest, NoVisibleItemsShowTheLoadingOverlayWithoutButtons)
{
    controller->isLoaded = false;
    auto view = openForm();
    ASSERT_TRUE(view->overlay());
    EXPECT_FALSE(view->controlButtons());
    auto *band = view->overlay()->findChild<QLabel *>(QStringLiteral("OverlayLoadingBand"));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->text(), "loading ...");
    saveScreenshot(view.get(), QStringLiteral("record_form_loading"));
}

TEST_F(RecordFormTest, AFailedLoadShowsItsMessageInPlaceOfTheOverlayUntilAFormIsBuilt)
{
    controller->items.reset();
    meta::RecordStateFields fields;
    fields.i = 2;
    fields.result = meta::StateResult(meta::Err(meta::ErrStatusCode::not_found, "action with id '100' not found"));
    controller->records->state = std::make_shared<testing_support::TestRecordState>(fields);
    auto view = openForm();
    auto *failure = view->findChild<QLabel *>(QStringLiteral("recordLoadFailure"));
    ASSERT_TRUE(failure) << "the page would wait on for good";
    EXPECT_EQ(failure->text(), "action with id '100' not found");
    EXPECT_FALSE(view->overlay());
    saveScreenshot(view.get(), QStringLiteral("record_form_load_failed"));

    controller->rebuildItems();
    settle(*view);
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("recordLoadFailure")));
    EXPECT_FALSE(groupNames(*view).empty());
}

TEST_F(RecordFormTest, PreviewFormIsOfferedOnTheConfigurationTab)
{
    std::vector<QString> titles;
    const auto previous = form::setFormPreviewOpener(
        [&titles](QWidget *, const QString &title, const std::optional<miravolt_api::FormConfig> &,
                  const miravolt_api::ObjectKey &) { titles.push_back(title); });
    auto plain = openForm();
    EXPECT_FALSE(plain->controlButtons()->findChild<QToolButton *>(QStringLiteral("Preview Form")));
    auto tab = openForm({.tabID = std::string("form_configuration")});
    // The asset form has no such tab: no items, no buttons.
    EXPECT_FALSE(tab->controlButtons());
    tab->previewFormConfiguration();
    EXPECT_EQ(titles, std::vector<QString>{"Preview Action Form"});
    form::setFormPreviewOpener(previous);
}

// Installs custom input configurations (and their builders, by position) for a test, and
// restores the registry in force before.
struct ScopedCustomInputs {
    ~ScopedCustomInputs()
    {
        record::installRecordInputConfigurations(previous);
        for (std::size_t position = 0; position < entries.size(); ++position)
            form::setCustomInputBuilder(position, {});
    }
    void add(record::RecordInputConfiguration configuration, form::CustomInputBuilder builder = {})
    {
        if (builder)
            form::setCustomInputBuilder(entries.size(), std::move(builder));
        entries.push_back(std::move(configuration));
        record::installRecordInputConfigurations(std::make_shared<const record::RecordInputConfigurations>(entries));
    }
    std::vector<record::RecordInputConfiguration> entries;
    record::RecordInputConfigurationsPtr previous = record::recordInputConfigurations();
};

std::shared_ptr<const meta::MiravoltAttribute> reference(miravolt_api::ObjectType type, const std::string &path)
{
    return std::make_shared<meta::AttributeReference>(type, path);
}

TEST_F(RecordFormTest, CustomInputsAndAFailedChoice)
{
    ScopedCustomInputs custom;
    custom.add({.id = "hide_bar_code",
                .hidden = [](const meta::Record *) { return true; },
                .attributes = {reference(miravolt_api::ObjectType_Asset, "BarCode")}});
    custom.add({.id = "broken", .attributes = {reference(miravolt_api::ObjectType_Asset, "AssetDescription")}},
               [](meta::FieldState &, QWidget *) -> QWidget * { throw std::runtime_error("no such input"); });
    custom.add({.id = "everything", .attributes = {reference(miravolt_api::ObjectType_None, "_._")}},
               [](meta::FieldState &state, QWidget *) -> QWidget * {
                   auto *label = new QLabel(QString::fromStdString("custom " + state.field().name()));
                   label->setObjectName(QStringLiteral("CustomInput"));
                   return label;
               });
    meta::ConsoleCapture console;
    auto view = openForm();

    auto *barCode = view->fieldRow(QStringLiteral("asset_identity.Identity.BarCode"));
    ASSERT_TRUE(barCode);
    EXPECT_TRUE(barCode->isEmptyRow());
    auto *description = view->fieldRow(QStringLiteral("asset_identity.Identity.AssetDescription"));
    ASSERT_TRUE(description);
    const auto labels = description->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
        return label->text() == "bug, failed to select input for field AssetDescription: no such input";
    }));
    // The wildcard takes every field no earlier configuration claimed.
    auto *id = view->fieldRow(QStringLiteral("asset_identity.Identity.AssetID"));
    ASSERT_TRUE(id);
    auto *customInput = id->findChild<QLabel *>(QStringLiteral("CustomInput"));
    ASSERT_TRUE(customInput);
    EXPECT_EQ(customInput->text(), "custom AssetID");

    // A preview ignores the hiding test.
    auto preview = openForm({.isPreviewDialog = true});
    EXPECT_FALSE(preview->fieldRow(QStringLiteral("asset_identity.Identity.BarCode"))->isEmptyRow());
    EXPECT_TRUE(preview->fieldRow(QStringLiteral("asset_identity.Identity.AssetID"))->fieldState().readOnly());
}

TEST_F(RecordFormTest, TheFieldMenuListsAvailableCommandsInRegistryOrder)
{
    std::vector<std::string> ran;
    const auto wildcard = reference(miravolt_api::ObjectType_None, "_._");
    const auto previous = form::setFieldMenuCommands([&ran, wildcard] {
        std::vector<form::FieldMenuCommand> commands;
        const auto named = [&](std::string id, std::vector<std::shared_ptr<const meta::MiravoltAttribute>> on) {
            form::FieldMenuCommand command;
            command.id = id;
            command.attributes = std::move(on);
            command.getCaption = [id](const meta::FieldState &) { return QString::fromStdString("Do " + id); };
            command.run = [&ran, id](QWidget *, meta::FieldState &) { ran.push_back(id); };
            return command;
        };
        commands.push_back(named("undo", {wildcard}));
        auto reacting = named("react", {wildcard});
        reacting.hasIntentToChange = true;
        commands.push_back(reacting);
        auto unavailable = named("hidden", {wildcard});
        unavailable.commandAvailable = [](const meta::FieldState &) { return false; };
        commands.push_back(unavailable);
        auto failing = named("failing", {reference(miravolt_api::ObjectType_Asset, "AssetDescription")});
        failing.commandEnabled = [](const meta::FieldState &) -> bool { throw std::runtime_error("broken"); };
        commands.push_back(failing);
        return std::make_shared<const std::vector<form::FieldMenuCommand>>(std::move(commands));
    });
    meta::ConsoleCapture console;
    auto view = openForm();
    auto *row = view->fieldRow(QStringLiteral("asset_identity.Identity.AssetDescription"));
    ASSERT_TRUE(row && row->actionBar());
    auto *button = row->actionBar()->findChild<QToolButton *>(QStringLiteral("FieldMenuButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "Menu");
    std::unique_ptr<QMenu> menu(row->actionBar()->buildMenu());
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Do undo");
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), "Do failing");
    EXPECT_FALSE(actions[1]->isEnabled());
    actions[0]->trigger();
    EXPECT_EQ(ran, std::vector<std::string>{"undo"});
    form::setFieldMenuCommands(previous);

    auto plain = openForm();
    EXPECT_FALSE(plain->fieldRow(QStringLiteral("asset_identity.Identity.AssetDescription"))->actionBar());
}

TEST_F(RecordFormTest, ARowMadeWithoutCommandsTakesItsMenuIntoItsLabelLaidOutAsALabelMadeWithIt)
{
    // As while a record loads: no command is available when the rows are made, and one is
    // once the record is editable again.
    bool offered = false;
    const auto previous = form::setFieldMenuCommands([&offered] {
        form::FieldMenuCommand command;
        command.id = "undo";
        command.attributes = {reference(miravolt_api::ObjectType_None, "_._")};
        command.commandAvailable = [&offered](const meta::FieldState &state) { return offered && !state.readOnly(); };
        return std::make_shared<const std::vector<form::FieldMenuCommand>>(std::vector{command});
    });
    const QString key = QStringLiteral("asset_identity.Identity.AssetDescription");
    auto view = openForm();
    form::RecordField *row = view->fieldRow(key);
    ASSERT_TRUE(row);
    ASSERT_FALSE(row->actionBar());
    auto *label = qobject_cast<widgets::FormFieldItemLabel *>(row->label());
    ASSERT_TRUE(label);
    ASSERT_EQ(label->label(), label) << "a plain label shows its text itself";
    const QString text = label->text();

    offered = true;
    row->setForcedReadOnly(true);
    EXPECT_FALSE(row->actionBar()) << "no command while read-only";
    row->setForcedReadOnly(false);
    settle(*view);
    ASSERT_TRUE(row->actionBar());
    EXPECT_EQ(row->label(), label) << "the label is kept";
    EXPECT_EQ(label->actionBar(), row->actionBar());
    EXPECT_TRUE(row->actionBar()->isVisible());
    EXPECT_EQ(label->label(), label) << "the text stays in the label, the menu beside it";
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(row->actionBar()->parentWidget(), label);

    // The same row of a form made with the command available from the start.
    auto made = openForm();
    form::RecordField *madeRow = made->fieldRow(key);
    ASSERT_TRUE(madeRow && madeRow->actionBar());
    auto *madeLabel = qobject_cast<widgets::FormFieldItemLabel *>(madeRow->label());
    ASSERT_TRUE(madeLabel);
    EXPECT_EQ(label->geometry(), madeLabel->geometry());
    EXPECT_EQ(label->label()->geometry(), madeLabel->label()->geometry());
    EXPECT_EQ(label->actionBar()->geometry(), madeLabel->actionBar()->geometry());
    EXPECT_EQ(label->label()->font(), madeLabel->label()->font());
    EXPECT_EQ(label->label()->palette().color(QPalette::WindowText),
              madeLabel->label()->palette().color(QPalette::WindowText));
    EXPECT_EQ(row->grab().toImage(), madeRow->grab().toImage()) << "the row looks as one made with its menu";
    form::setFieldMenuCommands(previous);
}

TEST_F(RecordFormTest, AFormOutOfSightGoesASliceOfRowsAtATimeAndFollowsNothingMeanwhile)
{
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "two columns" : "one column");
        setSetting(meta::multiColumnLayoutSetting(), columns);
        const std::size_t listening = controller->records->subscribers.size();
        auto view = openForm({}, QSize(1300, 800));
        // Every row of the form: the fields' and the group headers'.
        std::vector<QString> keys;
        for (const auto &item : *view->state().visibleItems()) {
            if (const auto *header = std::get_if<record::FormHeaderData>(&item))
                keys.push_back(QString::fromStdString("H:" + header->key()));
            else
                keys.push_back(QString::fromStdString("F:" + std::get<record::FormFieldData>(item).key()));
        }
        std::vector<QPointer<QWidget>> rows;
        for (const QString &key : keys)
            if (QWidget *row = view->row(key))
                rows.emplace_back(row);
        ASSERT_GT(rows.size(), 25u);
        ASSERT_GT(view->findChildren<form::RecordField *>().size(), 25);
        const auto alive = [&rows] {
            return std::size_t(std::count_if(rows.begin(), rows.end(), [](const auto &row) { return !row.isNull(); }));
        };
        EXPECT_FALSE(view->takeApartNextRows(10)) << "a form that shows keeps its rows";
        EXPECT_EQ(alive(), rows.size());

        // A change just before the close holds the form's layouts for two turns: the first
        // slice lets them go, or a row deleted would stay in a held layout.
        controller->records->notifySubscribers();
        ASSERT_FALSE(std::ranges::all_of(view->findChildren<QLayout *>(), &QLayout::isEnabled)) << "the change holds them";
        view->hide();
        std::size_t slices = 0;
        while (view->takeApartNextRows(10)) {
            if (slices == 0) {
                EXPECT_TRUE(std::ranges::all_of(view->findChildren<QLayout *>(), &QLayout::isEnabled));
            }
            ++slices;
            EXPECT_EQ(alive(), rows.size() - std::min(rows.size(), 10 * slices));
            // A row gone is gone from the form too.
            for (const QString &key : keys) {
                if (QWidget *row = view->row(key)) {
                    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [row](const auto &kept) { return kept == row; }));
                }
            }
            if (slices == 1) {
                // Nothing of the form follows the record from the first slice on: its rows
                // left draw nothing again, and the form makes no row again.
                EXPECT_EQ(controller->records->subscribers.size(), listening);
                controller->rebuildItems();
                processPendingEvents();
                EXPECT_EQ(std::size_t(view->findChildren<form::RecordField *>().size() +
                                      view->findChildren<form::RecordGroup *>().size()),
                          alive());
            }
        }
        EXPECT_EQ(slices, (rows.size() + 9) / 10);
        EXPECT_EQ(alive(), 0u);
        EXPECT_TRUE(view->findChildren<form::RecordField *>().isEmpty());
        EXPECT_EQ(controller->records->subscribers.size(), listening) << "nothing of the form listens any more";
    }
}

TEST_F(RecordFormTest, ADropDownRowMadeReadOnlyTakesItsArrowInPlaceOnceEditableAndLooksAsOneMadeSo)
{
    // As at a page's load: the rows are made while the record is read-only, and turn editable.
    auto view = openForm();
    const form::RecordField *shown = nullptr;
    for (const form::RecordField *row : view->findChildren<form::RecordField *>())
        if (!shown && row->frame() && row->frame()->framedInput() && row->frame()->rules().isDropDownInput())
            shown = row;
    ASSERT_TRUE(shown) << "the asset form has a drop-down field";
    const meta::Field field = shown->fieldState().field();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *turned = new form::RecordField(field, controller->records, true, false, 14, &window);
    auto *made = new form::RecordField(field, controller->records, false, false, 14, &window);
    column->addWidget(turned);
    column->addWidget(made);
    column->addStretch(1);
    window.resize(700, 300);
    window.show();
    processPendingEvents();
    ASSERT_TRUE(turned->frame() && !turned->frame()->framedInput()) << "made read-only: no inner part, no arrow";
    const QPointer<QWidget> input = turned->input();
    const QPointer<QWidget> label = turned->label();

    turned->setForcedReadOnly(false);
    for (int pass = 0; pass < 4; ++pass)
        processPendingEvents();
    EXPECT_EQ(turned->input(), input.data()) << "the input is kept";
    EXPECT_EQ(turned->input()->parentWidget(), turned) << "where it was";
    EXPECT_EQ(turned->label(), label.data());
    EXPECT_EQ(turned->size(), made->size());
    EXPECT_EQ(turned->frame()->inputBoxRect(), made->frame()->inputBoxRect());
    EXPECT_EQ(turned->input()->geometry().translated(turned->input()->parentWidget()->mapTo(turned, QPoint())),
              made->input()->geometry().translated(made->input()->parentWidget()->mapTo(made, QPoint())));
    EXPECT_EQ(turned->grab().toImage(), made->grab().toImage()) << "the row looks as one made editable";
}

// Counts the resizes of the form's rows while it lives.
class RowResizes : public QObject {
public:
    RowResizes() { qApp->installEventFilter(this); }
    ~RowResizes() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && qobject_cast<form::RecordField *>(watched))
            ++count;
        return false;
    }
    int count = 0;
};

// Offers a command on every field while it is editable; returns the commands offered before.
form::FieldMenuCommandSource offerACommandOnEditableFields()
{
    return form::setFieldMenuCommands([] {
        form::FieldMenuCommand command;
        command.id = "undo";
        command.attributes = {reference(miravolt_api::ObjectType_None, "_._")};
        command.commandAvailable = [](const meta::FieldState &state) { return !state.readOnly(); };
        return std::make_shared<const std::vector<form::FieldMenuCommand>>(std::vector{command});
    });
}

TEST_F(RecordFormTest, ARecordChangeThatRedrawsEveryRowLaysTheColumnsOutOnceAndLeavesThemInPlace)
{
    // As when a job on the record ends: every row made read-only turns editable in one change
    // and takes its menu; the drop-down rows are made again with their arrows.
    const auto previous = offerACommandOnEditableFields();
    setSetting(meta::multiColumnLayoutSetting(), true);
    controller->records->runningJob = true;
    auto view = openForm({}, QSize(1300, 800));
    ASSERT_EQ(view->columns(), 2);
    const auto shownRows = [&] {
        std::vector<form::RecordField *> shown;
        for (auto *row : view->findChildren<form::RecordField *>())
            if (row->isVisible())
                shown.push_back(row);
        return shown;
    };
    const std::size_t rows = shownRows().size();
    ASSERT_GT(rows, 100u);
    RowResizes resizes;
    controller->records->runningJob = false;
    controller->records->notifySubscribers();
    settle(*view);
    ASSERT_TRUE(view->fieldRow(QStringLiteral("asset_identity.Identity.AssetDescription"))->actionBar());
    // Each view shown under the shown form lays out every layout above it at once, and each
    // row laid out anew had asked its group's body again in between: every row was resized
    // about eight times.
    EXPECT_LE(resizes.count, int(3 * rows)) << rows << " rows";

    // Where the rows stand is where the form's layouts put them when laid out afresh.
    struct Place {
        QPoint at;
        QSize size;
        bool operator==(const Place &) const = default;
    };
    std::vector<Place> before;
    for (form::RecordField *row : shownRows())
        before.push_back({row->mapTo(view->widget(), QPoint()), row->size()});
    for (QWidget *widget : view->widget()->findChildren<QWidget *>())
        if (widget->layout())
            widget->layout()->invalidate();
    view->widget()->layout()->invalidate();
    processPendingEvents();
    std::vector<Place> after;
    for (form::RecordField *row : shownRows())
        after.push_back({row->mapTo(view->widget(), QPoint()), row->size()});
    EXPECT_TRUE(before == after);
    setSetting(meta::multiColumnLayoutSetting(), false);
    form::setFieldMenuCommands(previous);
}

TEST(InputActionBarTest, TheMenuOpensBelowItsButtonReachingLeft)
{
    const QRect screen(0, 0, 1400, 900);
    const QRect button(1000, 300, 28, 28);
    // Right edges aligned, just below the button: over the form, not past the button.
    EXPECT_EQ(form::InputActionBar::menuTopLeft(button, QSize(120, 100), screen), QPoint(908, 328));
    // A menu wider than what lies left of the button starts at the screen's left edge.
    EXPECT_EQ(form::InputActionBar::menuTopLeft(QRect(40, 300, 28, 28), QSize(120, 100), screen), QPoint(0, 328));
    EXPECT_EQ(form::InputActionBar::menuTopLeft(QRect(40, 300, 28, 28), QSize(120, 100), screen.translated(10, 0)),
              QPoint(10, 328));
}

// A field of the asset record shown by a form attribute of the given settings.
meta::Field labelField(const std::string &path, bool required, bool disableChangeIndicator, bool readOnly = false)
{
    meta::ObjectAttributeData data{.path = path, .dataType = std::string("String"), .required = required};
    auto object = std::make_shared<const meta::ObjectAttribute>(meta::MetadataRegistry::applicationLookup, std::move(data),
                                                                miravolt_api::ObjectType_Asset);
    auto attr = std::make_shared<const meta::AttrData>("Asset", path, std::nullopt, std::string("Label of ") + path,
                                                       readOnly, false, std::nullopt, disableChangeIndicator);
    return meta::Field(std::make_shared<const meta::FormAttribute>(attr, "asset_identity", object));
}

TEST_F(RecordFormTest, LabelsMarkRequiredChangedAndReadOnlyFields)
{
    using Rules = form::RecordLabelRules;
    meta::FieldState description(labelField("AssetDescription", true, false), controller->records);
    meta::FieldState quiet(labelField("BusinessID", false, true), controller->records);
    meta::FieldState fixed(labelField("AccountNo", false, false, true), controller->records);
    const int listening = quiet.addListener([] {});

    // Required shows only while unset.
    EXPECT_FALSE(Rules::required(description));
    description.performUpdate(std::make_shared<meta::Cleared>());
    EXPECT_TRUE(Rules::required(description));
    EXPECT_TRUE(Rules::highlighted(description, true));
    EXPECT_EQ(Rules::colour(description, true), Rules::Colour::Default);

    // Without the change indicator the row is never highlighted; its label turns blue while changed.
    EXPECT_FALSE(Rules::showsChangeIndicator(quiet.field()));
    EXPECT_EQ(Rules::colour(quiet, false), Rules::Colour::Default);
    quiet.performUpdate(meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("B-7"))));
    EXPECT_FALSE(Rules::highlighted(quiet, false));
    EXPECT_EQ(Rules::colour(quiet, false), Rules::Colour::Accent);

    // A read-only label is grey whether changed or not.
    EXPECT_EQ(Rules::colour(fixed, true), Rules::Colour::ReadOnly);
    auto *label = form::buildRecordLabel(fixed, true, nullptr, nullptr);
    auto *shown = qobject_cast<widgets::FormFieldItemLabel *>(label);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->label()->palette().color(QPalette::WindowText), QColor(0, 0, 0, 138));
    delete label;
    quiet.removeListener(listening);
}

// Business ID, hidden by its rule until the asset description reads "show".
meta::Field businessIdShownByADescriptionOfShow()
{
    const meta::Field plain = labelField("BusinessID", false, false);
    return meta::Field(plain.formAttribute()->copyWith({}, meta::RecordRule([](const meta::Record *record) {
        const meta::LooseValue value = (*record)["AssetDescription"];
        const auto *text = std::get_if<std::string>(&value);
        return !text || *text != "show";
    })));
}

// A row whose hidden rule turns on another field's edit builds its input once shown, while the
// field state calls its listeners no longer (an input binds listeners of its own).
TEST_F(RecordFormTest, ARowShownByItsHiddenRuleBuildsItsInput)
{
    const meta::Field ruled = businessIdShownByADescriptionOfShow();
    meta::ConsoleCapture console;
    QWidget host;
    host.resize(600, 400);
    auto *row = new form::RecordField(ruled, controller->records, false, false, 14, &host, 600);
    host.show();
    processPendingEvents();
    EXPECT_TRUE(row->isEmptyRow());

    meta::FieldState description(labelField("AssetDescription", false, false), controller->records);
    description.performUpdate(meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("show"))));
    processPendingEvents();
    EXPECT_FALSE(row->isEmptyRow());
    EXPECT_TRUE(row->isVisible());
    const auto labels = row->findChildren<QLabel *>();
    EXPECT_FALSE(std::any_of(labels.begin(), labels.end(),
                             [](QLabel *label) { return label->text().startsWith(QStringLiteral("bug,")); }));
    EXPECT_TRUE(row->focusTarget()) << "the row has its input";

    description.performUpdate(meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("hide"))));
    processPendingEvents();
    EXPECT_TRUE(row->isEmptyRow());
}

// The rows of `window`'s Tab stops in the order of its focus chain, each named by its field.
std::vector<std::string> rowsOfTabStops(QWidget &window)
{
    std::vector<std::string> rows;
    for (QWidget *at = window.nextInFocusChain(); at != &window; at = at->nextInFocusChain()) {
        if ((at->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !at->isVisible())
            continue;
        const form::RecordField *row = nullptr;
        for (QWidget *up = at; up && !row; up = up->parentWidget())
            row = qobject_cast<form::RecordField *>(up);
        const std::string name = row ? row->fieldState().field().name() : "(none)";
        if (rows.empty() || rows.back() != name)
            rows.push_back(name);
    }
    return rows;
}

// A row that builds its input once its rule shows it puts the input in its place in the Tab
// order, between the rows above and below it, as a row shown from the start has it.
TEST_F(RecordFormTest, ARowShownByItsHiddenRuleTakesItsPlaceInTheTabOrder)
{
    const meta::Field ruled = businessIdShownByADescriptionOfShow();
    meta::FieldState description(labelField("AssetDescription", false, false), controller->records);
    const auto rows = [&](QWidget &host) {
        auto *column = new QVBoxLayout(&host);
        for (const meta::Field &field : {labelField("OwnedBy", false, false), ruled, labelField("AccountNo", false, false)})
            column->addWidget(new form::RecordField(field, controller->records, false, false, 14, &host, 600));
        host.resize(600, 400);
        host.show();
        processPendingEvents();
    };
    const std::vector<std::string> wanted{"OwnedBy", "BusinessID", "AccountNo"};
    QWidget shown;
    rows(shown);
    description.performUpdate(meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("show"))));
    processPendingEvents();
    ASSERT_EQ(rowsOfTabStops(shown), wanted) << "the row made later";
    QWidget made;
    rows(made);
    EXPECT_EQ(rowsOfTabStops(made), wanted) << "the rows made shown";
    description.performUpdate(meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("hide"))));
}

// An input that makes its editor anew at each notice of its field, as a date input makes a
// picker for a value it now shows.
class EditorMadeAnew final : public QWidget {
public:
    explicit EditorMadeAnew(meta::FieldState &state) : m_state(state)
    {
        new QVBoxLayout(this);
        makeEditor();
        m_listener = m_state.addListener([this] { makeEditor(); });
    }
    ~EditorMadeAnew() override { m_state.removeListener(m_listener); }

private:
    void makeEditor()
    {
        delete m_editor;
        m_editor = new QLineEdit(this);
        m_editor->setObjectName(QStringLiteral("MadeAnew"));
        layout()->addWidget(m_editor);
        if (isVisible())
            m_editor->show();
    }
    meta::FieldState &m_state;
    QLineEdit *m_editor = nullptr;
    int m_listener = -1;
};

// A row that a notice leaves as it looked, but whose input makes a widget anew at it, puts
// the new widget in the row's place in the Tab order.
TEST_F(RecordFormTest, AnInputMadeAnewInARowANoticeLeavesAsItLookedKeepsTheRowsPlaceInTheTabOrder)
{
    ScopedCustomInputs custom;
    custom.add({.id = "made_anew", .attributes = {reference(miravolt_api::ObjectType_Asset, "BusinessID")}},
               [](meta::FieldState &state, QWidget *) -> QWidget * { return new EditorMadeAnew(state); });
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    for (const meta::Field &field :
         {labelField("OwnedBy", false, false), labelField("BusinessID", false, false), labelField("AccountNo", false, false)})
        column->addWidget(new form::RecordField(field, controller->records, false, false, 14, &host, 600));
    host.resize(600, 400);
    host.show();
    processPendingEvents();
    const std::vector<std::string> wanted{"OwnedBy", "BusinessID", "AccountNo"};
    ASSERT_EQ(rowsOfTabStops(host), wanted);
    const QPointer<QLineEdit> first = host.findChild<QLineEdit *>(QStringLiteral("MadeAnew"));
    ASSERT_TRUE(first);

    meta::FieldState description(labelField("AssetDescription", false, false), controller->records);
    description.performUpdate(meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("Pump 9"))));
    processPendingEvents();
    EXPECT_FALSE(first) << "the editor was not made anew";
    EXPECT_EQ(rowsOfTabStops(host), wanted);
    description.performUpdate(meta::makeNoChange());
}

// The style, palette, font, polish and child events the widgets it watches get.
class Restyles final : public QObject {
public:
    void watch(QWidget *root)
    {
        root->installEventFilter(this);
        for (QWidget *child : root->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    std::vector<QString> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::Polish:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            seen.push_back(watched->objectName() + QStringLiteral(": ") + QString::number(int(event->type())));
            break;
        default:
            break;
        }
        return false;
    }
};

// A notice that leaves a row's look as it was (another field's edit) leaves the row as it is:
// the same widgets, no style, palette or font set on any of them, its read-only rule asked
// once and its hidden rule once (the row and its text input share the answer). The edited row
// shows its change.
TEST_F(RecordFormTest, ANoticeThatLeavesARowAsItWasTouchesNothingOfItAndTheEditedRowShowsItsChange)
{
    const auto previous = offerACommandOnEditableFields();
    int hiddenAsks = 0;
    int readOnlyAsks = 0;
    const meta::Field plain = labelField("BusinessID", false, false);
    const meta::Field counted(plain.formAttribute()->copyWith(
        {}, meta::RecordRule([&hiddenAsks](const meta::Record *) { return ++hiddenAsks < 0; }),
        meta::RecordRule([&readOnlyAsks](const meta::Record *) { return ++readOnlyAsks < 0; })));
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *edited = new form::RecordField(labelField("AccountNo", false, true), controller->records, false, false, 14, &host, 600);
    auto *left = new form::RecordField(counted, controller->records, false, false, 14, &host, 600);
    column->addWidget(edited);
    column->addWidget(left);
    host.resize(600, 300);
    host.show();
    processPendingEvents();
    const QList<QWidget *> widgets = left->findChildren<QWidget *>();
    ASSERT_TRUE(left->label() && left->input() && left->actionBar());
    Restyles restyles;
    restyles.watch(left);
    int notices = 0;
    meta::FieldState probe(labelField("AssetDescription", false, false), controller->records);
    const int listening = probe.addListener([&notices] { ++notices; });
    hiddenAsks = readOnlyAsks = 0;

    meta::FieldState owner(labelField("AccountNo", false, true), controller->records);
    owner.performUpdate(meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("B-7"))));
    processPendingEvents();
    ASSERT_GT(notices, 0);
    EXPECT_TRUE(left->findChildren<QWidget *>() == widgets) << "the row's widgets made or dropped";
    EXPECT_TRUE(restyles.seen.empty()) << restyles.seen.front().toStdString();
    EXPECT_EQ(readOnlyAsks, notices);
    EXPECT_EQ(hiddenAsks, notices);
    // Without the change indicator the edited row's label turns blue.
    auto *label = qobject_cast<widgets::FormFieldItemLabel *>(edited->label());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->label()->palette().color(QPalette::WindowText).name(), QStringLiteral("#448aff"));
    probe.removeListener(listening);
    owner.performUpdate(meta::makeNoChange());
    form::setFieldMenuCommands(previous);
}

// The rows of `view` whose widgets take the focus as Tab moves it `presses` times from the
// description's input: the row of each widget given the focus.
std::vector<std::string> rowsTabbedThrough(RecordForm &view, int presses)
{
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    form::RecordField *start = view.fieldRow(QStringLiteral("asset_identity.Identity.AssetDescription"));
    start->focusInput();
    processPendingEvents();
    std::vector<std::string> rows;
    for (int press = 0; press < presses; ++press) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            break;
        QTest::keyClick(focused, Qt::Key_Tab);
        processPendingEvents();
        focused = QApplication::focusWidget();
        const form::RecordField *row = nullptr;
        for (QWidget *up = focused; up && !row; up = up->parentWidget())
            row = qobject_cast<form::RecordField *>(up);
        rows.push_back(row ? row->fieldState().field().name() : "(none)");
    }
    return rows;
}

// Tab goes from a row's input to its menu and on to the next row's input, in a form turned
// editable as in one made editable.
TEST_F(RecordFormTest, TabGoesThroughTheRowsOfAFormTurnedEditableInTheirOrder)
{
    const auto previous = offerACommandOnEditableFields();
    controller->records->runningJob = true;
    auto turned = openForm({}, QSize(1300, 800));
    controller->records->runningJob = false;
    controller->records->notifySubscribers();
    settle(*turned);
    const std::vector<std::string> order{"AssetDescription", "BusinessID", "BusinessID"};
    EXPECT_EQ(rowsTabbedThrough(*turned, 3), order);
    saveScreenshot(turned.get(), QStringLiteral("record_form_turned_tabbed"));
    turned.reset();
    auto made = openForm({}, QSize(1300, 800));
    EXPECT_EQ(rowsTabbedThrough(*made, 3), order);

    // A group closed and opened again makes its rows anew, in their place in the Tab order.
    const std::vector<QString> stops = tabStops(*made);
    std::string group;
    for (const auto &item : *made->state().visibleItems())
        if (const auto *header = std::get_if<record::FormHeaderData>(&item); header && header->name == "General Information")
            group = header->key();
    ASSERT_FALSE(group.empty());
    for (int toggle = 0; toggle < 2; ++toggle) {
        made->groupRow(QString::fromStdString(group))->toggle();
        settle(*made);
    }
    const std::vector<QString> reopened = tabStops(*made);
    EXPECT_TRUE(reopened == stops) << firstDifference(reopened, stops);
    form::setFieldMenuCommands(previous);
}

TEST(FormattedTextTest, LinksAreCopiedOrOpenedAndTheDialogScrolls)
{
    std::vector<QString> notices;
    const auto previousPoster =
        api::setInfoNotificationPoster([&notices](const api::InfoNotification &notice) { notices.push_back(notice.message); });
    form::FormattedText text(QStringLiteral("See https://example.org/a for more."));
    EXPECT_TRUE(text.document()->toHtml().contains("href=\"https://example.org/a\""));
    Q_EMIT text.anchorClicked(QUrl(QStringLiteral("https://example.org/a")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.org/a");
    EXPECT_EQ(notices, std::vector<QString>{"Copied Link!"});
    Q_EMIT text.anchorClicked(QUrl());
    EXPECT_EQ(notices.size(), 1u);

    const auto deployment = api::DeploymentConfiguration::current();
    api::DeploymentConfiguration::install(deployment.withDeepLinkHost(QStringLiteral("link.example.org")));
    std::vector<QString> opened;
    const auto previousOpener = form::setDeepLinkOpener([&opened](QWidget *, const QString &link) { opened.push_back(link); });
    const auto previousHandler = form::setDocumentLinkHandler({});
    form::onDocumentLinkTapped(&text, QStringLiteral("miravolt://link.example.org/?objectType=Asset&objectId=3"));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(notices.size(), 1u);
    form::setDeepLinkOpener(previousOpener);
    form::setDocumentLinkHandler(previousHandler);
    api::setInfoNotificationPoster(previousPoster);
    api::DeploymentConfiguration::install(deployment);

    QString longText;
    for (int line = 0; line < 80; ++line)
        longText += QStringLiteral("Line %1 of the help text.\n\n").arg(line);
    form::FormattedTextDialog dialog(longText);
    dialog.resize(400, 300);
    dialog.show();
    processPendingEvents();
    auto *scroll = dialog.findChild<QScrollArea *>(QStringLiteral("FormattedTextScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    saveScreenshot(&dialog, QStringLiteral("formatted_text_dialog"));
    QAbstractButton *ok = nullptr;
    for (auto *button : dialog.findChildren<QAbstractButton *>())
        if (button->text() == "Ok")
            ok = button;
    ASSERT_TRUE(ok);
    ok->click();
    processPendingEvents();
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace

// Asset 3 as the server sends it, its place a pin and a geometry beside it: the Location group
// shows the address rows and no row reads "bad value" or the location's message as text; the
// record keeps the place for the map tab.
// The map view's default extent is set from the map ("Save current view location"); its form
// has no row that could show or write the bounds.
TEST_F(RecordFormTest, TheMapViewFormShowsNoRowForItsDefaultExtent)
{
    auto view7 = std::make_shared<miravolt_api::MapViewEntity>();
    view7->mutable_record()->set_name("Water network");
    view7->mutable_record()->set_defaultzoomlevel(16);
    auto *extent = view7->mutable_record()->mutable_defaultextent();
    extent->set_lat1(-36.846);
    extent->set_lng1(174.772);
    extent->set_lat2(-36.854);
    extent->set_lng2(174.762);
    controller = testing_support::FakeFormController::forObject(objectKey(miravolt_api::ObjectType_MapView, 7), view7,
                                                                shippedForm("create_map_view"));
    auto view = openForm({}, QSize(900, 700));
    ASSERT_TRUE(view->complete());
    saveScreenshot(view.get(), QStringLiteral("record_form_map_view"));
    bool named = false;
    for (auto *label : view->findChildren<QLabel *>()) {
        if (!label->isVisible())
            continue;
        named = named || label->text() == QLatin1String("Default zoom level");
        EXPECT_NE(label->text(), QLatin1String("Default extent"));
        EXPECT_FALSE(label->text().contains(QLatin1String("lat1"))) << label->text().toStdString();
    }
    EXPECT_TRUE(named) << "the form's other rows show";
    const meta::ValuePtr kept = controller->records->state->objectRecord().currentValue("DefaultExtent");
    EXPECT_TRUE(kept && kept->hasValue()) << "the record keeps its extent";
}

TEST_F(RecordFormTest, TheLocationGroupShowsNoRowForTheMapsPlaceOrGeometry)
{
    auto asset = form_testing::pumpAsset();
    auto *place = asset->mutable_record()->mutable_locationcoordinates()->mutable_value();
    place->set_longitude(174.7633);
    place->set_latitude(-36.8485);
    place->set_pin(true);
    auto *geometry = asset->mutable_record()->mutable_geometrydata()->mutable_value();
    geometry->set_srs_id(4326);
    geometry->set_wkt("LINESTRING (174.763 -36.848, 174.7702 -36.8521)");
    controller = testing_support::FakeFormController::forObject(objectKey(miravolt_api::ObjectType_Asset, 3), asset,
                                                                shippedForm("asset_view"));
    auto view = openForm({}, QSize(900, 700));
    ASSERT_TRUE(view->complete());
    form::RecordField *postcode = view->fieldRow(QStringLiteral("asset_location.Location.Postcode"));
    ASSERT_TRUE(postcode);
    view->ensureWidgetVisible(postcode);
    processPendingEvents();
    saveScreenshot(view.get(), QStringLiteral("record_form_location_group"));
    for (const char *path : {"LocationCoordinates", "GeometryData"}) {
        form::RecordField *row = view->fieldRow(QStringLiteral("asset_location.Location.") + QLatin1String(path));
        EXPECT_TRUE(!row || row->isEmptyRow()) << path << " has a row";
    }
    for (auto *label : view->findChildren<QLabel *>()) {
        if (label->isVisible()) {
            EXPECT_FALSE(label->text() == QLatin1String("Location coordinates") || label->text() == QLatin1String("Geometry data"))
                << label->text().toStdString();
        }
    }
    const meta::ValuePtr kept = controller->records->state->objectRecord().currentValue("LocationCoordinates");
    ASSERT_TRUE(kept && kept->hasValue()) << "the record keeps the place";
}

TEST_F(RecordFormTest, ARecordMadeReadOnlyThatTurnsEditableLaysItsRowsOutAsAFormMadeEditable)
{
    // As when a job on the record ends: the rows made while it ran are read-only and without
    // menus; the text inputs among them show their text in a label, with no editor.
    const auto previous = offerACommandOnEditableFields();
    const QString description = QStringLiteral("asset_identity.Identity.AssetDescription");
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "two columns" : "one column");
        setSetting(meta::multiColumnLayoutSetting(), columns);
        controller->records->runningJob = true;
        auto turned = openForm({}, QSize(1300, 800));
        auto *text = qobject_cast<form::SimpleTextEditingInput *>(turned->fieldRow(description)->input());
        ASSERT_TRUE(text);
        ASSERT_EQ(text->rules().mode(), form::TextEditorRules::Mode::ReadOnly);
        controller->records->runningJob = false;
        controller->records->notifySubscribers();
        settle(*turned);
        auto made = openForm({}, QSize(1300, 800));

        // Every row stands where it stands in the form made editable, at its size.
        EXPECT_EQ(turned->widget()->height(), made->widget()->height());
        int rows = 0;
        std::vector<QString> misplaced;
        for (const auto &item : *made->state().visibleItems()) {
            const auto *field = std::get_if<record::FormFieldData>(&item);
            form::RecordField *row = field ? turned->fieldRow(QString::fromStdString(field->key())) : nullptr;
            form::RecordField *madeRow = field ? made->fieldRow(QString::fromStdString(field->key())) : nullptr;
            if (!madeRow || !madeRow->isVisible())
                continue;
            ++rows;
            if (!row || row->mapTo(turned->widget(), QPoint()) != madeRow->mapTo(made->widget(), QPoint()) ||
                row->size() != madeRow->size())
                misplaced.push_back(QString::fromStdString(field->key()));
        }
        EXPECT_GT(rows, 100);
        EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " of " << rows << " rows, the first "
                                       << qPrintable(misplaced.empty() ? QString() : misplaced.front());

        // Tab goes through the rows as in the form made editable.
        const std::vector<QString> stops = tabStops(*turned);
        const std::vector<QString> madeStops = tabStops(*made);
        EXPECT_GT(madeStops.size(), 100u);
        EXPECT_TRUE(stops == madeStops) << firstDifference(stops, madeStops);
        // A hierarchy input made read-only takes the focus of its row (a tap opens its browser).
        EXPECT_TRUE(qobject_cast<form::SimpleHierarchyInput *>(
            turned->fieldRow(QStringLiteral("asset_identity.Identity.TypeID"))->focusTarget()));

        // The text input kept takes typing, and its row looks as one made editable.
        form::RecordField *row = turned->fieldRow(description);
        EXPECT_EQ(row->input(), text) << "the input is kept";
        EXPECT_NE(text->rules().mode(), form::TextEditorRules::Mode::ReadOnly);
        EXPECT_FALSE(text->findChild<QLabel *>(QStringLiteral("readOnlyText")));
        EXPECT_EQ(row->grab().toImage(), made->fieldRow(description)->grab().toImage());
        QWidget *target = row->focusTarget();
        ASSERT_TRUE(target);
        EXPECT_FALSE(qobject_cast<QLabel *>(target)) << "the editor takes the row's focus";
    }
    setSetting(meta::multiColumnLayoutSetting(), false);
    form::setFieldMenuCommands(previous);
}

// The compact view gives a row a new frame (its label and menu made anew) when its field turns
// editable: the new widgets take the row's place in the Tab order too.
TEST_F(RecordFormTest, InTheCompactViewAFormTurnedEditableHasTheTabOrderOfOneMadeEditable)
{
    const auto previous = offerACommandOnEditableFields();
    setSetting(meta::showCompactView(), true);
    controller->records->runningJob = true;
    auto turned = openForm({}, QSize(1300, 800));
    controller->records->runningJob = false;
    controller->records->notifySubscribers();
    settle(*turned);
    auto made = openForm({}, QSize(1300, 800));
    const std::vector<QString> stops = tabStops(*turned);
    const std::vector<QString> madeStops = tabStops(*made);
    EXPECT_GT(madeStops.size(), 100u);
    EXPECT_TRUE(stops == madeStops) << firstDifference(stops, madeStops);
    setSetting(meta::showCompactView(), false);
    form::setFieldMenuCommands(previous);
}

// A drag of two fingers over the rows scrolls the form, again once the fingers have lifted, and
// in a window the form has moved to; a finger alone reaches the field under it (Qt gives a
// touch no widget takes to the widget as the mouse's press).
TEST_F(RecordFormTest, TwoFingersDraggedScrollTheFormAndOneFingerReachesAField)
{
    static QPointingDevice *const screen = QTest::createTouchDevice();
    auto view = openForm({}, QSize(900, 500));
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000);
    form::RecordField *description = view->fieldRow(QStringLiteral("asset_identity.Identity.AssetDescription"));
    ASSERT_TRUE(description && description->label());
    const QRect label(description->label()->mapTo(view->viewport(), QPoint(0, 0)), description->label()->size());
    ASSERT_TRUE(view->viewport()->rect().contains(label));
    const QPoint first(label.left() + label.width() / 4, label.center().y());
    const QPoint second(label.left() + 3 * label.width() / 4, label.center().y());
    // Both fingers 200 pixels up in ten steps, in the coordinates of the form's window.
    const auto dragTwoFingers = [&] {
        QWidget *window = view->window();
        const QPoint a = view->viewport()->mapTo(window, first);
        const QPoint b = view->viewport()->mapTo(window, second);
        QTest::touchEvent(window, screen).press(0, a).press(1, b);
        for (int step = 1; step <= 10; ++step) {
            QTest::touchEvent(window, screen).move(0, a - QPoint(0, 20 * step)).move(1, b - QPoint(0, 20 * step));
            processPendingEvents();
        }
        QTest::touchEvent(window, screen).release(0, a - QPoint(0, 200)).release(1, b - QPoint(0, 200));
        processPendingEvents();
    };
    dragTwoFingers();
    EXPECT_EQ(bar->value(), 200);
    dragTwoFingers();
    EXPECT_EQ(bar->value(), 400);

    QWidget host;
    auto *hostLayout = new QVBoxLayout(&host);
    hostLayout->setContentsMargins(30, 40, 0, 0);
    RecordForm *moved = view.release();
    hostLayout->addWidget(moved);
    view.reset(moved);
    host.resize(930, 540);
    host.show();
    processPendingEvents();
    ASSERT_EQ(view->window(), &host);
    dragTwoFingers();
    EXPECT_EQ(bar->value(), 600);

    bar->setValue(0);
    processPendingEvents();
    auto *editor = qobject_cast<QPlainTextEdit *>(description->focusTarget());
    ASSERT_TRUE(editor);
    ASSERT_FALSE(editor->hasFocus());
    const QPoint onInput = description->input()->mapTo(&host, description->input()->rect().center());
    QTest::touchEvent(&host, screen).press(0, onInput);
    QTest::touchEvent(&host, screen).release(0, onInput);
    processPendingEvents();
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(bar->value(), 0);
    view->setParent(nullptr);
}

namespace {

// A left-button drag through the form's window, from `from` by `by` in `steps` moves, in the
// coordinates of the form's viewport.
void dragInForm(RecordForm &view, QPoint from, QPoint by, int steps = 10)
{
    QWindow *window = view.window()->windowHandle();
    const QPoint start = view.viewport()->mapTo(view.window(), from);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= steps; ++step) {
        QTest::mouseMove(window, start + by * step / steps);
        processPendingEvents();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + by);
    processPendingEvents();
}

// A point of a field row's own background (beside its label and input) in the viewport, between
// `top` and `bottom`: a press there is one the row passes on to the form.
QPoint rowBackground(RecordForm &view, int top, int bottom)
{
    for (int y = top; y < bottom; y += 3)
        for (int x = 0; x < view.viewport()->width(); x += 3)
            if (qobject_cast<form::RecordField *>(view.viewport()->childAt(QPoint(x, y))))
                return QPoint(x, y);
    return {};
}

} // namespace

// A drag on the background moves the content with the pointer, up and down alike (away from the
// top a drag down is no pull); a press with a jitter within the drag distance still reaches the
// field; a drag that starts on an input, or on a label that takes its own press (a long press
// shows its tool tip), leaves the form where it is.
TEST_F(RecordFormTest, ADragOnTheBackgroundScrollsTheFormWithThePointer)
{
    auto view = openForm({}, QSize(900, 500));
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000);
    const QPoint background = rowBackground(*view, 250, 350);
    ASSERT_FALSE(background.isNull());

    dragInForm(*view, background, QPoint(0, -200));
    EXPECT_EQ(bar->value(), 200);
    const QPoint further = rowBackground(*view, 100, 200);
    ASSERT_FALSE(further.isNull());
    dragInForm(*view, further, QPoint(0, 120));
    EXPECT_EQ(bar->value(), 80);
    EXPECT_EQ(controller->records->refreshes, 0);
    EXPECT_FALSE(view->pullSpinner());

    bar->setValue(0);
    processPendingEvents();
    form::RecordField *description = view->fieldRow(QStringLiteral("asset_identity.Identity.AssetDescription"));
    ASSERT_TRUE(description && description->label());
    auto *editor = qobject_cast<QPlainTextEdit *>(description->focusTarget());
    ASSERT_TRUE(editor);
    ASSERT_FALSE(editor->hasFocus());
    const QRect input(description->input()->mapTo(view->viewport(), QPoint(0, 0)), description->input()->size());
    const QPoint beside(input.left() - 4, input.center().y());
    ASSERT_EQ(view->viewport()->childAt(beside), description);
    dragInForm(*view, beside, QPoint(3, 2), 2);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(bar->value(), 0);

    dragInForm(*view, input.center(), QPoint(0, -200));
    EXPECT_EQ(bar->value(), 0);
    const QPoint label = description->label()->mapTo(view->viewport(), description->label()->rect().center());
    dragInForm(*view, label, QPoint(0, -200));
    EXPECT_EQ(bar->value(), 0);
}

// A drag down from the top of the form by the pull distance refreshes it once: the circle turns
// at the top until the controller tells of the reloaded record, and a pull meanwhile starts
// nothing. A shorter one is no pull.
TEST_F(RecordFormTest, APullAtTheTopRefreshesOnceAndShowsTheSpinnerUntilTheReload)
{
    auto view = openForm({}, QSize(900, 500));
    QScrollBar *bar = view->verticalScrollBar();
    const QPoint background = rowBackground(*view, 100, 350);
    ASSERT_FALSE(background.isNull());

    dragInForm(*view, background, QPoint(0, widgets::pullDistance - 10));
    EXPECT_EQ(controller->records->refreshes, 0);
    EXPECT_FALSE(view->pullSpinner());

    dragInForm(*view, background, QPoint(0, widgets::pullDistance + 20));
    EXPECT_EQ(controller->records->refreshes, 1);
    auto *spinner = view->findChild<widgets::ProgressCircle *>(QStringLiteral("refreshSpinner"));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner, view->pullSpinner());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(bar->value(), 0);
    // The circle turns where it hides none of the control buttons: beside them on their row
    // when they leave room, below the row in a narrow form.
    for (const int width : {900, 420}) {
        SCOPED_TRACE(width);
        view->resize(width, 500);
        processPendingEvents();
        const QRect shown(spinner->mapTo(view.get(), QPoint(0, 0)), spinner->size());
        ASSERT_TRUE(view->controlButtons());
        const QRect row(view->controlButtons()->mapTo(view.get(), QPoint(0, 0)), view->controlButtons()->size());
        const auto buttons = view->controlButtons()->findChildren<QToolButton *>();
        ASSERT_EQ(buttons.size(), 3);
        for (const QToolButton *button : buttons) {
            EXPECT_TRUE(button->isVisible());
            EXPECT_FALSE(shown.intersects(QRect(button->mapTo(view.get(), QPoint(0, 0)), button->size())))
                << button->objectName().toStdString();
        }
        EXPECT_TRUE(view->rect().contains(shown));
        EXPECT_LT(shown.top(), row.bottom() + 40);
        saveScreenshot(view.get(), QStringLiteral("record_form_pulled_%1").arg(width));
    }
    view->resize(900, 500);
    processPendingEvents();

    dragInForm(*view, background, QPoint(0, widgets::pullDistance + 20));
    EXPECT_EQ(controller->records->refreshes, 1);
    EXPECT_TRUE(spinner->isVisible());

    controller->rebuildItems();
    settle(*view);
    EXPECT_FALSE(spinner->isVisible());
    dragInForm(*view, background, QPoint(0, widgets::pullDistance));
    EXPECT_EQ(controller->records->refreshes, 2);
    EXPECT_TRUE(spinner->isVisible());
}
