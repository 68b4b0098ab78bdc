/*
 * Turns a parsed JSON form document into records with const fields, checking kinds and value types
 * on the way. decodeFormMeta wraps the top map in a MapReader and decodeList picks the record by
 * its kind. Group and sub-group lists pass through decodeItems and decodeGroupItem back into
 * decodeList, so the recursion is as deep as the lists are nested. The path of enclosing kinds
 * travels down with the calls and serves only error messages. The first bad value throws
 * MetaError, so no partial result comes back.
 */
#include "meta/metadata/form_meta_data.h"

#include "meta/metadata/map_reader.h"
#include "meta/metadata/meta_error.h"

namespace meta {

AttrData::AttrData(std::string object, std::string path, std::optional<std::string> alias,
                   std::optional<std::string> caption, bool readOnly, bool hidden,
                   std::optional<std::string> apiVersion, bool disableChangeIndicator,
                   std::optional<std::string> inputType)
    : object(std::move(object)), path(std::move(path)), alias(std::move(alias)), caption(std::move(caption)),
      readOnly(readOnly), hidden(hidden), apiVersion(std::move(apiVersion)),
      disableChangeIndicator(disableChangeIndicator), inputType(std::move(inputType))
{
}

namespace {

using Json = nlohmann::ordered_json;

// The kinds of the enclosing maps, innermost first.
using KindPath = std::vector<std::string>;

// A null "kind" counts as absent and also gives "?kind"; a kind that is not text throws from
// text().
std::string kindOf(const MapReader &map)
{
    return map.text("kind").value_or("?kind");
}

[[noreturn]] void invalidKind(const char *record, const KindPath &path)
{
    std::string joined;
    // The path {"foo", "fields", "groups"} becomes "foo > fields > groups"; no separator is added
    // while the text is still empty.
    for (const std::string &kind : path)
        joined += (joined.empty() ? "" : " > ") + kind;
    throw MetaError(std::string("invalid kind: in ") + record + ": , " + joined);
}

// Copies the parent path instead of extending it, so sibling items all start from the same
// unchanged parent.
KindPath within(std::string kind, const KindPath &parent)
{
    KindPath path;
    path.reserve(parent.size() + 1);
    path.push_back(std::move(kind));
    path.insert(path.end(), parent.begin(), parent.end());
    return path;
}

// Calls `each` for every map of the list under `key` (none when absent).
template <typename Each>
void forEachMap(const MapReader &map, const char *key, Each each)
{
    const Json *list = map.list(key);
    if (!list)
        return;
    // Built once, in steps: GCC 12 sees a false out-of-bounds copy in the chained operator+
    // once this is inlined into a large translation unit.
    std::string entry = "an entry of \"";
    entry.append(key).push_back('"');
    // An entry that is no map, null included, throws in the MapReader constructor, for example: an
    // entry of "fields" must be a map, not text.
    for (const Json &item : *list)
        each(MapReader(item, entry));
}

std::shared_ptr<const FieldData> decodeField(const MapReader &map, const KindPath &parent)
{
    const std::string kind = kindOf(map);
    if (kind == "attr")
        return std::make_shared<AttrData>(map.requiredText("object"), map.requiredText("path"), map.text("alias"),
                                          map.text("caption"), map.flag("read_only"), map.flag("hidden"),
                                          map.text("apiVersion"), map.flag("disable_change_indicator"),
                                          map.text("input_type"));
    if (kind == "expr") {
        // The values read here are dropped. The calls matter because they throw on a missing or
        // mistyped key, so a malformed expression field rejects the document.
        forEachMap(map, "parameters", [](const MapReader &parameter) {
            parameter.requiredText("object");
            parameter.requiredText("path");
        });
        map.requiredText("expression");
        map.requiredText("caption");
        map.text("data_type");
        map.text("sub_type");
        return std::make_shared<ExprData>(map.requiredText("alias"));
    }
    invalidKind("Field", within(kind, parent));
}

std::shared_ptr<FieldListData> decodeFieldList(const MapReader &map, const KindPath &path)
{
    std::string name = map.requiredText("name");
    std::vector<std::shared_ptr<const FieldData>> fields;
    forEachMap(map, "fields", [&](const MapReader &field) { fields.push_back(decodeField(field, path)); });
    return std::make_shared<FieldListData>(std::move(name), std::move(fields), map.text("tabID"));
}

// Declared ahead because decodeItems and decodeGroupItem call each other, the latter by way of
// decodeList.
std::shared_ptr<const GroupItemData> decodeGroupItem(const MapReader &map, const KindPath &parent);

std::vector<std::shared_ptr<const GroupItemData>> decodeItems(const MapReader &map, const char *key,
                                                              const KindPath &path)
{
    std::vector<std::shared_ptr<const GroupItemData>> items;
    forEachMap(map, key, [&](const MapReader &item) { items.push_back(decodeGroupItem(item, path)); });
    return items;
}

// A field list, group list or sub-group list of kind `kind`; none for another kind.
template <typename Out>
std::shared_ptr<Out> decodeList(const MapReader &map, const std::string &kind, const KindPath &path)
{
    if (kind == "fields")
        return decodeFieldList(map, path);
    if (kind == "groups") {
        // Read in its own statement so that a missing name is reported before any error in the
        // items; the order of evaluation within one argument list is not fixed.
        std::string name = map.requiredText("name");
        return std::make_shared<GroupListData>(std::move(name), decodeItems(map, "groups", path));
    }
    if (kind == "subgroups") {
        std::string name = map.requiredText("name");
        return std::make_shared<SubGroupListData>(std::move(name), decodeItems(map, "subgroups", path));
    }
    return nullptr;
}

std::shared_ptr<const GroupItemData> decodeGroupItem(const MapReader &map, const KindPath &parent)
{
    const std::string kind = kindOf(map);
    const KindPath path = within(kind, parent);
    if (kind == "ref") {
        std::string source = map.requiredText("source");
        // Read only for the type check: a "case" or "path" that is present but not text throws,
        // and neither value is kept.
        map.text("case");
        map.text("path");
        return std::make_shared<FormRefData>(std::move(source));
    }
    // Null means only that the kind is no list kind; an error inside a list throws instead.
    if (auto list = decodeList<const GroupItemData>(map, kind, path))
        return list;
    invalidKind("GroupItem", path);
}

} // namespace

std::shared_ptr<const FormMetaData> decodeFormMeta(const nlohmann::ordered_json &document)
{
    const MapReader map(document, "a form document");
    const std::string kind = kindOf(map);
    const KindPath path = within(kind, {});
    // References are accepted only as list items, so a top map of kind "ref" ends with "invalid
    // kind: in FormMeta: , ref".
    if (auto list = decodeList<const FormMetaData>(map, kind, path))
        return list;
    invalidKind("FormMeta", path);
}

} // namespace meta
