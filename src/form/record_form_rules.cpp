/*
 * Turns what is known of the session, the record and the form's inputs into marks on a shared
 * `FormItemCollection`: groups to leave out and fields to hide. Small const questions about cost
 * access, asset state, flows and configuration each answer from `FormSessionFacts` and the record,
 * and the `exclude...`, `apply...` and `reapply...` steps write the answers into the items.
 * `applyAll` runs those steps in a fixed order, because a field filter overrides earlier hiding
 * and the last step must come after it. Whether an action's asset is a valuation asset needs an
 * asynchronous header fetch, so `getIsValuationAssetForAction` stands apart and the rules object
 * receives a plain bool.
 */
#include "form/record_form_rules.h"

#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "api/signin/session_roles.h"
#include "meta/log/console.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/change.h"

#include <QRegularExpression>

#include <set>
#include <variant>

namespace form {

FormSessionFacts FormSessionFacts::current()
{
    // The version test is stored as a callable and asks anew at each use, while the contractor,
    // permission and feature facts are read once here.
    FormSessionFacts facts;
    facts.atLeast = [](std::string_view version) { return api::equalOrNewerThanApiVersion(version); };
    facts.userIsContractor = api::isUserContractor();
    facts.userContractorId = api::userContractorId();
    // Both the provider and the session it returns may be absent. The permission and features then
    // stay unset, which the rules read as no access to asset transactions and no flows.
    const auto &provider = api::SessionDependencies::current().currentApiSession;
    if (const api::MiravoltApiSession *session = provider ? provider() : nullptr) {
        facts.assetValuationPermission = session->assetValuationPermission();
        facts.features = session->availableFeatures();
    }
    return facts;
}

bool isFormConfiguredObjectType(miravolt_api::ObjectType type)
{
    return type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Defect;
}

namespace {

// The payload holds a general message, so the cast decides whether it is an `ObjectKey`. A null
// value, another kind of payload and another message type all give none.
std::optional<miravolt_api::ObjectKey> keyOfValue(const meta::ValuePtr &value)
{
    if (!value)
        return std::nullopt;
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *message = std::get_if<meta::WireMessage>(&payload)) {
        if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get()))
            return *key;
    }
    return std::nullopt;
}

// A number held by the value: an integer, a real, an enumeration member or a key's id.
std::optional<std::int64_t> numberOf(const meta::LooseValue &payload)
{
    if (const auto *number = std::get_if<std::int64_t>(&payload))
        return *number;
    // The fraction is dropped, so a stored 2.0 compares equal to the whole number 2.
    if (const auto *real = std::get_if<double>(&payload))
        return static_cast<std::int64_t>(*real);
    if (const auto *member = std::get_if<meta::WireEnumValue>(&payload))
        return member->number();
    if (const auto *message = std::get_if<meta::WireMessage>(&payload)) {
        if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get()))
            return key->int32value();
    }
    return std::nullopt;
}

// None means that the field holds no text, which differs from an empty text; the "Status" tests
// rely on this.
std::optional<std::string> textOf(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue payload = record[name];
    if (const auto *text = std::get_if<std::string>(&payload))
        return *text;
    return std::nullopt;
}

// Only a stored bool that is true counts; a missing value or one of another kind answers false.
bool flagOf(const meta::Record &record, const std::string &name)
{
    const meta::LooseValue payload = record[name];
    const auto *flag = std::get_if<bool>(&payload);
    return flag && *flag;
}

} // namespace

std::optional<miravolt_api::ObjectKey> recordObjectKey(const meta::Record &record, const std::string &name)
{
    return keyOfValue(record.currentValue(name));
}

// The inputs, facts and record are held by reference and the items by a plain pointer, so all of
// them must outlive this object. A temporary `FormSessionFacts` must not be passed.
RecordFormRules::RecordFormRules(const RecordFormInputs &inputs, const FormSessionFacts &facts,
                                 const meta::Record &record, record::FormItemCollection *items,
                                 bool valuationAssetOfAction)
    : m_inputs(inputs), m_facts(facts), m_record(record), m_items(items),
      m_valuationAssetOfAction(valuationAssetOfAction)
{
}

miravolt_api::ObjectType RecordFormRules::objectType() const { return m_record.recordKey().objectKey().objecttype(); }

bool RecordFormRules::isActionRecord() const { return objectType() == miravolt_api::ObjectType_Action; }

