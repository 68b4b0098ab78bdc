// Loading the object and form metadata, against plain YAML parsing of the same documents
// in the same run; and expanding a form assembled from 20 referenced forms.

#include "meta/metadata/metadata_registry.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Must stay above the highest attribute number that fieldForm names, which is (100 - 1) * 3 = 297.
constexpr int attributesPerObject = 300;
constexpr int fieldsPerForm = 100;
// The first form refers to ids[1] up to ids[20], so the list of form ids must hold at least 21
// entries.
constexpr int referencedForms = 20;

// One text serves for every object type. Every third attribute, from Attribute0 on, is an Int32
// and the others are Strings; those with odd numbers are required. The foreign column they all
// name, Attribute0, is itself in the document.
std::string objectDocument()
{
    std::string text = "attributes:\n";
    for (int i = 0; i < attributesPerObject; ++i) {
        const std::string n = std::to_string(i);
        text += "  - path: Attribute" + n + "\n    data_type: " + (i % 3 ? "String" : "Int32") + "\n    caption: \"Attribute "
                + n + "\"\n    length: 50\n    read_only: false\n    required: " + (i % 2 ? "true" : "false")
                + "\n    is_nullable: true\n    foreign_table: tblAsset\n    foreign_column: Attribute0\n";
    }
    return text;
}

// Steps through the attributes in threes, Attribute0, Attribute3 and so on to Attribute297, so
// each path exists in the Asset document and names an Int32 attribute.
std::string fieldForm(const std::string &name)
{
    std::string text = "kind: fields\nname: " + name + "\ntabID: main\nfields:\n";
    for (int i = 0; i < fieldsPerForm; ++i)
        text += "  - kind: attr\n    object: Asset\n    path: Attribute" + std::to_string(i * 3)
                + "\n    caption: \"Field " + std::to_string(i) + "\"\n    read_only: false\n";
    return text;
}

// The 36 object documents and the 99 form documents (the first form refers to the next 20).
struct Documents {
    std::map<QString, QByteArray> files;
    std::vector<std::string> texts; // every read, in load order

    // Fills the files first and then copies the texts out of them, using the same path functions
    // for both. The order matters: operator[] on a path not yet stored would quietly add an empty
    // document.
    Documents()
    {
        const std::string object = objectDocument();
        for (const miravolt_api::ObjectType type : meta::MetadataRegistry::objectTypesToLoad())
            files[meta::MiravoltObjectMeta::assetPath(type)] = QByteArray::fromStdString(object);
        const std::vector<std::string> &ids = meta::MetadataRegistry::formIdsToLoad();
        std::string top = "kind: groups\nname: Assembled\ngroups:\n";
        // Starts at 1 because ids[0] is the assembled form itself, which would otherwise refer to
        // itself.
        for (int i = 1; i <= referencedForms; ++i)
            top += "  - {kind: ref, source: " + ids[i] + "}\n";
        files[meta::MiravoltFormMeta::assetPath(ids[0])] = QByteArray::fromStdString(top);
        // An id that occurs twice in this range writes the same text to the same path again, which
        // changes nothing. ids[0] must not occur again, as its assembled document would be
        // replaced by a plain field form.
        for (std::size_t i = 1; i < ids.size(); ++i)
            files[meta::MiravoltFormMeta::assetPath(ids[i])] = QByteArray::fromStdString(fieldForm(ids[i]));
        for (const miravolt_api::ObjectType type : meta::MetadataRegistry::objectTypesToLoad())
            texts.push_back(files[meta::MiravoltObjectMeta::assetPath(type)].toStdString());
        // Goes through the list of ids, not the files, so a repeated id adds its text again and
        // the baseline parses it as often as it is listed.
        for (const std::string &id : ids)
            texts.push_back(files[meta::MiravoltFormMeta::assetPath(id)].toStdString());
    }

    meta::AssetBundle bundle() const
    {
        const auto *map = &files;
        // The reader holds a plain pointer to the map, so the Documents object must outlive the
        // bundle and whatever keeps it. An unknown path makes at() throw instead of giving an
        // empty document.
        return meta::AssetBundle{"memory", [map](QString path) -> QCoro::Task<QByteArray> { co_return map->at(path); }};
    }
};

const Documents &documents()
{
    // Built at the first call and kept until the program ends, which the pointer inside the bundle
    // relies on.
    static const Documents docs;
    return docs;
}

std::unique_ptr<meta::MetadataRegistry> load()
{
    // waitFor runs an event loop until the task is done, so the application object in main has to
    // exist before the first load.
    return QCoro::waitFor(meta::MetadataRegistry::load(documents().bundle()));
}

void parseOnly()
{
    for (const std::string &text : documents().texts)
        benchmark::DoNotOptimize(YAML::Load(text));
}

void BM_YamlParseBaseline(benchmark::State &state)
{
    for (auto _ : state)
        parseOnly();
}
BENCHMARK(BM_YamlParseBaseline)->Unit(benchmark::kMillisecond);

void BM_MetadataRegistryLoad(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(load());
}
BENCHMARK(BM_MetadataRegistryLoad)->Unit(benchmark::kMillisecond);

void BM_FormTreeOfTwentyReferencedForms(benchmark::State &state)
{
    // Kept in a local for the whole benchmark because form refers into it; the load itself is
    // outside the timing.
    const auto registry = load();
    const meta::MiravoltFormMeta &form = *registry->forms().find(meta::MetadataRegistry::formIdsToLoad()[0]);
    for (auto _ : state)
        benchmark::DoNotOptimize(form.tree());
    // Worked out from the constants, 20 * 100 = 2000, and not counted in the tree.
    state.counters["fields"] = static_cast<double>(referencedForms * fieldsPerForm);
}
BENCHMARK(BM_FormTreeOfTwentyReferencedForms)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench_support::runBenchmarks(argc, argv);

    // The load may cost at most twice the plain parse of the same documents.
    const double parse = bench_support::bestSeconds(parseOnly, 5);
    // Measured apart from the registered benchmarks, so the exit code is decided by these rounds
    // even when a filter leaves those benchmarks out.
    const double loading = bench_support::bestSeconds([] { benchmark::DoNotOptimize(load()); }, 5);
    const double ratio = loading / parse;
    std::printf("metadata load / YAML parse: %.2f (limit 2.00)\n", ratio);
    return ratio <= 2.0 ? 0 : 1;
}
