// The link template rules without a display: the table's texts and cell widths, the gate of
// "New Link Template", the version-1 id of a new template, which app-bar button the form
// offers, the texts of its fields, the evaluation key, the dots and texts of an evaluation and
// which evaluated links may be opened.
#include "admin/link_template_rules.h"
#include "admin/version_one_uuid.h"

#include "fake_link_template_service.h"

#include <gtest/gtest.h>

#include <set>

namespace link_template_rules_test {

using namespace admin;
using admin_testing::linkTemplateOf;

// Pins the parts of the table that can be worked out without a widget: header and cell texts, the
// width of long cells, the route name, the look of the new-template button and the search by id.
// The texts are compared literally, so rewording one in the rules means changing it here as well.
TEST(LinkTemplateTableRulesTest, HeadersTextsAndTheWidthOfLongCells)
{
    // There are seven headers but six cell texts per row, as the typed row below shows. The last
    // header is a single space and stands over a column for which linkTemplateCellTexts gives no
    // text.
    EXPECT_EQ(linkTemplateTableHeaders(), (QStringList{"Definition Name", "Object Type", "Is this link available?",
                                                       "Is this link enabled?", "Link Title", "Link Value", " "}));
    LinkTemplate untyped = linkTemplateOf("a", "No type");
    // The helper gives its templates an object type, so it has to be cleared to get a template
    // where the field is unset.
    untyped.clear_objecttype();
    // Index 1 is the "Object Type" column. An unset type reads the same as the explicit
    // ObjectType_None checked below.
    EXPECT_EQ(linkTemplateCellTexts(untyped)[1], "None") << "a template without type";
    LinkTemplate typed = linkTemplateOf("b", "Register");
    // The title and link cells show the expressions as they are stored, with their quotation
    // marks, and not an evaluated result.
    EXPECT_EQ(linkTemplateCellTexts(typed), (QStringList{"Register", "Asset", "true", "true", "\"Title of Register\"",
                                                         "\"https://example.test/b\""}));
    EXPECT_EQ(objectTypeDisplayName(miravolt_api::ObjectType_None), "None");

    // An empty optional means that no width is forced. The limit lies between 50 and 51
    // characters: 50 still gives nullopt, 51 gives the fixed 300, and an empty text counts as
    // short.
    EXPECT_EQ(linkTemplateCellWidth(QString(50, QLatin1Char('x'))), std::nullopt) << "50 characters: natural width";
    EXPECT_EQ(linkTemplateCellWidth(QString(51, QLatin1Char('x'))), std::optional<int>(300));
    EXPECT_EQ(linkTemplateCellWidth(QString()), std::nullopt);

    EXPECT_EQ(linkTemplateRouteName(&typed), "Register");
    // A null pointer stands for a template that does not exist yet, so it gets the caption of the
    // new form instead of a name.
    EXPECT_EQ(linkTemplateRouteName(nullptr), "New Link Template");

    const NewLinkTemplateButtonLook admin = newLinkTemplateButtonLook(true);
    EXPECT_TRUE(admin.enabled);
    EXPECT_EQ(admin.toolTip, "Tap to create new link templates");
    const NewLinkTemplateButtonLook other = newLinkTemplateButtonLook(false);
    EXPECT_FALSE(other.enabled);
    EXPECT_EQ(other.toolTip, "You need to be an admin to add new link templates");

    const std::vector<LinkTemplate> list{linkTemplateOf("a", "A"), linkTemplateOf("b", "B")};
    // The search compares ids, not names: "b" is the id of the template named "B", found at
    // position 1. An unknown id gives nullopt, so a caller has to test the result before indexing
    // with it.
    EXPECT_EQ(indexOfLinkTemplate(list, "b"), std::optional<std::size_t>(1));
    EXPECT_EQ(indexOfLinkTemplate(list, "c"), std::nullopt);
}

TEST(LinkTemplateFormRulesTest, ANewTemplateHasAVersionOneIdAndNothingElse)
{
    // Collects the ids of three templates made in quick succession. A set drops duplicates, so a
    // size of 3 at the end proves that the ids differ.
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        const LinkTemplate fresh = newLinkTemplate();
        const QString id = QString::fromStdString(fresh.customhyperlinkid());
        EXPECT_EQ(id.size(), 36);
        // In the 8-4-4-4-12 layout the third group starts at index 8+1+4+1 = 14, and its first
        // digit is the version. The fourth group starts five places later, at 19, and its first
        // digit holds the variant: the leading bits 10 leave just 8, 9, a or b.
        EXPECT_EQ(id[14], QLatin1Char('1')) << id.toStdString() << ": the version digit";
        EXPECT_TRUE(QStringLiteral("89ab").contains(id[19])) << id.toStdString() << ": the RFC 4122 variant";
        EXPECT_TRUE(isUuidTextOfVersion(id, 1));
        EXPECT_EQ(id, id.toLower());
        ids.insert(fresh.customhyperlinkid());
        LinkTemplate rest = fresh;
        // With the id taken out, a protobuf message in which nothing is set serialises to zero
        // bytes. This covers fields added later too, without naming them here.
        rest.clear_customhyperlinkid();
        EXPECT_EQ(rest.ByteSizeLong(), 0u) << "every other field is empty";
    }
    EXPECT_EQ(ids.size(), 3u);
    // Both counterexamples break one rule at a time. Here the third group is 41d2, so the version
    // digit is 4 while the variant digit 8 is valid. In the next one the version digit is 1, but
    // the fourth group c83f starts with c, which is outside 89ab.
    EXPECT_FALSE(isUuidTextOfVersion(QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427"), 1)) << "version 4";
    EXPECT_FALSE(isUuidTextOfVersion(QStringLiteral("1b4e28ba-2fa1-11d2-c83f-0016d3cca427"), 1)) << "another variant";
}

// Runs linkTemplateActions through a table of cases. The function sees the saved row, the working
// copy and the test key, and answers with the buttons to offer; an empty list means that no button
// is shown.
TEST(LinkTemplateFormRulesTest, WhichButtonTheAppBarShows)
{
    const LinkTemplate saved = linkTemplateOf("id-1", "Register");
    // Serves as the completely filled working copy for the cases without a row; each of these then
    // takes away or spoils one thing.
    LinkTemplate filled = saved;
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Asset);
    // The id 0 is the lowest one that passes, and it is also what linkEvaluationKey sends when no
    // record is chosen. The key with -1 below is the failing neighbour.
    key.set_int32value(0);
    miravolt_api::ObjectKey negative = key;
    negative.set_int32value(-1);

    using A = LinkTemplateAction;
    struct Case {
        // Printed when an expectation fails, since all cases share the same check.
        const char *name;
        // Empty for a template that was never saved. Otherwise it is the saved state that the
        // working copy starts from and is compared with.
        std::optional<LinkTemplate> row;
        std::function<void(LinkTemplate &)> edit;
        miravolt_api::ObjectKey key;
        std::vector<A> shown;
    };
    const auto none = [](LinkTemplate &) {};
    const std::vector<Case> cases{
        {"new and filled in", std::nullopt, none, key, {A::CreateAndValidate}},
        {"new without expressions of availability",
         std::nullopt,
         [](LinkTemplate &t) {
             // Missing conditions do not block the creation, unlike a missing name, title, link,
             // id or type, because fillExpressionIfEmpty turns them into "true".
             t.clear_isavailableexpression();
             t.clear_isenabledexpression();
         },
         key,
         {A::CreateAndValidate}},
        {"new without name", std::nullopt, [](LinkTemplate &t) { t.clear_name(); }, key, {}},
        {"new with an empty name", std::nullopt, [](LinkTemplate &t) { t.set_name(""); }, key, {}},
        {"new with an empty title", std::nullopt, [](LinkTemplate &t) { t.set_titleexpression(""); }, key, {}},
        {"new with an empty link", std::nullopt, [](LinkTemplate &t) { t.set_linkexpression(""); }, key, {}},
        {"new with an empty id", std::nullopt, [](LinkTemplate &t) { t.set_customhyperlinkid(""); }, key, {}},
        {"new without object type", std::nullopt, [](LinkTemplate &t) { t.clear_objecttype(); }, key, {}},
        {"new with the type None",
         std::nullopt,
         [](LinkTemplate &t) { t.set_objecttype(miravolt_api::ObjectType_None); },
         key,
         {}},
        {"new with a negative test id", std::nullopt, none, negative, {}},
        {"saved and unchanged", saved, none, key, {A::Validate}},
        {"saved and edited", saved, [](LinkTemplate &t) { t.set_name("Register 2"); }, key, {A::UpdateAndValidate}},
        {"saved, edited and edited back",
         saved,
         [](LinkTemplate &t) {
             // The answer depends on the contents of the two templates and not on whether
             // something was typed, so a name changed and restored counts as unchanged.
             t.set_name("Register 2");
             t.set_name("Register");
         },
         key,
         {A::Validate}},
        {"saved, a field set to empty differs from unset",
         saved,
         [](LinkTemplate &t) { t.set_linkexpression(""); },
         key,
         {A::UpdateAndValidate}},
        {"saved with the type None, unchanged",
         linkTemplateOf("n", "None", miravolt_api::ObjectType_None),
         [](LinkTemplate &t) { t.set_objecttype(miravolt_api::ObjectType_None); },
         key,
         {A::Validate}},
        {"saved with the type None, edited",
         linkTemplateOf("n", "None", miravolt_api::ObjectType_None),
         [](LinkTemplate &t) {
             // Sets the value that the row already has, so the copy stays equal to it. The type
             // None hides the update button but not "Validate" on an unchanged row: the next step
             // edits the name, and then nothing is offered.
             t.set_objecttype(miravolt_api::ObjectType_None);
             t.set_name("edited");
         },
         key,
         {}},
    };
    for (const Case &c : cases) {
        // Each case works on its own copy, so an edit cannot leak into the row it is compared with
        // or into the next case.
        LinkTemplate working = c.row ? *c.row : filled;
        c.edit(working);
        EXPECT_EQ(linkTemplateActions(c.row, working, c.key), c.shown) << c.name;
    }
    EXPECT_EQ(linkTemplateActionLabel(A::CreateAndValidate), "Create and Validate");
    EXPECT_EQ(linkTemplateActionLabel(A::UpdateAndValidate), "Update and Validate");
    EXPECT_EQ(linkTemplateActionLabel(A::Validate), "Validate");

    LinkTemplate typing = saved;
    // Without a saved row the title stays generic although the working copy already has the name
    // "Register". With a row it follows the name being typed, not the saved one.
    EXPECT_EQ(linkTemplateFormTitle(std::nullopt, typing), "Link Template");
    typing.set_name("Typed");
    EXPECT_EQ(linkTemplateFormTitle(saved, typing), "Typed") << "the title follows the typed name";
}

TEST(LinkTemplateFormRulesTest, EmptyConditionsBecomeTrueAndTheFieldsTexts)
{
    LinkTemplate working = newLinkTemplate();
    // One condition is written and the other left unset, so a single call shows both that gaps are
    // filled and that written text survives.
    working.set_isenabledexpression("[Status] == \"Existing\"");
    fillExpressionIfEmpty(working);
    EXPECT_EQ(working.isavailableexpression(), "true");
    EXPECT_EQ(working.isenabledexpression(), "[Status] == \"Existing\"") << "a written one stays";
    // A field set to the empty string must be filled just like an unset one, because clearing a
    // text box leaves an empty string behind.
    working.set_isavailableexpression("");
    fillExpressionIfEmpty(working);
    EXPECT_EQ(working.isavailableexpression(), "true");

    // The test record depends on the object type: until a type is chosen the record field is
    // read-only and its hint says what to do first. Setting the type below unlocks it and empties
    // the type's own hint.
    LinkTemplate fresh = newLinkTemplate();
    EXPECT_EQ(objectTypeFieldText(fresh), "");
    EXPECT_EQ(objectTypeFieldHint(fresh), "Tap to select an Object Type");
    EXPECT_TRUE(testRecordFieldReadOnly(fresh));
    EXPECT_EQ(testRecordFieldHint(fresh), "Select an Object Type first");
    fresh.set_objecttype(miravolt_api::ObjectType_Asset);
    EXPECT_EQ(objectTypeFieldText(fresh), "Asset");
    EXPECT_EQ(objectTypeFieldHint(fresh), "");
    EXPECT_FALSE(testRecordFieldReadOnly(fresh));
    EXPECT_EQ(testRecordFieldHint(fresh), "Tap to select a record to evaluate expressions against");

    miravolt_api::ObjectKey three;
    three.set_objecttype(miravolt_api::ObjectType_Asset);
    three.set_int32value(3);
    // The text is the type's display name, " #" and the id. Without a record it is empty, so that
    // the hint can show.
    EXPECT_EQ(testRecordFieldText(three), "Asset #3");
    EXPECT_EQ(testRecordFieldText(std::nullopt), "");
    const miravolt_api::ObjectKey chosen = linkEvaluationKey(fresh, three);
    EXPECT_EQ(chosen.objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(chosen.int32value(), 3);
    const miravolt_api::ObjectKey without = linkEvaluationKey(fresh, std::nullopt);
    // Reading an unset int32value would give 0 as well, so the presence check is what proves that
    // the 0 was set explicitly.
    EXPECT_TRUE(without.has_int32value()) << "the id 0 is sent";
    EXPECT_EQ(without.int32value(), 0);

    // Asset is the one type on offer. A type added to the list has to be added here too.
    EXPECT_EQ(linkTemplateObjectTypes(), (std::vector<miravolt_api::ObjectType>{miravolt_api::ObjectType_Asset}));

    for (const LinkTemplateText field :
         {LinkTemplateText::Name, LinkTemplateText::IsAvailableExpression, LinkTemplateText::IsEnabledExpression,
          LinkTemplateText::TitleExpression, LinkTemplateText::LinkExpression}) {
        // Writes a text of its own into each field and reads it back. The "ü" checks that the
        // conversion between QString and the UTF-8 strings of the message holds in both
        // directions.
        setLinkTemplateText(working, field, QStringLiteral("ü %1").arg(int(field)));
        EXPECT_EQ(linkTemplateText(working, field), QStringLiteral("ü %1").arg(int(field)));
    }
}

// Builds an evaluation whose id, title and link are filled in even when errors are passed, so the
// cases can show that an error hides a value that is present. The errors keep the given order,
// which decides the result when one expression has two.
LinkEvaluation linkEvaluationOf(bool available, bool enabled, std::vector<std::pair<std::string, std::string>> errors)
{
    LinkEvaluation evaluation;
    miravolt_api::CustomHyperlink *value = evaluation.mutable_value();
    value->set_customhyperlinkid("id-7");
    value->set_isavailable(available);
    value->set_isenabled(enabled);
    value->set_title("Register: Inlet Pump 1");
    value->set_link("https://assets.test/3");
    for (const auto &[expression, text] : errors) {
        auto *error = evaluation.add_errors();
        error->set_expression(expression);
        error->set_error(text);
    }
    return evaluation;
}

TEST(LinkTemplateEvaluationRulesTest, WhatStandsBesideEachExpression)
{
    using C = ExpressionStatusColour;
    // The two conditions expect a coloured dot with a text. Title and link expect an optional
    // error beside the evaluated text, where nullopt means no dot at all.
    struct Case {
        const char *name;
        LinkEvaluation evaluation;
        ExpressionStatus available;
        ExpressionStatus enabled;
        EvaluatedTextStatus title;
        EvaluatedTextStatus link;
    };
    // An error is looked up by the exact name of its expression and the first match counts: of
    // "Unknown field [Colour]" and "Unknown field [Size]" the first is shown. Without a match the
    // value decides, green for true and orange for false. So the error named "Available" is
    // ignored, and that case is orange because its value is false.
    const std::vector<Case> cases{
        {"all true",
         linkEvaluationOf(true, true, {}),
         {C::Green, "Expression is valid!"},
         {C::Green, "Expression is valid!"},
         {std::nullopt, "Register: Inlet Pump 1"},
         {std::nullopt, "https://assets.test/3"}},
        {"both false",
         linkEvaluationOf(false, false, {}),
         {C::Orange, "Expression is unavailable"},
         {C::Orange, "Expression is disabled"},
         {std::nullopt, "Register: Inlet Pump 1"},
         {std::nullopt, "https://assets.test/3"}},
        {"the first of two errors for one expression",
         linkEvaluationOf(
             true, true,
             {{"AvailableExpression", "Unknown field [Colour]"}, {"AvailableExpression", "Unknown field [Size]"}}),
         {C::Red, "Unknown field [Colour]"},
         {C::Green, "Expression is valid!"},
         {std::nullopt, "Register: Inlet Pump 1"},
         {std::nullopt, "https://assets.test/3"}},
        {"an error wins over a true value",
         linkEvaluationOf(true, true, {{"EnableExpression", "bad"}}),
         {C::Green, "Expression is valid!"},
         {C::Red, "bad"},
         {std::nullopt, "Register: Inlet Pump 1"},
         {std::nullopt, "https://assets.test/3"}},
        {"title and link errors",
         linkEvaluationOf(true, true, {{"TitleExpression", "no title"}, {"LinkExpression", "no link"}}),
         {C::Green, "Expression is valid!"},
         {C::Green, "Expression is valid!"},
         {ExpressionStatus{C::Red, "no title"}, ""},
         {ExpressionStatus{C::Red, "no link"}, ""}},
        {"an error of another name counts for none",
         linkEvaluationOf(false, true, {{"Available", "x"}}),
         {C::Orange, "Expression is unavailable"},
         {C::Green, "Expression is valid!"},
         {std::nullopt, "Register: Inlet Pump 1"},
         {std::nullopt, "https://assets.test/3"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(evaluatedExpressionStatus(c.evaluation, availableExpressionName), c.available) << c.name;
        EXPECT_EQ(evaluatedExpressionStatus(c.evaluation, enableExpressionName), c.enabled) << c.name;
        // With an error the text must be empty, although the evaluation still carries the title
        // "Register: Inlet Pump 1". Error and text are compared separately so that a failure tells
        // which of them is off.
        const EvaluatedTextStatus title = evaluatedTextStatus(c.evaluation, titleExpressionName);
        EXPECT_EQ(title.error, c.title.error) << c.name;
        EXPECT_EQ(title.text, c.title.text) << c.name;
        const EvaluatedTextStatus link = evaluatedTextStatus(c.evaluation, linkExpressionName);
        EXPECT_EQ(link.error, c.link.error) << c.name;
        EXPECT_EQ(link.text, c.link.text) << c.name;
        // The id is shown in every case, with or without errors.
        EXPECT_EQ(evaluatedIdText(c.evaluation), "id-7") << c.name;
    }
    // No evaluation is a state of its own, neither success nor error, so there is no dot and both
    // texts are empty.
    const EvaluatedTextStatus before = evaluatedTextStatus(std::nullopt, titleExpressionName);
    EXPECT_FALSE(before.error);
    EXPECT_EQ(before.text, "") << "the box is empty before any evaluation";
    EXPECT_EQ(evaluatedIdText(std::nullopt), "");
}

TEST(LinkTemplateEvaluationRulesTest, OnlyWebAndMailAddressesAreOpened)
{
    struct Case {
        const char *link;
        bool opened;
    };
    for (const Case &c :
         {Case{"https://assets.test/register/3", true}, Case{"http://assets.test/a b", false},
          Case{" http://assets.test/x ", true}, Case{"mailto:ops@harbourside.test", true},
          Case{"file:///srv/drawings/P1.pdf", false}, Case{"miravolt://open?objectType=1&objectId=3", false},
          Case{"https://", false}, Case{"javascript:alert(1)", false}, Case{"", false}, Case{"Register", false}}) {
        EXPECT_EQ(launchableLinkUrl(QString::fromUtf8(c.link)).has_value(), c.opened) << c.link;
    }
    // The braces are part of the message and surround the link as it was given.
    EXPECT_EQ(linkNotLaunchedMessage(QStringLiteral("file:///x")), "Could not launch URL: {file:///x}");
}

} // namespace link_template_rules_test
