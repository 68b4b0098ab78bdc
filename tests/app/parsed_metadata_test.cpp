// The program carries every shipped metadata document parsed at build time, and the parsed form
// reads back as exactly what parsing the YAML gives.

#include "meta/metadata/load_meta.h"
#include "meta/metadata/parsed_meta.h"
#include "meta/runtime/assets.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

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

TEST(ParsedMetadata, EveryShippedDocumentReadsBackAsItsYamlParses)
{
    int documents = 0;
    QDirIterator it(QStringLiteral(":/lib/meta"), {QStringLiteral("*.yaml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(2); // without ":/"
        const nlohmann::ordered_json fromYaml = meta::parseMeta(meta::readAsset(path));
        QFile parsed(QStringLiteral(":/") + meta::parsedMetaAssetPath(path));
        ASSERT_TRUE(parsed.open(QIODevice::ReadOnly)) << path.toStdString() << " has no parsed form";
        const nlohmann::ordered_json fromCbor = meta::decodeParsedMeta(parsed.readAll());
        EXPECT_TRUE(sameTree(fromCbor, fromYaml)) << path.toStdString();
        ++documents;
    }
    EXPECT_GT(documents, 130);
}
