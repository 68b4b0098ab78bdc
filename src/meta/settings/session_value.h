#pragma once

// Small typed values held in memory for one session: what the user entered last, so that
// the next form of the same kind can propose it. Clearing the session cache returns every
// session value to its default.

#include "miravolt_software/api_v4/asset_type.pb.h"

#include <google/protobuf/timestamp.pb.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace meta {

class SessionValueBase {
public:
    virtual ~SessionValueBase() = default;
    virtual void reset() = 0;

protected:
    // Joins the list of every session value and subscribes to the clearing of the session
    // cache.
    SessionValueBase();
    SessionValueBase(const SessionValueBase &) = delete;
    SessionValueBase &operator=(const SessionValueBase &) = delete;
};

template <typename T>
class SessionValue final : public SessionValueBase {
public:
    explicit SessionValue(std::function<std::optional<T>()> defaultFunction = {})
        : m_default(std::move(defaultFunction))
    {
    }

    // The value set during this session, else the default.
    std::optional<T> value() const
    {
        if (m_stored)
            return m_stored;
        return m_default ? m_default() : std::nullopt;
    }
    // Null returns the value to its default.
    void setValue(std::optional<T> value) { m_stored = std::move(value); }
    void reset() override { m_stored.reset(); }

private:
    std::function<std::optional<T>()> m_default;
    std::optional<T> m_stored;
};

// Returns every session value to its default.
void resetSessionValues();

// An asset's id, or the creation time stamp of an asset not yet saved.
using AssetIdentity = std::variant<std::int64_t, google::protobuf::Timestamp>;

SessionValue<int> &lastEnteredInspectionType();
SessionValue<std::string> &lastEnteredInspectorOrganisation();
SessionValue<std::string> &lastEnteredInspector();
SessionValue<miravolt_api::AssetTypeEntity> &lastEnteredAssetType();
SessionValue<AssetIdentity> &lastEnteredAssetID();

} // namespace meta
