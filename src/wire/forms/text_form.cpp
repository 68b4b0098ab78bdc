/*
 * Turns a message into text by walking it through protobuf reflection and appending to a single
 * string. textForm owns that string and hands it to a TextWriter, which keeps only a reference, so
 * the string has to outlive the writer. The walk writes the set fields first, then the unknown
 * fields, then the kept keys, and comes back into message() for submessages with a deeper indent,
 * or with none inside a map line. Scalars go through singular() or element(), and both pass
 * strings on to text(), the one place where secrets are masked.
 */
#include "wire/forms/text_form.h"

#include "wire/forms/form_fields.h"
#include "wire/forms/form_text.h"
#include "wire/forms/kept_keys.h"
#include "wire/forms/map_entries.h"
#include "wire/forms/secret_fields.h"

#include <google/protobuf/unknown_field_set.h>

#include <vector>

namespace wire {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

// Writes the bytes as decimal numbers, so the two bytes 0x41 0xFF become "[65, 255]" and an empty
// value becomes "[]".
void appendBytes(std::string &out, std::string_view bytes)
{
    out.push_back('[');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out.append(", ");
        // Where char is signed, the byte 0xFF would print as -1 without the cast to unsigned char.
        out.append(std::to_string(static_cast<unsigned char>(bytes[i])));
    }
    out.push_back(']');
}

// Falls back to the number when the enum has no member for it, since an open enum can hold a value
// its descriptor does not name.
void appendEnum(std::string &out, const FieldDescriptor *field, int number)
{
    if (const auto *member = field->enum_type()->FindValueByNumber(number))
        out.append(member->name());
    else
        out.append(std::to_string(number));
}

class TextWriter {
public:
    explicit TextWriter(std::string &out) : m_out(out) {}

    // Appends whole lines, each with its own line break, so a caller only has to choose the
    // indent. mapLine() relies on this when it passes 0.
    void message(const Message &message, int indent)
    {
        const Reflection *r = message.GetReflection();
        std::vector<const FieldDescriptor *> fields;
        formFields(message, fields); // by field number
        for (const FieldDescriptor *field : fields) {
            // Has to be tested before is_repeated(): reflection reports a map as a repeated field
            // of entry messages, so the next branch would take it and write the entries as nested
            // blocks. The entries are sorted because a protobuf map has no fixed order, and the
            // text must come out the same each time to serve as a key.
            if (field->is_map()) {
                for (const Message *entry : sortedMapEntries(message, field))
                    mapLine(*entry, field, indent);
            } else if (field->is_repeated()) {
                const int size = r->FieldSize(message, field);
                for (int i = 0; i < size; ++i) {
                    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                        nested(r->GetRepeatedMessage(message, field, i), field, indent);
                    } else {
                        beginLine(field, indent);
                        element(message, field, i);
                        m_out.push_back('\n');
                    }
                }
            } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
                nested(r->GetMessage(message, field), field, indent);
            } else {
                beginLine(field, indent);
                singular(message, field);
                m_out.push_back('\n');
            }
        }
        unknownFields(r->GetUnknownFields(message), indent);
        if (hasKeptKeys(message)) {
            m_out.append(static_cast<std::size_t>(indent), ' ');
            m_out.push_back('{');
            bool first = true;
            // Held in a named variable because items() only refers to the object it is called on;
            // called on the temporary result of keptKeys(), it could leave the loop reading a
            // destroyed object.
            const nlohmann::ordered_json kept = keptKeys(message);
            for (const auto &[key, value] : kept.items()) {
                if (!first)
                    m_out.append(", ");
                first = false;
                m_out.append(key);
                m_out.append(": ");
                // An indent of -1 keeps the value on one line. The replace handler puts U+FFFD in
                // place of invalid UTF-8, where the default handler would throw out of the
                // conversion.
                m_out.append(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
            }
            m_out.append("}\n");
        }
    }

