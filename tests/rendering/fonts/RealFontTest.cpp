// Real fonts of the machine read by the OpenType reader and, as an independent
// oracle, by FreeType: character map, advances, kern table and outlines.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "base/TextEncoding.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

namespace Veltrane::Rendering {
namespace {

struct RealFont {
    const char* path;
    const char* family;
    bool cff;
};

// DejaVu ships with the test dependencies; the others are checked when present.
const RealFont realFonts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", false},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVu Sans", false},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "Liberation Sans", false},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf", "Liberation Serif", false},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "Nimbus Sans", true},
    {"/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", "C059", true},
};

// One outline in a common form: contours, and per contour the segments with
// zero-length lines dropped.
struct OracleOutline {
    int contours = 0;
    int lines = 0;
    int quads = 0;
    double xMin = 1e9, yMin = 1e9, xMax = -1e9, yMax = -1e9;
    // Control box: every point including the off-curve ones.
    double cxMin = 1e9, cyMin = 1e9, cxMax = -1e9, cyMax = -1e9;

    void ExtendControl(double x, double y) {
        cxMin = std::min(cxMin, x);
        cyMin = std::min(cyMin, y);
        cxMax = std::max(cxMax, x);
        cyMax = std::max(cyMax, y);
    }

    void Extend(double x, double y) {
        xMin = std::min(xMin, x);
        yMin = std::min(yMin, y);
        xMax = std::max(xMax, x);
        yMax = std::max(yMax, y);
    }
};

// Extremes of a quadratic on one axis.
void ExtendQuad(OracleOutline& o, double x0, double y0, double cx, double cy, double x1, double y1) {
    o.Extend(x0, y0);
    o.Extend(x1, y1);
    auto extreme = [](double a, double b, double c, double& t) {
        double d = a - 2 * b + c;
        if (d == 0) return false;
        t = (a - b) / d;
        return t > 0 && t < 1;
    };
    double t;
    auto at = [](double a, double b, double c, double t) {
        return (1 - t) * (1 - t) * a + 2 * (1 - t) * t * b + t * t * c;
    };
    if (extreme(x0, cx, x1, t)) o.Extend(at(x0, cx, x1, t), at(y0, cy, y1, t));
    if (extreme(y0, cy, y1, t)) o.Extend(at(x0, cx, x1, t), at(y0, cy, y1, t));
}

struct DecomposeState {
    OracleOutline* out;
    FT_Vector last;
    bool cff;
    bool contourCounted;

    // Contours that draw nothing (a lone point) are not outlines.
    void Drew() {
        if (!contourCounted) out->contours++;
        contourCounted = true;
    }
};

int PiecesOfCubic(const FT_Vector& p0, const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* p) {
    double mx = p->x - 3.0 * c2->x + 3.0 * c1->x - p0.x;
    double my = p->y - 3.0 * c2->y + 3.0 * c1->y - p0.y;
    return std::sqrt(mx * mx + my * my) > 400.0 ? 4 : 2;
}

OracleOutline FreeTypeOutline(FT_Face face, FT_UInt glyph, bool cff) {
    OracleOutline o;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return o;
    FT_Outline& outline = face->glyph->outline;
    DecomposeState state{&o, {0, 0}, cff, false};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* s = static_cast<DecomposeState*>(user);
        s->contourCounted = false;
        s->last = *to;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto* s = static_cast<DecomposeState*>(user);
        if (to->x != s->last.x || to->y != s->last.y) {
            s->Drew();
            s->out->lines++;
            s->out->Extend(s->last.x, s->last.y);
            s->out->Extend(to->x, to->y);
            s->out->ExtendControl(s->last.x, s->last.y);
            s->out->ExtendControl(to->x, to->y);
        }
        s->last = *to;
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        auto* s = static_cast<DecomposeState*>(user);
        s->Drew();
        s->out->quads++;
        ExtendQuad(*s->out, s->last.x, s->last.y, control->x, control->y, to->x, to->y);
        s->out->ExtendControl(s->last.x, s->last.y);
        s->out->ExtendControl(control->x, control->y);
        s->out->ExtendControl(to->x, to->y);
        s->last = *to;
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* s = static_cast<DecomposeState*>(user);
        s->Drew();
        s->out->quads += PiecesOfCubic(s->last, c1, c2, to);
        for (int i = 0; i <= 256; ++i) {
            double t = i / 256.0, u = 1 - t;
            double x = u * u * u * s->last.x + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * to->x;
            double y = u * u * u * s->last.y + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * to->y;
            s->out->Extend(x, y);
        }
        s->last = *to;
        return 0;
    };
    FT_Outline_Decompose(&outline, &funcs, &state);
    return o;
}

OracleOutline OurOutline(const std::vector<SwfGlyphSegment>& segments) {
    OracleOutline o;
    int lastContour = -1;
    for (const SwfGlyphSegment& s : segments) {
        if (s.contour != lastContour) {
            o.contours++;
            lastContour = s.contour;
        }
        o.ExtendControl(s.start.x, s.start.y);
        o.ExtendControl(s.end.x, s.end.y);
        if (s.quadratic) {
            o.ExtendControl(s.control.x, s.control.y);
            o.quads++;
            ExtendQuad(o, s.start.x, s.start.y, s.control.x, s.control.y, s.end.x, s.end.y);
        } else {
            o.lines++;
            o.Extend(s.start.x, s.start.y);
            o.Extend(s.end.x, s.end.y);
        }
    }
    return o;
}

