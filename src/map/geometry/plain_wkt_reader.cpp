#include "map/geometry/plain_wkt_reader.h"

#include "map/geometry/geos_context.h"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <vector>

namespace map {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Destroys the geometries it holds unless they are released.
class Parts {
public:
    ~Parts()
    {
        for (GEOSGeometry *part : m_parts)
            GEOSGeom_destroy_r(geos::context(), part);
    }
    void add(GEOSGeometry *part) { m_parts.push_back(part); }
    std::size_t size() const { return m_parts.size(); }
    GEOSGeometry **data() { return m_parts.data(); }
    // GEOS owns them now.
    void release() { m_parts.clear(); }

private:
    std::vector<GEOSGeometry *> m_parts;
};

class Scan {
public:
    Scan(std::string_view text, std::vector<double> &xy) : m_at(text.data()), m_end(text.data() + text.size()), m_xy(xy) {}

    void skipSpace()
    {
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }

    // The keyword followed by optional blanks and "(" (which is taken); nothing is taken when
    // they do not follow, so that the next keyword is tried where this one was.
    bool keyword(const char *word)
    {
        const std::size_t size = std::strlen(word);
        if (std::size_t(m_end - m_at) < size || std::memcmp(m_at, word, size) != 0)
            return false;
        const char *const start = m_at;
        m_at += size;
        skipSpace();
        if (take('('))
            return true;
        m_at = start;
        return false;
    }

    bool take(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }

    // "x y" pairs separated by commas up to the closing ")", "(" already taken, into m_xy.
    bool coordinates()
    {
        m_xy.clear();
        do {
            double x = 0;
            double y = 0;
            if (!number(x) || m_at == m_end || !isSpace(*m_at) || !number(y))
                return false;
            m_xy.push_back(x);
            m_xy.push_back(y);
        } while (take(','));
        return take(')');
    }

    // "(" already taken: the line string of the coordinates.
    GEOSGeometry *lineString()
    {
        if (!coordinates())
            return nullptr;
        return GEOSGeom_createLineString_r(geos::context(), sequence());
    }

    // "(" already taken: "(ring), (ring) …)".
    GEOSGeometry *polygon()
    {
        Parts rings;
        do {
            if (!take('(') || !coordinates())
                return nullptr;
            GEOSGeometry *ring = GEOSGeom_createLinearRing_r(geos::context(), sequence());
            if (!ring)
                return nullptr;
            rings.add(ring);
        } while (take(','));
        if (!take(')'))
            return nullptr;
        GEOSGeometry **all = rings.data();
        GEOSGeometry *shape = GEOSGeom_createPolygon_r(geos::context(), all[0], all + 1, unsigned(rings.size() - 1));
        rings.release();
        return shape;
    }

    // "(" already taken: "(member), (member) …)" of the collection type.
    template <typename Member>
    GEOSGeometry *collection(int type, Member member)
    {
        Parts members;
        do {
            if (!take('('))
                return nullptr;
            GEOSGeometry *part = (this->*member)();
            if (!part)
                return nullptr;
            members.add(part);
        } while (take(','));
        if (!take(')'))
            return nullptr;
        GEOSGeometry *shape = GEOSGeom_createCollection_r(geos::context(), type, members.data(), unsigned(members.size()));
        members.release();
        return shape;
    }

    GEOSGeometry *point()
    {
        if (!pointCoordinates())
            return nullptr;
        return GEOSGeom_createPointFromXY_r(geos::context(), m_xy[0], m_xy[1]);
    }

    // "(" already taken: one "x y" and ")", into m_xy.
    bool pointCoordinates() { return coordinates() && m_xy.size() == 2; }

private:
    // A number that starts with a digit or "-" and a digit (so no "+", ".5", "nan" or
    // "inf"), ended by a blank, "," or ")".
    bool number(double &value)
    {
        skipSpace();
        const char *start = m_at;
        if (start != m_end && *start == '-')
            ++start;
        if (start == m_end || !isDigit(*start))
            return false;
        const char *after = m_at;
        if (!plainDecimal(after, value)) {
            const std::from_chars_result read = std::from_chars(m_at, m_end, value);
            if (read.ec != std::errc())
                return false;
            after = read.ptr;
        }
        if (after == m_end)
            return false;
        m_at = after;
        return isSpace(*m_at) || *m_at == ',' || *m_at == ')';
    }

