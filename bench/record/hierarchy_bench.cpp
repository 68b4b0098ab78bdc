// A tree of 100,000 asset headers (100 sites of 1,000 assets) merged with updateAll, given the
// expansion of a view with half its nodes open (applyExistingExpandedState) and flattened
// (treeView), against building a std::unordered_map of the same headers by id text and one
// depth-first walk of it. The run fails when the tree takes more than 10 times the map: a
// copy of the map per node, or a walk per node, would take thousands of times as long.
#include "record/hierarchy.h"
#include "record/hierarchy_list_view.h"

#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using miravolt_api::ObjectHeader;
using miravolt_api::ObjectType_Asset;

constexpr int kSites = 100;
constexpr int kAssetsPerSite = 1000;
// Under each site: 9 stations of 110 assets (the site itself counts among its 1,000).
constexpr int kStationsPerSite = 9;

ObjectHeader assetHeader(int id, int parent, const std::string &name)
{
    ObjectHeader header;
    *header.mutable_objectkey() = meta::objectKeyFor(ObjectType_Asset, {.id = id});
    *header.mutable_parentkey() = meta::objectKeyFor(ObjectType_Asset, {.id = parent});
    header.set_objectname(name);
    return header;
}

// Parents before children, as the server sends a whole tree.
const std::vector<ObjectHeader> &headers()
{
    static const std::vector<ObjectHeader> all = [] {
        std::vector<ObjectHeader> out;
        out.reserve(kSites * kAssetsPerSite);
        int next = kSites + 1;
        for (int site = 1; site <= kSites; ++site) {
            out.push_back(assetHeader(site, 0, "Site " + std::to_string(site)));
            const int perStation = (kAssetsPerSite - 1 - kStationsPerSite) / kStationsPerSite;
            for (int s = 0; s < kStationsPerSite; ++s) {
                const int station = next++;
                out.push_back(assetHeader(station, site, "Station " + std::to_string(station)));
                for (int a = 0; a < perStation; ++a) {
                    const int asset = next++;
                    out.push_back(assetHeader(asset, station, "Asset " + std::to_string(asset)));
                }
            }
        }
        return out;
    }();
    return all;
}

ObjectHeader rootHeader()
{
    ObjectHeader root;
    *root.mutable_objectkey() = meta::objectKeyFor(ObjectType_Asset, {.id = 0});
    root.set_objectname("Harbourside Council");
    return root;
}

// A view of the same tree with every other node (the root among them) expanded.
const record::HierarchyListView &halfExpandedView()
{
    static const record::HierarchyListView view = [] {
        const record::Hierarchy tree = record::Hierarchy::empty(rootHeader()).updateAll(headers(), true, true);
        std::vector<std::pair<std::string, bool>> flags;
        flags.emplace_back("0", true);
        for (std::size_t i = 0; i < headers().size(); ++i)
            flags.emplace_back(std::to_string(headers()[i].objectkey().int32value()), i % 2 == 0);
        const record::Hierarchy expanded = tree.withExpansion(flags);
        return record::HierarchyListView(expanded, expanded.rootPtr());
    }();
    return view;
}

void BM_HierarchyMergeExpandFlatten(benchmark::State &state)
{
    const record::HierarchyListView &previous = halfExpandedView();
    const ObjectHeader root = rootHeader();
    for (auto _ : state) {
        const record::Hierarchy tree = record::Hierarchy::empty(root).updateAll(headers(), true, true);
        const record::HierarchyListView view = previous.applyExistingExpandedState(tree);
        benchmark::DoNotOptimize(view.treeView().size());
    }
}
BENCHMARK(BM_HierarchyMergeExpandFlatten)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same headers kept by id text with their children, and one depth-first walk from the root.
void BM_MapAndWalk(benchmark::State &state)
{
    struct Node {
        std::shared_ptr<const ObjectHeader> header;
        std::vector<std::string> children;
    };
    for (auto _ : state) {
        std::unordered_map<std::string, Node> nodes;
        nodes.reserve(headers().size() + 1);
        for (const ObjectHeader &h : headers()) {
            std::string id = std::to_string(h.objectkey().int32value());
            nodes[std::to_string(h.parentkey().int32value())].children.push_back(id);
            nodes[std::move(id)].header = std::make_shared<const ObjectHeader>(h);
        }
        std::vector<std::shared_ptr<const ObjectHeader>> rows;
        rows.reserve(nodes.size());
        std::vector<const std::string *> pending{&nodes.find("0")->first};
        while (!pending.empty()) {
            const Node &node = nodes.find(*pending.back())->second;
            pending.pop_back();
            rows.push_back(node.header);
            for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
                pending.push_back(&*child);
        }
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_MapAndWalk)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    halfExpandedView(); // made before the runs
    bench_support::TimesReporter reporter; // milliseconds per tree
    bench_support::runBenchmarks(argc, argv, &reporter);
    const auto tree = reporter.cpuTime("BM_HierarchyMergeExpandFlatten/min_time:1.000");
    const auto baseline = reporter.cpuTime("BM_MapAndWalk/min_time:1.000");
    if (!tree || !baseline)
        return 0; // filtered run
    const double ratio = *tree / *baseline;
    std::printf("updateAll + applyExistingExpandedState + treeView / map and walk of 100,000 headers: %.2f (limit 10)\n",
                ratio);
    return ratio <= 10.0 ? 0 : 1;
}