double GlyfXMin(const SwfOpenTypeFont& font, std::int32_t glyph) {
    std::int64_t start = 0, end = 0;
    if (!font.GetGlyphLocation(glyph, start, end)) return 0;
    return font.S16(start + 2);
}

double LeftSideBearing(const SwfOpenTypeFont& font, std::int32_t glyph) {
    if (glyph < font.numberOfHMetrics) return font.S16(font.hmtxOffset + 4ll * glyph + 2);
    return font.S16(font.hmtxOffset + 4ll * font.numberOfHMetrics + 2ll * (glyph - font.numberOfHMetrics));
}

class RealFontTest : public ::testing::TestWithParam<RealFont> {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(GetParam().path)) {
            if (std::string(GetParam().path).find("DejaVuSans.ttf") != std::string::npos)
                FAIL() << "DejaVu Sans is a test dependency";
            GTEST_SKIP() << GetParam().path << " is not installed";
        }
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        ASSERT_EQ(FT_New_Face(library, GetParam().path, 0, &face), 0);
        font = SwfOpenTypeFont::Load(GetParam().path, 0);
        ASSERT_TRUE(font);
    }
    void TearDown() override {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::shared_ptr<SwfOpenTypeFont> font;
};

TEST_P(RealFontTest, HeaderAndFamilyMatchFreeType) {
    EXPECT_EQ(font->unitsPerEm, face->units_per_EM);
    EXPECT_EQ(font->numGlyphs, face->num_glyphs);
    EXPECT_EQ(font->ascender, face->ascender);
    EXPECT_EQ(font->descender, face->descender);
    ASSERT_TRUE(font->familyName);
    EXPECT_EQ(TextEncoding::Utf16ToUtf8(*font->familyName), GetParam().family);
    EXPECT_EQ(font->cff != nullptr, GetParam().cff);
}

TEST_P(RealFontTest, CharacterMapMatchesFreeType) {
    std::vector<std::int32_t> codePoints;
    for (std::int32_t c = 0; c < 0x3000; ++c) codePoints.push_back(c);
    for (std::int32_t c : {0xFB01, 0xFFFD, 0x1F600, 0x1D400, 0x10FFFF}) codePoints.push_back(c);
    int mapped = 0;
    for (std::int32_t c : codePoints) {
        FT_UInt expected = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        ASSERT_EQ(font->GetGlyphIndex(c), static_cast<std::int32_t>(expected)) << "U+" << std::hex << c;
        mapped += expected != 0;
    }
    EXPECT_GT(mapped, 200);
}

TEST_P(RealFontTest, AdvancesMatchFreeType) {
    for (std::int32_t glyph = 0; glyph < std::min<std::int32_t>(font->numGlyphs, 2000); glyph += 3) {
        ASSERT_EQ(FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(font->GetAdvanceWidth(glyph), face->glyph->metrics.horiAdvance) << "glyph " << glyph;
    }
}

TEST_P(RealFontTest, KernTablePairsMatchFreeType) {
    if (!FT_HAS_KERNING(face) || !font->kernPairs) GTEST_SKIP() << "no kern table";
    int checked = 0;
    for (const auto& [key, value] : *font->kernPairs) {
        FT_Vector delta;
        auto left = static_cast<FT_UInt>(key >> 32), right = static_cast<FT_UInt>(key & 0xFFFFFFFF);
        ASSERT_EQ(FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &delta), 0);
        ASSERT_EQ(value, delta.x);
        ASSERT_EQ(font->GetKerning(static_cast<std::int32_t>(left), static_cast<std::int32_t>(right)), value);
        if (++checked == 5000) break;
    }
}

