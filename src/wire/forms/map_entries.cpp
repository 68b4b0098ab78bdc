/*
 * Puts map entries into a repeatable order by reading them through reflection as a list, sorting
 * pointers to them by key and then thinning out runs of equal keys. The pointers refer into the
 * message, so they hold only while it lives and its map is not changed.
 */
#include "wire/forms/map_entries.h"

#include <algorithm>

namespace wire {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Both entries must be of one map type, since the key descriptor of `a` is also used to read `b`.
// Strings compare byte by byte, and false sorts before true.
bool keyLess(const Message &a, const Message &b)
{
    const FieldDescriptor *key = a.GetDescriptor()->map_key();
    const Reflection *ra = a.GetReflection();
    const Reflection *rb = b.GetReflection();
    switch (key->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return ra->GetInt32(a, key) < rb->GetInt32(b, key);
    case FieldDescriptor::CPPTYPE_INT64: return ra->GetInt64(a, key) < rb->GetInt64(b, key);
    case FieldDescriptor::CPPTYPE_UINT32: return ra->GetUInt32(a, key) < rb->GetUInt32(b, key);
    case FieldDescriptor::CPPTYPE_UINT64: return ra->GetUInt64(a, key) < rb->GetUInt64(b, key);
    case FieldDescriptor::CPPTYPE_BOOL: return ra->GetBool(a, key) < rb->GetBool(b, key);
    case FieldDescriptor::CPPTYPE_STRING: return ra->GetString(a, key) < rb->GetString(b, key);
    default: return false; // map keys are integral, bool or string
    }
}

} // namespace

bool sameMapKey(const Message &a, const Message &b)
{
    return !keyLess(a, b) && !keyLess(b, a);
}

std::vector<const Message *> sortedMapEntries(const Message &message, const FieldDescriptor *field)
{
    const Reflection *reflection = message.GetReflection();
    const int size = reflection->FieldSize(message, field);
    std::vector<const Message *> entries;
    entries.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        entries.push_back(&reflection->GetRepeatedMessage(message, field, i));
    // Stability keeps entries with equal keys in list order, which the loop below relies on to
    // find the last one.
    std::stable_sort(entries.begin(), entries.end(), [](const Message *a, const Message *b) { return keyLess(*a, *b); });
    std::vector<const Message *> unique;
    unique.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry is dropped when its successor has the same key: keys 2, 1, 2 sort to 1, 2, 2,
        // and the second 2 stays.
        if (i + 1 < entries.size() && sameMapKey(*entries[i], *entries[i + 1]))
            continue;
        unique.push_back(entries[i]);
    }
    return unique;
}

} // namespace wire
