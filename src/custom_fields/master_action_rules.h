#pragma once

// The rules of the master action inputs, without a display: the standard master action a
// field shows, the choice of the asset a master action is raised against (the organisation's
// default master action asset, the common parent of the selected actions, or another asset),
// and the sub-action completion flags that checking a master action's completion also sets.

#include "meta/records/change_map.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace meta {
class FieldState;
class Record;
class RecordKey;
} // namespace meta

namespace custom_fields {

// Standard master action: the ad hoc key (no standard master action) for an empty field or
// one holding it; otherwise the field's own key.
miravolt_api::ObjectKey shownStandardMasterAction(const meta::FieldState &fieldState);
bool showsAdhocMasterAction(const meta::FieldState &fieldState);

// The ids of the selected actions a master action is made for: the second key's multiple
// selection when it carries a string, else the first key's.
std::vector<std::int64_t> selectedActionIds(const meta::RecordKey &key);

enum class RadioOptionValue { None, Default, Common, Other };

// One offered option of the selection method.
struct SelectionMethodOption {
    QString title;
    RadioOptionValue value = RadioOptionValue::None;
    // The asset the detail shows and "View" opens; none for "Other".
    std::optional<std::int32_t> assetId;
    // The text of the detail's display field while it has no value.
    QString emptyText;
};

// The common parent asset of the actions (0 for none), or the text of the failed call.
struct CommonParentAnswer {
    std::int32_t id = 0;
    std::optional<QString> failure;
};
using CommonParentLoader = std::function<QCoro::Task<CommonParentAnswer>(std::vector<std::int64_t> actionIds)>;
CommonParentLoader serverCommonParentLoader();

// The state of the selection method of `Action.MasterActionAssetID`.
class SelectionMethodViewState final : public QObject {
    Q_OBJECT
public:
    // `defaultAsset`: the "MasterActionAsset" setting (none or 0 when unset).
    SelectionMethodViewState(meta::FieldState &fieldState, std::vector<std::int64_t> actionIds,
                             std::optional<std::int32_t> defaultAsset, CommonParentLoader loader,
                             QObject *parent = nullptr);
    ~SelectionMethodViewState() override;

    RadioOptionValue radioValue() const { return m_radio; }
    std::int32_t commonParentId() const { return m_commonParent; }
    // The common parent is being asked for.
    bool loading() const { return m_loading; }
    const miravolt_api::ObjectKey &otherAsset() const { return m_other; }
    // Why the common parent is not known: the failed call's text.
    const std::optional<QString> &failure() const { return m_failure; }
    std::vector<SelectionMethodOption> options() const;

    // Asks for the common parent of the selected ids, once per set of ids.
    void loadCommonParent();
    // The user's choice of an option, and of the asset under "Other".
    void choose(RadioOptionValue value);
    void chooseOther(const miravolt_api::ObjectKey &asset);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> askCommonParent(std::vector<std::int64_t> ids);
    void followField();
    void write(std::int32_t value);

    meta::FieldState &m_fieldState;
    std::vector<std::int64_t> m_ids;
    std::optional<std::int32_t> m_default;
    CommonParentLoader m_loader;
    RadioOptionValue m_radio = RadioOptionValue::None;
    std::int32_t m_commonParent = 0;
    bool m_commonApplied = false;
    bool m_loading = false;
    std::optional<QString> m_failure;
    std::optional<std::vector<std::int64_t>> m_askedFor;
    miravolt_api::ObjectKey m_other;
    int m_listener = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The updates that checking or unchecking a master action's mark-as-completed writes: the
// field's own and, when checked, every loaded sub-action flag set to true; none without a
// field map.
std::optional<meta::ChangeMap> markAsCompletedUpdates(const meta::Record &record, const std::string &fieldName,
                                                      bool value);

} // namespace custom_fields
