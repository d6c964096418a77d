#include "app/services/gps_data_processing/metrics_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::geometry {

namespace {

using GeometryLanes = double __attribute__((vector_size(16)));

// The least and greatest (x, y) and (x + y, x − y) of a run of points.
constexpr size_t kGeometryChunk = 32;
struct GeometryChunk {
    GeometryLanes lo1, hi1, lo2, hi2;
};

// Kept per thread between calls; valid after geometryFiniteExtremes returned true.
std::vector<GeometryChunk>& geometryChunks() {
    thread_local std::vector<GeometryChunk> chunks;
    return chunks;
}

// The first point that reaches each direction's greatest value, with the bounding box, when
// every coordinate is finite (false otherwise). For finite points the direction products are
// exactly ±x, ±y, ±(x + y) and ±(x − y), so the greatest of each is the opposite of a least:
// four least and four greatest values, each kept with the first point that has it. One pass
// finds the values two lanes at a time and keeps them per chunk of points; the first point
// with a value is then looked for only in the first chunk that has it. The bounding box is
// read from those points, so it is the values as the points hold them.
bool geometryFiniteExtremes(std::span<const Point2D> pts, std::array<Point2D, 8>& ext, double& minX, double& maxX,
                            double& minY, double& maxY) {
    using Lanes = GeometryLanes;
    // (x, y) and (x + y, x − y): x + (−y) is x − y exactly. __builtin_shufflevector is both GCC's
    // (since 12) and clang's; GCC's own __builtin_shuffle is not clang's.
    const auto axes = [](const Point2D& p) {
        Lanes a;
        std::memcpy(&a, &p, sizeof a);
        return a;
    };
    const auto diagonals = [](Lanes a) {
        return __builtin_shufflevector(a, a, 0, 0) + __builtin_shufflevector(a, a, 1, 1) * Lanes{1, -1};
    };
    constexpr size_t kChunk = kGeometryChunk;
    using Chunk = GeometryChunk;
    std::vector<Chunk>& chunks = geometryChunks();
    chunks.resize((pts.size() + kChunk - 1) / kChunk);
    const Lanes first = axes(pts[0]);
    Lanes lo1 = first, hi1 = first, lo2 = diagonals(first), hi2 = lo2;
    Lanes probe{0, 0};
    for (size_t c = 0; c < chunks.size(); ++c) {
        const size_t end = std::min(pts.size(), (c + 1) * kChunk);
        const Lanes start = axes(pts[c * kChunk]);
        Lanes cl1 = start, ch1 = start, cl2 = diagonals(start), ch2 = cl2;
        for (size_t i = c * kChunk; i < end; ++i) {
            const Lanes a = axes(pts[i]), d = diagonals(a);
            cl1 = a < cl1 ? a : cl1;
            ch1 = a > ch1 ? a : ch1;
            cl2 = d < cl2 ? d : cl2;
            ch2 = d > ch2 ? d : ch2;
            probe += a * 0;
        }
        chunks[c] = {cl1, ch1, cl2, ch2};
        lo1 = cl1 < lo1 ? cl1 : lo1;
        hi1 = ch1 > hi1 ? ch1 : hi1;
        lo2 = cl2 < lo2 ? cl2 : lo2;
        hi2 = ch2 > hi2 ? ch2 : hi2;
    }
    if (probe[0] + probe[1] != 0) return false;
    // Quantity k: 0 x, 1 y, 2 x + y, 3 x − y; `high` the greatest, else the least.
    const auto firstWith = [&](unsigned k, bool high) {
        const Lanes Chunk::*field = k < 2 ? (high ? &Chunk::hi1 : &Chunk::lo1) : (high ? &Chunk::hi2 : &Chunk::lo2);
        const double value = k < 2 ? (high ? hi1 : lo1)[k] : (high ? hi2 : lo2)[k - 2];
        size_t c = 0;
        while ((chunks[c].*field)[k & 1] != value) ++c;
        size_t i = c * kChunk;
        while (true) {
            const Lanes a = axes(pts[i]);
            if ((k < 2 ? a : diagonals(a))[k & 1] == value) return i;
            ++i;
        }
    };
    size_t loAt[4], hiAt[4];
    for (unsigned k = 0; k < 4; ++k) loAt[k] = firstWith(k, false), hiAt[k] = firstWith(k, true);
    minX = pts[loAt[0]].x, maxX = pts[hiAt[0]].x, minY = pts[loAt[1]].y, maxY = pts[hiAt[1]].y;
    // The directions of geometryDropInterior in order: −x, −(x + y), −y, x − y, x, x + y, y, −(x − y).
    const size_t at[8] = {loAt[0], loAt[2], loAt[1], hiAt[3], hiAt[0], hiAt[2], hiAt[1], loAt[3]};
    for (size_t k = 0; k < 8; ++k) ext[k] = pts[at[k]];
    return true;
}

// Drops the points that lie clearly inside the octagon of the eight extreme points: they
// cannot be corners of the hull, so the hull (and its area) stays the same and the sort
// below sees a small remainder. The points kept come first; their count is returned.
size_t geometryDropInterior(std::span<Point2D> pts) {
    if (pts.size() < 16) return pts.size();
    // Extremes in counter-clockwise order of their outward directions.
    constexpr double dir[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    std::array<Point2D, 8> ext;
    double minX, maxX, minY, maxY;
    const bool finite = geometryFiniteExtremes(pts, ext, minX, maxX, minY, maxY);
    if (!finite) {
        std::array<double, 8> best;
        ext.fill(pts[0]);
        for (int k = 0; k < 8; ++k) best[size_t(k)] = dir[k][0] * pts[0].x + dir[k][1] * pts[0].y;
        minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
        for (const auto& p : pts) {
            for (int k = 0; k < 8; ++k)
                if (const double v = dir[k][0] * p.x + dir[k][1] * p.y; v > best[size_t(k)]) {
                    best[size_t(k)] = v;
                    ext[size_t(k)] = p;
                }
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    }
    // Edge k as A·x + B·y + C, positive strictly to its left; the margin lies far above the
    // rounding of the cross products over the cloud's extent.
    const double extent = (maxX - minX) + (maxY - minY);
    // Repeated extremes give edges of no length, which constrain nothing: they become an
    // edge every point passes (0·x + 0·y + 1 > 0), so all eight tests run without branches.
    double A[8], B[8], C[8], margin[8];
    size_t edges = 0;
    for (size_t k = 0; k < 8; ++k) {
        const Point2D& a = ext[k];
        const Point2D& b = ext[(k + 1) % 8];
        const double ea = -(b.y - a.y), eb = b.x - a.x;
        const double len = std::abs(ea) + std::abs(eb);
        if (len > 0) {
            A[k] = ea, B[k] = eb, C[k] = -(ea * a.x + eb * a.y), margin[k] = 1e-9 * (len + extent) * extent;
            ++edges;
        } else {
            A[k] = 0, B[k] = 0, C[k] = 1, margin[k] = 0;
        }
    }
    if (edges < 3) return pts.size();
    const auto inside = [&](double x, double y) {
        bool in = true;
        for (size_t k = 0; k < 8; ++k) in &= A[k] * x + B[k] * y + C[k] > margin[k];
        return in;
    };
    // A box every point of which passes the eight tests: each test, as rounded here, never
    // decreases towards the side its A and B point to, so over a box it is least at one corner,
    // and a box whose corners all pass holds only points that pass. Most points of a recording
    // fall in such a box and need no other test. The box is the bounding box shrunk about its
    // middle as little as lets its corners pass; without one, every point is tested.
    double bx0 = 1, bx1 = 0, by0 = 1, by1 = 0;
    if (std::isfinite(extent)) {
        const double cx = minX / 2 + maxX / 2, cy = minY / 2 + maxY / 2;
        for (const double f : {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3}) {
            const double x0 = cx - f * (cx - minX), x1 = cx + f * (maxX - cx);
            const double y0 = cy - f * (cy - minY), y1 = cy + f * (maxY - cy);
            if (inside(x0, y0) && inside(x0, y1) && inside(x1, y0) && inside(x1, y1)) {
                bx0 = x0, bx1 = x1, by0 = y0, by1 = y1;
                break;
            }
        }
    }
    size_t kept = 0;
#if defined(__SSE2__)
    __m128d a[8], b[8], c[8], m[8];
    for (size_t k = 0; k < 8; ++k)
        a[k] = _mm_set1_pd(A[k]), b[k] = _mm_set1_pd(B[k]), c[k] = _mm_set1_pd(C[k]), m[k] = _mm_set1_pd(margin[k]);
    const __m128d boxX0 = _mm_set1_pd(bx0), boxX1 = _mm_set1_pd(bx1), boxY0 = _mm_set1_pd(by0), boxY1 = _mm_set1_pd(by1);
#endif
    // The points of [from, to) that are not dropped, moved down to `kept` in order.
    const auto keepOutside = [&](size_t from, size_t to) {
        size_t i = from;
#if defined(__SSE2__)
        // Two points at a time, every test done (no branch on where a point lies): lane by
        // lane the same operations as inside(…) and the box, so the same points are dropped.
        for (; i + 2 <= to; i += 2) {
            const Point2D p = pts[i], q = pts[i + 1];
            const __m128d first = _mm_loadu_pd(&pts[i].x), second = _mm_loadu_pd(&pts[i + 1].x);
            const __m128d x = _mm_unpacklo_pd(first, second), y = _mm_unpackhi_pd(first, second);
            const __m128d box = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(x, boxX0), _mm_cmple_pd(x, boxX1)),
                                           _mm_and_pd(_mm_cmpge_pd(y, boxY0), _mm_cmple_pd(y, boxY1)));
            __m128d in = _mm_cmpgt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(a[0], x), _mm_mul_pd(b[0], y)), c[0]), m[0]);
            for (size_t k = 1; k < 8; ++k)
                in = _mm_and_pd(in, _mm_cmpgt_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(a[k], x), _mm_mul_pd(b[k], y)), c[k]), m[k]));
            const int drop = _mm_movemask_pd(_mm_or_pd(box, in));
            pts[kept] = p;
            kept += !(drop & 1);
            pts[kept] = q;
            kept += !(drop & 2);
        }
