/*
 * Opens an object selector when an object-key input gains focus and hands the chosen key back.
 * ObjectInput binds a record field to a SimpleObjectInput, whose showSelector runs the visit:
 * pre-edit check, choice of list through contextQueryFor, the installed selector, then the change
 * callback. A refusal or an empty result on the way ends the visit without a change. A chosen key
 * goes through ObjectInput::onChanged to writeField, and the field's listener refreshes the
 * display. The visit is a coroutine, so the widget may be destroyed while it waits.
 */
#include "form/object_inputs.h"

#include "form/display_fields.h"
#include "form/field_write.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "meta/values/key_value.h"
#include "query/financial_utils_queries.h"
#include "query/named_queries.h"
#include "widgets/dialogs/message_dialog.h"

#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace form {

namespace {

// One selector shared by the whole program, created empty on the first call and filled by
// setObjectSelector.
ObjectSelector &installedSelector()
{
    static ObjectSelector selector;
    return selector;
}

// An absent field, a value of another kind and a KeyValue without a key all come back as none. A
// key whose id is 0 is still returned, and contextQueryFor relies on that difference.
std::optional<miravolt_api::ObjectKey> keyField(const meta::Record &record, const std::string &name)
{
    const meta::RecordFieldMap &fields = record.fields();
    if (!fields.containsKey(name))
        return std::nullopt;
    const auto *value = dynamic_cast<const meta::KeyValue *>(fields[name].get());
    if (!value || !value->value())
        return std::nullopt;
    return *value->value();
}

// Treats an id of 0 or below as no key: 12 passes through, 0 and -1 become none.
std::optional<miravolt_api::ObjectKey> positive(std::optional<miravolt_api::ObjectKey> key)
{
    if (key && key->int32value() > 0)
        return key;
    return std::nullopt;
}

// Gives none whether or not there is a presenter, so a caller can return its result directly. The
// text is taken by value because the coroutine's frame must own it while the message is open.
QCoro::Task<std::optional<query::ContextQuery>> withMessage(const MessagePresenter &messages, QString message)
{
    if (messages)
        co_await messages(message);
    co_return std::nullopt;
}

std::optional<query::ContextQuery> financial(const ContextQueryBuilders &builders, miravolt_api::ObjectType type,
                                             const char *context)
{
    return builders.financialUtils(type, context);
}

} // namespace

// Fills every member, because the queries below call the builders without testing them, and
// calling an empty std::function throws.
ContextQueryBuilders ContextQueryBuilders::standard()
{
    ContextQueryBuilders b;
    b.standardActionGivenAsset = [](miravolt_api::ObjectKey asset) {
        return query::contextQueryForStandardActionGivenAsset(std::move(asset));
    };
    b.standardActionRelatedToTypeId = &query::contextQueryForStandardActionRelatedToTypeID;
    b.requestStandardAction = &query::contextQueryForRequestStandardAction;
    b.masterAction = &query::masterActionContextQuery;
    b.contractorsGivenCategory = [](std::int32_t category, bool sub, std::optional<std::int32_t> contractor) {
        return query::contextQueryForContractorsGivenActionCategory(category, sub, contractor);
    };
    b.forObjectType = [](miravolt_api::ObjectType type) { return query::ContextQuery::forObjectType(type); };
    b.forContext = [](const std::string &context) { return query::ContextQuery::forContext(context); };
    b.financialUtils = [](miravolt_api::ObjectType type, const std::string &context) {
        return query::buildContextQueryForFinancialUtilsObjectType(type, context);
    };
    b.batchRollBack = &query::buildContextQueryForBatchRollBack;
    return b;
}

MessagePresenter messageDialogPresenter(QWidget *context)
{
    // The presenter can outlive the widget; once the widget is destroyed, data() gives null
    // instead of a dangling pointer.
    QPointer<QWidget> guarded(context);
    return [guarded](const QString &message) -> QCoro::Task<void> {
        co_await widgets::displayOptions(guarded.data(), message);
    };
}

