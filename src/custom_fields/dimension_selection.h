#pragma once

// The dimension attribute of an asset type, without a display: the dimension fields of the
// type's attribute set (the stored one, or the one a pending "AttributeID" names), the field
// "DimValBy" picks by number, and the unit of that field, which "Unit" follows by itself.

#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace custom_fields {

// The field named "Dimension" followed by exactly `number`'s digits; null when none is.
const miravolt_api::AttributeSetField *dimensionField(const std::vector<miravolt_api::AttributeSetField> &fields,
                                                      std::int64_t number);
// The number a dimension field stores in "DimValBy": its name without "Dimension"; none when
// that is no whole number.
std::optional<std::int32_t> dimensionNumber(const miravolt_api::AttributeSetField &field);

class DimensionSelection final : public QObject {
    Q_OBJECT
public:
    // A pending change of "AttributeID": an update names its key, a clear or another change none.
    struct PendingKey {
        std::optional<miravolt_api::ObjectKey> key;
    };
    struct Access {
        // "DimValBy" now, pending edits included.
        std::function<std::optional<std::int64_t>()> value;
        std::function<std::optional<PendingKey>()> pendingKey;
        std::function<std::optional<miravolt_api::ObjectKey>()> storedKey;
        // "Unit" now.
        std::function<std::optional<std::int64_t>()> unit;
        std::function<void(std::int32_t)> writeValue;
        std::function<void(std::int32_t)> writeUnit;
        // KnowledgeBaseService.GetAttributeSetById; none when it failed.
        std::function<QCoro::Task<std::optional<miravolt_api::AttributeSet>>(miravolt_api::ObjectKey)> load;
    };

    explicit DimensionSelection(Access access, QObject *parent = nullptr);
    ~DimensionSelection() override;

    // Loads the stored set.
    QCoro::Task<void> start();
    // The record changed: the selection and "Unit" follow "DimValBy", the list a pending set.
    QCoro::Task<void> recordChanged();
    void pick(const miravolt_api::AttributeSetField &field);

    const std::vector<miravolt_api::AttributeSetField> &dimensions() const { return m_dimensions; }
    const std::optional<miravolt_api::AttributeSetField> &selected() const { return m_selected; }
    bool fromPendingSet() const { return m_fromPending; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load(std::optional<miravolt_api::ObjectKey> key);
    void updateSelectedValue();
    void selectFromValue();

    Access m_access;
    std::vector<miravolt_api::AttributeSetField> m_dimensions;
    std::optional<miravolt_api::AttributeSetField> m_selected;
    std::optional<std::int32_t> m_lastUnit;
    // The key of the set shown; a notification with the same pending key loads nothing again.
    std::optional<miravolt_api::ObjectKey> m_loadedKey;
    bool m_fromPending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace custom_fields
