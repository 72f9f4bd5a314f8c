// Ear-clipping triangulation of one polygon with holes.
//
// The outline is a doubly linked ring of nodes; every hole is joined to it by
// a bridge (two coincident cut edges), then ears are cut off one by one. When
// no ear is left the ring is filtered, small self-crossings are cut away and
// as a last resort the ring is split along a diagonal. Ears are tested only
// against the ring's reflex corners (the only ones that can block an ear),
// kept in a bucket grid when the ring has more than 80 nodes; with 256
// vertices and 4 holes or more, bridge searches skip 32-node chunks of the
// outer ring by their boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Veltrane::Rendering {

// Vertex i is (coordinates[2i], coordinates[2i+1]); the outline runs up to the
// first hole start, hole k from holeStarts[k] to the next start (the last to
// vertexCount). Appends three vertex indices per triangle. Reading beyond the
// given lengths throws IndexOutOfRangeException. Uses a per-thread workspace.
void EarClipTriangulate(const double* coordinates, std::size_t coordinateCount, std::int32_t vertexCount,
                        const std::uint32_t* holeStarts, std::size_t holeStartCount, std::int32_t holeCount,
                        std::vector<std::int32_t>& triangles);

// Chunked bridge searches on (the default) or off, on this thread; tests
// compare both.
void EarClipperUseChunks(bool use);

}  // namespace Veltrane::Rendering