// Reads the record once, here; later changes to it need a new ContractorContext.
ContractorContext::ContractorContext(const meta::Record &record)
    : m_userRecord(record.recordKey().objectKey().objecttype() == miravolt_api::ObjectType_User),
      m_contractor(positive(keyField(record, "ContractorID"))), m_category(positive(keyField(record, "CategoryID")))
{
}

QCoro::Task<std::optional<query::ContextQuery>> ContractorContext::query(bool subcontractor,
                                                                         const ContextQueryBuilders &builders,
                                                                         const MessagePresenter &messages) const
{
    // Comes before the category test, so a user record needs neither a category nor a contractor.
    if (m_userRecord)
        co_return builders.forObjectType(miravolt_api::ObjectType_Contractor);
    if (!m_category)
        co_return co_await withMessage(messages, QStringLiteral("An Action Category must be set to select a Contractor"));
    // With category 5 and contractor 12 the builder gets (5, subcontractor, 12). Without a
    // contractor, a contractor field still gets its list with none as the last argument, while a
    // sub-contractor field falls through to the message.
    if (!subcontractor || m_contractor) {
        const std::optional<std::int32_t> contractor =
            m_contractor ? std::optional<std::int32_t>(m_contractor->int32value()) : std::nullopt;
        co_return builders.contractorsGivenCategory(m_category->int32value(), subcontractor, contractor);
    }
    co_return co_await withMessage(messages, QStringLiteral("A Contractor must be set to select a Sub Contractor"));
}

// None means that the selector is not opened; a message comes first only where the user can be
// told what is missing. Builders and messages are held by reference across the waits, so the
// caller must keep both alive until the task ends.
QCoro::Task<std::optional<query::ContextQuery>> contextQueryFor(const meta::FieldState &fieldState,
                                                               const ContextQueryBuilders &builders,
                                                               const MessagePresenter &messages)
{
    using namespace miravolt_api;
    const meta::Field &field = fieldState.field();
    if (!field.isObjectKey())
        co_return std::nullopt;
    const auto attribute = field.objectAttribute();
    const std::string path = attribute ? attribute->path() : std::string();
    const meta::Record record = fieldState.record();
    switch (field.objectType().value_or(ObjectType_None)) {
    // An asset id above 0 picks that asset's list. The type is used only when AssetID yields no
    // key at all: no asset with TypeID 4 asks for type 4, but an AssetID of 0 with TypeID 4 goes
    // to the request list.
    case ObjectType_StandardAction: {
        const std::optional<ObjectKey> asset = keyField(record, "AssetID");
        if (asset && asset->int32value() > 0) {
            std::optional<query::ContextQuery> given = co_await builders.standardActionGivenAsset(*asset);
            if (!given)
                co_return co_await withMessage(messages,
                                               QStringLiteral("There is no Standard Action available for this Action"));
            co_return given;
        }
        const std::optional<ObjectKey> type = keyField(record, "TypeID");
        if (!asset && type)
            co_return builders.standardActionRelatedToTypeId(type->int32value());
        co_return builders.requestStandardAction();
    }
    case ObjectType_Action:
        if (path == "ParentID")
            co_return builders.masterAction();
        co_return std::nullopt;
    case ObjectType_Contractor:
        // The path decides, not just the object type: a contractor key stored under another path
        // offers no list.
        if (path == "ContractorID" || path == "SubContractorID") {
            const ContractorContext contractors(record);
            co_return co_await contractors.query(path == "SubContractorID", builders, messages);
        }
        co_return std::nullopt;
    case ObjectType_DeteriorationCurve:
        co_return builders.forContext("DeteriorationCurve");
    case ObjectType_Calendar:
        co_return builders.forContext("Calendar");
    case ObjectType_BatchRollBack:
        co_return builders.batchRollBack();
    case ObjectType_ExpiryDateCalculator:
        co_return financial(builders, ObjectType_ExpiryDateCalculator, "ExpiryDateCalculatorFilters");
    case ObjectType_ReplacementCostModification:
        co_return financial(builders, ObjectType_ReplacementCostModification, "ReplacementCostModificationFilters");
    case ObjectType_BatchIndexation:
        co_return financial(builders, ObjectType_BatchIndexation, "BatchIndexationFilters");
    case ObjectType_BatchDepreciation:
        co_return financial(builders, ObjectType_BatchDepreciation, "BatchDepreciationFilters");
    case ObjectType_BatchValuation:
        co_return financial(builders, ObjectType_BatchValuation, "BatchValuationFilters");
    case ObjectType_PostTransactions:
        co_return financial(builders, ObjectType_PostTransactions, "PostTransactionsFilters");
    default:
        co_return std::nullopt;
    }
}

