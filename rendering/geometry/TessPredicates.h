// Geometric predicates of the tessellator on projected (S, T) positions. The
// positions are floats; the arithmetic is done in double so that products of
// large coordinates cannot overflow to infinity.
#pragma once

#include <cmath>

#include "rendering/geometry/TessMesh.h"

namespace Veltrane::Rendering::LibTessDotNet {

using VertexRef = Ref<MeshUtils::Vertex>;

inline bool VertexAtOrBefore(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v) {
    return u.S < v.S || (u.S == v.S && u.T <= v.T);
}
inline bool VertexAtOrBefore(VertexRef u, VertexRef v) { return VertexAtOrBefore(*u, *v); }
inline bool VertexSamePlace(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v) { return u.S == v.S && u.T == v.T; }
inline bool VertexSamePlace(VertexRef u, VertexRef v) { return VertexSamePlace(*u, *v); }
inline bool VertexAtOrBeforeByT(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v) {
    return u.T < v.T || (u.T == v.T && u.S <= v.S);
}

inline double EdgeOffset(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v, const MeshUtils::Vertex& w) {
    const double gapL = double(v.S) - u.S, gapR = double(w.S) - v.S;
    if (gapL + gapR > 0) {
        if (gapL < gapR) return (double(v.T) - u.T) + (double(u.T) - w.T) * (gapL / (gapL + gapR));
        return (double(v.T) - w.T) + (double(w.T) - u.T) * (gapR / (gapL + gapR));
    }
    return 0;
}
inline double EdgeSide(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v, const MeshUtils::Vertex& w) {
    const double gapL = double(v.S) - u.S, gapR = double(w.S) - v.S;
    if (gapL + gapR > 0) return (double(v.T) - w.T) * gapL + (double(v.T) - u.T) * gapR;
    return 0;
}
inline double EdgeOffset(VertexRef u, VertexRef v, VertexRef w) { return EdgeOffset(*u, *v, *w); }
inline double EdgeSide(VertexRef u, VertexRef v, VertexRef w) { return EdgeSide(*u, *v, *w); }

inline double EdgeOffsetByT(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v, const MeshUtils::Vertex& w) {
    const double gapL = double(v.T) - u.T, gapR = double(w.T) - v.T;
    if (gapL + gapR > 0) {
        if (gapL < gapR) return (double(v.S) - u.S) + (double(u.S) - w.S) * (gapL / (gapL + gapR));
        return (double(v.S) - w.S) + (double(w.S) - u.S) * (gapR / (gapL + gapR));
    }
    return 0;
}
inline double EdgeSideByT(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v, const MeshUtils::Vertex& w) {
    const double gapL = double(v.T) - u.T, gapR = double(w.T) - v.T;
    if (gapL + gapR > 0) return (double(v.S) - w.S) * gapL + (double(v.S) - u.S) * gapR;
    return 0;
}

inline bool TurnsLeft(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v, const MeshUtils::Vertex& w) {
    return double(u.S) * (double(v.T) - w.T) + double(v.S) * (double(w.T) - u.T) + double(w.S) * (double(u.T) - v.T) >=
           0;
}

inline double ManhattanDistance(const MeshUtils::Vertex& u, const MeshUtils::Vertex& v) {
    return std::fabs(double(u.S) - v.S) + std::fabs(double(u.T) - v.T);
}

}  // namespace Veltrane::Rendering::LibTessDotNet
