#pragma once

// The inputs of object-key fields: the referenced object's name, and the object selector
// over the list the field may choose from when the field is entered. Which list a field
// offers is `contextQueryFor`.

#include "form/code_inputs.h"
#include "query/context_query.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QVBoxLayout;

namespace meta {
class FieldState;
class Record;
} // namespace meta

namespace form {

class ObjectDisplayField;

// The named queries the selector lists come from (the query layer's by default; tests give
// tagged ones).
struct ContextQueryBuilders {
    std::function<QCoro::Task<std::optional<query::ContextQuery>>(miravolt_api::ObjectKey asset)>
        standardActionGivenAsset;
    std::function<query::ContextQuery(std::int32_t typeId)> standardActionRelatedToTypeId;
    std::function<query::ContextQuery()> requestStandardAction;
    std::function<query::ContextQuery()> masterAction;
    std::function<query::ContextQuery(std::int32_t categoryId, bool subcontractor, std::optional<std::int32_t> contractorId)>
        contractorsGivenCategory;
    std::function<query::ContextQuery(miravolt_api::ObjectType type)> forObjectType;
    std::function<query::ContextQuery(const std::string &context)> forContext;
    std::function<query::ContextQuery(miravolt_api::ObjectType type, const std::string &context)> financialUtils;
    std::function<query::ContextQuery()> batchRollBack;

    static ContextQueryBuilders standard();
};

// Shows a message with one "Ok" and completes when it closes.
using MessagePresenter = std::function<QCoro::Task<void>(const QString &message)>;
MessagePresenter messageDialogPresenter(QWidget *context);

// The contractor and category of the form's record.
class ContractorContext {
public:
    explicit ContractorContext(const meta::Record &record);

    // "ContractorID" and "CategoryID" when their id is above 0.
    const std::optional<miravolt_api::ObjectKey> &contractorId() const { return m_contractor; }
    const std::optional<miravolt_api::ObjectKey> &categoryId() const { return m_category; }

    // The contractors (or sub-contractors) the field offers; none, after the message saying
    // what is missing, without a category (or a contractor for a sub-contractor). A user
    // account's record offers every contractor.
    QCoro::Task<std::optional<query::ContextQuery>> query(bool subcontractor, const ContextQueryBuilders &builders,
                                                          const MessagePresenter &messages) const;

private:
    bool m_userRecord;
    std::optional<miravolt_api::ObjectKey> m_contractor;
    std::optional<miravolt_api::ObjectKey> m_category;
};

// The list an object field's selector offers; none when it has none.
QCoro::Task<std::optional<query::ContextQuery>> contextQueryFor(const meta::FieldState &fieldState,
                                                               const ContextQueryBuilders &builders,
                                                               const MessagePresenter &messages);

// A tile the selector shows above its list, standing for `key` (the "<none>" of a field that
// may name no object).
struct AdhocTileRequest {
    QString title;
    miravolt_api::ObjectKey key;
    bool initiallySelected = false;
};

struct ObjectSelectorRequest {
    QWidget *context = nullptr;
    query::ContextQuery query;
    std::optional<QString> title;
    bool readOnly = false;
    std::optional<AdhocTileRequest> adhocTile;
};
// The object selector: the chosen key, or none when cancelled. The selector screens install
// theirs at start-up; until then every visit is cancelled.
using ObjectSelector = std::function<QCoro::Task<std::optional<miravolt_api::ObjectKey>>(ObjectSelectorRequest)>;
ObjectSelector setObjectSelector(ObjectSelector selector);

class SimpleObjectInput final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> title;
        bool readOnly = false;
        meta::FieldState *fieldState = nullptr;
        std::optional<query::ContextQuery> contextQuery;
        ContextQueryBuilders builders = ContextQueryBuilders::standard();
        // Default: the message dialog over the input.
        MessagePresenter messages;
        std::optional<AdhocTileRequest> adhocTile;
    };

    SimpleObjectInput(std::optional<miravolt_api::ObjectKey> value, WillStartEdit willStartEdit,
                      std::function<void(const miravolt_api::ObjectKey &)> onChanged, Options options,
                      QWidget *parent = nullptr);

    void setValue(std::optional<miravolt_api::ObjectKey> value);
    ObjectDisplayField *display() const { return m_display; }
    // Whether the next selector starts with its ad hoc tile selected.
    void setAdhocTileSelected(bool selected);

    QCoro::Task<void> showSelector();

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    void rebuild();

    std::optional<miravolt_api::ObjectKey> m_value;
    WillStartEdit m_willStartEdit;
    std::function<void(const miravolt_api::ObjectKey &)> m_onChanged;
    Options m_options;
    QVBoxLayout *m_layout;
    ObjectDisplayField *m_display = nullptr;
    bool m_showing = false;
};

// The object input of a record field.
class ObjectInput final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<query::ContextQuery> contextQuery;
        // Shown instead of the field's value.
        std::optional<miravolt_api::ObjectKey> value;
        ContextQueryBuilders builders = ContextQueryBuilders::standard();
        MessagePresenter messages;
        // The selector's ad hoc tile; none shows the list alone.
        std::optional<AdhocTileRequest> adhocTile;
    };

    explicit ObjectInput(meta::FieldState &fieldState, QWidget *parent = nullptr);
    ObjectInput(meta::FieldState &fieldState, Options options, QWidget *parent = nullptr);
    ~ObjectInput() override;

    SimpleObjectInput *input() const { return m_input; }
    // The given value, else the field's, else the root key of the attribute's object type.
    static miravolt_api::ObjectKey currentValue(const meta::FieldState &fieldState,
                                                const std::optional<miravolt_api::ObjectKey> &given);
    // One Update of a KeyValue.
    void onChanged(const miravolt_api::ObjectKey &key);

private:
    meta::FieldState &m_fieldState;
    std::optional<miravolt_api::ObjectKey> m_given;
    SimpleObjectInput *m_input;
    int m_listener = -1;
};

} // namespace form
