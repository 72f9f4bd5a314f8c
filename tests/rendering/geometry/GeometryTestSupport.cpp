#include "GeometryTestSupport.h"

#include <array>
#include <cmath>

#ifdef VELTRANE_HAVE_GLU
#include <GL/glu.h>
#endif

namespace Veltrane::Rendering::Testing {

std::shared_ptr<FillPath> MakePath(const std::vector<Polygon>& contours, bool nonZero) {
    auto path = std::make_shared<FillPath>();
    path->NonZero = nonZero ? 1 : 0;
    for (const Polygon& polygon : contours) {
        auto contour = std::make_shared<FillContour>();
        contour->Points = polygon;
        contour->TwiceSignedArea = TwiceSignedArea(polygon);
        path->Contours.push_back(contour);
    }
    return path;
}

double TriangleArea(const std::vector<GeometryPoint>& v, const std::vector<std::uint32_t>& indices) {
    double sum = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const GeometryPoint& a = v.at(indices[t]);
        const GeometryPoint& b = v.at(indices[t + 1]);
        const GeometryPoint& c = v.at(indices[t + 2]);
        sum += std::fabs((double(b.X) - a.X) * (double(c.Y) - a.Y) - (double(b.Y) - a.Y) * (double(c.X) - a.X)) * 0.5;
    }
    return sum;
}

std::int32_t WindingAt(const std::vector<Polygon>& contours, double x, double y) {
    std::int32_t winding = 0;
    for (const Polygon& p : contours) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            const GeometryPoint& a = p[i];
            const GeometryPoint& b = p[(i + 1) % p.size()];
            if (a.Y <= y && b.Y > y) {
                if ((b.X - a.X) * (y - a.Y) - (x - a.X) * (b.Y - a.Y) > 0) ++winding;
            } else if (a.Y > y && b.Y <= y) {
                if ((b.X - a.X) * (y - a.Y) - (x - a.X) * (b.Y - a.Y) < 0) --winding;
            }
        }
    }
    return winding;
}

std::int32_t CoverAt(const std::vector<GeometryPoint>& v, const std::vector<std::uint32_t>& indices, double x,
                     double y) {
    std::int32_t cover = 0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const GeometryPoint& a = v[indices[t]];
        const GeometryPoint& b = v[indices[t + 1]];
        const GeometryPoint& c = v[indices[t + 2]];
        double d1 = (b.X - a.X) * (y - a.Y) - (b.Y - a.Y) * (x - a.X);
        double d2 = (c.X - b.X) * (y - b.Y) - (c.Y - b.Y) * (x - b.X);
        double d3 = (a.X - c.X) * (y - c.Y) - (a.Y - c.Y) * (x - c.X);
        if ((d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0)) ++cover;
    }
    return cover;
}

namespace {

double DistanceToSegment(double px, double py, const GeometryPoint& a, const GeometryPoint& b) {
    double dx = b.X - a.X, dy = b.Y - a.Y;
    double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - a.X) * dx + (py - a.Y) * dy) / length2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    double qx = a.X + t * dx - px, qy = a.Y + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

std::uint32_t NextRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

}  // namespace

double CoverMismatch(const std::vector<Polygon>& contours, bool nonZero, const std::vector<GeometryPoint>& vertices,
                     const std::vector<std::uint32_t>& indices, std::uint32_t seed, int samples) {
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Polygon& p : contours) {
        for (const GeometryPoint& q : p) {
            minX = std::fmin(minX, q.X);
            maxX = std::fmax(maxX, q.X);
            minY = std::fmin(minY, q.Y);
            maxY = std::fmax(maxY, q.Y);
        }
    }
    int tested = 0, wrong = 0;
    for (int s = 0; s < samples; ++s) {
        double x = minX + (maxX - minX) * (NextRandom(seed) / double(1 << 24));
        double y = minY + (maxY - minY) * (NextRandom(seed) / double(1 << 24));
        bool nearEdge = false;
        for (const Polygon& p : contours) {
            for (std::size_t i = 0; i < p.size() && !nearEdge; ++i)
                nearEdge = DistanceToSegment(x, y, p[i], p[(i + 1) % p.size()]) < 0.05;
        }
        if (nearEdge) continue;
        std::int32_t w = WindingAt(contours, x, y);
        std::int32_t expected = (nonZero ? w != 0 : (w & 1) != 0) ? 1 : 0;
        ++tested;
        if (CoverAt(vertices, indices, x, y) != expected) ++wrong;
    }
    return tested == 0 ? 0 : double(wrong) / tested;
}

#ifdef VELTRANE_HAVE_GLU
namespace {

struct GluCollector {
    std::vector<double> Points;  // x, y per vertex as emitted
    GLenum Mode = 0;
    std::vector<std::array<double, 2>> Current;
    double Area = 0;
    std::vector<std::unique_ptr<double[]>> Extra;