#endif
        for (; i < to; ++i) {
            const Point2D p = pts[i];
            const bool drop = (p.x >= bx0 && p.x <= bx1 && p.y >= by0 && p.y <= by1) || inside(p.x, p.y);
            pts[kept] = p;
            kept += !drop;
        }
    };
    if (!finite) {
        keepOutside(0, pts.size());
        return kept;
    }
    // A run of points whose bounding box lies in the box, or whose box corners all pass the
    // eight tests (so every point in it passes them, as above), is dropped whole.
    const std::vector<GeometryChunk>& chunks = geometryChunks();
    for (size_t c = 0; c < chunks.size(); ++c) {
        const double x0 = chunks[c].lo1[0], x1 = chunks[c].hi1[0], y0 = chunks[c].lo1[1], y1 = chunks[c].hi1[1];
        const bool inBox = x0 >= bx0 && x1 <= bx1 && y0 >= by0 && y1 <= by1;
        if (inBox || (inside(x0, y0) && inside(x0, y1) && inside(x1, y0) && inside(x1, y1))) continue;
        keepOutside(c * kGeometryChunk, std::min(pts.size(), (c + 1) * kGeometryChunk));
    }
    return kept;
}

} // namespace

namespace {

bool geometryBefore(const Point2D& a, const Point2D& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Sorts by x, then y. A track's points come in long runs of rising or falling x, so the runs
// (falling ones turned round) are merged pairwise instead of sorting from scratch: a trace
// that keeps one direction costs one look. Many short runs go to std::sort.
void geometrySort(std::span<Point2D> pts) {
    const size_t n = pts.size();
    thread_local std::vector<size_t> runs;
    thread_local std::vector<Point2D> spare;
    runs.clear();
    runs.push_back(0);
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        if (j < n && geometryBefore(pts[j], pts[i])) {
            while (j < n && geometryBefore(pts[j], pts[j - 1])) ++j;
            std::reverse(pts.begin() + ptrdiff_t(i), pts.begin() + ptrdiff_t(j));
        } else {
            while (j < n && !geometryBefore(pts[j], pts[j - 1])) ++j;
        }
        runs.push_back(j);
        i = j;
        if (runs.size() > n / 32 + 2) {
            std::sort(pts.begin(), pts.end(), geometryBefore);
            return;
        }
    }
    if (runs.size() <= 2) return;
    if (spare.size() < n) spare.resize(n);
    Point2D* from = pts.data();
    Point2D* to = spare.data();
    while (runs.size() > 2) {
        size_t out = 1;
        size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            std::merge(from + runs[r], from + runs[r + 1], from + runs[r + 1], from + runs[r + 2], to + runs[r],
                       geometryBefore);
            runs[out++] = runs[r + 2];
        }
        if (r + 1 < runs.size()) {
            std::copy(from + runs[r], from + runs[r + 1], to + runs[r]);
            runs[out++] = runs[r + 1];
        }
        runs.resize(out);
        std::swap(from, to);
    }
    if (from != pts.data()) std::copy(from, from + n, pts.data());
}

