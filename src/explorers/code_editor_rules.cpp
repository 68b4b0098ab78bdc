/*
 * Gives the code list editor and its picker their decisions as static functions that keep no
 * edited data of their own. The picker functions select lists by type in the order they arrive.
 * The editor functions move codes while rewriting their order numbers, turn points into text and
 * back, and build the change set for a save. A refused move, points text or new code leaves the
 * passed object unchanged.
 */
#include "explorers/code_editor_rules.h"

#include <QRegularExpression>

#include <algorithm>

namespace explorers {

using miravolt_api::CodeList;
using miravolt_api::CodeListItem;
using miravolt_api::CodeListType;

const std::vector<CodeListKind> &CodeListPickerRules::kinds()
{
    static const std::vector<CodeListKind> all{
        {QStringLiteral("Condition List"), miravolt_api::CodeListType_Condition},
        {QStringLiteral("Element List"), miravolt_api::CodeListType_Element},
        {QStringLiteral("User List"), miravolt_api::CodeListType_User},
        {QStringLiteral("System List"), miravolt_api::CodeListType_System},
    };
    return all;
}

QString CodeListPickerRules::captionOf(CodeListType type)
{
    for (const CodeListKind &kind : kinds())
        if (kind.type == type)
            return kind.caption;
    return {};
}

std::vector<CodeList> CodeListPickerRules::listsOfKind(const std::vector<CodeList> &all, CodeListType type)
{
    std::vector<CodeList> lists;
    for (const CodeList &list : all)
        if (list.type() == type)
            lists.push_back(list);
    return lists;
}

std::optional<CodeList> CodeListPickerRules::autoPick(CodeListType providerType, const std::vector<CodeList> &all,
                                                      CodeListType kind)
{
    if (providerType != miravolt_api::CodeListType_Unknown)
        return std::nullopt;
    for (const CodeList &list : all)
        if (list.type() == kind)
            return list;
    return std::nullopt;
}

std::optional<int> CodeEditorRules::move(Codes &codes, int index, Move move)
{
    const int n = codes.size();
    if (index < 0 || index >= n)
        return std::nullopt;
    // Upward moves are refused at the first position and downward moves at the last, so a single
    // code cannot move. This also guarantees the neighbour read further down: rows[index - 1] for
    // up, rows[index] for down.
    const bool up = move == Move::toTop || move == Move::up;
    if ((up && index == 0) || (!up && index == n - 1))
        return std::nullopt;
    // The work is done on a copy with the moved code taken out, so the row that followed it now
    // sits at `index`, not at index + 1.
    std::vector<CodeListItem> rows(codes.begin(), codes.end());
    CodeListItem code = rows[std::size_t(index)];
    rows.erase(rows.begin() + index);
    const auto addFrom = [&rows](int from, int to, int delta) {
        for (int k = std::max(from, 0); k < std::min(to, int(rows.size())); ++k)
            rows[std::size_t(k)].set_ordr(rows[std::size_t(k)].ordr() + delta);
    };
    int at = 0;
    switch (move) {
    case Move::toTop:
        // With order numbers 0, 1, 2, 3 and index 2, the two rows above become 1 and 2 and the
        // code takes 0.
        addFrom(0, index, 1);
        code.set_ordr(0);
        at = 0;
        rows.insert(rows.begin(), code);
        break;
    case Move::up: {
        // This reference points into `rows`, and the insert can invalidate it, so both order
        // numbers must be settled first. With 0, 1, 2, 3 and index 2, the code takes 1 and its
        // neighbour 2; the shift from position 2 on then gives 0, 1, 3, 4: ascending, but not
        // consecutive.
        CodeListItem &m = rows[std::size_t(index - 1)];
        if (m.ordr() < code.ordr()) {
            code.set_ordr(m.ordr());
            m.set_ordr(index);
        } else {
            const int previous = m.ordr();
            m.set_ordr(previous + 1);
            code.set_ordr(previous);
        }
        at = index - 1;
        rows.insert(rows.begin() + at, code);
        addFrom(index, int(rows.size()), 1);
        break;
    }
    case Move::down: {
        CodeListItem &m = rows[std::size_t(index)];
        if (m.ordr() < code.ordr()) {
            code.set_ordr(m.ordr());
            m.set_ordr(m.ordr() + 1);
        } else {
            m.set_ordr(code.ordr());
            code.set_ordr(index + 1);
        }
        at = index + 1;
        rows.insert(rows.begin() + at, code);
        addFrom(index + 1, int(rows.size()), 1);
        break;
    }
    case Move::toBottom:
        // Only the rows that followed the code close up: with 0, 1, 2, 3 and index 1, they go from
        // 2 and 3 to 1 and 2, and the code takes 3.
        addFrom(index, int(rows.size()), -1);
        code.set_ordr(n - 1);
        rows.push_back(code);
        at = n - 1;
        break;
    }
    codes.Clear();
    for (CodeListItem &row : rows)
        *codes.Add() = std::move(row);
    return at;
}

bool CodeEditorRules::canMoveUp(bool editable, std::optional<int> index, int count)
{
    return editable && index && *index > 0 && *index < count;
}

bool CodeEditorRules::canMoveDown(bool editable, std::optional<int> index, int count)
{
    return editable && index && *index >= 0 && *index < count - 1;
}

QString CodeEditorRules::numberText(double value)
{
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3. A whole 4
    // becomes 4.0, while an exponent form such as 1e+20 gets no suffix.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString CodeEditorRules::pointsText(const CodeListItem &code)
{
    return numberText(code.has_weight() ? code.weight().value() : 0.0);
}

QString CodeEditorRules::applyPoints(CodeListItem &code, const QString &text, CodeListType type,
                                     std::optional<double> maxCode)
{
    // Matches 5, .5, 3.25 and also "5." with nothing after the point. An empty text, a sign, a
    // comma or an exponent does not match.
    static const QRegularExpression number(QStringLiteral("^[0-9]*\\.?[0-9]+$|^[0-9]+\\.$"));
    if (!number.match(text).hasMatch())
        return text;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return text;
    // With a maximum of 5, typing 42 stores 5 and returns "5.0"; typing 5 is not above the maximum
    // and stays as typed. Without a maximum nothing is capped.
    if (type == miravolt_api::CodeListType_Condition && maxCode && value > *maxCode) {
        code.mutable_weight()->set_value(*maxCode);
        return pointsText(code);
    }
    code.mutable_weight()->set_value(value);
    return text;
}

bool CodeEditorRules::addCode(CodeList &list)
{
    // One code without text anywhere in the list blocks another; a single space already counts as
    // text.
    for (const CodeListItem &code : list.items())
        if (code.description().empty())
            return false;
    list.add_items();
    return true;
}

bool CodeEditorRules::editable(std::optional<miravolt_api::Permission> codesPermission)
{
    return codesPermission == miravolt_api::Permission_Edit;
}

QString CodeEditorRules::deleteText(CodeListType type)
{
    return type == miravolt_api::CodeListType_Condition
               ? QStringLiteral("When a Condition Code is deleted, Asset Conditions are recalculated and all "
                                "references to the Code are removed throughout the system.")
               : QStringLiteral("When a Code is deleted all references to the code are removed throughout the system.");
}

QString CodeEditorRules::deleteOption(CodeListType type)
{
    return type == miravolt_api::CodeListType_Condition ? QStringLiteral("Delete the Code and recalculate Asset Conditions")
                                                        : QStringLiteral("Continue and remove references to the code");
}

std::string CodeEditorRules::codeListName(CodeListType type)
{
    std::string name = miravolt_api::CodeListType_Name(type);
    const std::string prefix = "CodeListType_";
    if (name.rfind(prefix, 0) == 0)
        name = name.substr(prefix.size());
    return name + "List";
}

miravolt_api::UpdateCodeListRecordChangeSet CodeEditorRules::changeSet(const CodeList &edited, const QString &caption,
                                                                       CodeListType pageType, bool olderThan440)
{
    // The items go in as a whole, not as a difference, and are listed as changed even when they
    // are as before. For an existing list, pageType affects only the list name, never the type.
    miravolt_api::UpdateCodeListRecordChangeSet set;
    miravolt_api::CodeListRecord *record = set.mutable_updated();
    record->set_description(caption.toStdString());
    *record->mutable_items() = edited.items();
    if (olderThan440)
        record->mutable_codelistname()->set_value(codeListName(pageType));
    set.add_changes("Description");
    set.add_changes("Items");
    set.set_codelistid(edited.codelistid());
    if (isNew(edited)) {
        record->set_type(pageType);
        set.add_changes("Type");
    }
    return set;
}

std::optional<CodeList> CodeEditorRules::byId(const std::vector<CodeList> &all, std::int32_t id)
{
    for (const CodeList &list : all)
        if (list.codelistid() == id)
            return list;
    return std::nullopt;
}

} // namespace explorers