    void Flush() {
        auto tri = [this](const std::array<double, 2>& a, const std::array<double, 2>& b,
                          const std::array<double, 2>& c) {
            Area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * 0.5;
        };
        if (Mode == GL_TRIANGLES) {
            for (std::size_t i = 0; i + 2 < Current.size(); i += 3) tri(Current[i], Current[i + 1], Current[i + 2]);
        } else if (Mode == GL_TRIANGLE_FAN) {
            for (std::size_t i = 1; i + 1 < Current.size(); ++i) tri(Current[0], Current[i], Current[i + 1]);
        } else if (Mode == GL_TRIANGLE_STRIP) {
            for (std::size_t i = 0; i + 2 < Current.size(); ++i) tri(Current[i], Current[i + 1], Current[i + 2]);
        }
        Current.clear();
    }
};

void GLAPIENTRY OnBegin(GLenum mode, void* data) { static_cast<GluCollector*>(data)->Mode = mode; }
void GLAPIENTRY OnVertex(void* vertex, void* data) {
    auto* v = static_cast<double*>(vertex);
    static_cast<GluCollector*>(data)->Current.push_back({v[0], v[1]});
}
void GLAPIENTRY OnEnd(void* data) { static_cast<GluCollector*>(data)->Flush(); }
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
    auto* collector = static_cast<GluCollector*>(data);
    collector->Extra.push_back(std::make_unique<double[]>(3));
    double* v = collector->Extra.back().get();
    v[0] = coords[0];
    v[1] = coords[1];
    v[2] = coords[2];
    *out = v;
}

}  // namespace

bool HaveGlu() { return true; }

double GluArea(const std::vector<Polygon>& contours, bool nonZero) {
    GLUtesselator* tess = gluNewTess();
    GluCollector collector;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&OnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&OnEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&OnCombine));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, nonZero ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0, 0, 1);
    std::vector<std::array<double, 3>> storage;
    std::size_t total = 0;
    for (const Polygon& p : contours) total += p.size();
    storage.reserve(total);
    gluTessBeginPolygon(tess, &collector);
    for (const Polygon& p : contours) {
        gluTessBeginContour(tess);
        for (const GeometryPoint& q : p) {
            storage.push_back({q.X, q.Y, 0});
            gluTessVertex(tess, storage.back().data(), storage.back().data());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    return collector.Area;
}
#else
bool HaveGlu() { return false; }
double GluArea(const std::vector<Polygon>&, bool) { return 0; }
#endif

Tags::SwfShapeEdge Line(float x0, float y0, float x1, float y1, std::int32_t fill0, std::int32_t fill1,
                        std::int32_t line, std::int32_t path) {
    Tags::SwfShapeEdge edge;
    edge.StartX = x0;
    edge.StartY = y0;
    edge.ControlX = (x0 + x1) / 2;
    edge.ControlY = (y0 + y1) / 2;
    edge.EndX = x1;
    edge.EndY = y1;
    edge.FillStyle0 = fill0;
    edge.FillStyle1 = fill1;
    edge.LineStyle = line;
    edge.PathNumber = path;
    return edge;
}

Tags::SwfShapeEdge Curve(float x0, float y0, float cx, float cy, float x1, float y1, std::int32_t fill0,
                         std::int32_t fill1, std::int32_t line, std::int32_t path) {
    Tags::SwfShapeEdge edge = Line(x0, y0, x1, y1, fill0, fill1, line, path);
    edge.ControlX = cx;
    edge.ControlY = cy;
    edge.IsCurve = true;
    return edge;
}

std::shared_ptr<Tags::SwfShapeData> MakeShape(std::int32_t fills, std::int32_t lines,
                                              std::vector<Tags::SwfShapeEdge> edges) {
    auto shape = std::make_shared<Tags::SwfShapeData>();
    for (std::int32_t i = 0; i < fills; ++i) {
        auto style = std::make_shared<Tags::SwfFillStyle>();
        style->Color = 0xFF0000FFu + static_cast<std::uint32_t>(i) * 0x100u;
        shape->FillStyles.push_back(style);
    }
    for (std::int32_t i = 0; i < lines; ++i) {
        auto style = std::make_shared<Tags::SwfLineStyle>();
        style->Width = 20;
        style->Color = 0xFF000000u;
        shape->LineStyles.push_back(style);
    }
    shape->Edges = std::move(edges);
    return shape;
}

Polygon RandomPolygon(std::uint32_t& state, int points, float size, float offsetX, float offsetY) {
    Polygon polygon;
    for (int i = 0; i < points; ++i) {
        // Whole twips, as SWF coordinates are.
        float x = std::floor(size * (NextRandom(state) / float(1 << 24))) + offsetX;
        float y = std::floor(size * (NextRandom(state) / float(1 << 24))) + offsetY;
        polygon.push_back({x, y});
    }
    return polygon;
}

}  // namespace Veltrane::Rendering::Testing