// Drops the points strictly inside the hull of every kGeometryStride-th one (by a margin
// above rounding): that hull lies within the whole set's, so no point dropped is a corner of
// it and the hull of the rest is the same. A track's consecutive points are close, so each
// point's edge below and above is found from the one before. Keeps the order of the rest.
constexpr size_t kGeometryStride = 64;

size_t geometryDropInsideSample(std::span<Point2D> pts) {
    const size_t n = pts.size();
    if (n < 16 * kGeometryStride) return n;
    thread_local std::vector<Point2D> sample, lower, upper;
    sample.clear();
    for (size_t i = 0; i < n; i += kGeometryStride) sample.push_back(pts[i]);
    std::sort(sample.begin(), sample.end(), geometryBefore);
    double minY = sample[0].y, maxY = sample[0].y, largest = 0;
    for (const Point2D& p : sample) {
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        largest = std::max({largest, std::abs(p.x), std::abs(p.y)});
    }
    const Point2D first = sample.front(), last = sample.back();
    const double extent = (last.x - first.x) + (maxY - minY);
    if (!std::isfinite(extent) || !std::isfinite(largest) || !(last.x > first.x)) return n;
    const double margin = 1e-9 * extent * (extent + largest);
    // Both chains from the first point to the last, left to right.
    lower.clear(), upper.clear();
    for (const Point2D& p : sample) {
        while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0) lower.pop_back();
        lower.push_back(p);
        while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), p) >= 0) upper.pop_back();
        upper.push_back(p);
    }
    size_t kept = 0, jl = 0, ju = 0;
    const size_t lastEdge = lower.size() - 2, lastUpperEdge = upper.size() - 2;
    for (size_t i = 0; i < n; ++i) {
        const Point2D p = pts[i];
        // A point outside first.x … last.x (or not finite) is looked up at x = first.x, where
        // it is not inside.
        const bool within = p.x > first.x && p.x < last.x;
        const double x = within ? p.x : first.x;
        // lower[jl].x <= x < lower[jl + 1].x, and the same of upper.
        while (jl < lastEdge && lower[jl + 1].x <= x) ++jl;
        while (jl > 0 && lower[jl].x > x) --jl;
        while (ju < lastUpperEdge && upper[ju + 1].x <= x) ++ju;
        while (ju > 0 && upper[ju].x > x) --ju;
        // Without branches: each test as 0 or 1.
        const bool inside = (int(within) & int(cross(lower[jl], lower[jl + 1], p) > margin) &
                             int(cross(upper[ju], upper[ju + 1], p) < -margin)) != 0;
        pts[kept] = p;
        kept += !inside;
    }
    return kept;
}

} // namespace