    // The common coordinate "-ddd.dddddd" read at once, as std::from_chars reads it: its digits
    // (19 at most) make an integer of at most 2^53 and it has at most 22 decimals, so the
    // integer and the power of ten are exact doubles and their quotient is the closest double
    // to the decimal. Anything else (more digits, an exponent, "5.") is left to from_chars;
    // parsing the numbers took most of the time of reading a polygon.
    bool plainDecimal(const char *&at, double &value) const
    {
        static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        constexpr int maxDigits = 19;
        const char *p = at;
        const bool negative = p != m_end && *p == '-';
        if (negative)
            ++p;
        std::uint64_t digits = 0;
        int count = 0;
        int decimals = 0;
        const auto takeDigits = [&](int &taken) {
            while (p != m_end && isDigit(*p)) {
                if (++count > maxDigits)
                    return false;
                digits = digits * 10 + std::uint64_t(*p - '0');
                ++taken;
                ++p;
            }
            return true;
        };
        int whole = 0;
        if (!takeDigits(whole) || whole == 0)
            return false;
        if (p != m_end && *p == '.') {
            ++p;
            if (!takeDigits(decimals) || decimals == 0)
                return false;
        }
        if (p != m_end && (*p == 'e' || *p == 'E'))
            return false;
        if (digits > (std::uint64_t(1) << 53) || decimals >= int(std::size(powersOfTen)))
            return false;
        const double magnitude = double(digits) / powersOfTen[decimals];
        value = negative ? -magnitude : magnitude;
        at = p;
        return true;
    }

    GEOSCoordSequence *sequence() const
    {
        return GEOSCoordSeq_copyFromBuffer_r(geos::context(), m_xy.data(), unsigned(m_xy.size() / 2), 0, 0);
    }

    const char *m_at;
    const char *m_end;
    std::vector<double> &m_xy;
};

} // namespace

namespace {

// The coordinates of one list at a time, in a buffer each thread keeps: no allocation per
// text once it has grown.
std::vector<double> &threadBuffer()
{
    thread_local std::vector<double> xy;
    return xy;
}

// The scanned coordinates as (y, x).
std::vector<meta::LatLng> verticesOf(const std::vector<double> &xy)
{
    std::vector<meta::LatLng> vertices;
    vertices.reserve(xy.size() / 2);
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
        vertices.push_back(meta::LatLng{xy[i + 1], xy[i]});
    return vertices;
}

// The sequence of the vertices, as the scan builds it from its coordinates.
GEOSCoordSequence *sequenceOf(const std::vector<meta::LatLng> &vertices)
{
    std::vector<double> &xy = threadBuffer();
    xy.clear();
    for (const meta::LatLng &vertex : vertices) {
        xy.push_back(vertex.longitude);
        xy.push_back(vertex.latitude);
    }
    return GEOSCoordSeq_copyFromBuffer_r(geos::context(), xy.data(), unsigned(vertices.size()), 0, 0);
}

} // namespace

std::optional<meta::LatLng> _readPlainPoint(std::string_view text)
{
    std::vector<double> &xy = threadBuffer();
    Scan scan(text, xy);
    scan.skipSpace();
    if (!scan.keyword("POINT") || !scan.pointCoordinates() || !scan.atEnd())
        return std::nullopt;
    return meta::LatLng{xy[1], xy[0]};
}

std::optional<std::vector<meta::LatLng>> _readPlainShell(std::string_view text)
{
    std::vector<double> &xy = threadBuffer();
    Scan scan(text, xy);
    scan.skipSpace();
    if (!scan.keyword("POLYGON") || !scan.take('(') || !scan.coordinates() || !scan.take(')') || !scan.atEnd())
        return std::nullopt;
    return verticesOf(xy);
}

std::optional<std::vector<meta::LatLng>> _readPlainLine(std::string_view text)
{
    std::vector<double> &xy = threadBuffer();
    Scan scan(text, xy);
    scan.skipSpace();
    if (!scan.keyword("LINESTRING") || !scan.coordinates() || !scan.atEnd())
        return std::nullopt;
    return verticesOf(xy);
}

GEOSGeometry *_plainLineString(const std::vector<meta::LatLng> &line)
{
    GEOSCoordSequence *sequence = sequenceOf(line);
    return sequence ? GEOSGeom_createLineString_r(geos::context(), sequence) : nullptr;
}

GEOSGeometry *_plainPolygon(const std::vector<meta::LatLng> &ring)
{
    GEOSContextHandle_t context = geos::context();
    GEOSCoordSequence *sequence = sequenceOf(ring);
    if (!sequence)
        return nullptr;
    GEOSGeometry *shell = GEOSGeom_createLinearRing_r(context, sequence);
    if (!shell)
        return nullptr;
    return GEOSGeom_createPolygon_r(context, shell, nullptr, 0);
}

GEOSGeometry *_readPlainWkt(std::string_view text)
{
    Scan scan(text, threadBuffer());
    scan.skipSpace();
    GEOSGeometry *shape = nullptr;
    // The longer keywords first: "MULTI…" before the kinds they start with.
    if (scan.keyword("POINT"))
        shape = scan.point();
    else if (scan.keyword("LINESTRING"))
        shape = scan.lineString();
    else if (scan.keyword("POLYGON"))
        shape = scan.polygon();
    else if (scan.keyword("MULTILINESTRING"))
        shape = scan.collection(GEOS_MULTILINESTRING, &Scan::lineString);
    else if (scan.keyword("MULTIPOLYGON"))
        shape = scan.collection(GEOS_MULTIPOLYGON, &Scan::polygon);
    if (shape && !scan.atEnd()) {
        GEOSGeom_destroy_r(geos::context(), shape);
        return nullptr;
    }
    return shape;
}

} // namespace map