// Hands back the old selector so that a caller can reinstall it later. A visit that is already
// open keeps the copy it took.
ObjectSelector setObjectSelector(ObjectSelector selector)
{
    ObjectSelector previous = std::move(installedSelector());
    installedSelector() = std::move(selector);
    return previous;
}

SimpleObjectInput::SimpleObjectInput(std::optional<miravolt_api::ObjectKey> value, WillStartEdit willStartEdit,
                                     std::function<void(const miravolt_api::ObjectKey &)> onChanged, Options options,
                                     QWidget *parent)
    : QWidget(parent), m_value(std::move(value)), m_willStartEdit(std::move(willStartEdit)),
      m_onChanged(std::move(onChanged)), m_options(std::move(options)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("SimpleObjectInput"));
    m_layout->setContentsMargins(8, 0, 0, 0);
    setCursor(m_options.readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Focus is what starts a visit, so NoFocus keeps clicks and the Tab key from opening the
    // selector on a read-only input.
    setFocusPolicy(m_options.readOnly ? Qt::NoFocus : Qt::StrongFocus);
    rebuild();
}

// Changes only what is shown and does not call m_onChanged, so a refresh from the field's listener
// causes no further write. No value is shown as a default ObjectKey.
void SimpleObjectInput::setValue(std::optional<miravolt_api::ObjectKey> value)
{
    m_value = std::move(value);
    m_display->setObjectKey(m_value.value_or(miravolt_api::ObjectKey()));
}

// Does nothing without a tile. The request copies the tile, so a selector that is already open is
// not affected.
void SimpleObjectInput::setAdhocTileSelected(bool selected)
{
    if (m_options.adhocTile)
        m_options.adhocTile->initiallySelected = selected;
}

void SimpleObjectInput::rebuild()
{
    m_display = new ObjectDisplayField(m_value.value_or(miravolt_api::ObjectKey()), QString(), this);
    // Lets a press on the name fall through to this widget, which takes the focus and so starts
    // the visit.
    m_display->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(m_display);
}

void SimpleObjectInput::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The task is not awaited: the event handler returns while the visit goes on.
    showSelector();
}

// Runs one visit from focus to chosen key. After each wait `self` is tested before a member is
// touched, since the input may have been destroyed in the meantime.
QCoro::Task<void> SimpleObjectInput::showSelector()
{
    QPointer<SimpleObjectInput> self(this);
    if (!hasFocus())
        co_return;
    // Given up before the m_showing test, so a repeated focus is dropped too. The focus event
    // comes only when focus is gained, so keeping it would stop the next press from starting a
    // visit.
    clearFocus();
    // One question or selector at a time: a press that reaches both the input and its form row
    // gives the input the focus twice.
    if (m_showing)
        co_return;
    m_showing = true;
    // Resets the flag on every way out, early returns and exceptions included; otherwise the input
    // could never open again. The QPointer skips the reset when the input is gone.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_showing = false;
    });
    if (m_willStartEdit) {
        // Copied into the coroutine's frame, so the callable survives if the input is destroyed
        // during the check.
        const WillStartEdit check = m_willStartEdit;
        const bool allowed = co_await check();
        if (!self || !allowed)
            co_return;
    }
    // A query given in the options wins; the field is asked only without one. With neither, the
    // visit ends here.
    std::optional<query::ContextQuery> query = m_options.contextQuery;
    if (!query && m_options.fieldState) {
        // Local copies, because contextQueryFor takes both by reference and may still be waiting
        // when the input and its options are gone.
        const MessagePresenter messages = m_options.messages ? m_options.messages : messageDialogPresenter(this);
        const ContextQueryBuilders builders = m_options.builders;
        query = co_await contextQueryFor(*m_options.fieldState, builders, messages);
    }
    if (!self || !query)
        co_return;
    // A copy, so installing another selector during the visit does not destroy the one that is
    // running.
    const ObjectSelector selector = installedSelector();
    if (!selector)
        co_return;
    ObjectSelectorRequest request{.context = this,
                                  .query = *query,
                                  .title = m_options.title,
                                  .readOnly = m_options.readOnly,
                                  .adhocTile = m_options.adhocTile};
    const std::optional<miravolt_api::ObjectKey> chosen = co_await selector(std::move(request));
    // A cancelled selector changes nothing. m_value is not set here either: the display follows
    // when the owner calls setValue.
    if (self && chosen && m_onChanged)
        m_onChanged(*chosen);
}

