/*
 * Decides what the template table and form show and offer, from a template, the chosen test record
 * and the evaluation's answer. The functions keep no changing state: they read protobuf messages
 * and return texts, flags or lists, and those that alter a template do so on the working copy
 * passed in. linkTemplateActions() joins the filled-in, key and difference checks into the form's
 * buttons, and the two status functions look for an error before they read an evaluated value.
 */
#include "admin/link_template_rules.h"

#include "admin/version_one_uuid.h"

#include "form/task_drawer_model.h"
#include "wire/forms/message_equality.h"

#include <google/protobuf/descriptor.h>

namespace admin {

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// A field can be set to "" and still count as present, so presence alone does not show that it was
// filled in.
bool presentAndNotEmpty(bool present, const std::string &text)
{
    return present && !text.empty();
}

} // namespace

const QStringList &linkTemplateTableHeaders()
{
    // The first six entries match linkTemplateCellTexts() by position, so a column moved in one
    // must move in the other.
    static const QStringList headers{QStringLiteral("Definition Name"),
                                     QStringLiteral("Object Type"),
                                     QStringLiteral("Is this link available?"),
                                     QStringLiteral("Is this link enabled?"),
                                     QStringLiteral("Link Title"),
                                     QStringLiteral("Link Value"),
                                     QStringLiteral(" ")};
    return headers;
}

QString objectTypeDisplayName(miravolt_api::ObjectType type)
{
    QString name = fromStd(miravolt_api::ObjectType_Name(type));
    const QString prefix = QStringLiteral("ObjectType_");
    // A number the enum does not know has an empty name in protobuf; it fails this test and stays
    // empty.
    if (name.startsWith(prefix))
        name.remove(0, prefix.size());
    return name;
}

QStringList linkTemplateCellTexts(const LinkTemplate &linkTemplate)
{
    return {fromStd(linkTemplate.name()),
            objectTypeDisplayName(linkTemplate.objecttype()),
            fromStd(linkTemplate.isavailableexpression()),
            fromStd(linkTemplate.isenabledexpression()),
            fromStd(linkTemplate.titleexpression()),
            fromStd(linkTemplate.linkexpression())};
}

std::optional<int> linkTemplateCellWidth(const QString &text)
{
    // A text of exactly 50 keeps its natural width and one of 51 gets 300. The size counts UTF-16
    // units, so an emoji outside the basic plane counts as two.
    if (text.size() > longCellTextLength)
        return longCellTextWidth;
    return std::nullopt;
}

QString linkTemplateRouteName(const LinkTemplate *row)
{
    return row ? fromStd(row->name()) : QStringLiteral("New Link Template");
}

NewLinkTemplateButtonLook newLinkTemplateButtonLook(bool organisationAdmin)
{
    if (organisationAdmin)
        return {true, QStringLiteral("Tap to create new link templates")};
    return {false, QStringLiteral("You need to be an admin to add new link templates")};
}

std::optional<std::size_t> indexOfLinkTemplate(const std::vector<LinkTemplate> &templates, const std::string &id)
{
    // With duplicate ids the first entry wins.
    for (std::size_t i = 0; i < templates.size(); ++i)
        if (templates[i].customhyperlinkid() == id)
            return i;
    return std::nullopt;
}

bool sameLinkTemplate(const LinkTemplate &a, const LinkTemplate &b)
{
    return wire::messagesEqual(a, b);
}

LinkTemplate newLinkTemplate()
{
    LinkTemplate fresh;
    // The has_ checks of the other fields stay false until the form sets them.
    fresh.set_customhyperlinkid(newVersionOneUuid().toStdString());
    return fresh;
}

bool isLinkDefinitionFilledIn(const LinkTemplate &working)
{
    // The availability and enable expressions are not required here, since fillExpressionIfEmpty()
    // can supply them.
    return working.has_objecttype() && presentAndNotEmpty(working.has_linkexpression(), working.linkexpression()) &&
           presentAndNotEmpty(working.has_titleexpression(), working.titleexpression()) &&
           presentAndNotEmpty(working.has_name(), working.name()) &&
           presentAndNotEmpty(working.has_customhyperlinkid(), working.customhyperlinkid());
}

