/*
 * Holds the rows of a hierarchy as a flat Qt list model and tells its views what changed when the
 * rows are replaced. A whole new set goes through setRows, which matches old and new rows by
 * identity(), removes those that leave or stand out of order, then inserts and updates until the
 * list equals the new one. sameLook() decides which of the surviving rows need a dataChanged.
 * replaceRow and touch handle a single row by index. Wherever a row in place changes its kind,
 * heightsChanged follows the dataChanged.
 */
#include "explorers/hierarchy_row_model.h"

#include "explorers/hierarchy_browser_rules.h"
#include "meta/keys/object_key.h"
#include "wire/forms/text_form.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <algorithm>
#include <unordered_map>

namespace explorers {

namespace {

const miravolt_api::ObjectKey &noKey()
{
    // Static because key() hands out a reference, which must outlive the call.
    static const miravolt_api::ObjectKey key;
    return key;
}

// The positions of a longest increasing run of `positions`, as flags per position.
std::vector<bool> longestIncreasing(const std::vector<int> &positions)
{
    // For 2, 0, 1 the 0 replaces the 2 as the best run of length one, then 1 extends it, so the
    // flags are false, true, true.
    std::vector<int> tails;          // index into positions of the smallest tail of each length
    std::vector<int> previous(positions.size(), -1);
    for (int i = 0; i < int(positions.size()); ++i) {
        // lower_bound finds the first tail not smaller than the value, so the run is strictly
        // increasing.
        const auto at = std::lower_bound(tails.begin(), tails.end(), positions[std::size_t(i)],
                                         [&](int tail, int value) { return positions[std::size_t(tail)] < value; });
        if (at != tails.begin())
            previous[std::size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(positions.size(), false);
    // Walks back from the end of the longest run through the links; with no positions it does
    // nothing.
    for (int i = tails.empty() ? -1 : tails.back(); i != -1; i = previous[std::size_t(i)])
        kept[std::size_t(i)] = true;
    return kept;
}

} // namespace

const miravolt_api::ObjectKey &HierarchyListItemData::key() const
{
    return header ? header->objectkey() : noKey();
}

std::string HierarchyListItemData::toString() const
{
    return header ? wire::textForm(header->typekey()) : std::string();
}

std::string HierarchyBrowserRow::identity() const
{
    // The three kinds with a key share one form of identity, so a node that turns into a go-back
    // or hidden row is updated in place, not removed and inserted. The other kinds have fixed
    // texts.
    switch (kind) {
    case Kind::Node:
    case Kind::Hidden:
    case Kind::GoBack:
        return meta::objectKeyString(item.key());
    case Kind::Loading:
        return "(loading)";
    case Kind::NoChildren:
        return "(no children)";
    case Kind::Spacer:
        return "(spacer)";
    }
    return {};
}

bool HierarchyBrowserRow::sameLook(const HierarchyBrowserRow &other) const
{
    // Headers are compared by pointer: a new header object counts as a change even if its content
    // is equal.
    return kind == other.kind && item.header == other.item.header && item.isBefore == other.item.isBefore &&
           item.depth == other.item.depth && selected == other.selected && hovered == other.hovered &&
           expanded == other.expanded;
}

HierarchyRowModel::HierarchyRowModel(QObject *parent) : QAbstractListModel(parent) {}

int HierarchyRowModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children under a valid index.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HierarchyRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const HierarchyBrowserRow &shown = m_rows[std::size_t(index.row())];
    if (role == KindRole)
        return int(shown.kind);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (shown.kind) {
        case HierarchyBrowserRow::Kind::Node:
            // A Node row must carry a header, since it is dereferenced here unchecked.
            return treeItemName(*shown.item.header);
        case HierarchyBrowserRow::Kind::GoBack:
            return QString::fromLatin1(goBackText);
        case HierarchyBrowserRow::Kind::Loading:
            return QString::fromLatin1(loadingText);
        case HierarchyBrowserRow::Kind::NoChildren:
            return QString::fromLatin1(noChildrenText);
        case HierarchyBrowserRow::Kind::Hidden:
        case HierarchyBrowserRow::Kind::Spacer:
            return {};
        }
    }
    return {};
}

int HierarchyRowModel::indexOf(const miravolt_api::ObjectKey &key) const
{
    const std::string wanted = meta::objectKeyString(key);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const HierarchyBrowserRow &shown = m_rows[std::size_t(i)];
        // Rows without a header are skipped, so an empty key can't match them. The first match
        // wins.
        if (shown.item.header && shown.identity() == wanted)
            return i;
    }
    return -1;
}

