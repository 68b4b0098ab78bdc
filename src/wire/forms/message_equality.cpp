/*
 * Compares and hashes messages by walking their set fields through reflection, with one rule over
 * both halves: messages that compare equal must hash equal. Each comparing function therefore has
 * a hashing partner that ignores the same differences, such as map order, NaN bits, the sign of
 * zero and kept keys. Submessages lead back into messagesEqual or messageHash, so the rules hold
 * at every depth. A change to what counts as equal has to be made on both sides.
 */
#include "wire/forms/message_equality.h"

#include "wire/forms/kept_keys.h"
#include "wire/forms/map_entries.h"

#include <google/protobuf/unknown_field_set.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace wire {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// NaN equals NaN here, unlike with ==, so a message holding one still equals its copy. Floats are
// widened to double on the way in, which is exact and cannot make different values equal.
bool doublesEqual(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The unknown fields of a message without its kept keys, by field number; values of one
// number keep their order.
std::vector<const UnknownField *> comparedUnknownFields(const UnknownFieldSet &unknown)
{
    // The pointers refer into `unknown`, which must outlive the result and stay unchanged.
    std::vector<const UnknownField *> fields;
    for (int i = 0; i < unknown.field_count(); ++i) {
        if (unknown.field(i).number() != kKeptKeysField)
            fields.push_back(&unknown.field(i));
    }
    // Numbers may be interleaved differently in two messages: fields 5, 3, 5 and 3, 5, 5 give the
    // same list if both values of 5 come in the same order.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const UnknownField *a, const UnknownField *b) { return a->number() < b->number(); });
    return fields;
}

bool unknownFieldsEqual(const UnknownFieldSet &a, const UnknownFieldSet &b)
{
    // Only a shortcut. A set that holds nothing but kept keys is not empty, yet it equals an empty
    // one through the filtered lists below.
    if (a.empty() && b.empty())
        return true;
    const auto fa = comparedUnknownFields(a);
    const auto fb = comparedUnknownFields(b);
    if (fa.size() != fb.size())
        return false;
    for (std::size_t i = 0; i < fa.size(); ++i) {
        const UnknownField &x = *fa[i];
        const UnknownField &y = *fb[i];
        // The type must match before the switch, because the value accessors are valid only for
        // the type a field really has.
        if (x.number() != y.number() || x.type() != y.type())
            return false;
        switch (x.type()) {
        case UnknownField::TYPE_VARINT:
            if (x.varint() != y.varint())
                return false;
            break;
        case UnknownField::TYPE_FIXED32:
            if (x.fixed32() != y.fixed32())
                return false;
            break;
        case UnknownField::TYPE_FIXED64:
            if (x.fixed64() != y.fixed64())
                return false;
            break;
        case UnknownField::TYPE_LENGTH_DELIMITED:
            if (x.length_delimited() != y.length_delimited())
                return false;
            break;
        case UnknownField::TYPE_GROUP:
            // Groups are unknown field sets themselves, so the filter and the ordering apply again
            // inside them.
            if (!unknownFieldsEqual(x.group(), y.group()))
                return false;
            break;
        }
    }
    return true;
}

// Element `i` of a repeated field, or the singular field when `i` is -1.
bool valuesEqual(const Message &a, const Message &b, const FieldDescriptor *field, int i)
{
    // Each side is read through its own reflection, but with the one shared `field`, so both
    // messages must have the same descriptor. For a repeated field the caller has already checked
    // that `i` is within both lists.
    const Reflection *ra = a.GetReflection();
    const Reflection *rb = b.GetReflection();
    const bool one = i < 0;
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return (one ? ra->GetInt32(a, field) : ra->GetRepeatedInt32(a, field, i))
            == (one ? rb->GetInt32(b, field) : rb->GetRepeatedInt32(b, field, i));
    case FieldDescriptor::CPPTYPE_UINT32:
        return (one ? ra->GetUInt32(a, field) : ra->GetRepeatedUInt32(a, field, i))
            == (one ? rb->GetUInt32(b, field) : rb->GetRepeatedUInt32(b, field, i));
    case FieldDescriptor::CPPTYPE_INT64:
        return (one ? ra->GetInt64(a, field) : ra->GetRepeatedInt64(a, field, i))
            == (one ? rb->GetInt64(b, field) : rb->GetRepeatedInt64(b, field, i));
    case FieldDescriptor::CPPTYPE_UINT64:
        return (one ? ra->GetUInt64(a, field) : ra->GetRepeatedUInt64(a, field, i))
            == (one ? rb->GetUInt64(b, field) : rb->GetRepeatedUInt64(b, field, i));
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return doublesEqual(one ? ra->GetDouble(a, field) : ra->GetRepeatedDouble(a, field, i),
                            one ? rb->GetDouble(b, field) : rb->GetRepeatedDouble(b, field, i));
    case FieldDescriptor::CPPTYPE_FLOAT:
        return doublesEqual(one ? ra->GetFloat(a, field) : ra->GetRepeatedFloat(a, field, i),
                            one ? rb->GetFloat(b, field) : rb->GetRepeatedFloat(b, field, i));
    case FieldDescriptor::CPPTYPE_BOOL:
        return (one ? ra->GetBool(a, field) : ra->GetRepeatedBool(a, field, i))
            == (one ? rb->GetBool(b, field) : rb->GetRepeatedBool(b, field, i));
    case FieldDescriptor::CPPTYPE_ENUM:
        // Compared by number, so values that the enum does not name are compared as well.
        return (one ? ra->GetEnumValue(a, field) : ra->GetRepeatedEnumValue(a, field, i))
            == (one ? rb->GetEnumValue(b, field) : rb->GetRepeatedEnumValue(b, field, i));
    case FieldDescriptor::CPPTYPE_STRING: {
        // The reference getters may fill these buffers and return a reference to them, so both
        // must live until the comparison is done.
        std::string sa;
        std::string sb;
        return (one ? ra->GetStringReference(a, field, &sa) : ra->GetRepeatedStringReference(a, field, i, &sa))
            == (one ? rb->GetStringReference(b, field, &sb) : rb->GetRepeatedStringReference(b, field, i, &sb));
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
        return messagesEqual(one ? ra->GetMessage(a, field) : ra->GetRepeatedMessage(a, field, i),
                             one ? rb->GetMessage(b, field) : rb->GetRepeatedMessage(b, field, i));
    }
    return false;
}

bool mapsEqual(const Message &a, const Message &b, const FieldDescriptor *field)
{
    // After sorting, equal maps have their entries in the same positions, so one pass over pairs
    // is enough. Sizes are compared after repeated keys have been thinned out, so such leftovers
    // make no difference.
    const auto ea = sortedMapEntries(a, field);
    const auto eb = sortedMapEntries(b, field);
    if (ea.size() != eb.size())
        return false;
    const FieldDescriptor *value = field->message_type()->map_value();
    for (std::size_t i = 0; i < ea.size(); ++i) {
        if (!sameMapKey(*ea[i], *eb[i]) || !valuesEqual(*ea[i], *eb[i], value, -1))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Hash

void combine(std::size_t &seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t doubleHash(double value)
{
    // NaNs can differ in their bits but count as equal, so they share one fixed hash.
    if (std::isnan(value))
        return 0x7ff8;
    if (value == 0)
        return 0; // -0.0 equals 0.0
    // For the values left, equal means the same bits, so hashing the bits agrees with
    // doublesEqual.
    return std::hash<std::uint64_t>()(std::bit_cast<std::uint64_t>(value));
}

void hashUnknownFields(std::size_t &seed, const UnknownFieldSet &unknown)
{
    if (unknown.empty())
        return;
    // Uses the same filtered and sorted list as unknownFieldsEqual. With kept keys alone the loop
    // adds nothing, so the seed stays as it would be for an empty set.
    for (const UnknownField *field : comparedUnknownFields(unknown)) {
        combine(seed, static_cast<std::size_t>(field->number()));
        switch (field->type()) {
        case UnknownField::TYPE_VARINT: combine(seed, std::hash<std::uint64_t>()(field->varint())); break;
        case UnknownField::TYPE_FIXED32: combine(seed, field->fixed32()); break;
        case UnknownField::TYPE_FIXED64: combine(seed, std::hash<std::uint64_t>()(field->fixed64())); break;
        case UnknownField::TYPE_LENGTH_DELIMITED:
            combine(seed, std::hash<std::string_view>()(field->length_delimited()));
            break;
        // The group's fields go straight into the same seed. Differently nested fields may
        // collide, which costs speed in a hash table but not correctness.
        case UnknownField::TYPE_GROUP: hashUnknownFields(seed, field->group()); break;
        }
    }
}

// Counterpart of valuesEqual with the same meaning of `i`: -1 reads the singular field, 0 and up
// an element.
std::size_t valueHash(const Message &m, const FieldDescriptor *field, int i)
{
    const Reflection *r = m.GetReflection();
    const bool one = i < 0;
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return std::hash<std::int32_t>()(one ? r->GetInt32(m, field) : r->GetRepeatedInt32(m, field, i));
    case FieldDescriptor::CPPTYPE_UINT32:
        return std::hash<std::uint32_t>()(one ? r->GetUInt32(m, field) : r->GetRepeatedUInt32(m, field, i));
    case FieldDescriptor::CPPTYPE_INT64:
        return std::hash<std::int64_t>()(one ? r->GetInt64(m, field) : r->GetRepeatedInt64(m, field, i));
    case FieldDescriptor::CPPTYPE_UINT64:
        return std::hash<std::uint64_t>()(one ? r->GetUInt64(m, field) : r->GetRepeatedUInt64(m, field, i));
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return doubleHash(one ? r->GetDouble(m, field) : r->GetRepeatedDouble(m, field, i));
    case FieldDescriptor::CPPTYPE_FLOAT:
        // Goes through doubleHash after widening, so float zeros and NaNs follow the same rules as
        // doubles.
        return doubleHash(one ? r->GetFloat(m, field) : r->GetRepeatedFloat(m, field, i));
    case FieldDescriptor::CPPTYPE_BOOL: return (one ? r->GetBool(m, field) : r->GetRepeatedBool(m, field, i)) ? 1 : 2;
    case FieldDescriptor::CPPTYPE_ENUM:
        return std::hash<int>()(one ? r->GetEnumValue(m, field) : r->GetRepeatedEnumValue(m, field, i));
    case FieldDescriptor::CPPTYPE_STRING: {
        // Backs the string view when the getter has to build the string, so it must live until the
        // hash is taken.
        std::string scratch;
        return std::hash<std::string_view>()(one ? r->GetStringReference(m, field, &scratch)
                                                 : r->GetRepeatedStringReference(m, field, i, &scratch));
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
        return messageHash(one ? r->GetMessage(m, field) : r->GetRepeatedMessage(m, field, i));
    }
    return 0;
}

} // namespace

bool messagesEqual(const Message &a, const Message &b)
{
    if (&a == &b)
        return true;
    // Descriptors are compared by address: two types with the same name from different pools are
    // not equal.
    if (a.GetDescriptor() != b.GetDescriptor())
        return false;
    const Reflection *ra = a.GetReflection();
    const Reflection *rb = b.GetReflection();
    // Both lists are by field number and leave out unset fields and empty lists and maps.
    std::vector<const FieldDescriptor *> fa;
    std::vector<const FieldDescriptor *> fb;
    ra->ListFields(a, &fa);
    rb->ListFields(b, &fb);
    // Equal lists show that both messages have the same fields set, so presence counts: an
    // optional field set to 0 differs from an unset one. It also makes each field below readable
    // on both sides.
    if (fa != fb)
        return false;
    for (const FieldDescriptor *field : fa) {
        // Has to be tested before is_repeated, which is true for maps as well; as a plain list, a
        // map would compare by its entry order.
        if (field->is_map()) {
            if (!mapsEqual(a, b, field))
                return false;
        } else if (field->is_repeated()) {
            const int size = ra->FieldSize(a, field);
            // Without this check the loop could read past the end of the shorter list of `b`.
            if (size != rb->FieldSize(b, field))
                return false;
            for (int i = 0; i < size; ++i) {
                if (!valuesEqual(a, b, field, i))
                    return false;
            }
        } else if (!valuesEqual(a, b, field, -1)) {
            return false;
        }
    }
    return unknownFieldsEqual(ra->GetUnknownFields(a), rb->GetUnknownFields(b));
}

std::size_t messageHash(const Message &message)
{
    const Reflection *r = message.GetReflection();
    // Starts from the descriptor's address, matching the type check in messagesEqual. The hash is
    // therefore good only within one running process and not for storing.
    std::size_t seed = std::hash<const void *>()(message.GetDescriptor());
    std::vector<const FieldDescriptor *> fields;
    r->ListFields(message, &fields);
    for (const FieldDescriptor *field : fields) {
        // The number goes in before the value, so the same value in field 1 and in field 2 leads
        // to different input.
        combine(seed, static_cast<std::size_t>(field->number()));
        if (field->is_map()) {
            const FieldDescriptor *key = field->message_type()->map_key();
            const FieldDescriptor *value = field->message_type()->map_value();
            // The sorted entries make the hash independent of the map's internal order; key and
            // value are mixed in one after the other for each entry.
            for (const Message *entry : sortedMapEntries(message, field)) {
                combine(seed, valueHash(*entry, key, -1));
                combine(seed, valueHash(*entry, value, -1));
            }
        } else if (field->is_repeated()) {
            const int size = r->FieldSize(message, field);
            for (int i = 0; i < size; ++i)
                combine(seed, valueHash(message, field, i));
        } else {
            combine(seed, valueHash(message, field, -1));
        }
    }
    // Comes last, as in messagesEqual, and takes in the unknown fields of this message; those of
    // submessages are already part of their own hashes.
    hashUnknownFields(seed, r->GetUnknownFields(message));
    return seed;
}

} // namespace wire