bool isObjectKeyValid(const miravolt_api::ObjectKey &testKey, const LinkTemplate &working)
{
    // An id of 0 passes, and that is what linkEvaluationKey() gives without a test record; so a
    // missing record does not hide the create and update buttons, while an id of -1 does.
    return testKey.int32value() >= 0 && working.objecttype() != miravolt_api::ObjectType_None;
}

bool isUpdateLinkCondition(const std::optional<LinkTemplate> &row, const LinkTemplate &working)
{
    return row && !sameLinkTemplate(*row, working);
}

void fillExpressionIfEmpty(LinkTemplate &working)
{
    // The getter returns "" for an unset field too, so one test covers both cases. Filling in
    // changes the copy: if the row had no availability expression, the copy now holds "true",
    // differs from the row and counts as an update.
    if (working.isavailableexpression().empty())
        working.set_isavailableexpression("true");
    if (working.isenabledexpression().empty())
        working.set_isenabledexpression("true");
}

QString linkTemplateActionLabel(LinkTemplateAction action)
{
    switch (action) {
    case LinkTemplateAction::CreateAndValidate:
        return QStringLiteral("Create and Validate");
    case LinkTemplateAction::UpdateAndValidate:
        return QStringLiteral("Update and Validate");
    case LinkTemplateAction::Validate:
        // Leaves the switch for the return below it, which also gives a value outside the enum a
        // label.
        break;
    }
    return QStringLiteral("Validate");
}

std::vector<LinkTemplateAction> linkTemplateActions(const std::optional<LinkTemplate> &row, const LinkTemplate &working,
                                                    const miravolt_api::ObjectKey &testKey)
{
    std::vector<LinkTemplateAction> actions;
    // The three conditions below exclude each other, so the list holds at most one action: no row
    // allows a create, a changed row an update, an unchanged row a plain validation. A changed row
    // with a key id of -1 gives an empty list. Validating an unchanged row does not depend on the
    // key.
    const bool keyValid = isObjectKeyValid(testKey, working);
    if (!row && isLinkDefinitionFilledIn(working) && keyValid)
        actions.push_back(LinkTemplateAction::CreateAndValidate);
    if (isUpdateLinkCondition(row, working) && keyValid)
        actions.push_back(LinkTemplateAction::UpdateAndValidate);
    if (row && sameLinkTemplate(*row, working))
        actions.push_back(LinkTemplateAction::Validate);
    return actions;
}

QString linkTemplateFormTitle(const std::optional<LinkTemplate> &row, const LinkTemplate &working)
{
    return row ? fromStd(working.name()) : QStringLiteral("Link Template");
}

QString linkTemplateText(const LinkTemplate &working, LinkTemplateText field)
{
    switch (field) {
    case LinkTemplateText::Name:
        return fromStd(working.name());
    case LinkTemplateText::IsAvailableExpression:
        return fromStd(working.isavailableexpression());
    case LinkTemplateText::IsEnabledExpression:
        return fromStd(working.isenabledexpression());
    case LinkTemplateText::TitleExpression:
        return fromStd(working.titleexpression());
    case LinkTemplateText::LinkExpression:
        break;
    }
    return fromStd(working.linkexpression());
}

void setLinkTemplateText(LinkTemplate &working, LinkTemplateText field, const QString &text)
{
    // Setting an empty text still marks the field as present. A name that was unset, then typed
    // and cleared, ends as "" and so differs from the row under sameLinkTemplate().
    const std::string value = text.toStdString();
    switch (field) {
    case LinkTemplateText::Name:
        working.set_name(value);
        return;
    case LinkTemplateText::IsAvailableExpression:
        working.set_isavailableexpression(value);
        return;
    case LinkTemplateText::IsEnabledExpression:
        working.set_isenabledexpression(value);
        return;
    case LinkTemplateText::TitleExpression:
        working.set_titleexpression(value);
        return;
    case LinkTemplateText::LinkExpression:
        working.set_linkexpression(value);
        return;
    }
}

QString objectTypeFieldText(const LinkTemplate &working)
{
    return working.has_objecttype() ? objectTypeDisplayName(working.objecttype()) : QString();
}

QString objectTypeFieldHint(const LinkTemplate &working)
{
    return working.has_objecttype() ? QString() : QStringLiteral("Tap to select an Object Type");
}

QString testRecordFieldText(const std::optional<miravolt_api::ObjectKey> &testRecord)
{
    if (!testRecord)
        return {};
    // The type shown is the record's own, whereas linkEvaluationKey() takes it from the working
    // copy.
    return objectTypeDisplayName(testRecord->objecttype()) + QStringLiteral(" #") +
           QString::number(testRecord->int32value());
}

