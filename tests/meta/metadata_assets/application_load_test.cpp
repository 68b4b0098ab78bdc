// The program's start-up load (prefetched on worker threads) and the load of the program's own
// documents from their parsed forms build what the plain load of their YAML builds; every
// shipped document's parsed form reads back as exactly what parsing its YAML gives.

#include "form_walk.h"
#include "shipped_metadata.h"

#include "meta/log/console.h"
#include "meta/metadata/object_type_names.h"
#include "meta/metadata/parse_meta.h"
#include "meta/metadata/parsed_meta.h"
#include "meta/runtime/assets.h"
#include "support/run_task.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Every object type with its attributes and every form with what it holds, in order.
std::string digest(const meta::MetadataRegistry &registry)
{
    std::ostringstream out;
    for (const miravolt_api::ObjectType type : registry.objects().objectTypes()) {
        out << meta::objectTypeLabel(type) << ':';
        for (const auto &attribute : registry.objects().find(type)->attributes())
            out << ' ' << attribute->toString();
        out << '\n';
    }
    for (const std::string &id : registry.forms().formIds()) {
        const testing_support::FormContents contents = testing_support::formContents(registry.forms().find(id)->top());
        out << id << ": " << contents.attrs.size() << " fields";
        for (const std::string &ref : contents.refs)
            out << ' ' << ref;
        out << '\n';
    }
    return out.str();
}

// Equal values of equal types all the way down (JSON equality lets 1 equal 1u and 1.0).
bool sameTree(const nlohmann::ordered_json &a, const nlohmann::ordered_json &b)
{
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameTree(*i, *j))
                return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameTree(a[i], b[i]))
                return false;
        return true;
    }
    return a.dump() == b.dump();
}

} // namespace

TEST(ApplicationMetadataLoad, EveryShippedDocumentsParsedFormReadsBackAsItsYamlParses)
{
    int documents = 0;
    QDirIterator it(QStringLiteral(":/lib/meta"), {QStringLiteral("*.yaml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(2); // without ":/"
        const nlohmann::ordered_json fromYaml = meta::parseMeta(meta::readAsset(path));
        QFile parsed(QStringLiteral(":/") + meta::parsedMetaAssetPath(path));
        ASSERT_TRUE(parsed.open(QIODevice::ReadOnly)) << path.toStdString() << " has no parsed form";
        EXPECT_TRUE(sameTree(meta::decodeParsedMeta(parsed.readAll()), fromYaml)) << path.toStdString();
        ++documents;
    }
    EXPECT_GT(documents, 130);
}

TEST(ApplicationMetadataLoad, TheLoadOfTheProgramsDocumentsFromTheirParsedFormsBuildsAndPrintsWhatTheirYamlDoes)
{
    const testing_support::ShippedMetadata &plain = testing_support::shippedMetadata();
    meta::ConsoleCapture console;
    const auto parsed = testing_support::runTask(meta::MetadataRegistry::load());
    EXPECT_EQ(digest(*parsed), digest(*plain.registry));
    EXPECT_EQ(console.text(), plain.console);
}

TEST(ApplicationMetadataLoad, ThePrefetchedLoadBuildsAndPrintsWhatThePlainLoadDoes)
{
    const testing_support::ShippedMetadata &plain = testing_support::shippedMetadata();
    const std::string expected = digest(*plain.registry);
    ASSERT_GT(expected.size(), 1000u);

    meta::MetadataRegistry::prefetchApplication();
    meta::MetadataRegistry::prefetchApplication(); // a second call starts nothing more
    meta::ConsoleCapture console;
    const auto prefetched = testing_support::runTask(meta::MetadataRegistry::loadApplication());
    EXPECT_EQ(digest(*prefetched), expected);
    EXPECT_EQ(console.text(), plain.console);

    // The prefetch is used once; a later load reads the documents itself.
    console.clear();
    const auto again = testing_support::runTask(meta::MetadataRegistry::loadApplication());
    EXPECT_EQ(digest(*again), expected);
    EXPECT_EQ(console.text(), plain.console);
}