// The contractor ids come from the form items, so without items a contractor counts as unassigned.
// Matching either the contractor or the subcontractor id is enough.
bool RecordFormRules::isActionAssignedToContractor() const
{
    if (!m_facts.userIsContractor || !m_items || !isActionRecord())
        return false;
    const auto contractor = m_items->recordContractorID();
    if (contractor && *contractor == m_facts.userContractorId)
        return true;
    const auto subContractor = m_items->recordSubContractorID();
    return subContractor && *subContractor == m_facts.userContractorId;
}

// A contractor sees costs only on an action assigned to them, hence on no other type of record.
bool RecordFormRules::canViewCosts() const
{
    return m_facts.userIsContractor ? isActionAssignedToContractor() : true;
}

// Opening the form from completion lifts the assignment test for a contractor, but the record must
// still be an action for the answer to be true.
bool RecordFormRules::canUserEditAction() const
{
    if (m_facts.userIsContractor && !isActionAssignedToContractor() && !m_inputs.isFromCompletionForm)
        return false;
    return isActionRecord();
}

bool RecordFormRules::isValuationAsset() const { return flagOf(m_record, "ValuationAsset"); }

bool RecordFormRules::canViewAssetTransactions() const
{
    const auto permission = m_facts.assetValuationPermission;
    const bool permitted = permission && (*permission == miravolt_api::Permission_ReadOnly ||
                                          *permission == miravolt_api::Permission_Edit);
    // A record with no "Status" text passes this comparison, because an empty optional differs
    // from "Proposed".
    return permitted && objectType() == miravolt_api::ObjectType_Asset &&
           textOf(m_record, "Status") != std::optional<std::string>("Proposed") && isValuationAsset();
}

bool RecordFormRules::showRetirementDetails() const
{
    // Here a missing "Status" fails, as an empty optional never equals "Disposed".
    return m_facts.serverAtLeast("4.3.4") && !isValuationAsset() &&
           textOf(m_record, "Status") == std::optional<std::string>("Disposed");
}

bool RecordFormRules::showScheduleConfiguration() const
{
    // An "ActionType" that holds no number stays empty and equals neither 2 nor 4. On a 4.3.5
    // server, type 2 shows the group and type 4 does not.
    const auto type = numberOf(m_record["ActionType"]);
    return (type == 2 && m_facts.serverAtLeast("4.3.4")) || (type == 4 && m_facts.serverAtLeast("4.3.7"));
}

// A pending change to "AttributeID" wins over the original value. An update that holds no key, or
// a cleared field, gives 0 instead of falling back to the original; other kinds of change do fall
// through to it.
std::int32_t RecordFormRules::attributeSetIDValue() const
{
    if (const meta::ChangePtr change = m_record.changes()["AttributeID"]) {
        if (const auto *update = dynamic_cast<const meta::Update *>(change.get())) {
            const auto key = keyOfValue(update->value());
            return key ? key->int32value() : 0;
        }
        if (change->type() == meta::ChangeType::cleared)
            return 0;
    }
    const auto key = keyOfValue(m_record.originalValue("AttributeID"));
    return key ? key->int32value() : 0;
}

bool RecordFormRules::isAttributeSetSectionVisible() const
{
    return objectType() == miravolt_api::ObjectType_ActionCategory && attributeSetIDValue() < 1;
}

// One enabled feature is enough, and absent features count as none enabled.
bool RecordFormRules::flowsAvailable() const
{
    const auto &f = m_facts.features;
    if (!f)
        return false;
    return f->civicaflow() || f->trimdocuments() || f->tindlevaletech1() ||
           f->corrabinoraclefusionintegrationflows() || f->dunmarrowf1integrationflows() ||
           f->ockridgeintegrationtech1() || f->tarrowmerenswtech1() || f->brinemoortech1() || f->quillancivicacrm();
}

bool RecordFormRules::trimDocumentsAvailable() const { return m_facts.features && m_facts.features->trimdocuments(); }

bool RecordFormRules::shouldHideEstimatingDetails() const
{
    // An empty "CParent" and one whose number or key id is 0 both count as no parent. A parent
    // with id 7, or a value that yields no number, answers false and keeps the group.
    const meta::LooseValue parent = m_record["CParent"];
    if (!std::holds_alternative<std::monostate>(parent)) {
        const auto number = numberOf(parent);
        if (!number || *number != 0)
            return false;
    }
    return objectType() == miravolt_api::ObjectType_ResourceC && m_facts.serverAtLeast("4.3.10");
}

