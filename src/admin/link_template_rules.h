#pragma once

// The rules of the link template pages, free of widgets: the table's columns, texts and cell
// widths, the "New Link Template" gate, the form's app-bar buttons and title, the texts of
// its object-type and test-record fields, the evaluation key, and what the evaluation shows
// beside each expression.

#include "miravolt_software/api_v4/custom_hyperlink.pb.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace admin {

using LinkTemplate = miravolt_api::CustomHyperlinkDefinition;
using LinkEvaluation = miravolt_api::CustomHyperlinkEvaluationResult;

// ---- The management page's table.

// "Definition Name", "Object Type", "Is this link available?", "Is this link enabled?",
// "Link Title", "Link Value" and a single blank over the delete buttons.
const QStringList &linkTemplateTableHeaders();
inline constexpr int linkTemplateTextColumns = 6;
inline constexpr int linkTemplateHeadingRowHeight = 60;

// The type's name without the prefix "ObjectType_": "Asset"; "None" for ObjectType_None.
QString objectTypeDisplayName(miravolt_api::ObjectType type);

// The texts of the six text columns of one template, in column order.
QStringList linkTemplateCellTexts(const LinkTemplate &linkTemplate);

// A cell text longer than 50 characters is given a fixed width of 300 (cut with an
// ellipsis); a shorter one takes its natural width (none).
inline constexpr int longCellTextLength = 50;
inline constexpr int longCellTextWidth = 300;
std::optional<int> linkTemplateCellWidth(const QString &text);

// The route name and semantic label of the form opened on `row`: its `Name`, or
// "New Link Template" for a new template.
QString linkTemplateRouteName(const LinkTemplate *row);

// The "New Link Template" button for an organisation administrator or anyone else: whether a
// press opens the form (and the label and icon are not grey) and its tooltip.
struct NewLinkTemplateButtonLook {
    bool enabled = false;
    QString toolTip;
};
NewLinkTemplateButtonLook newLinkTemplateButtonLook(bool organisationAdmin);

// The index of the template whose CustomHyperlinkID is `id`; none when the list has none.
std::optional<std::size_t> indexOfLinkTemplate(const std::vector<LinkTemplate> &templates, const std::string &id);

// ---- The form.

// Two templates are equal when all their fields are equal (a field set to "" differs from
// the field unset).
bool sameLinkTemplate(const LinkTemplate &a, const LinkTemplate &b);

// A new template: a fresh version-1 id and nothing else.
LinkTemplate newLinkTemplate();

// The object type is present, and link, title, name and id are
// present and not empty.
bool isLinkDefinitionFilledIn(const LinkTemplate &working);
// The test key's id is not negative and the working copy's object type
// is not ObjectType_None.
bool isObjectKeyValid(const miravolt_api::ObjectKey &testKey, const LinkTemplate &working);
// The form has a row and the working copy differs from it.
bool isUpdateLinkCondition(const std::optional<LinkTemplate> &row, const LinkTemplate &working);

// An empty (or unset) availability and enable expression become
// "true".
void fillExpressionIfEmpty(LinkTemplate &working);

enum class LinkTemplateAction { CreateAndValidate, UpdateAndValidate, Validate };
// "Create and Validate", "Update and Validate", "Validate".
QString linkTemplateActionLabel(LinkTemplateAction action);
// The app-bar buttons shown, in order.
std::vector<LinkTemplateAction> linkTemplateActions(const std::optional<LinkTemplate> &row, const LinkTemplate &working,
                                                    const miravolt_api::ObjectKey &testKey);

// "Link Template" while the form has no row, else the working copy's current Name.
QString linkTemplateFormTitle(const std::optional<LinkTemplate> &row, const LinkTemplate &working);

// The editable texts of the working copy.
enum class LinkTemplateText { Name, IsAvailableExpression, IsEnabledExpression, TitleExpression, LinkExpression };
QString linkTemplateText(const LinkTemplate &working, LinkTemplateText field);
void setLinkTemplateText(LinkTemplate &working, LinkTemplateText field, const QString &text);
// The four expression inputs take at most this many characters; the name has no limit.
inline constexpr int expressionLengthLimit = 1000;

// Field 2: the object type's name, empty while unset; the hint "Tap to select an Object
// Type" only while unset.
QString objectTypeFieldText(const LinkTemplate &working);
QString objectTypeFieldHint(const LinkTemplate &working);
// Field 3: "Asset #3" for a chosen test record, else empty; the hint "Tap to select a record
// to evaluate expressions against" once an object type is set, else "Select an Object Type
// first", when the field is read-only.
QString testRecordFieldText(const std::optional<miravolt_api::ObjectKey> &testRecord);
QString testRecordFieldHint(const LinkTemplate &working);
bool testRecordFieldReadOnly(const LinkTemplate &working);

// The key an evaluation sends: the working copy's object type and the chosen test record's
// id, or 0 without one.
miravolt_api::ObjectKey linkEvaluationKey(const LinkTemplate &working,
                                          const std::optional<miravolt_api::ObjectKey> &testRecord);

// The entries of the object type selector: the ObjectType values in declaration order less
// every one but ObjectType_Asset.
std::vector<miravolt_api::ObjectType> linkTemplateObjectTypes();

// ---- The evaluation beside the fields.

inline const QString availableExpressionName = QStringLiteral("AvailableExpression");
inline const QString enableExpressionName = QStringLiteral("EnableExpression");
inline const QString titleExpressionName = QStringLiteral("TitleExpression");
inline const QString linkExpressionName = QStringLiteral("LinkExpression");

// `getExpressionEvaluationError`: the first error of the evaluation for the expression
// `name`; null without one.
const miravolt_api::CustomHyperlinkEvaluationError *expressionEvaluationError(const LinkEvaluation &evaluation,
                                                                              const QString &name);

enum class ExpressionStatusColour { Red, Green, Orange };
struct ExpressionStatus {
    ExpressionStatusColour colour = ExpressionStatusColour::Green;
    QString message;
    bool operator==(const ExpressionStatus &) const = default;
};
// The dot of the availability ("AvailableExpression") or enable ("EnableExpression")
// expression: red with the server's text for an error, green "Expression is valid!" for a
// true value, orange "Expression is unavailable" or "Expression is disabled" for a false one.
ExpressionStatus evaluatedExpressionStatus(const LinkEvaluation &evaluation, const QString &name);

// Beside the title (field 6, "TitleExpression") and the link (field 7, "LinkExpression"):
// the red dot of an error, else the evaluated text (empty before any evaluation).
struct EvaluatedTextStatus {
    std::optional<ExpressionStatus> error;
    QString text;
};
EvaluatedTextStatus evaluatedTextStatus(const std::optional<LinkEvaluation> &evaluation, const QString &name);
inline constexpr int evaluatedTextWidth = 300;

// The evaluated CustomHyperlinkID shown beside "Template Name *"; empty before an evaluation.
QString evaluatedIdText(const std::optional<LinkEvaluation> &evaluation);

// The address a tap on the evaluated link opens: the server's text only as an http or https
// address with a host or a mailto address, as the task drawer's links; none for any other
// text (file:, the client's own scheme), which is not opened.
std::optional<QUrl> launchableLinkUrl(const QString &link);
// "Could not launch URL: {<link>}".
QString linkNotLaunchedMessage(const QString &link);

} // namespace admin