private:
    void beginLine(const FieldDescriptor *field, int indent)
    {
        m_out.append(static_cast<std::size_t>(indent), ' ');
        m_out.append(field->json_name());
        m_out.append(": ");
    }

    // A message that is set but empty still shows, as "name: {" followed by "}" on the next line
    // at the same indent.
    void nested(const Message &value, const FieldDescriptor *field, int indent)
    {
        m_out.append(static_cast<std::size_t>(indent), ' ');
        m_out.append(field->json_name());
        m_out.append(": {\n");
        message(value, indent + 2);
        m_out.append(static_cast<std::size_t>(indent), ' ');
        m_out.append("}\n");
    }

    // "name: {key : value} ", the value as its own text.
    void mapLine(const Message &entry, const FieldDescriptor *field, int indent)
    {
        beginLine(field, indent);
        m_out.push_back('{');
        // A map entry is itself a message with a key and a value field, so singular() can read
        // both halves from it.
        singular(entry, entry.GetDescriptor()->map_key());
        m_out.append(" : ");
        const FieldDescriptor *valueField = entry.GetDescriptor()->map_value();
        // A message value starts right after the " : " and its further lines start at column 0,
        // because it is written with indent 0. For a key 7 and a value with count 5 the text is
        // "name: {7 : count: 5", a line break, then "} ".
        if (valueField->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
            message(entry.GetReflection()->GetMessage(entry, valueField), 0);
        else
            singular(entry, valueField);
        m_out.append("} \n");
    }

    void singular(const Message &message, const FieldDescriptor *field)
    {
        const Reflection *r = message.GetReflection();
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: m_out.append(std::to_string(r->GetInt32(message, field))); break;
        case FieldDescriptor::CPPTYPE_UINT32: m_out.append(std::to_string(r->GetUInt32(message, field))); break;
        case FieldDescriptor::CPPTYPE_INT64: m_out.append(std::to_string(r->GetInt64(message, field))); break;
        case FieldDescriptor::CPPTYPE_UINT64: m_out.append(std::to_string(r->GetUInt64(message, field))); break;
        case FieldDescriptor::CPPTYPE_DOUBLE: form_text::appendTextDouble(m_out, r->GetDouble(message, field)); break;
        case FieldDescriptor::CPPTYPE_FLOAT: form_text::appendTextDouble(m_out, r->GetFloat(message, field)); break;
        case FieldDescriptor::CPPTYPE_BOOL: m_out.append(r->GetBool(message, field) ? "true" : "false"); break;
        // Reads the raw number instead of the enum descriptor, so that a number without a member
        // reaches appendEnum unchanged.
        case FieldDescriptor::CPPTYPE_ENUM: appendEnum(m_out, field, r->GetEnumValue(message, field)); break;
        case FieldDescriptor::CPPTYPE_STRING: {
            // The returned reference may point into the message or into scratch, so scratch has to
            // live until text() has copied the characters.
            std::string scratch;
            text(field, r->GetStringReference(message, field, &scratch));
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: break; // written by nested()
        }
    }

    // The counterpart of singular() for item i of a repeated field. Reflection has separate
    // accessors for the two kinds and aborts when one is used on the other, so the switches cannot
    // be shared. i must be below FieldSize().
    void element(const Message &message, const FieldDescriptor *field, int i)
    {
        const Reflection *r = message.GetReflection();
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: m_out.append(std::to_string(r->GetRepeatedInt32(message, field, i))); break;
        case FieldDescriptor::CPPTYPE_UINT32:
            m_out.append(std::to_string(r->GetRepeatedUInt32(message, field, i)));
            break;
        case FieldDescriptor::CPPTYPE_INT64: m_out.append(std::to_string(r->GetRepeatedInt64(message, field, i))); break;
        case FieldDescriptor::CPPTYPE_UINT64:
            m_out.append(std::to_string(r->GetRepeatedUInt64(message, field, i)));
            break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
            form_text::appendTextDouble(m_out, r->GetRepeatedDouble(message, field, i));
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            form_text::appendTextDouble(m_out, r->GetRepeatedFloat(message, field, i));
            break;
        case FieldDescriptor::CPPTYPE_BOOL: m_out.append(r->GetRepeatedBool(message, field, i) ? "true" : "false"); break;
        case FieldDescriptor::CPPTYPE_ENUM: appendEnum(m_out, field, r->GetRepeatedEnumValue(message, field, i)); break;
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string scratch;
            text(field, r->GetRepeatedStringReference(message, field, i, &scratch));
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: break; // written by nested()
        }
    }

    // The secret test comes first so that a secret field of type bytes is masked too, not listed
    // byte by byte. The mask does not depend on the value, so neither its length nor its being
    // empty shows.
    void text(const FieldDescriptor *field, const std::string &value)
    {
        if (isSecretField(field))
            m_out.append(kSecretMask);
        else if (field->type() == FieldDescriptor::TYPE_BYTES)
            appendBytes(m_out, value);
        else
            m_out.append(value);
    }

    // One line per value: the field number, ": " and the value; a group in braces.
    void unknownFields(const UnknownFieldSet &unknown, int indent)
    {
        for (int i = 0; i < unknown.field_count(); ++i) {
            const UnknownField &field = unknown.field(i);
            // The kept keys get a line of their own from message(), after the unknown fields, so
            // their field is left out here.
            if (field.number() == kKeptKeysField)
                continue;
            m_out.append(static_cast<std::size_t>(indent), ' ');
            m_out.append(std::to_string(field.number()));
            m_out.append(": ");
            switch (field.type()) {
            // A negative int32 travels sign-extended to 64 bits: -1 arrives as
            // 18446744073709551615, and the cast makes it -1 again.
            case UnknownField::TYPE_VARINT:
                // As a signed number, the way enumeration numbers and int fields are meant.
                m_out.append(std::to_string(static_cast<std::int64_t>(field.varint())));
                break;
            case UnknownField::TYPE_FIXED32: m_out.append(std::to_string(field.fixed32())); break;
            case UnknownField::TYPE_FIXED64: m_out.append(std::to_string(field.fixed64())); break;
            // The wire format does not tell whether this was a string, bytes, a submessage or a
            // packed list, so the raw bytes are shown.
            case UnknownField::TYPE_LENGTH_DELIMITED: appendBytes(m_out, field.length_delimited()); break;
            case UnknownField::TYPE_GROUP:
                m_out.append("{\n");
                unknownFields(field.group(), indent + 2);
                m_out.append(static_cast<std::size_t>(indent), ' ');
                // No line break after the brace, because the one after the switch ends the line
                // for a group as for the other types.
                m_out.push_back('}');
                break;
            }
            m_out.push_back('\n');
        }
    }

    std::string &m_out;
};

} // namespace

std::string textForm(const Message &message)
{
    std::string out;
    TextWriter(out).message(message, 0);
    return out;
}

} // namespace wire
