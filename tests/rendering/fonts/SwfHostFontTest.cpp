// Device-font faces: family expansion, face resolution, the exact-area glyph
// rasteriser against analytic areas, synthetic styles and the glyph atlas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"
#include "rendering/fonts/SwfFontFamilies.h"
#include "rendering/fonts/SwfHostFont.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

namespace Veltrane::Rendering {
namespace {

using Families = std::vector<std::u16string>;

// ---- family expansion ----

TEST(ResolveFontFamiliesTest, BuiltInLists) {
    struct Case {
        std::u16string name;
        Families expected;
    };
    const Families sans = {u"Arial", u"Helvetica", u"Roboto", u"Noto Sans", u"sans-serif"};
    for (const Case& c : std::vector<Case>{
             {u"_SANS", sans},
             {u"_Serif", {u"Times New Roman", u"Times", u"Noto Serif", u"serif"}},
             {u"_typewriter", {u"Courier New", u"Courier", u"Noto Sans Mono", u"monospace"}},
             {u"Verdana", {u"Verdana", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"}},
             {u"Arial", {u"Arial", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"}},
             {u"Georgia, _serif",
              {u"Georgia", u"Times New Roman", u"Times", u"Noto Serif", u"serif", u"Arial", u"Helvetica", u"Roboto",
               u"Noto Sans", u"sans-serif"}},
             {u"Arial, Arial", sans},
             {u" , ", {u" , ", u"Arial", u"Helvetica", u"Roboto", u"Noto Sans"}},
         }) {
        EXPECT_EQ(ResolveFontFamilies(c.name), c.expected);
    }
}

TEST(ResolveFontFamiliesTest, ConfiguredAndOverrideModes) {
    SwfFontFamilyConfig override;
    override.overrideFamily = u"Inter";
    EXPECT_EQ(ResolveFontFamilies(u"_sans, Verdana", override), (Families{u"Verdana", u"Inter"}));

    SwfFontFamilyConfig configured;
    configured.usesGenericFamilyConfig = true;
    configured.genericFamily = [](std::u16string_view g) -> std::optional<std::u16string> {
        if (g == u"_serif") return u"Georgia";
        return std::nullopt;
    };
    EXPECT_EQ(ResolveFontFamilies(u"Times New Roman", configured), (Families{u"Times New Roman", u"Georgia"}));
    EXPECT_EQ(ResolveFontFamilies(u"Verdana", configured), (Families{u"Verdana"}));
}

// ---- rasteriser ----

std::vector<SwfGlyphSegment> PolygonSegments(const std::vector<SwfGlyphPoint>& points) {
    SwfOutlineBuilder builder;
    builder.MoveTo(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) builder.LineTo(points[i]);
    builder.CloseContour();
    return builder.segments;
}

// Area of a convex polygon clipped to the pixel [x0, x0+1] x [y0, y0+1].
double ClippedArea(std::vector<SwfGlyphPoint> poly, double x0, double y0) {
    auto clip = [](const std::vector<SwfGlyphPoint>& in, auto inside, auto cross) {
        std::vector<SwfGlyphPoint> out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            SwfGlyphPoint a = in[i], b = in[(i + 1) % in.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        return out;
    };
    auto clipX = [&](double edge, bool keepAbove) {
        poly = clip(
            poly, [&](SwfGlyphPoint p) { return keepAbove ? p.x >= edge : p.x <= edge; },
            [&](SwfGlyphPoint a, SwfGlyphPoint b) {
                double t = (edge - a.x) / (b.x - a.x);
                return SwfGlyphPoint{static_cast<float>(edge), static_cast<float>(a.y + t * (b.y - a.y))};
            });
    };
    auto clipY = [&](double edge, bool keepAbove) {
        poly = clip(
            poly, [&](SwfGlyphPoint p) { return keepAbove ? p.y >= edge : p.y <= edge; },
            [&](SwfGlyphPoint a, SwfGlyphPoint b) {
                double t = (edge - a.y) / (b.y - a.y);
                return SwfGlyphPoint{static_cast<float>(a.x + t * (b.x - a.x)), static_cast<float>(edge)};
            });
    };
    clipX(x0, true);
    clipX(x0 + 1, false);
    clipY(y0, true);
    clipY(y0 + 1, false);
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        auto a = poly[i], b = poly[(i + 1) % poly.size()];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return std::fabs(area) / 2;
}

TEST(GlyphRasterizerTest, CoverageMatchesAnalyticAreas) {
    std::vector<SwfGlyphPoint> circle;
    for (int i = 0; i < 96; ++i) {
        double a = 2 * M_PI * i / 96;
        circle.push_back(
            {static_cast<float>(20.37 + 11.3 * std::cos(a)), static_cast<float>(-3.41 + 11.3 * std::sin(a))});
    }
    struct Shape {
        const char* name;
        std::vector<SwfGlyphPoint> points;
    };
    for (const Shape& shape : std::vector<Shape>{
             {"square", {{10.3f, 2.6f}, {10.3f, 9.1f}, {17.8f, 9.1f}, {17.8f, 2.6f}}},
             {"triangle", {{1.2f, 0.7f}, {7.9f, 13.4f}, {14.45f, 3.3f}}},
             {"counter-clockwise triangle", {{1.2f, 0.7f}, {14.45f, 3.3f}, {7.9f, 13.4f}}},
             {"thin sliver", {{0.1f, 0.1f}, {30.7f, 1.35f}, {30.9f, 0.9f}}},
             {"circle", circle},
         }) {
        SCOPED_TRACE(shape.name);
        SwfHostFont::Glyph glyph;
        SwfHostFont::RasterizeOutline(PolygonSegments(shape.points), 1.0f, 0.0f, 16, false, false, glyph);
        ASSERT_GT(glyph.width, 0u);
        double maxError = 0;
        for (std::uint32_t row = 0; row < glyph.height; ++row) {
            for (std::uint32_t col = 0; col < glyph.width; ++col) {
                double expected = ClippedArea(shape.points, glyph.left + col, glyph.top - 1.0 - row);
                double actual = glyph.coverage[row * glyph.width + col] / 255.0;
                maxError = std::max(maxError, std::fabs(expected - actual));
            }
        }
        // Rounding to bytes plus single-precision accumulation.
        EXPECT_LT(maxError, 1.5 / 255);
    }
}

TEST(GlyphRasterizerTest, QuadraticCircleAreaAndSaturation) {
    // A circle of radius 10 as eight quadratic arcs; with copies 2, two copies overlap.
    auto circle = [](int copies) {
        SwfOutlineBuilder builder;
        for (int copy = 0; copy < copies; ++copy) {
            const double r = 10;
            for (int i = 0; i <= 8; ++i) {
                double a = M_PI / 4 * i;
                SwfGlyphPoint p{static_cast<float>(15 + r * std::cos(a)), static_cast<float>(15 + r * std::sin(a))};
                if (i == 0) {
                    builder.MoveTo(p);
                    continue;
                }
                double m = a - M_PI / 8;
                SwfGlyphPoint c{static_cast<float>(15 + r / std::cos(M_PI / 8) * std::cos(m)),
                                static_cast<float>(15 + r / std::cos(M_PI / 8) * std::sin(m))};
                builder.QuadTo(c, p);
            }
            builder.CloseContour();
        }
        return builder.segments;
    };
    SwfHostFont::Glyph glyph, twice;
    SwfHostFont::RasterizeOutline(circle(1), 1.0f, 0.0f, 16, false, false, glyph);
    double total = 0;
    int full = 0;
    for (std::uint8_t c : glyph.coverage) {
        total += c / 255.0;
        full += c == 255;
    }
    // The scan converter fills the curves flattened into floor((3 dd)^(1/4)) + 1
    // chords: its total is that polygon's area (shoelace) to rounding.
    double expected = 0;
    for (const SwfGlyphSegment& s : circle(1)) {
        std::vector<SwfGlyphPoint> points = {s.start};
        if (s.quadratic) {
            double dx = s.start.x - 2.0 * s.control.x + s.end.x, dy = s.start.y - 2.0 * s.control.y + s.end.y;
            int n = static_cast<int>(std::floor(std::sqrt(std::sqrt(3 * (dx * dx + dy * dy))))) + 1;
            for (int k = 1; k < n; ++k) {
                double t = static_cast<double>(k) / n, u = 1 - t;
                points.push_back({static_cast<float>(u * u * s.start.x + 2 * u * t * s.control.x + t * t * s.end.x),
                                  static_cast<float>(u * u * s.start.y + 2 * u * t * s.control.y + t * t * s.end.y)});
            }
        }
        points.push_back(s.end);
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            expected += (static_cast<double>(points[i].x) * points[i + 1].y -
                         static_cast<double>(points[i + 1].x) * points[i].y) /
                        2;
    }
    EXPECT_NEAR(total, std::fabs(expected), 0.1);
    EXPECT_NEAR(total, M_PI * 100, M_PI * 100 * 0.02);
    EXPECT_GT(full, 200);
    // Same-direction overlap saturates at full coverage instead of wrapping.
    SwfHostFont::RasterizeOutline(circle(2), 1.0f, 0.0f, 16, false, false, twice);
    ASSERT_EQ(twice.coverage.size(), glyph.coverage.size());
    for (std::size_t i = 0; i < glyph.coverage.size(); ++i) EXPECT_GE(twice.coverage[i], glyph.coverage[i]);
    EXPECT_EQ(twice.coverage[twice.coverage.size() / 2], 255);
}

TEST(GlyphRasterizerTest, SyntheticBoldObliqueAndEmptyGlyphs) {
    auto square = PolygonSegments({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    SwfHostFont::Glyph plain, bold, oblique, space, boldSpace;
    SwfHostFont::RasterizeOutline(square, 1.0f, 12.0f, 48, false, false, plain);
    SwfHostFont::RasterizeOutline(square, 1.0f, 12.0f, 48, true, false, bold);
    SwfHostFont::RasterizeOutline(square, 1.0f, 12.0f, 48, false, true, oblique);
    EXPECT_EQ(plain.width, 10u);
    EXPECT_EQ(plain.advance, 12);
    // Size 48: the outline grows by 48 / 24 = 2 pixels each way, the advance too.
    EXPECT_EQ(bold.width, 12u);
    EXPECT_EQ(bold.height, 12u);
    EXPECT_EQ(bold.advance, 14);
    EXPECT_EQ(bold.left, 0);
    // The shear moves the top edge right by 10 * 0.2126.
    EXPECT_EQ(oblique.right, 13);
    EXPECT_EQ(oblique.height, 10u);

    SwfHostFont::RasterizeOutline({}, 1.0f, 7.4f, 48, false, false, space);
    EXPECT_EQ(space.width, 0u);
    EXPECT_EQ(space.advance, 7);
    SwfHostFont::RasterizeOutline({}, 1.0f, 7.4f, 48, true, false, boldSpace);
    EXPECT_EQ(boldSpace.advance, 9);

    // Tiny outlines still get a pixel; huge ones get none.
    SwfHostFont::Glyph tiny, huge;
    SwfHostFont::RasterizeOutline(square, 0.01f, 0.0f, 1, false, false, tiny);
    EXPECT_EQ(tiny.width, 1u);
    EXPECT_EQ(tiny.height, 1u);
    SwfHostFont::RasterizeOutline(square, 500.0f, 0.0f, 1, false, false, huge);
    EXPECT_EQ(huge.width, 0u);
    EXPECT_EQ(huge.right, 0);
}

// The coverage bytes and boxes of every printable ASCII glyph of DejaVu Sans,
// hashed per size and style: any change to the rasteriser's arithmetic shows.
TEST(GlyphRasterizerTest, DejaVuCoverageIsUnchanged) {
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    auto font = SwfOpenTypeFont::Load(path, 0);
    ASSERT_TRUE(font);
    struct Case {
        std::int32_t size;
        bool bold, oblique;
        std::uint64_t hash;
    };
    for (const Case& c : std::vector<Case>{{12, false, false, 1393608055102744377ull},
                                           {24, false, false, 10798586729175832639ull},
                                           {72, false, false, 12049521629672612275ull},
                                           {17, true, true, 6422628002987329445ull},
                                           {40, true, false, 3469194867319003454ull}}) {
        SCOPED_TRACE(c.size);
        const float scale = static_cast<float>(c.size) / static_cast<float>(font->unitsPerEm);
        std::uint64_t hash = 14695981039346656037ull;
        auto mix = [&hash](std::uint64_t value) {
            hash ^= value;
            hash *= 1099511628211ull;
        };
        for (std::int32_t code = 0x20; code < 0x7F; ++code) {
            const std::int32_t g = font->GetGlyphIndex(code);
            SwfHostFont::Glyph glyph;
            SwfHostFont::RasterizeOutline(font->GetGlyphOutline(g), scale,
                                          static_cast<float>(font->GetAdvanceWidth(g)) * scale, c.size, c.bold,
                                          c.oblique, glyph);
            for (std::int32_t value : {glyph.advance, glyph.left, glyph.right, glyph.bottom, glyph.top})
                mix(static_cast<std::uint32_t>(value));
            for (std::uint8_t byte : glyph.coverage) mix(byte);
        }
        EXPECT_EQ(hash, c.hash) << std::hex << hash;
    }
}

// ---- faces and the atlas (DejaVu Sans is a test dependency) ----

TEST(SwfHostFontTest, FaceResolutionAndGlyphs) {
    auto face = SwfHostFont::Create({u"DejaVu Sans"}, 24);
    ASSERT_TRUE(face);
    EXPECT_GT(face->ascent, 15);
    EXPECT_GT(face->lineHeight, face->ascent);
    EXPECT_FALSE(face->GetFace(1).syntheticBold);  // DejaVu has a real bold face
    EXPECT_NE(face->GetFace(0).font, face->GetFace(1).font);
    EXPECT_EQ(face->atlas->GetName(), "VeltraneHostFont");

    face->EnsureGlyphs(u"Hi ", 24, 0);
    SwfHostFont::GlyphInfo info;
    ASSERT_TRUE(face->TryGetGlyph(u'H', info, 24, 0));
    EXPECT_GT(info.advance, 10);
    EXPECT_GT(info.top, 10);
    EXPECT_GT(info.uv[4], info.uv[0]);
    ASSERT_TRUE(face->TryGetGlyph(u' ', info, 24, 0));
    EXPECT_EQ(info.right, 0);
    EXPECT_EQ(info.uv[4], 0.0f);
    EXPECT_GT(info.advance, 0);

    // Control characters the face lacks are absent for good; sizes 0 and 1 share keys.
    face->EnsureGlyphs(u"\x01", 0, 0);
    EXPECT_EQ(face->absentGlyphs.count(SwfHostFont::GlyphKey(1, 1, 0)), 1u);
    EXPECT_FALSE(face->TryGetGlyph(1, info, 1, 0));
    EXPECT_EQ(SwfHostFont::GlyphKey(65, 0, 2), SwfHostFont::GlyphKey(65, 1, 2));

    // The same file and face share one loaded font.
    auto other = SwfHostFont::Create({u"dejavu sans"}, 12);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetFace(0).font, face->GetFace(0).font);

    EXPECT_FALSE(SwfHostFont::Create({}, 12) == nullptr);  // falls back to the "_sans" face
}

TEST(SwfHostFontTest, AtlasGrowsRebuildsAndTellsListenersOncePerCall) {
    auto face = SwfHostFont::Create({u"DejaVu Sans"}, 96);
    ASSERT_TRUE(face);
    int calls = 0;
    SwfHostFont* seen = nullptr;
    std::int32_t id = SwfHostFont::AddAtlasListener([&](SwfHostFont* f) {
        ++calls;
        seen = f;
    });
    std::u16string text;
    for (char16_t c = u'A'; c <= u'Z'; ++c) text.push_back(c);
    face->EnsureGlyphs(text, 96, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, face.get());
    EXPECT_GE(face->atlasWidth, 512);
    EXPECT_GE(face->atlasWidth, face->atlasHeight);
    // Placed glyphs never overlap and keep a free pixel around them.
    std::vector<const SwfHostFont::Glyph*> placed;
    for (const auto& [key, glyph] : face->glyphs) {
        EXPECT_TRUE(glyph.placed);
        if (glyph.width > 0) placed.push_back(&glyph);
    }
    for (std::size_t a = 0; a < placed.size(); ++a) {
        for (std::size_t b = a + 1; b < placed.size(); ++b) {
            const auto *p = placed[a], *q = placed[b];
            bool apart = p->atlasX + static_cast<std::int32_t>(p->width) < q->atlasX ||
                         q->atlasX + static_cast<std::int32_t>(q->width) < p->atlasX ||
                         p->atlasY + static_cast<std::int32_t>(p->height) < q->atlasY ||
                         q->atlasY + static_cast<std::int32_t>(q->height) < p->atlasY;
            EXPECT_TRUE(apart);
        }
    }
    // The atlas holds the coverage: the top row of 'I' lands at texture row H - 1 - atlasY.
    const auto& i = face->glyphs.at(SwfHostFont::GlyphKey(u'I', 96, 0));
    std::uint32_t texel =
        face->atlas->GetPixel32(i.atlasX + static_cast<std::int32_t>(i.width) / 2, face->atlasHeight - 1 - i.atlasY);
    EXPECT_EQ(texel >> 24, i.coverage[i.width / 2]);
    // Asking again does no work and tells nobody.
    face->EnsureGlyphs(text, 96, 0);
    EXPECT_EQ(calls, 1);
    SwfHostFont::RemoveAtlasListener(id);
    face->EnsureGlyphs(u"abcdefghijklmnopqrstuvwxyz0123456789", 96, 0);
    EXPECT_EQ(calls, 1);
}

TEST(SwfHostFontTest, ShelfPackerMargins) {
    auto face = SwfHostFont::Create({u"DejaVu Sans"}, 12);
    ASSERT_TRUE(face);
    SwfHostFont::Glyph wide;
    wide.width = 255;
    wide.height = 4;
    wide.coverage.assign(255 * 4, 200);
    EXPECT_FALSE(face->PlaceGlyph(wide));  // the right margin needs a free pixel
    wide.width = 254;
    wide.coverage.resize(254 * 4);
    face->penX = 1;
    EXPECT_TRUE(face->PlaceGlyph(wide));
    EXPECT_EQ(wide.atlasX, 1);
    EXPECT_FLOAT_EQ(wide.uv[2], 255.0f / 256.0f);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

TEST(SwfHostFontTest, BuiltinFacesChooseByFileNameAndStyleBits) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("veltrane-builtin-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "MONOFONTS");
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    fs::copy_file(dejavu / "DejaVuSans.ttf", folder / "Foo-Regular.ttf");
    fs::copy_file(dejavu / "DejaVuSans-Bold.ttf", folder / "Foo-Bold.ttf");
    fs::copy_file(dejavu / "DejaVuSansMono.ttf", folder / "FooMono.ttf");
    fs::copy_file(dejavu / "DejaVuSansMono.ttf", folder / "MONOFONTS" / "Plain.ttf");
    fs::copy_file(dejavu / "DejaVuSans.ttf", folder / "Bar-Oblique.ttf");
    auto path = [&](const char* name) { return (folder / name).string(); };

    auto face = SwfHostFont::CreateFromFiles(
        {path("FooMono.ttf"), path("MONOFONTS/Plain.ttf"), path("Foo-Regular.ttf"), path("Foo-Bold.ttf")}, 16);
    auto bold = face->ResolveFace({}, true, true, false);
    ASSERT_TRUE(bold.font);
    EXPECT_TRUE(bold.font->fsSelection & 0x20);
    EXPECT_FALSE(bold.syntheticBold);
    EXPECT_EQ(face->atlas->GetName(), "VeltraneBuiltinFont");

    auto regularOnly = SwfHostFont::CreateFromFiles({path("Foo-Regular.ttf")}, 16);
    auto boldItalic = regularOnly->ResolveFace({}, true, true, true);
    ASSERT_TRUE(boldItalic.font);
    EXPECT_TRUE(boldItalic.syntheticBold);
    EXPECT_TRUE(boldItalic.syntheticOblique);

    auto oblique = SwfHostFont::CreateFromFiles({path("Bar-Oblique.ttf")}, 16);
    auto italic = oblique->ResolveFace({}, true, false, true);
    ASSERT_TRUE(italic.font);
    EXPECT_FALSE(italic.syntheticOblique);  // the file name says oblique

    auto monoOnly = SwfHostFont::CreateFromFiles({path("FooMono.ttf"), path("MONOFONTS/Plain.ttf")}, 16);
    EXPECT_FALSE(monoOnly->ResolveFace({}, true, false, false).font);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

TEST(SwfHostFontTest, FullAtlasKeepsOnlyTheCurrentText) {
    // A device whose textures stop at 1024: the atlas grows to that, not beyond.
    auto& device = Gfx::SystemInfo::GetDeviceRecord();
    const std::int32_t saved = device.maxTextureSize;
    device.maxTextureSize = 1024;
    EXPECT_EQ(SwfHostFont::AtlasSideLimit(), 1024);
    auto face = SwfHostFont::Create({u"DejaVu Sans"}, 300);
    ASSERT_TRUE(face);
    int calls = 0;
    std::int32_t id = SwfHostFont::AddAtlasListener([&](SwfHostFont*) { ++calls; });
    // Glyphs of about 200 x 220 pixels: a 1024 x 1024 atlas holds some 20.
    std::u16string first, second;
    for (char16_t c = u'A'; c <= u'Z'; ++c) first.push_back(c);
    for (char16_t c = u'a'; c <= u'z'; ++c) second.push_back(c);
    face->EnsureGlyphs(first, 300, 0);
    EXPECT_EQ(calls, 1);
    face->EnsureGlyphs(second, 300, 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(face->atlasWidth, 1024);
    EXPECT_EQ(face->atlasHeight, 1024);
    EXPECT_EQ(face->atlas->GetWidth(), 1024);
    // The earlier text's glyphs were dropped to make room; the new text's are placed.
    SwfHostFont::GlyphInfo info;
    EXPECT_FALSE(face->TryGetGlyph(u'A', info, 300, 0));
    EXPECT_TRUE(face->TryGetGlyph(u'z', info, 300, 0));
    EXPECT_EQ(face->glyphOrder.size(), face->glyphs.size());
    // A dropped glyph asked for again is made afresh.
    face->EnsureGlyphs(u"A", 300, 0);
    EXPECT_TRUE(face->TryGetGlyph(u'A', info, 300, 0));
    SwfHostFont::RemoveAtlasListener(id);
    device.maxTextureSize = saved;
}

}  // namespace
}  // namespace Veltrane::Rendering
