#pragma once

// The custom input rules as the record models see them: an ordered list of configurations,
// each naming the attributes it applies to (the wildcard ObjectType_None / "_._" applies to
// every field) and its optional read-only test, hidden test and caption rewrite. For any
// field the first configuration that names its attribute is the one that counts. The custom
// record fields install the list at start-up; it is empty until then.

#include "meta/metadata/field.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/miravolt_attribute.h"

#include <google/protobuf/message.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace record {

struct RecordInputConfiguration {
    // Names the configuration; ids need not be unique, so nothing looks a configuration up by it.
    std::string id;
    meta::RecordRule readOnly;
    meta::RecordRule hidden;
    std::function<std::optional<std::string>(const google::protobuf::Message &source, const meta::Field &field)>
        captionRewrite;
    // The form builds the input installed for the configuration's position
    // (form::setCustomInputBuilder); a caption rewrite is then ignored.
    bool hasInputBuilder = false;
    std::vector<std::shared_ptr<const meta::MiravoltAttribute>> attributes;

    // One of its attributes equals the field's attribute (type and path) or is the wildcard.
    bool appliesTo(const meta::MiravoltAttribute &attribute) const;
};

// The first configuration that applies to the attribute, by a scan of `all` in order; null
// when none. The registry answers the same through its index.
const RecordInputConfiguration *selectRecordInputConfiguration(const std::vector<RecordInputConfiguration> &all,
                                                               const meta::MiravoltAttribute &attribute);

// An immutable, ordered registry of configurations with an index from (object type, path) to
// the first position naming it, so that a form build does not scan every entry per field.
class RecordInputConfigurations {
public:
    RecordInputConfigurations() = default;
    explicit RecordInputConfigurations(std::vector<RecordInputConfiguration> entries);
    RecordInputConfigurations(const RecordInputConfigurations &) = delete;
    RecordInputConfigurations &operator=(const RecordInputConfigurations &) = delete;

    const std::vector<RecordInputConfiguration> &entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }

    // The position of the first configuration that applies to `attribute`; none when none does.
    std::optional<std::size_t> firstPosition(const meta::MiravoltAttribute &attribute) const;
    // That configuration; null when none applies.
    const RecordInputConfiguration *select(const meta::MiravoltAttribute &attribute) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const meta::MiravoltAttribute *attribute) const { return attribute->hash(); }
        std::size_t operator()(const meta::MiravoltAttribute &attribute) const { return attribute.hash(); }
    };
    struct Equal {
        using is_transparent = void;
        static const meta::MiravoltAttribute &of(const meta::MiravoltAttribute *a) { return *a; }
        static const meta::MiravoltAttribute &of(const meta::MiravoltAttribute &a) { return a; }
        template <typename A, typename B>
        bool operator()(const A &a, const B &b) const
        {
            return of(a) == of(b);
        }
    };

    std::vector<RecordInputConfiguration> m_entries;
    // Keys point into the entries' own attributes.
    std::unordered_map<const meta::MiravoltAttribute *, std::size_t, Hash, Equal> m_first;
    std::optional<std::size_t> m_firstWildcard;
};

using RecordInputConfigurationsPtr = std::shared_ptr<const RecordInputConfigurations>;

// The registry in force; never null (an empty one until a registry is installed).
RecordInputConfigurationsPtr recordInputConfigurations();
// Installs `registry` (null restores the empty one) and returns the previous one.
RecordInputConfigurationsPtr installRecordInputConfigurations(RecordInputConfigurationsPtr registry);

} // namespace record
