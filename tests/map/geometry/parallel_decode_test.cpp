// Decoding on worker threads gives what the UI thread gives.
#include "map/geometry/geography.h"
#include "map/geometry/geos_context.h"
#include "map/geometry/mapped_item.h"

#include "meta/runtime/workers.h"

#include "geography_corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <string>
#include <thread>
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

// A decoded point, plain line or strictly convex polygon makes its planar geometry on the
// first read: threads that read it at once all get the one geometry, and it is the geometry
// GEOS's own reader makes of the text, with the box read from the vertices.
TEST(ParallelDecodeTest, ThreadsReadingAValueAtOnceShareOneGeometryLikeTheReaders)
{
    constexpr std::size_t count = 2000;
    constexpr std::size_t readers = 4;
    std::vector<std::string> texts;
    std::vector<map::GeographyPtr> points;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string x = std::to_string(150 + i * 0.001);
        const std::string y = std::to_string(-34 - i * 0.001);
        const std::string east = std::to_string(150.0005 + i * 0.001);
        const std::string north = std::to_string(-33.9995 - i * 0.001);
        const map::GeographyKind kinds[] = {map::GeographyKind::point, map::GeographyKind::polygon,
                                            map::GeographyKind::lineString};
        texts.push_back(i % 3 == 0   ? "POINT (" + x + " " + y + ")"
                        : i % 3 == 1 ? "POLYGON ((" + x + " " + y + ", " + east + " " + y + ", " + east + " " + north +
                                           ", " + x + " " + y + "))"
                                     : "LINESTRING (" + x + " " + y + ", " + east + " " + north + ", " + east + " " + y + ")");
        points.push_back(map::Geography::decode(texts.back()));
        ASSERT_FALSE(points.back()->_holdsGeometry()) << texts.back();
        ASSERT_EQ(points.back()->kind(), kinds[i % 3]);
    }
    std::vector<std::vector<const GEOSGeometry *>> seen(readers, std::vector<const GEOSGeometry *>(count));
    std::latch start(readers);
    std::vector<std::thread> threads;
    for (std::size_t r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            start.arrive_and_wait();
            for (std::size_t i = 0; i < count; ++i)
                seen[r][i] = points[i]->geometry();
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    GEOSContextHandle_t context = map::geos::context();
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t r = 1; r < readers; ++r)
            ASSERT_EQ(seen[r][i], seen[0][i]) << texts[i];
        ASSERT_EQ(points[i]->geometry(), seen[0][i]);
        GEOSGeometry *read = GEOSWKTReader_read_r(context, map::geos::wktReader(), texts[i].c_str());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(GEOSEqualsExact_r(context, seen[0][i], read, 0), 1) << texts[i];
        EXPECT_EQ(GEOSGetSRID_r(context, seen[0][i]), GEOSGetSRID_r(context, read));
        EXPECT_EQ(map::boundingBox(*points[i]), map::boundingBox(read)) << texts[i];
        GEOSGeom_destroy_r(context, read);
    }
}

} // namespace parallel_decode_test