std::vector<Point2D> convexHull(std::vector<Point2D> pts) { return convexHullInPlace(pts); }

std::vector<Point2D> convexHullInPlace(std::vector<Point2D>& pts) { return convexHullInPlace(std::span<Point2D>(pts)); }

std::vector<Point2D> convexHullInPlace(std::span<Point2D> all) {
    std::span<Point2D> pts = all.first(geometryDropInterior(all));
    pts = pts.first(geometryDropInsideSample(pts));
    geometrySort(pts);
    pts = pts.first(size_t(std::unique(pts.begin(), pts.end()) - pts.begin()));
    if (pts.size() < 3) return std::vector<Point2D>(pts.begin(), pts.end());
    // The chain is built in memory kept per thread (a long track's would be megabytes of fresh
    // pages each time); only the corners are copied out.
    thread_local std::vector<Point2D> chain;
    if (chain.size() < 2 * pts.size()) chain.resize(2 * pts.size());
    Point2D* const hull = chain.data();
    size_t k = 0;
    for (const auto& p : pts) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    const size_t lowerEnd = k + 1;
    for (size_t i = pts.size() - 1; i-- > 0;) {
        while (k >= lowerEnd && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    return std::vector<Point2D>(hull, hull + (k - 1));
}

double polygonArea(const std::vector<Point2D>& c) {
    double sum = 0;
    for (size_t k = 0; k < c.size(); ++k) {
        const Point2D& a = c[k];
        const Point2D& b = c[(k + 1) % c.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::abs(sum) / 2;
}

double squaredLimit(double limit) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (std::isnan(limit)) return limit;
    if (limit < 0) return -1;
    if (limit == inf) return limit;
    double m = limit * limit;
    while (std::sqrt(m) > limit) m = std::nextafter(m, 0.0);
    while (m < inf && !(std::sqrt(std::nextafter(m, inf)) > limit)) m = std::nextafter(m, inf);
    return m;
}

} // namespace kv::geometry
