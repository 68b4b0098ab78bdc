/*
 * Works out the titles, combined keys, button kinds, sizes and form of selectors in free functions
 * that keep no state of their own. The combined key wraps the id list text, and the dialog size
 * builds on the capped text scale.
 */
#include "lists/selector_rules.h"

#include "meta/keys/object_key.h"
#include "meta/metadata/object_type_names.h"

#include <algorithm>
#include <cctype>

namespace lists {

QString objectTypeToSelectorName(miravolt_api::ObjectType type)
{
    if (type == miravolt_api::ObjectType_None)
        return QStringLiteral("Select");
    const std::string name = meta::objectTypeName(type, {.sentenceCase = true});
    // The cast keeps std::tolower defined for bytes above 127. An empty name counts as starting
    // with a consonant.
    const char first = name.empty() ? '\0' : char(std::tolower(static_cast<unsigned char>(name.front())));
    const bool vowel = first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u';
    return QStringLiteral("Select a") + (vowel ? QStringLiteral("n") : QString()) + QLatin1Char(' ') +
           QString::fromStdString(name);
}

std::string selectedObjectIdsText(const std::vector<miravolt_api::ObjectKey> &keys)
{
    std::string text = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0)
            text += ", ";
        const miravolt_api::ObjectKey &key = keys[i];
        text += key.has_stringvalue() ? key.stringvalue() : std::to_string(key.int32value());
    }
    return text + "]";
}

std::optional<miravolt_api::ObjectKey> combinedObjectKey(const std::vector<miravolt_api::ObjectKey> &keys)
{
    if (keys.empty())
        return std::nullopt;
    // The type comes from the first key alone, so keys of mixed types lose their own types here.
    return meta::objectKeyFor(keys.front().objecttype(), {.stringValue = selectedObjectIdsText(keys)});
}

SelectorButtonKind selectorButtonKind(int position, int count)
{
    if (count == 1)
        return SelectorButtonKind::Primary;
    // With three buttons, positions 0, 1 and 2 give Tertiary, Secondary and Primary; with two,
    // Secondary and Primary.
    if (position == 0)
        return count > 2 ? SelectorButtonKind::Tertiary : SelectorButtonKind::Secondary;
    if (position == 1 && count > 2)
        return SelectorButtonKind::Secondary;
    return SelectorButtonKind::Primary;
}

bool isSelectCaption(const QString &caption)
{
    return caption.compare(QStringLiteral("select"), Qt::CaseInsensitive) == 0;
}

bool userKeySelectable(const miravolt_api::ObjectKey &key)
{
    const std::string &id = key.stringvalue();
    const std::size_t slash = id.rfind('/');
    const std::string last = slash == std::string::npos ? id : id.substr(slash + 1);
    // At most nine digits, so std::stol cannot overflow even a 32-bit long. An id ending in "/42"
    // passes, while "/0", "/4a" and a trailing "/" fail.
    if (last.empty() || last.size() > 9 || !std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stol(last) > 0;
}

double cappedTextScale(double textScale)
{
    return std::min(textScale, 1.3);
}

QSizeF selectorDialogSize(bool landscape, double textScale)
{
    // A text scale of 1.5 is cut to 1.3, so the portrait box becomes 429 by 673.4.
    const double scale = cappedTextScale(textScale);
    return QSizeF(landscape ? 496 : 330, 518) * scale;
}

bool selectorUsesDialogForm(std::optional<bool> isSelectorDialog, bool workstation, SelectorHost host)
{
    // A host other than Plain overrides even an explicit request for the dialog form.
    if (host != SelectorHost::Plain)
        return false;
    return isSelectorDialog.value_or(workstation);
}

} // namespace lists