miravolt_api::ObjectKey ObjectInput::currentValue(const meta::FieldState &fieldState,
                                                  const std::optional<miravolt_api::ObjectKey> &given)
{
    if (given)
        return *given;
    // Held here: the field may make the value afresh, and a key written as an object value
    // (a wire message) counts as well.
    const meta::ValuePtr current = fieldState.getCurrentValue();
    const meta::LooseValue payload = current ? current->loosePayload() : meta::LooseValue();
    // Only a wire message that really is an ObjectKey counts; no value, another payload or another
    // message type falls through to the root key. A type without a root key ends as a default
    // ObjectKey.
    if (const auto *message = std::get_if<meta::WireMessage>(&payload))
        if (const auto *key = dynamic_cast<const miravolt_api::ObjectKey *>(message->get()))
            return *key;
    const miravolt_api::ObjectType type = fieldState.field().objectType().value_or(miravolt_api::ObjectType_None);
    return meta::rootObjectKeyForType(type).value_or(miravolt_api::ObjectKey());
}

ObjectInput::ObjectInput(meta::FieldState &fieldState, QWidget *parent) : ObjectInput(fieldState, Options(), parent) {}

// Keeps a reference to the field state, which must outlive this widget because the destructor uses
// it again.
ObjectInput::ObjectInput(meta::FieldState &fieldState, Options options, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_given(options.value)
{
    setObjectName(QStringLiteral("ObjectInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SimpleObjectInput::Options inner;
    if (const auto form = fieldState.field().formAttribute())
        inner.title = QString::fromStdString(form->caption());
    inner.readOnly = fieldState.readOnly();
    // Lets showSelector work out the list from the record at each visit when no contextQuery is
    // given.
    inner.fieldState = &fieldState;
    inner.contextQuery = std::move(options.contextQuery);
    inner.builders = std::move(options.builders);
    inner.messages = std::move(options.messages);
    inner.adhocTile = std::move(options.adhocTile);
    m_input = new SimpleObjectInput(
        currentValue(fieldState, m_given), [this] { return recordFieldPreEditCheck(this, m_fieldState); },
        [this](const miravolt_api::ObjectKey &key) { onChanged(key); }, std::move(inner), this);
    layout->addWidget(m_input);
    // Focus given to this wrapper goes to the inner input, and that opens the selector.
    setFocusProxy(m_input);
    // Added last, since the callback uses m_input. A given value keeps winning in currentValue, so
    // changes to the field don't replace it on show.
    m_listener = fieldState.addListener([this] { m_input->setValue(currentValue(m_fieldState, m_given)); });
}

ObjectInput::~ObjectInput()
{
    // The listener captures this, so it must be gone before the widget is; -1 marks that none was
    // added.
    if (m_listener != -1)
        m_fieldState.removeListener(m_listener);
}

void ObjectInput::onChanged(const miravolt_api::ObjectKey &key)
{
    // The key is copied into an object of its own, so the reference has to last only for this
    // call.
    writeField(m_fieldState, std::make_shared<const meta::KeyValue>(std::make_shared<const miravolt_api::ObjectKey>(key)));
}

} // namespace form

#include "moc_object_inputs.cpp"
