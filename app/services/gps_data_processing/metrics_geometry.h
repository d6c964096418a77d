#pragma once

#include <span>
#include <vector>

namespace kv::geometry {

struct Point2D {
    double x, y;
    bool operator==(const Point2D&) const = default;
};

// Twice the signed area of the triangle a, b, p: positive when p lies left of a→b.
inline double cross(const Point2D& a, const Point2D& b, const Point2D& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The convex hull, counter-clockwise, collinear points dropped (Andrew's monotone chain
// on the points left after an octagon filter).
std::vector<Point2D> convexHull(std::vector<Point2D> pts);
// The same, reusing `pts` as its working space (its content is left undefined).
std::vector<Point2D> convexHullInPlace(std::vector<Point2D>& pts);
std::vector<Point2D> convexHullInPlace(std::span<Point2D> pts);

// The area of a simple polygon (shoelace), in the squared unit of the points.
double polygonArea(const std::vector<Point2D>& corners);

// The largest square whose root is at most `limit`: the root being correctly rounded and
// never decreasing, sqrt(m) > limit exactly when m > squaredLimit(limit) (for m ≥ 0), so
// loops can compare squares without taking roots.
double squaredLimit(double limit);

} // namespace kv::geometry
