/*
 * Reads an object document into attribute data, keeping the good entries when others fail. The
 * document reader walks the "attributes" list and hands each entry to the attribute reader, whose
 * MetaError it catches per entry. A failure therefore costs one attribute, while a missing list
 * ends the whole read.
 */
#include "meta/metadata/object_meta_data.h"

#include "meta/log/console.h"
#include "meta/metadata/map_reader.h"
#include "meta/metadata/meta_error.h"
#include "meta/results/stack_trace.h"

namespace meta {

ObjectAttributeData ObjectAttributeData::fromMap(const nlohmann::ordered_json &entry)
{
    const MapReader r(entry, "an object attribute");
    // The initializers run in the order written, so an entry with several bad values reports the
    // first of them.
    return ObjectAttributeData{
        .path = r.requiredText("path"),
        .dataType = r.text("data_type"),
        .parameter = r.text("parameter"),
        .parameterType = r.text("parameter_type"),
        .required = r.flag("required"),
        .caption = r.text("caption"),
        .decimalPlaces = r.integer("decimal_places"),
        .length = r.integer("length"),
        .inputType = r.text("input_type"),
        .primaryKey = r.flag("primary_key"),
        .foreignTable = r.text("foreign_table"),
        .readOnly = r.flag("read_only"),
        .isNullable = r.flag("is_nullable"),
        .isHierarchyField = r.flag("isHierarchyField"),
        .foreignColumn = r.text("foreign_column"),
    };
}

ObjectMetaData ObjectMetaData::fromMap(const nlohmann::ordered_json &document)
{
    const MapReader top(document, "an object document");
    const nlohmann::ordered_json *entries = top.list("attributes");
    if (!entries)
        throw MetaError("\"attributes\" is missing");
    std::vector<ObjectAttributeData> attributes;
    std::vector<std::string> errors;
    // One slot per entry is enough, as an entry adds at most one attribute. The const members
    // cannot be moved from, so growing the vector would copy their texts.
    attributes.reserve(entries->size());
    for (const nlohmann::ordered_json &entry : *entries) {
        std::optional<std::string> path;
        try {
            // The path is read ahead of the full read so that a later failure can name the
            // attribute. If this read fails, `path` stays empty and the full read decides.
            path = MapReader(entry, "an object attribute").text("path");
        } catch (const MetaError &) {
        }
        try {
            attributes.push_back(ObjectAttributeData::fromMap(entry));
        } catch (const MetaError &e) {
            if (!path)
                continue;
            const std::optional<StackTrace> stack = StackTrace::current();
            std::string text = "failed to read object attribute '" + *path + "', err: " + e.what() + " "
                               + (stack ? stack->text() : std::string());
            consolePrint(text);
            // The text is moved into the list last, after it has been printed.
            errors.push_back(std::move(text));
        }
    }
    return ObjectMetaData{std::move(attributes), std::move(errors)};
}

} // namespace meta