TEST_P(RealFontTest, OutlinesMatchFreeType) {
    // Printable ASCII, Latin-1, a few accented composites and every 7th glyph.
    std::vector<std::int32_t> glyphs;
    for (std::int32_t c = 0x20; c < 0x180; ++c) {
        if (std::int32_t g = font->GetGlyphIndex(c)) glyphs.push_back(g);
    }
    for (std::int32_t g = 0; g < font->numGlyphs; g += 7) glyphs.push_back(g);
    // Cubic curves turned into quadratic pieces stay within a unit or two of
    // the curve; FreeType rounds the implied on-curve midpoints of TrueType
    // contours to whole units, which moves an extreme by up to half a unit.
    double tolerance = GetParam().cff ? 2.0 : 0.51;
    int drawn = 0;
    for (std::int32_t g : glyphs) {
        OracleOutline expected = FreeTypeOutline(face, static_cast<FT_UInt>(g), GetParam().cff);
        if (!GetParam().cff) {
            // FreeType moves a TrueType outline so that its left edge sits at
            // the hmtx side bearing; the reader keeps the stored coordinates.
            double shift = GlyfXMin(*font, g) - LeftSideBearing(*font, g);
            expected.xMin += shift;
            expected.xMax += shift;
            expected.cxMin += shift;
            expected.cxMax += shift;
        }
        OracleOutline actual = OurOutline(font->GetGlyphOutline(g));
        SCOPED_TRACE("glyph " + std::to_string(g));
        ASSERT_EQ(actual.contours, expected.contours);
        ASSERT_EQ(actual.quads, expected.quads);
        ASSERT_EQ(actual.lines, expected.lines);
        if (expected.contours == 0) continue;
        ++drawn;
        EXPECT_NEAR(actual.xMin, expected.xMin, tolerance);
        EXPECT_NEAR(actual.yMin, expected.yMin, tolerance);
        EXPECT_NEAR(actual.xMax, expected.xMax, tolerance);
        EXPECT_NEAR(actual.yMax, expected.yMax, tolerance);
        if (!GetParam().cff) {
            // TrueType points are kept as they are: the control boxes agree exactly.
            EXPECT_EQ(actual.cxMin, expected.cxMin);
            EXPECT_EQ(actual.cyMin, expected.cyMin);
            EXPECT_EQ(actual.cxMax, expected.cxMax);
            EXPECT_EQ(actual.cyMax, expected.cyMax);
        }
    }
    EXPECT_GT(drawn, 100);
}

// fontTools walks the same GPOS 'kern' lookups independently (python3-fonttools).
const char* const GposOracleScript = R"PY(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
order = font.getGlyphOrder()
gid = {n: i for i, n in enumerate(order)}
gpos = font['GPOS'].table
subtables = []
seen = set()
for rec in gpos.FeatureList.FeatureRecord:
    if rec.FeatureTag != 'kern':
        continue
    for li in rec.Feature.LookupListIndex:
        if li in seen:
            continue
        seen.add(li)
        lookup = gpos.LookupList.Lookup[li]
        for st in lookup.SubTable:
            if lookup.LookupType == 9:
                if st.ExtensionLookupType != 2:
                    continue
                st = st.ExtSubTable
            elif lookup.LookupType != 2:
                continue
            subtables.append(st)
def xadv(v):
    return getattr(v, 'XAdvance', 0) or 0 if v is not None else 0
def kern(l, r):
    ln, rn = order[l], order[r]
    for st in subtables:
        cov = st.Coverage.glyphs
        if ln not in cov:
            continue
        if st.Format == 1:
            ps = st.PairSet[cov.index(ln)]
            for pv in ps.PairValueRecord:
                if pv.SecondGlyph == rn:
                    return xadv(pv.Value1) if (st.ValueFormat1 & 4) else 0
        elif st.Format == 2:
            c1 = st.ClassDef1.classDefs.get(ln, 0)
            c2 = st.ClassDef2.classDefs.get(rn, 0)
            if c1 >= st.Class1Count:
                continue
            if c2 < st.Class2Count and (st.ValueFormat1 & 4):
                v = xadv(st.Class1Record[c1].Class2Record[c2].Value1)
                if v != 0:
                    return v
    return 0
cmap = font.getBestCmap()
chars = [c for c in range(0x20, 0x7f) if c in cmap]
for a in chars:
    for b in chars:
        v = kern(gid[cmap[a]], gid[cmap[b]])
        if v:
            print(a, b, v)
)PY";

TEST_P(RealFontTest, GposPairAdjustmentMatchesFontTools) {
    if (!font->gposPairSubtables) GTEST_SKIP() << "no GPOS kerning";
    std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("veltrane-gpos-oracle-" + std::to_string(::getpid()) + ".py");
    {
        std::ofstream out(script);
        out << GposOracleScript;
    }
    std::string command = "/usr/bin/python3 '" + script.string() + "' '" + GetParam().path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::map<std::pair<int, int>, int> expected;
    int a = 0, b = 0, v = 0;
    while (std::fscanf(pipe, "%d %d %d", &a, &b, &v) == 3) expected[{a, b}] = v;
    int status = ::pclose(pipe);
    std::filesystem::remove(script);
    if (status != 0) GTEST_SKIP() << "python3-fonttools is not available";
    ASSERT_FALSE(expected.empty());
    for (int left = 0x20; left < 0x7F; ++left) {
        for (int right = 0x20; right < 0x7F; ++right) {
            std::int32_t gl = font->GetGlyphIndex(left), gr = font->GetGlyphIndex(right);
            if (!gl || !gr) continue;
            // A pair of the kern table wins over GPOS.
            std::int32_t want = 0;
            std::uint64_t key = (static_cast<std::uint64_t>(gl) << 32) | static_cast<std::uint32_t>(gr);
            if (font->kernPairs && font->kernPairs->count(key))
                want = font->kernPairs->at(key);
            else if (auto it = expected.find({left, right}); it != expected.end())
                want = it->second;
            ASSERT_EQ(font->GetKerning(gl, gr), want) << static_cast<char>(left) << static_cast<char>(right);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealFontTest, ::testing::ValuesIn(realFonts), [](const auto& info) {
    std::string name = std::filesystem::path(info.param.path).stem().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

}  // namespace
}  // namespace Veltrane::Rendering
