// The save control's status, enablement and save-or-tasks choice; what a close request does
// and what each choice of the unsaved-changes dialog stores; the record page's label and
// button; the preview's key and initial source.
#include "form/record_page_rules.h"
#include "form/record_scaffold_rules.h"

#include "meta/keys/object_key.h"
#include "meta/records/change.h"
#include "meta/records/revision.h"
#include "meta/values/boolean_value.h"
#include "meta/values/integer_value.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "support/fake_clock.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"

#include <gtest/gtest.h>

namespace {

using form::LeaveDecision;
using form::RecordPageRules;
using form::SaveControlRules;
using Status = meta::StashItemStatus;

// Shared input for the cases with a running operation. The first test expects this text back from
// toolTip() word for word, so the two strings must change together.
const meta::OpState submitting{meta::StashItemOperationStatus::Submitting, "submitting changes"};

TEST(SaveControlRulesTest, StatusSizeAndPressing)
{
    // An operation, an error and two changes are set at once to fix the precedence: the running
    // operation decides the status, and the error does not show until it is gone.
    SaveControlRules busy{.op = submitting, .resultIsError = true, .nChanges = 2};
    EXPECT_EQ(busy.status(), SaveControlRules::Status::Busy);
    EXPECT_EQ(busy.sizeFactor(), 0.75);
    EXPECT_EQ(busy.toolTip(), std::optional<std::string>("submitting changes"));
    // enabled() and pressable() answer different questions. With two pending changes the control
    // stays enabled, but the running operation keeps it from being pressed, so a second click
    // cannot start another save.
    EXPECT_TRUE(busy.enabled());
    EXPECT_FALSE(busy.pressable());

    // The same error without an operation gives Broken and a control larger than normal, 1.1
    // against 0.75 while busy. It has to stay pressable, otherwise a failed save could not be
    // tried again.
    SaveControlRules broken{.resultIsError = true, .nChanges = 1};
    EXPECT_EQ(broken.status(), SaveControlRules::Status::Broken);
    EXPECT_EQ(broken.sizeFactor(), 1.1);
    EXPECT_FALSE(broken.toolTip());
    EXPECT_TRUE(broken.pressable());

    // Both flags are set here because they pull apart: the completion form's white wins over the
    // black that the workstation layout gives by itself. With neither flag the colour is white as
    // well.
    EXPECT_EQ((SaveControlRules{.completionForm = true, .workstation = true}).colour(), SaveControlRules::Colour::White);
    EXPECT_EQ((SaveControlRules{.workstation = true}).colour(), SaveControlRules::Colour::Black);
    EXPECT_EQ((SaveControlRules{}).colour(), SaveControlRules::Colour::White);
    // Being a financial utility outranks the new brand, so the flag that would bring in the text
    // button has no effect here.
    EXPECT_FALSE((SaveControlRules{.newBrandTheme = true, .financialUtility = true}).showsTextButton());
}

TEST(SaveControlRulesTest, SaveOrTasks)
{
    using Choice = SaveControlRules::Choice;
    // An empty nChanges means that the count is not known, which is a different case from 0: with
    // changes required, 0 disables the control while an unknown count leaves it enabled.
    struct Case {
        const char *name;
        std::optional<meta::OpState> op;
        std::optional<std::size_t> nChanges;
        bool required;
        bool inDialog;
        bool drawer;
        bool enabled;
        Choice choice;
    };
    // Three of the rows differ only in where the control stands. With a change required and none
    // made, the drawer leaves "Tasks", no drawer leaves nothing, and a dialog still shows the
    // control but disabled. In the last row a running operation with no changes disables a control
    // that the first row has enabled.
    const std::vector<Case> cases{
        {"no change required, none made", std::nullopt, 0, false, false, false, true, Choice::SaveControl},
        {"required, none made, with drawer", std::nullopt, 0, true, false, true, false, Choice::TasksOnly},
        {"required, none made, no drawer", std::nullopt, 0, true, false, false, false, Choice::Nothing},
        {"required, none made, in a dialog", std::nullopt, 0, true, true, false, false, Choice::SaveControl},
        {"required, one made", std::nullopt, 1, true, false, true, true, Choice::SaveControlAndTasks},
        {"count unknown", std::nullopt, std::nullopt, true, false, false, true, Choice::SaveControl},
        {"running, none required, none made", submitting, 0, false, false, false, false, Choice::Nothing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The designated initialisers have to follow the declaration order of the members, so
        // reordering the struct stops this from compiling. The save action is left at its default,
        // and the rows that expect a save control depend on that default allowing one.
        const SaveControlRules rules{.op = c.op, .nChanges = c.nChanges, .changesAreRequiredToSubmit = c.required,
                                     .inDialog = c.inDialog, .hasEndDrawer = c.drawer};
        EXPECT_EQ(rules.enabled(), c.enabled);
        EXPECT_EQ(rules.choice(), c.choice);
    }
    // One change would normally give the control and "Tasks" together. Without a save action the
    // control drops out and the drawer's button is all that remains.
    EXPECT_EQ((SaveControlRules{.nChanges = 1, .hasEndDrawer = true, .hasSaveAction = false}).choice(), Choice::TasksOnly);
}

TEST(LeaveDecisionTest, WhatACloseRequestDoes)
{
    using Action = LeaveDecision::Action;
    struct Case {
        const char *name;
        LeaveDecision decision;
        Action action;
    };
    // The first three rows carry changes on purpose: if disposed, closing or saving were not
    // tested first, they would fall through to AskUnsavedChanges. A new object shows the same kind
    // of order, since online it simply closes while offline it goes to the offline handling even
    // with no changes.
    const std::vector<Case> cases{
        {"disposed", {.disposed = true, .hasChanges = true}, Action::Nothing},
        {"already closing", {.closing = true, .hasChanges = true}, Action::Nothing},
        {"a save is running", {.saving = true, .hasChanges = true}, Action::Nothing},
        {"online with changes", {.hasChanges = true}, Action::AskUnsavedChanges},
        {"new object online without changes", {.newObject = true}, Action::Close},
        {"offline with changes", {.hasChanges = true, .offline = true}, Action::HandleChangesOffline},
        {"offline new object", {.newObject = true, .offline = true}, Action::HandleChangesOffline},
        {"existing without changes", {.loaded = true}, Action::SettleUnloadAndClose},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.decision.action(), c.action);
    }
    // Settling writes the state back to the store, which makes sense only for a record that was
    // loaded. The flag alone decides between these two lines.
    EXPECT_TRUE((LeaveDecision{.loaded = true}).storesSettledState());
    EXPECT_FALSE((LeaveDecision{.loaded = false}).storesSettledState());
    // With no changes an ordinary record settles as an unmodified cache entry, but a command
    // record is kept as saved for later, so its status does not depend on there being changes.
    EXPECT_EQ((LeaveDecision{}).settledStatus(), Status::CacheUnmodifiedForLater);
    EXPECT_EQ((LeaveDecision{.commandRecord = true}).settledStatus(), Status::SavedModifiedForLater);
}

TEST(LeaveDecisionTest, DialogChoices)
{
    using Choice = LeaveDecision::Choice;
    // Both decisions have changes and differ only in commandRecord, so any difference in the
    // stored status below comes from that flag.
    const LeaveDecision object{.hasChanges = true};
    const LeaveDecision command{.hasChanges = true, .commandRecord = true};
    EXPECT_EQ(object.storedStatus(Choice::Discard), Status::CacheUnmodifiedForLater);
    // Discarding does not turn a command record into an unmodified one: it keeps the status it
    // would have after a stash.
    EXPECT_EQ(command.storedStatus(Choice::Discard), Status::SavedModifiedForLater);
    EXPECT_EQ(object.storedStatus(Choice::Stash), Status::SavedModifiedForLater);
    // A stash with nothing to keep falls back to the unmodified status, so a record without
    // changes is not listed as modified.
    EXPECT_EQ((LeaveDecision{}).storedStatus(Choice::Stash), Status::CacheUnmodifiedForLater);
    EXPECT_EQ(command.storedStatus(Choice::Stash), Status::SavedModifiedForLater);
    // "Save" yields no status at all. A caller has to test the optional before it stores anything
    // for this choice.
    EXPECT_FALSE(object.storedStatus(Choice::Save));
    // "Save" closes only after the save has succeeded; the other choices at once.
    EXPECT_TRUE(LeaveDecision::closesAfter(Choice::Discard, false));
    EXPECT_TRUE(LeaveDecision::closesAfter(Choice::Stash, false));
    EXPECT_FALSE(LeaveDecision::closesAfter(Choice::Save, false));
    EXPECT_TRUE(LeaveDecision::closesAfter(Choice::Save, true));
}

// Sets the integer form of the id, which marks an existing object. Keys of new objects carry a
// timestamp instead, as the map view and preview checks show.
miravolt_api::ObjectKey keyOf(miravolt_api::ObjectType type, int id)
{
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(id);
    return key;
}

// Stored fields and pending changes are passed separately so that a test can let one contradict
// the other. The id is fixed at 4, and typeParameter goes into the key, not into the fields.
meta::Record pageRecordOf(miravolt_api::ObjectType type, meta::RecordFieldMap fields, meta::ChangeMap changes = {},
                      std::string typeParameter = {})
{
    return meta::Record(meta::RecordKey(meta::RecordType::Object, keyOf(type, 4), std::nullopt, std::nullopt,
                                        std::move(typeParameter)),
                        std::make_shared<const meta::RecordValue>(std::move(fields), ""), meta::Revision(),
                        std::move(changes));
}

meta::ValuePtr flag(bool on) { return std::make_shared<meta::BooleanValue>(on); }

// The index counts from zero, so sub(2) names the third entry:
// "Command.SubActionCompletionOptions[2].MarkAsCompleted".
std::string sub(int i) { return "Command.SubActionCompletionOptions[" + std::to_string(i) + "].MarkAsCompleted"; }

TEST(RecordPageRulesTest, CompleteOrSave)
{
    using miravolt_api::ObjectType_Action;
    EXPECT_EQ(RecordPageRules::buildLabelText(pageRecordOf(ObjectType_Action, {{"Command.CompletionOptions.MarkAsCompleted", flag(true)}})),
              "Complete");
    // The main option and the first two entries are present but false, and the third is true. The
    // expected "Complete" shows that a false entry does not end the search.
    const meta::RecordFieldMap thirdMarked{{"Command.CompletionOptions.MarkAsCompleted", flag(false)},
                                           {sub(0), flag(false)},
                                           {sub(1), flag(false)},
                                           {sub(2), flag(true)}};
    EXPECT_EQ(RecordPageRules::buildLabelText(pageRecordOf(ObjectType_Action, thirdMarked)), "Complete");
    // Entry 1 is missing here, and the true value at entry 2 no longer counts. The entries are
    // taken by rising index up to the first one absent, so 0 is read, 1 is not found and 2 is
    // never reached.
    const meta::RecordFieldMap gap{{sub(0), flag(false)}, {sub(2), flag(true)}};
    EXPECT_EQ(RecordPageRules::buildLabelText(pageRecordOf(ObjectType_Action, gap)), "Save");
    // The fields that gave "Complete" for an action give "Save" for a defect, so the object type
    // is decisive before any field is.
    EXPECT_EQ(RecordPageRules::buildLabelText(pageRecordOf(miravolt_api::ObjectType_Defect, thirdMarked)), "Save");
    // The stored value says true but a pending change clears it, and the label follows the pending
    // state. The reverse comes next: a pending true on entry 0 overrides the stored false, and
    // entry 0 lies before the gap.
    const meta::RecordFieldMap firstMarked{{sub(0), flag(true)}};
    EXPECT_EQ(RecordPageRules::buildLabelText(
                  pageRecordOf(ObjectType_Action, firstMarked, meta::ChangeMap{{sub(0), std::make_shared<meta::Cleared>()}})),
              "Save");
    EXPECT_EQ(RecordPageRules::buildLabelText(
                  pageRecordOf(ObjectType_Action, gap, meta::ChangeMap{{sub(0), meta::makeUpdate(flag(true))}})),
              "Complete");
}

TEST(RecordPageRulesTest, SecondButtonAndDialogs)
{
    // The type parameter "create_master_action" is what brings in the two required fields. The
    // asset is optional, so a field that is present but holds no value can be tested too.
    const auto master = [](std::optional<std::int64_t> asset, std::string description) {
        meta::RecordFieldMap fields{{"MasterActionAssetID", std::make_shared<meta::IntegerValue>(asset)},
                                    {"ActionDescription", std::make_shared<meta::StringValue>(std::move(description))}};
        return pageRecordOf(miravolt_api::ObjectType_Action, std::move(fields), {}, "create_master_action");
    };
    // Either missing part is enough to disable the button: first the description is empty, then
    // the asset has no value. Both have to be filled in.
    EXPECT_FALSE(RecordPageRules::isButtonEnable(master(12, ""), std::nullopt, 0));
    EXPECT_FALSE(RecordPageRules::isButtonEnable(master(std::nullopt, "Pump works"), std::nullopt, 0));
    EXPECT_TRUE(RecordPageRules::isButtonEnable(master(12, "Pump works"), std::nullopt, 0));
    // An action without the type parameter has neither field and is still enabled, so the
    // requirement must not spread to ordinary actions.
    EXPECT_TRUE(RecordPageRules::isButtonEnable(pageRecordOf(miravolt_api::ObjectType_Action, {}), std::nullopt, 0));

    testing_support::FakeClock clock;
    const meta::Record mapView(meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_MapView)),
                               std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{}, ""), meta::Revision());
    EXPECT_TRUE(RecordPageRules::isFromNewMapViewPage(mapView.recordKey()));
    // For a new map view the last argument decides: 0 disables the button, while 1 or no value
    // enables it. A running operation disables it even where the missing value would have allowed
    // it.
    EXPECT_FALSE(RecordPageRules::isButtonEnable(mapView, std::nullopt, 0));
    EXPECT_TRUE(RecordPageRules::isButtonEnable(mapView, std::nullopt, 1));
    EXPECT_TRUE(RecordPageRules::isButtonEnable(mapView, std::nullopt, std::nullopt));
    EXPECT_FALSE(RecordPageRules::isButtonEnable(mapView, submitting, std::nullopt));

    // The first argument is false in both checks below, so it is the "reports" type parameter that
    // makes this key count as a dialog. The map view's key lacks it and does not.
    const meta::RecordKey reports(meta::RecordType::Command, keyOf(miravolt_api::ObjectType_Asset, 1), std::nullopt,
                                  std::nullopt, "reports");
    EXPECT_TRUE(RecordPageRules::isCurrentDialogShowing(false, reports));
    EXPECT_FALSE(RecordPageRules::isCurrentDialogShowing(false, mapView.recordKey()));
}