QString testRecordFieldHint(const LinkTemplate &working)
{
    return working.has_objecttype() ? QStringLiteral("Tap to select a record to evaluate expressions against")
                                    : QStringLiteral("Select an Object Type first");
}

bool testRecordFieldReadOnly(const LinkTemplate &working)
{
    return !working.has_objecttype();
}

miravolt_api::ObjectKey linkEvaluationKey(const LinkTemplate &working,
                                          const std::optional<miravolt_api::ObjectKey> &testRecord)
{
    miravolt_api::ObjectKey key;
    // Only the id comes from the test record. A working copy of type Asset with record 3 gives
    // Asset and 3; without a record it gives Asset and 0.
    key.set_objecttype(working.objecttype());
    key.set_int32value(testRecord ? testRecord->int32value() : 0);
    return key;
}

std::vector<miravolt_api::ObjectType> linkTemplateObjectTypes()
{
    std::vector<miravolt_api::ObjectType> types;
    // Reading the descriptor keeps the enum's declaration order; a further type appears in the
    // selector once the test in the loop admits it.
    const google::protobuf::EnumDescriptor *descriptor = miravolt_api::ObjectType_descriptor();
    for (int i = 0; i < descriptor->value_count(); ++i) {
        const auto type = miravolt_api::ObjectType(descriptor->value(i)->number());
        if (type == miravolt_api::ObjectType_Asset)
            types.push_back(type);
    }
    return types;
}

const miravolt_api::CustomHyperlinkEvaluationError *expressionEvaluationError(const LinkEvaluation &evaluation,
                                                                              const QString &name)
{
    const std::string wanted = name.toStdString();
    // The returned pointer refers into the evaluation, so it must not be used after that message
    // is changed or destroyed. Names are compared exactly, including case.
    for (const miravolt_api::CustomHyperlinkEvaluationError &error : evaluation.errors())
        if (error.expression() == wanted)
            return &error;
    return nullptr;
}

ExpressionStatus evaluatedExpressionStatus(const LinkEvaluation &evaluation, const QString &name)
{
    // An error outranks the value, so a true value with an error for this expression still shows
    // red.
    if (const auto *error = expressionEvaluationError(evaluation, name))
        return {ExpressionStatusColour::Red, fromStd(error->error())};
    const bool available = name == availableExpressionName;
    // Any name other than availableExpressionName reads the enabled flag, so callers should pass
    // one of the two names.
    const bool value = available ? evaluation.value().isavailable() : evaluation.value().isenabled();
    if (value)
        return {ExpressionStatusColour::Green, QStringLiteral("Expression is valid!")};
    return {ExpressionStatusColour::Orange,
            available ? QStringLiteral("Expression is unavailable") : QStringLiteral("Expression is disabled")};
}

EvaluatedTextStatus evaluatedTextStatus(const std::optional<LinkEvaluation> &evaluation, const QString &name)
{
    if (!evaluation)
        return {};
    if (const auto *error = expressionEvaluationError(*evaluation, name))
        return {ExpressionStatus{ExpressionStatusColour::Red, fromStd(error->error())}, {}};
    // Protobuf returns the default message when no value is set, so this reference is valid even
    // for an answer without one.
    const miravolt_api::CustomHyperlink &value = evaluation->value();
    // Any name other than titleExpressionName yields the link.
    return {std::nullopt, fromStd(name == titleExpressionName ? value.title() : value.link())};
}

QString evaluatedIdText(const std::optional<LinkEvaluation> &evaluation)
{
    return evaluation ? fromStd(evaluation->value().customhyperlinkid()) : QString();
}

std::optional<QUrl> launchableLinkUrl(const QString &link)
{
    // No deep-link host: the client's own links are refused like any other scheme.
    const form::HyperlinkTarget target = form::hyperlinkTarget(link, QString());
    // The scheme is judged by hyperlinkTarget(); External is the one kind whose parsed address is
    // handed back.
    if (target.kind != form::HyperlinkTarget::Kind::External)
        return std::nullopt;
    return target.url;
}

QString linkNotLaunchedMessage(const QString &link)
{
    return form::couldNotLaunchMessage(link);
}

} // namespace admin