void HierarchyRowModel::replaceRow(int index, HierarchyBrowserRow row)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    // Read before the move below overwrites the old row.
    const bool heightChanged = m_rows[std::size_t(index)].kind != row.kind;
    m_rows[std::size_t(index)] = std::move(row);
    Q_EMIT dataChanged(this->index(index), this->index(index));
    if (heightChanged)
        Q_EMIT heightsChanged();
}

void HierarchyRowModel::touch(int index)
{
    if (index >= 0 && index < int(m_rows.size()))
        Q_EMIT dataChanged(this->index(index), this->index(index));
}

void HierarchyRowModel::removeRun(int first, int last)
{
    beginRemoveRows({}, first, last);
    // `last` is inclusive, while erase takes an end past the last row, hence the + 1.
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    endRemoveRows();
}

void HierarchyRowModel::setRows(std::vector<HierarchyBrowserRow> rows)
{
    // Where each identity stands in the new rows (a repeated identity counts once: its later
    // rows are new rows each time).
    std::unordered_map<std::string, int> wanted;
    std::vector<std::string> identities;
    identities.reserve(rows.size());
    for (int i = 0; i < int(rows.size()); ++i) {
        identities.push_back(rows[std::size_t(i)].identity());
        // emplace leaves an existing entry alone, so the first position of a repeated identity
        // stands.
        wanted.emplace(identities.back(), i);
    }

    // The rows shown that stay, at their new positions; of those, the ones out of order go
    // as well and come back as new rows.
    std::vector<int> positions(m_rows.size(), -1);
    std::vector<int> keptOld;
    std::vector<int> keptPositions;
    {
        std::unordered_map<std::string, bool> taken;
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const std::string id = m_rows[std::size_t(i)].identity();
            const auto found = wanted.find(id);
            if (found == wanted.end() || taken[id])
                continue;
            taken[id] = true;
            keptOld.push_back(i);
            keptPositions.push_back(found->second);
        }
        // Old A B C D and new A C B E give positions 0, 2, 1 for A, B, C. A and C stay, B and D
        // are removed, and B and E are then inserted together after C.
        const std::vector<bool> inOrder = longestIncreasing(keptPositions);
        for (std::size_t k = 0; k < keptOld.size(); ++k)
            if (inOrder[k])
                positions[std::size_t(keptOld[k])] = keptPositions[k];
    }
    // Runs from the back, so a removal doesn't shift the rows still to be visited, and joins
    // neighbouring rows into one removal.
    for (int i = int(m_rows.size()) - 1; i >= 0;) {
        if (positions[std::size_t(i)] != -1) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && positions[std::size_t(first - 1)] == -1)
            --first;
        removeRun(first, i);
        // `positions` must stay parallel to m_rows, here and at the insert below.
        positions.erase(positions.begin() + first, positions.begin() + i + 1);
        i = first - 1;
    }

    // The rows left are in the new order: insert what lies between them, update what changed.
    int at = 0;
    int changedFirst = -1;
    bool heightChanged = false;
    // Reports a run of changed rows as one range, `end` exclusive. It must run before an insert,
    // or the range would take in the inserted rows.
    const auto flushChanged = [&](int end) {
        if (changedFirst != -1)
            Q_EMIT dataChanged(index(changedFirst), index(end - 1));
        changedFirst = -1;
    };
    for (int i = 0; i < int(rows.size());) {
        if (at < int(m_rows.size()) && positions[std::size_t(at)] == i) {
            if (!m_rows[std::size_t(at)].sameLook(rows[std::size_t(i)])) {
                heightChanged = heightChanged || m_rows[std::size_t(at)].kind != rows[std::size_t(i)].kind;
                m_rows[std::size_t(at)] = rows[std::size_t(i)];
                if (changedFirst == -1)
                    changedFirst = at;
            } else {
                flushChanged(at);
            }
            ++at;
            ++i;
            continue;
        }
        flushChanged(at);
        int end = i;
        // The gap ends at the next kept row's position, or at the end of the new rows. Kept
        // positions increase, so this is above i and the insert is never empty.
        const int next = at < int(m_rows.size()) ? positions[std::size_t(at)] : int(rows.size());
        while (end < next)
            ++end;
        beginInsertRows({}, at, at + (end - i) - 1);
        m_rows.insert(m_rows.begin() + at, rows.begin() + i, rows.begin() + end);
        // -2 only fills the places of the inserted rows; `at` moves past them at once.
        positions.insert(positions.begin() + at, std::size_t(end - i), -2);
        endInsertRows();
        at += end - i;
        i = end;
    }
    flushChanged(at);
    if (heightChanged)
        Q_EMIT heightsChanged();
}

} // namespace explorers

#include "moc_hierarchy_row_model.cpp"