TEST(PreviewSetupTest, KeyTypeAndInitialSource)
{
    // The clock is not passed to anything. It has to be alive, with this time set, when the key is
    // made below, because the key's timestamp is compared with 09:30 UTC.
    testing_support::FakeClock clock(QDateTime(QDate(2025, 6, 1), QTime(9, 30), Qt::UTC));
    const auto defect = keyOf(miravolt_api::ObjectType_StandardDefect, 21);
    const auto action = keyOf(miravolt_api::ObjectType_StandardAction, 8);
    EXPECT_EQ(form::PreviewSetup::previewType(defect), miravolt_api::ObjectType_Defect);
    EXPECT_EQ(form::PreviewSetup::previewType(action), miravolt_api::ObjectType_Action);
    // A type that is neither of the two standard ones falls back to Action, so previewType() gives
    // an answer for an asset too.
    EXPECT_EQ(form::PreviewSetup::previewType(keyOf(miravolt_api::ObjectType_Asset, 1)), miravolt_api::ObjectType_Action);

    // The preview's record is a new item of the previewed type, not the standard defect it is made
    // from: the id 21 does not appear in this key and travels in the initial source instead.
    const meta::RecordKey key = form::PreviewSetup::recordKey(defect);
    EXPECT_EQ(key.typeParameter(), "");
    EXPECT_EQ(key.objectKey().objecttype(), miravolt_api::ObjectType_Defect);
    EXPECT_TRUE(meta::isNewItem(key));
    EXPECT_EQ(key.objectKey().timestampvalue().seconds(), QDateTime(QDate(2025, 6, 1), QTime(9, 30), Qt::UTC).toSecsSinceEpoch());

    // A header with no attribute set key reads as 0, so 0 stands for "none" when it is handed on
    // to initialSource().
    miravolt_api::ObjectHeader header;
    EXPECT_EQ(form::PreviewSetup::attributeSetId(header), 0);
    *header.mutable_attributesetkey() = keyOf(miravolt_api::ObjectType_AttributeSet, 6);
    EXPECT_EQ(form::PreviewSetup::attributeSetId(header), 6);

    // The source comes back as a pointer to a base type, and the cast proves which entity was
    // built. ASSERT is needed because the next lines dereference the pointer.
    const auto defectSource = std::dynamic_pointer_cast<miravolt_api::DefectEntity>(form::PreviewSetup::initialSource(defect, 6));
    ASSERT_TRUE(defectSource);
    EXPECT_EQ(defectSource->record().stddefectid().value(), 21);
    EXPECT_EQ(defectSource->attributeid().value(), 6);
    const auto actionSource = std::dynamic_pointer_cast<miravolt_api::ActionEntity>(form::PreviewSetup::initialSource(action, 0));
    ASSERT_TRUE(actionSource);
    EXPECT_EQ(actionSource->record().stdactionid().value(), 8);
    // The attribute id is set even when it is 0. Checking the value alone would not show this,
    // since an unset protobuf message also reads as 0.
    EXPECT_TRUE(actionSource->has_attributeid());
    EXPECT_EQ(actionSource->attributeid().value(), 0);
}

