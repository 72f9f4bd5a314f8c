// Glyph outlines as flat lists of line and quadratic segments, and the
// builder that makes them from TrueType contours and CFF cubic curves.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Rendering {

struct SwfGlyphPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// One segment in font units, y growing upward. A line has control (0, 0).
struct SwfGlyphSegment {
    SwfGlyphPoint start;
    SwfGlyphPoint control;
    SwfGlyphPoint end;
    std::uint8_t quadratic = 0;
    std::int32_t contour = 0;
};

// Composite-glyph transform: (x, y) becomes (a*x + c*y + tx, b*x + d*y + ty).
struct SwfGlyphTransform {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    SwfGlyphPoint Apply(float x, float y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
};

// Thrown when one glyph asks for more work or more segments than any real glyph
// needs (self-referencing composites, subroutine loops, huge point counts). The
// glyph's outline is then dropped as a whole.
struct SwfGlyphBudgetExceeded {};

// Builds one outline. Every segment and every unit of decoding work counts
// against the glyph's budget, so a hostile font ends in a bounded time.
class SwfOutlineBuilder {
public:
    // Far above the largest CJK or decorative glyphs seen in real fonts.
    static constexpr std::int64_t MaxSegments = 1 << 16;
    static constexpr std::int64_t MaxWork = 1 << 22;

    std::vector<SwfGlyphSegment> segments;
    SwfGlyphPoint current;
    SwfGlyphPoint contourStart;
    bool contourOpen = false;
    std::int32_t contourCounter = -1;

    void MoveTo(SwfGlyphPoint p);
    void LineTo(SwfGlyphPoint p);
    void QuadTo(SwfGlyphPoint control, SwfGlyphPoint p);
    void CubicTo(SwfGlyphPoint c1, SwfGlyphPoint c2, SwfGlyphPoint p);
    void CloseContour();

    // One TrueType contour of points first..last (inclusive) of the arrays;
    // bit 0 of a flag marks an on-curve point. An index past the arrays
    // raises IndexOutOfRangeException.
    void AddQuadraticContour(const SwfGlyphTransform& transform, const std::vector<std::int32_t>& xs,
                             const std::vector<std::int32_t>& ys, const std::vector<std::uint8_t>& flags,
                             std::int32_t first, std::int32_t last);

    // Counts decoding work; throws SwfGlyphBudgetExceeded past the budget.
    void Spend(std::int64_t units) {
        work += units;
        if (work > MaxWork) throw SwfGlyphBudgetExceeded{};
    }

private:
    void AddSegment(const SwfGlyphSegment& segment);

    std::int64_t work = 0;
};

}  // namespace Veltrane::Rendering
