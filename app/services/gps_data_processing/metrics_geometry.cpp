#include "app/services/gps_data_processing/metrics_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kv::geometry {

namespace {

// Drops the points that lie clearly inside the octagon of the eight extreme points: they
// cannot be corners of the hull, so the hull (and its area) stays the same and the sort
// below sees a small remainder.
void geometryDropInterior(std::vector<Point2D>& pts) {
    if (pts.size() < 16) return;
    // Extremes in counter-clockwise order of their outward directions.
    constexpr double dir[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    std::array<Point2D, 8> ext;
    std::array<double, 8> best;
    ext.fill(pts[0]);
    for (int k = 0; k < 8; ++k) best[size_t(k)] = dir[k][0] * pts[0].x + dir[k][1] * pts[0].y;
    double minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const auto& p : pts) {
        for (int k = 0; k < 8; ++k)
            if (const double v = dir[k][0] * p.x + dir[k][1] * p.y; v > best[size_t(k)]) {
                best[size_t(k)] = v;
                ext[size_t(k)] = p;
            }
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Edge k as A·x + B·y + C, positive strictly to its left; the margin lies far above the
    // rounding of the cross products over the cloud's extent.
    const double extent = (maxX - minX) + (maxY - minY);
    // Repeated extremes give edges of no length, which constrain nothing: they become an
    // edge every point passes (0·x + 0·y + 1 > 0), so all eight tests run without branches.
    std::array<std::array<double, 4>, 8> edge;
    size_t edges = 0;
    for (size_t k = 0; k < 8; ++k) {
        const Point2D& a = ext[k];
        const Point2D& b = ext[(k + 1) % 8];
        const double A = -(b.y - a.y), B = b.x - a.x;
        const double len = std::abs(A) + std::abs(B);
        if (len > 0) {
            edge[k] = {A, B, -(A * a.x + B * a.y), 1e-9 * (len + extent) * extent};
            ++edges;
        } else {
            edge[k] = {0, 0, 1, 0};
        }
    }
    if (edges < 3) return;
    size_t kept = 0;
    for (const Point2D& p : pts) {
        bool inside = true;
        for (const auto& e : edge) inside &= e[0] * p.x + e[1] * p.y + e[2] > e[3];
        pts[kept] = p;
        kept += !inside;
    }
    pts.resize(kept);
}

} // namespace

double cross(const Point2D& a, const Point2D& b, const Point2D& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

std::vector<Point2D> convexHull(std::vector<Point2D> pts) { return convexHullInPlace(pts); }

std::vector<Point2D> convexHullInPlace(std::vector<Point2D>& pts) {
    geometryDropInterior(pts);
    std::sort(pts.begin(), pts.end(), [](const Point2D& a, const Point2D& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return std::vector<Point2D>(pts);
    std::vector<Point2D> hull(2 * pts.size());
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
    hull.resize(k - 1);
    return hull;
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