TEST(RecordScaffoldRulesTest, ActionsColoursAndTheBottomBar)
{
    using Action = form::RecordScaffoldRules::Action;
    using Set = form::RecordScaffoldRules::ActionSet;
    using form::RecordScaffoldRules;
    // Every optional action is switched on here, and comparing whole vectors makes the order part
    // of the rule. The title and type button come first and the gap for the locked drawer last.
    const RecordScaffoldRules everything{.objectType = miravolt_api::ObjectType_Asset,
                                         .changeSubTabWithText = true,
                                         .restored = true,
                                         .lockedDrawer = true};
    EXPECT_EQ(everything.actions(), (std::vector<Action>{Action::FormTitle, Action::ObjectTypeButton, Action::Favourite,
                                                         Action::ObjectLink, Action::SaveOrTasks, Action::LockedDrawerGap}));
    struct Case {
        RecordScaffoldRules rules;
        std::vector<Action> actions;
    };
    // The rows separate two independent exclusions. A contractor loses the favourite but keeps the
    // object link, the mail merge editor does the reverse, and batch indexation loses both. Hiding
    // the link leaves the favourite alone.
    const std::vector<Case> cases{
        {{.objectType = miravolt_api::ObjectType_Contractor}, {Action::ObjectLink, Action::SaveOrTasks}},
        {{.objectType = miravolt_api::ObjectType_Asset, .canBeFavourite = false}, {Action::ObjectLink, Action::SaveOrTasks}},
        {{.objectType = miravolt_api::ObjectType_EmailMergeEditor}, {Action::Favourite, Action::SaveOrTasks}},
        {{.objectType = miravolt_api::ObjectType_BatchIndexation}, {Action::SaveOrTasks}},
        {{.objectType = miravolt_api::ObjectType_Asset, .hideObjectLink = true}, {Action::Favourite, Action::SaveOrTasks}},
        // A completion form or a preview outside a dialog: no actions; a dialog: "Close" only.
        {{.objectType = miravolt_api::ObjectType_Asset, .isFromCompletionForm = true}, {}},
        {{.objectType = miravolt_api::ObjectType_Asset, .isPreviewDialog = true}, {}},
        {{.objectType = miravolt_api::ObjectType_Asset, .showInDialog = true}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rules.actions(), c.actions) << miravolt_api::ObjectType_Name(c.rules.objectType);
    // Being in a dialog outranks being a preview: the preview flag alone gives no actions, but
    // together with the dialog flag it gives the dialog's set.
    EXPECT_EQ((RecordScaffoldRules{.isPreviewDialog = true, .showInDialog = true}).actionSet(), Set::Dialog);
    EXPECT_EQ((RecordScaffoldRules{.isFromCompletionForm = true}).actionSet(), Set::None);

    // QRgb is laid out as 0xAARRGGBB, so the leading FF makes the colour opaque. Leaving it out
    // would compare against a fully transparent one.
    EXPECT_EQ((RecordScaffoldRules{.showInDialog = true}).appBarColour(), std::optional<QRgb>(0xFF215389));
    EXPECT_EQ((RecordScaffoldRules{.isFromCompletionForm = true, .newBrandTheme = true}).appBarColour(),
              std::optional<QRgb>(0xFF3366FF));
    // No value means that the rules name no colour of their own, which a caller must tell apart
    // from a colour that happens to be black.
    EXPECT_EQ((RecordScaffoldRules{}).appBarColour(), std::nullopt);
    EXPECT_TRUE((RecordScaffoldRules{.showInDialog = true}).showsBottomBar());
    EXPECT_FALSE((RecordScaffoldRules{.showInDialog = true, .hasRunningJob = true}).showsBottomBar());
    EXPECT_FALSE((RecordScaffoldRules{}).showsBottomBar());

    EXPECT_EQ(RecordScaffoldRules::tabObjectType("Actions"), miravolt_api::ObjectType_Action);
    EXPECT_EQ(RecordScaffoldRules::tabObjectType("Defects"), miravolt_api::ObjectType_Defect);
    // A tab without a mapping gives None. "Assets" does so as well, although an Asset object type
    // exists, so the mapping does not follow from the names.
    EXPECT_EQ(RecordScaffoldRules::tabObjectType("Documents"), miravolt_api::ObjectType_None);
    EXPECT_EQ(RecordScaffoldRules::tabObjectType("Assets"), miravolt_api::ObjectType_None);
}

} // namespace
