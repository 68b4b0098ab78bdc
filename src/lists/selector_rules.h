#pragma once

// The rules of the selectors: their usual titles, the key that carries several picked objects,
// the kinds and enabling of the selector's buttons, and its size and form. Free of widgets.

#include "miravolt_software/api_v4/value.pb.h"

#include <QSizeF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace lists {

// "Select" for no type, else "Select a" ("n" before a vowel) and the sentence-case type name:
// "Select an Asset", "Select a Standard action".
QString objectTypeToSelectorName(miravolt_api::ObjectType type);

// The ids of picked objects as one list text "[12, 40]": a key's string value when it has one
// (users, filters, queries, document containers), else its integer id. Receivers that read
// whole numbers get the integer ids; string-keyed objects keep their own ids.
std::string selectedObjectIdsText(const std::vector<miravolt_api::ObjectKey> &keys);
// A key of the first key's type whose string value is that text; none without keys.
std::optional<miravolt_api::ObjectKey> combinedObjectKey(const std::vector<miravolt_api::ObjectKey> &keys);

enum class SelectorButtonKind { Primary, Secondary, Tertiary };
// By position among `count` buttons: one is primary; of two, secondary then primary; of more,
// tertiary, secondary, then primary for the rest.
SelectorButtonKind selectorButtonKind(int position, int count);

// Whether the caption reads "select" in any letter case.
bool isSelectCaption(const QString &caption);
// A user key can be selected only when the part of its string id after the last "/" is a
// whole number above 0.
bool userKeySelectable(const miravolt_api::ObjectKey &key);

// The selector's box: 496 × 518 in landscape, 330 × 518 in portrait, times the text scale
// capped at 1.3.
QSizeF selectorDialogSize(bool landscape, double textScale);
double cappedTextScale(double textScale);

// Where a selector is placed, for its form.
enum class SelectorHost { Plain, AppDrawer, TypeExplorer, AssetExplorer, ViewManagerHierarchy, ResourceLibraryExplorer,
                          AccountsExplorer };
// The dialog form when asked for, or (not asked) in workstation mode; never inside the hosts
// that show the selector as a page.
bool selectorUsesDialogForm(std::optional<bool> isSelectorDialog, bool workstation, SelectorHost host);

} // namespace lists
