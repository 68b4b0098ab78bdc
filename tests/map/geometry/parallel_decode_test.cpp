// Decoding on worker threads gives what the UI thread gives.
#include "map/geometry/geography.h"
#include "map/geometry/geos_context.h"

#include "meta/runtime/workers.h"

#include "geography_corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace parallel_decode_test {

// 10,000 texts: generated points, lines and polygons with the corpus mixed in, its bad and
// unreadable texts among them.
std::vector<std::string> manyTexts()
{
    const std::vector<std::string> &corpus = map_testing::geographyCorpus();
    std::vector<std::string> texts;
    texts.reserve(10000);
    for (int i = 0; texts.size() < 10000; ++i) {
        const double x = 150 + (i % 997) * 0.001;
        const double y = -34 + (i % 991) * 0.001;
        const std::string xy = std::to_string(x) + " " + std::to_string(y);
        switch (i % 4) {
        case 0:
            texts.push_back("POINT (" + xy + ")");
            break;
        case 1:
            texts.push_back("LINESTRING (" + xy + ", " + std::to_string(x + 0.01) + " " + std::to_string(y + 0.02) + ")");
            break;
        case 2:
            texts.push_back("POLYGON ((" + xy + ", " + std::to_string(x + 0.01) + " " + std::to_string(y) + ", " +
                            std::to_string(x) + " " + std::to_string(y + 0.01) + ", " + xy + "))");
            break;
        default:
            texts.push_back(corpus[std::size_t(i / 4) % corpus.size()]);
            break;
        }
    }
    return texts;
}

// What one decode gave, as text: the class, the text form and the vertices, or the error.
std::string outcomeOf(const std::string &text)
{
    try {
        const map::GeographyPtr geography = map::Geography::decode(text);
        return std::string(geography->className()) + " " + geography->toString() + " " +
               map_testing::verticesOf(*geography);
    } catch (const map::GeometryError &error) {
        return std::string("error: ") + error.what();
    }
}

TEST(ParallelDecodeTest, WorkerThreadsDecodeAsOneThreadDoes)
{
    const std::vector<std::string> texts = manyTexts();
    std::vector<std::string> alone(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        alone[i] = outcomeOf(texts[i]);

    std::vector<std::string> shared(texts.size());
    meta::runInParallel(texts.size(), [&](std::size_t i) { shared[i] = outcomeOf(texts[i]); });

    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(shared[i], alone[i]) << texts[i];
    // The mix holds every outcome: good kinds, bad values and errors.
    const auto count = [&](const std::string &prefix) {
        return std::count_if(alone.begin(), alone.end(), [&](const std::string &o) { return o.rfind(prefix, 0) == 0; });
    };
    EXPECT_GT(count("GeographyPolygon"), 0);
    EXPECT_GT(count("BadGeography"), 0);
    EXPECT_GT(count("error: "), 0);
}

} // namespace parallel_decode_test