std::optional<miravolt_api::FormConfig> RecordFormRules::formConfiguration() const
{
    // A preview uses only the configuration it was given: when that is empty, the record's own is
    // not consulted.
    if (m_inputs.isPreviewDialog)
        return m_inputs.formConfig;
    const meta::LooseValue payload = m_record["FormConfiguration"];
    if (const auto *message = std::get_if<meta::WireMessage>(&payload)) {
        if (const auto *config = dynamic_cast<const miravolt_api::FormConfig *>(message->get()))
            return *config;
    }
    return std::nullopt;
}

namespace {

// The match is exact, including case and spaces.
bool listed(const google::protobuf::RepeatedPtrField<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

bool RecordFormRules::shouldNotIncludeGroup(const std::string &name) const
{
    const auto config = formConfiguration();
    return config && listed(config->excludegroups(), name);
}

bool RecordFormRules::shouldNotIncludeField(const std::string &caption) const
{
    const auto config = formConfiguration();
    return config && listed(config->excludefields(), caption);
}

void RecordFormRules::excludeGroupBasedOnApiVersion()
{
    if (!m_items)
        return;
    auto &items = *m_items;
    const auto type = objectType();
    // This only adds exclusions. A false condition does not bring back a group that is already
    // excluded.
    const auto excludeWhen = [&items](bool condition, const char *name) {
        if (condition)
            items.excludeGroup(name);
    };
    excludeWhen(!canViewCosts() || m_facts.serverOlderThan("4.2.1"), "Costing Details");
    excludeWhen(m_facts.serverOlderThan("4.2.8"), "Icons");
    excludeWhen(m_facts.serverOlderThan("4.3.1"), "Priority Parameters");
    excludeWhen(!canViewAssetTransactions(), "Asset Transactions");
    excludeWhen(!showRetirementDetails(), "Retirement Details");
    // The answer depends on "ActionType", which may differ between refreshes. An exclusion left by
    // an earlier run is dropped first so that the group can return.
    items.excludeGroups.erase("Schedule Configuration");
    excludeWhen(!showScheduleConfiguration(), "Schedule Configuration");
    items.excludeGroups.erase("Attribute Set");
    excludeWhen(isAttributeSetSectionVisible(), "Attribute Set");
    excludeWhen(m_facts.serverOlderThan("4.3.4"), "Extension Configurations");
    excludeWhen(!flowsAvailable(), "Flow Configurations");
    excludeWhen(!m_facts.serverAtLeast("4.3.7"), "Modelling Parameters");
    excludeWhen(!m_facts.serverAtLeast("4.3.7"), "Valuation Parameters");
    // Extends the earlier "Icons" limit for two types: on a 4.3.0 server the group passes the
    // 4.2.8 test but is still left out for standard defects and standard actions.
    const bool before437 = m_facts.serverOlderThan("4.3.7");
    excludeWhen(before437 && type == miravolt_api::ObjectType_StandardDefect, "Icons");
    excludeWhen(before437 && type == miravolt_api::ObjectType_StandardAction, "Icons");
    excludeWhen(before437 && type == miravolt_api::ObjectType_StandardAction, "Default User Fields");
    excludeWhen(shouldHideEstimatingDetails(), "Estimating Details");
}

void RecordFormRules::excludeGroupBasedOnFormConfiguration()
{
    if (!m_items || !m_facts.serverAtLeast("4.2.9") || !isFormConfiguredObjectType(objectType()))
        return;
    // Names are gathered first, so the collection is not changed while it is walked. A group is
    // noted once for each of its fields, so the list may hold repeats.
    std::vector<std::string> noted;
    for (const auto &item : m_items->fieldItems()) {
        if (shouldNotIncludeGroup(item.node()->name()))
            noted.push_back(item.node()->name());
    }
    for (const auto &name : noted)
        m_items->excludeGroup(name);
}

void RecordFormRules::excludeFieldBasedOnFormConfiguration()
{
    if (!m_items || !m_facts.serverAtLeast("4.4.3") || !isFormConfiguredObjectType(objectType()))
        return;
    // Hidden fields are matched by the item's name (the alias of a field that has one), so
    // the name is noted rather than the attribute's path.
    std::vector<std::string> noted;
    for (const auto &item : m_items->fieldItems()) {
        const auto attribute = item.field().formAttribute();
        // Fields of an excluded group need no hiding of their own, and a field without a form
        // attribute has no caption to compare.
        if (!attribute || shouldNotIncludeGroup(item.node()->name()))
            continue;
        if (shouldNotIncludeField(attribute->caption()))
            noted.push_back(item.name());
    }
    for (const auto &name : noted)
        m_items->hideField(name);
}

void RecordFormRules::applyFilteredFieldMaps()
{
    if (!m_items || !m_inputs.filteredFormFieldsMap || m_inputs.filteredFormFieldsMap->isEmpty())
        return;
    m_items->clearHiddenFields();
    std::set<std::string> captions;
    for (const QVariantMap &map : *m_inputs.filteredFormFieldsMap) {
        const QVariant caption = map.value(QStringLiteral("caption"));
        if (caption.isValid() && !caption.isNull())
            captions.insert(caption.toString().toStdString());
    }
    if (captions.empty())
        return;
    // Everything is hidden first, then the named fields are taken out of the hidden set. A filter
    // naming only "Status" thus leaves just the fields with that caption, even one that the form
    // configuration had hidden.
    for (const auto &item : m_items->fieldItems())
        m_items->hideField(item.name());
    for (const auto &item : m_items->fieldItems()) {
        const auto attribute = item.field().objectAttribute();
        if (!attribute)
            continue;
        // The filter compares the object attribute's caption, whereas the form configuration's
        // excluded fields are compared with the form attribute's caption.
        const auto caption = attribute->caption();
        if (caption && captions.contains(*caption))
            m_items->hiddenFields.erase(item.name());
    }
}

// Must follow `applyFilteredFieldMaps`, which resets the hidden fields and may reveal one of these
// names. A filter that names "ActualAge" therefore still does not show it.
void RecordFormRules::reapplyConditionalFieldHiding()
{
    if (!m_items)
        return;
    if (!m_valuationAssetOfAction)
        m_items->hideField("NewWorks");
    if (!trimDocumentsAvailable())
        m_items->hideField("UseTrimDocuments");
    m_items->hideField("ActualAge");
}

// Field exclusion comes before the filter so that the filter can override it, and the conditional
// hiding comes last so that nothing overrides it.
void RecordFormRules::applyAll()
{
    excludeGroupBasedOnApiVersion();
    excludeGroupBasedOnFormConfiguration();
    excludeFieldBasedOnFormConfiguration();
    applyFilteredFieldMaps();
    reapplyConditionalFieldHiding();
}

// `fetch` is taken by value, so the callable lives in the coroutine while it waits. `facts` is a
// reference, read only before the first wait; keep it so, since the caller's object may be gone
// afterwards.
QCoro::Task<bool> getIsValuationAssetForAction(miravolt_api::ObjectType recordType, const FormSessionFacts &facts,
                                              std::int32_t assetId, AssetHeaderFetch fetch)
{
    if (recordType != miravolt_api::ObjectType_Action || !facts.serverAtLeast("4.3.4"))
        co_return false;
    try {
        const std::optional<miravolt_api::ObjectHeader> header = co_await fetch(assetId);
        if (!header) {
            meta::consolePrint("Error loading asset header");
            co_return false;
        }
        co_return header->isvaluation();
    } catch (const std::exception &error) {
        meta::consolePrint(std::string("Exception loading asset header: ") + error.what());
        co_return false;
    }
}

std::string formatUserFieldLabel(const std::string &text)
{
    QString out = QString::fromStdString(text);
    if (out.trimmed().isEmpty())
        return {};
    // Only a lower-case letter followed by a capital is split, so "GISCode" stays whole.
    static const QRegularExpression camel(QStringLiteral("([a-z])([A-Z])"));
    static const QRegularExpression digit(QStringLiteral("([a-zA-Z])([0-9])"));
    static const QRegularExpression sys(QStringLiteral("\\bSys\\b"));
    // The splits must come before the "Sys" replacement, which matches a whole word only:
    // "SysCondition2" becomes "Sys Condition2", then "Sys Condition 2", then "System Condition 2".
    // Done first, the replacement would find no separate "Sys".
    out.replace(camel, QStringLiteral("\\1 \\2"));
    out.replace(digit, QStringLiteral("\\1 \\2"));
    out.replace(sys, QStringLiteral("System"));
    return out.toStdString();
}

} // namespace form
