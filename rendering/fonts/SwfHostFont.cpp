#include "rendering/fonts/SwfHostFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/LoadTiming.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"
#include "platform/SystemFonts.h"
#include "rendering/fonts/SwfFontFamilies.h"
#include "rendering/fonts/SwfHostFontRegistry.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

namespace Veltrane::Rendering {

namespace {

constexpr std::int32_t MaxAtlasSide = 4096;
constexpr std::int32_t InitialAtlasSide = 256;
// The widest or tallest glyph bitmap that still fits a 4096 atlas with its margins.
constexpr std::int32_t MaxGlyphBitmapSide = 4094;
constexpr std::int32_t BuiltinPixelSize = 16;
constexpr Gfx::TextureFormat AtlasFormatAlpha8 = 0;
constexpr Gfx::TextureWrapMode AtlasWrapClamp = 1;
// tan(12 degrees) in the binary fraction the synthetic oblique has always used.
constexpr float ObliqueShear = 0.212646484375f;

struct AtlasListenerEntry {
    std::int32_t id;
    SwfHostFont::AtlasListener callback;
};

std::vector<AtlasListenerEntry>& AtlasListeners() {
    static auto* listeners = new std::vector<AtlasListenerEntry>();
    return *listeners;
}

std::int32_t nextAtlasListenerId = 1;

std::unordered_map<std::string, std::weak_ptr<SwfOpenTypeFont>>& FontFileCache() {
    static auto* cache = [] {
        auto* map = new std::unordered_map<std::string, std::weak_ptr<SwfOpenTypeFont>>();
        map->max_load_factor(1.0f);
        return map;
    }();
    return *cache;
}

std::string LowerAsciiCopy(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

struct RasterPoint {
    float x, y;
};

// Room for n elements that grows without clearing: every element is written
// before it is read, and clearing shows in the time of small glyphs.
template <typename T>
class ScratchArray {
public:
    T* Reserve(std::size_t n) {
        if (n > capacity) {
            items.reset(new T[n]);
            capacity = n;
        }
        return items.get();
    }

private:
    std::unique_ptr<T[]> items;
    std::size_t capacity = 0;
};

// Contours flattened into one array; contourEnds[i] is one past contour i.
struct RasterContours {
    ScratchArray<RasterPoint> points;
    ScratchArray<std::uint8_t> onCurve;
    std::vector<std::size_t> contourEnds;
};

// floor and ceil for values well inside the int range (bitmap coordinates);
// the library calls cost more than the rest of a short edge.
// The comparison is added as a number: a branch on it mispredicts at every
// other edge.
inline std::int64_t FloorToInt(float v) {
    auto i = static_cast<std::int64_t>(v);
    return i - static_cast<std::int64_t>(static_cast<float>(i) > v);
}

inline std::int64_t CeilToInt(float v) {
    auto i = static_cast<std::int64_t>(v);
    return i + static_cast<std::int64_t>(static_cast<float>(i) < v);
}

// Coverage of an accumulated sum: its magnitude clamped to 1, in bytes.
inline std::uint8_t CoverageByte(float sum) {
    float v = std::fabs(sum);
    v = v < 1.0f ? v : 1.0f;
    return static_cast<std::uint8_t>(static_cast<int>(v * 255.0f + 0.5f));
}

// Coverage bytes of the running sum of the cells in bitmap order. The sum is
// added up one cell at a time as ever (its rounding is the output), but a zero
// cell leaves it as it was: blocks of eight empty cells, most of a large
// glyph, take the last byte without the serial additions.
// Plain pointers: byte stores may alias anything, which would reload a vector every cell.
void CoverageFromCells(const float* cells, std::uint8_t* target, std::size_t count) {
    float sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // The same operations as CoverageByte, four lanes at a time.
    auto bytes = [&](__m128 sums) {
        __m128 v = _mm_min_ps(_mm_and_ps(sums, magnitude), one);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
    };
    for (; i + 8 <= count; i += 8) {
        const __m128 a = _mm_loadu_ps(cells + i), b = _mm_loadu_ps(cells + i + 4);
        // -0 compares equal to 0; a NaN does not and takes the serial path.
        const int live = _mm_movemask_ps(_mm_or_ps(_mm_cmpneq_ps(a, zero), _mm_cmpneq_ps(b, zero)));
        if (live == 0) {
            std::memset(target + i, CoverageByte(sum), 8);
            continue;
        }
        alignas(16) float sums[8];
        for (std::size_t k = 0; k < 8; ++k) {
            sum += cells[i + k];
            sums[k] = sum;
        }
        const __m128i words = _mm_packs_epi32(bytes(_mm_load_ps(sums)), bytes(_mm_load_ps(sums + 4)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < count; ++i) {
        sum += cells[i];
        target[i] = CoverageByte(sum);
    }
}

// Exact-area accumulation of one line into the cell buffer (bitmap space, y down).
void AccumulateLine(float* cells, std::int32_t width, std::int32_t height, float x0, float y0, float x1, float y1) {
    if (std::fabs(y0 - y1) <= 1e-7f) return;
    const float w = static_cast<float>(width);
    x0 = std::clamp(x0, 0.0f, w);
    x1 = std::clamp(x1, 0.0f, w);
    float dir = 1.0f;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        dir = -1.0f;
    }
    const float dxdy = (x1 - x0) / (y1 - y0);
    float x = y0 < 0.0f ? x0 - y0 * dxdy : x0;
    const std::int64_t limit = static_cast<std::int64_t>(width) * height + 4;
    // base is a row start, never negative: a negative column is the only way below 0.
    auto add = [&](std::int64_t base, std::int64_t column, float value) {
        std::int64_t index = base + column;
        if (column < 0 || index >= limit) return;
        cells[index] += value;
    };
    // Both ends lie inside the bitmap's rows: the bounds were taken over every point.
    std::int64_t rowStart = std::max<std::int64_t>(0, FloorToInt(y0));
    std::int64_t rowEnd = std::min<std::int64_t>(height, CeilToInt(y1));
    // Row edges counted in floats: exact, as rows stay far below 2^24.
    float rowTop = static_cast<float>(rowStart);
    for (std::int64_t r = rowStart; r < rowEnd; ++r) {
        const float rowBottom = rowTop + 1.0f;
        float dy = std::min(rowBottom, y1) - std::max(rowTop, y0);
        rowTop = rowBottom;
        float xNext = x + dxdy * dy;
        float d = dy * dir;
        float xa = std::min(x, xNext), xb = std::max(x, xNext);
        std::int64_t ia = FloorToInt(xa);
        float iaFloor = static_cast<float>(ia);
        std::int64_t ib = CeilToInt(xb);
        float ibCeil = static_cast<float>(ib);
        std::int64_t base = r * width;
        if (ib <= ia + 1) {
            float f = 0.5f * (x + xNext) - iaFloor;
            add(base, ia, d - d * f);
            add(base, ia + 1, d * f);
        } else {
            float sInv = 1.0f / (xb - xa);
            float fa = xa - iaFloor;
            float a0 = 0.5f * sInv * (1.0f - fa) * (1.0f - fa);
            float fb = xb - ibCeil + 1.0f;
            float am = 0.5f * sInv * fb * fb;
            add(base, ia, d * a0);
            if (ib == ia + 2) {
                add(base, ia + 1, d * (1.0f - a0 - am));
            } else {
                float a1 = sInv * (1.5f - fa);
                add(base, ia + 1, d * (a1 - a0));
                for (std::int64_t k = ia + 2; k <= ib - 2; ++k) add(base, k, d * sInv);
                float a2 = a1 + static_cast<float>(ib - ia - 3) * sInv;
                add(base, ib - 1, d * (1.0f - a2 - am));
            }
            add(base, ib, d * am);
        }
        x = xNext;
    }
}

// Grows the outline by h in both axes along each corner's bisector; corners
// turning by about 160 degrees or more only move by (h, h).
void EmboldenPolygon(RasterPoint* p, std::int64_t count, double h, bool clockwise) {
    const std::int64_t last = count - 1;
    auto next = [&](std::int64_t k) { return k == last ? 0 : k + 1; };
    std::int64_t i = last, j = 0, k = -1;
    double inLength = 0, inX = 0, inY = 0;
    double anchorLength = 0, anchorX = 0, anchorY = 0;
    while (j != i && i != k) {
        double outX, outY, outLength;
        if (j != k) {
            outX = static_cast<double>(p[j].x) - p[i].x;
            outY = static_cast<double>(p[j].y) - p[i].y;
            outLength = std::sqrt(outX * outX + outY * outY);
            if (outLength == 0) {
                j = next(j);
                continue;
            }
            outX /= outLength;
            outY /= outLength;
        } else {
            outX = anchorX;
            outY = anchorY;
            outLength = anchorLength;
        }
        if (inLength != 0) {
            if (k < 0) {
                k = i;
                anchorX = inX;
                anchorY = inY;
                anchorLength = inLength;
            }
            double d = inX * outX + inY * outY;
            double shiftX = 0, shiftY = 0;
            if (d > -0.9375) {
                d += 1;
                shiftX = inY + outY;
                shiftY = inX + outX;
                if (clockwise)
                    shiftX = -shiftX;
                else
                    shiftY = -shiftY;
                double q = outX * inY - outY * inX;
                if (clockwise) q = -q;
                double l = std::min(inLength, outLength);
                if (h * q <= l * d) {
                    shiftX *= h / d;
                    shiftY *= h / d;
                } else {
                    shiftX *= l / q;
                    shiftY *= l / q;
                }
            }
            const float hf = static_cast<float>(h);
            for (; i != j; i = next(i)) {
                p[i].x = static_cast<float>(static_cast<double>(p[i].x + hf) + shiftX);
                p[i].y = static_cast<float>(static_cast<double>(p[i].y + hf) + shiftY);
            }
        } else {
            i = j;
        }
        inX = outX;
        inY = outY;
        inLength = outLength;
        j = next(j);
    }
}

}  // namespace

SwfHostFont::SwfHostFont() = default;

std::int32_t SwfHostFont::AtlasSideLimit() {
    // A texture larger than the device allows would be clamped by the graphics
    // layer while the packer kept placing glyphs past its edge.
    std::int32_t device = Gfx::SystemInfo::GetMaxTextureSize();
    std::int32_t limit = InitialAtlasSide;
    while (limit < MaxAtlasSide && limit * 2 <= device) limit *= 2;
    return limit;
}
SwfHostFont::~SwfHostFont() = default;

std::uint64_t SwfHostFont::GlyphKey(std::uint32_t codeUnit, std::int32_t size, std::int32_t style) {
    return (static_cast<std::uint64_t>(codeUnit) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::max(1, size))) << 8) |
           static_cast<std::uint8_t>(style);
}

void SwfHostFont::CreateAtlas() {
    atlas = std::make_shared<Gfx::Texture2D>(atlasWidth, atlasHeight, AtlasFormatAlpha8, false);
    atlas->SetName(isBuiltin ? "VeltraneBuiltinFont" : "VeltraneHostFont");
    atlas->SetWrapMode(AtlasWrapClamp);
}

void SwfHostFont::ComputeMetrics() {
    const FaceSlot& regular = GetFace(0);
    if (!regular.font || regular.font->unitsPerEm <= 0) return;
    const SwfOpenTypeFont& font = *regular.font;
    double perUnit = static_cast<double>(pixelSize) / font.unitsPerEm;
    ascent = static_cast<std::int32_t>(std::ceil(font.ascender * perUnit));
    lineHeight = static_cast<std::int32_t>(
        std::floor(static_cast<double>(font.ascender - font.descender + font.lineGap) * perUnit + 0.5));
}

std::shared_ptr<SwfHostFont> SwfHostFont::Create(std::vector<std::u16string> names, std::int32_t size) {
    auto face = std::make_shared<SwfHostFont>();
    face->familyNames = std::move(names);
    face->pixelSize = std::max(1, size);
    if (!face->GetFace(0).font) return nullptr;
    face->ComputeMetrics();
    face->CreateAtlas();
    return face;
}

std::shared_ptr<SwfHostFont> SwfHostFont::CreateFromFiles(std::vector<std::string> files, std::int32_t size) {
    auto face = std::make_shared<SwfHostFont>();
    face->isBuiltin = true;
    face->builtinFiles = std::move(files);
    face->pixelSize = std::max(1, size);
    face->ComputeMetrics();
    face->CreateAtlas();
    return face;
}

std::shared_ptr<SwfHostFont> SwfHostFont::GetBuiltin() {
    static std::shared_ptr<SwfHostFont>* builtin =
        new std::shared_ptr<SwfHostFont>(CreateFromFiles(Platform::ListAppFontFiles(), BuiltinPixelSize));
    return *builtin;
}

// ---- face resolution ----

const SwfHostFont::FaceSlot& SwfHostFont::GetFace(std::int32_t style) {
    std::int32_t s = style & 3;
    if (!facesResolved[s]) {
        bool bold = (s & 1) != 0, italic = (s & 2) != 0;
        FaceSlot slot = ResolveFace(familyNames, isBuiltin, bold, italic);
        if (!slot.font && !isBuiltin) slot = ResolveFace(ResolveFontFamilies(u"_sans"), false, bold, italic);
        faces[s] = std::move(slot);
        facesResolved[s] = true;
    }
    return faces[s];
}

const SwfHostFont::FaceSlot& SwfHostFont::GetSansFace(std::int32_t style) {
    std::int32_t s = style & 3;
    if (!sansResolved[s]) {
        sansFaces[s] = ResolveFace(ResolveFontFamilies(u"_sans"), false, (s & 1) != 0, (s & 2) != 0);
        sansResolved[s] = true;
    }
    return sansFaces[s];
}

SwfHostFont::FaceSlot SwfHostFont::ResolveFace(const std::vector<std::u16string>& names, bool builtin, bool wantBold,
                                               bool wantItalic) const {
    FaceSlot slot;
    if (builtin) {
        struct Candidate {
            std::shared_ptr<SwfOpenTypeFont> font;
            const std::string* path = nullptr;
        };
        Candidate first, exact, regular;
        for (const std::string& path : builtinFiles) {
            if (LowerAsciiCopy(path).find("mono") != std::string::npos) continue;
            auto font = LoadFontFile(path, 0);
            if (!font) continue;
            bool isBold = false, isItalic = false;
            StyleFromFileName(*font, path, isBold, isItalic);
            if (!first.font) first = {font, &path};
            if (!exact.font && isBold == wantBold && isItalic == wantItalic) exact = {font, &path};
            if (!regular.font && !isBold && !isItalic) regular = {font, &path};
        }
        const Candidate& chosen = exact.font ? exact : regular.font ? regular : first;
        slot.font = chosen.font;
        if (slot.font) {
            bool isBold = false, isItalic = false;
            StyleFromFileName(*slot.font, *chosen.path, isBold, isItalic);
            slot.syntheticBold = wantBold && !isBold;
            slot.syntheticOblique = wantItalic && !isItalic;
        }
        return slot;
    }
    for (const std::u16string& name : names) {
        std::string path;
        std::uint64_t offset = 0;
        if (!SwfHostFontRegistry::FindFaceFile({name}, wantBold, wantItalic, path, offset)) continue;
        if (auto font = LoadFontFile(path, offset)) {
            slot.font = std::move(font);
            break;
        }
    }
    if (slot.font) {
        slot.syntheticBold = wantBold && !(slot.font->fsSelection & 0x20);
        slot.syntheticOblique = wantItalic && !(slot.font->fsSelection & 0x201);
    }
    return slot;
}

std::shared_ptr<SwfOpenTypeFont> SwfHostFont::LoadFontFile(const std::string& path, std::uint64_t faceOffset) {
    std::string key = path + "#" + std::to_string(faceOffset);
    auto& cache = FontFileCache();
    if (auto it = cache.find(key); it != cache.end()) {
        if (auto font = it->second.lock()) return font;
    }
    std::int64_t mark = Core::LoadTimingNow();
    auto font = SwfOpenTypeFont::Load(path, faceOffset);
    if (font) cache[key] = font;
    Core::LogLoadTiming(mark, "host font file");
    return font;
}

void SwfHostFont::StyleFromFileName(const SwfOpenTypeFont& font, const std::string& path, bool& isBold,
                                    bool& isItalic) {
    std::size_t slash = path.find_last_of("/\\");
    std::string name = LowerAsciiCopy(slash == std::string::npos ? path : path.substr(slash + 1));
    isBold = (font.fsSelection & 0x20) != 0 || name.find("bold") != std::string::npos;
    isItalic = (font.fsSelection & 0x201) != 0 || name.find("italic") != std::string::npos ||
               name.find("oblique") != std::string::npos;
}

const std::vector<std::u16string>& SwfHostFont::ScriptFallbackFamilies() {
    static const std::vector<std::u16string>* families = [] {
        auto* list = new std::vector<std::u16string>{u"Segoe UI",
                                                     u"Microsoft YaHei",
                                                     u"Microsoft JhengHei",
                                                     u"Yu Gothic",
                                                     u"Meiryo",
                                                     u"MS Gothic",
                                                     u"Malgun Gothic",
                                                     u"SimSun",
                                                     u"Nirmala UI",
                                                     u"Leelawadee UI",
                                                     u"Ebrima",
                                                     u"Gadugi",
                                                     u"Segoe UI Historic",
                                                     u"Segoe UI Symbol",
                                                     u"Segoe UI Emoji",
                                                     u"Noto Sans CJK SC",
                                                     u"Noto Sans CJK JP",
                                                     u"Noto Sans CJK KR",
                                                     u"Noto Sans SC",
                                                     u"Droid Sans Fallback",
                                                     u"Noto Sans Symbols",
                                                     u"Noto Sans Symbols 2"};
        for (int i = 0; i < 160; ++i) {
            std::string number = std::to_string(i);
            list->push_back(u"@fallback" + std::u16string(number.begin(), number.end()));
        }
        return list;
    }();
    return *families;
}

const SwfHostFont::FaceSlot* SwfHostFont::FindScriptFallbackFace(std::int32_t style, std::uint32_t codeUnit,
                                                                 std::int32_t& glyph) {
    glyph = 0;
    const auto& families = ScriptFallbackFamilies();
    auto& slots = scriptFallbacks[style & 3];
    bool bold = (style & 1) != 0, italic = (style & 2) != 0;
    for (std::size_t i = 0; i < families.size(); ++i) {
        if (slots.size() == i) slots.push_back(ResolveFace({families[i]}, false, bold, italic));
        const FaceSlot& slot = slots[i];
        if (!slot.font) continue;
        glyph = slot.font->FindGlyphIndex(static_cast<std::int32_t>(codeUnit));
        if (glyph != 0) return &slot;
    }
    glyph = 0;
    return nullptr;
}

// ---- glyphs and the atlas ----

void SwfHostFont::EnsureGlyphs(std::u16string_view text, std::int32_t requestedSize, std::int32_t style) {
    std::int32_t size = std::max(1, requestedSize);
    if (text.empty()) return;
    std::vector<std::uint64_t> requested;
    requested.reserve(text.size());
    bool rebuilt = false;
    for (char16_t c : text) {
        std::uint64_t key = GlyphKey(c, size, style);
        requested.push_back(key);
        auto it = glyphs.find(key);
        if (it != glyphs.end()) {
            if (it->second.placed) continue;
        } else {
            if (absentGlyphs.count(key)) continue;
            Glyph glyph;
            if (!RasterizeGlyph(c, size, style, glyph)) {
                absentGlyphs[key] = true;
                continue;
            }
            it = glyphs.emplace(key, std::move(glyph)).first;
            glyphOrder.push_back(key);
        }
        if (PlaceGlyph(it->second)) continue;
        const std::int32_t limit = AtlasSideLimit();
        while (true) {
            if (atlasWidth < limit || atlasHeight < limit) {
                if (atlasWidth <= atlasHeight)
                    atlasWidth = std::min(atlasWidth, limit / 2) * 2;
                else
                    atlasHeight = std::min(atlasHeight, limit / 2) * 2;
                RebuildAtlas(atlasWidth, atlasHeight, requested, true);
                auto again = glyphs.find(key);
                if (again != glyphs.end() && again->second.placed) {
                    rebuilt = true;
                    break;
                }
            } else {
                std::vector<std::uint64_t> keep = requested;
                RebuildAtlas(atlasWidth, atlasHeight, keep, false);
                rebuilt = true;
                break;
            }
        }
    }
    if (rebuilt) NotifyAtlasChanged(this);
}

bool SwfHostFont::TryGetGlyph(std::uint32_t codeUnit, GlyphInfo& out, std::int32_t size, std::int32_t style) const {
    auto it = glyphs.find(GlyphKey(codeUnit, size, style));
    if (it != glyphs.end() && it->second.placed) {
        out = it->second;
        return true;
    }
    out = GlyphInfo{};
    return false;
}

bool SwfHostFont::PlaceGlyph(Glyph& glyph) {
    std::int32_t width = static_cast<std::int32_t>(glyph.width);
    std::int32_t height = static_cast<std::int32_t>(glyph.height);
    if (width <= 0 || height <= 0) {
        glyph.placed = true;
        std::fill(std::begin(glyph.uv), std::end(glyph.uv), 0.0f);
        return true;
    }
    if (penX + width >= atlasWidth) {
        shelfY = shelfY + shelfHeight + 1;
        penX = 1;
        shelfHeight = 0;
    }
    if (penX + width >= atlasWidth || height + shelfY >= atlasHeight) return false;
    glyph.atlasX = penX;
    glyph.atlasY = shelfY;
    penX += width + 1;
    shelfHeight = std::max(shelfHeight, height);
    glyph.placed = true;
    float w = static_cast<float>(atlasWidth), h = static_cast<float>(atlasHeight);
    float u0 = static_cast<float>(glyph.atlasX) / w;
    float u1 = static_cast<float>(glyph.atlasX + width) / w;
    float vTop = (h - static_cast<float>(glyph.atlasY)) / h;
    float vBottom = (h - static_cast<float>(glyph.atlasY) - static_cast<float>(height)) / h;
    float uv[8] = {u0, vBottom, u1, vBottom, u1, vTop, u0, vTop};
    std::copy(std::begin(uv), std::end(uv), glyph.uv);
    for (std::int32_t row = 0; row < height; ++row) {
        std::int32_t textureRow = atlasHeight - 1 - glyph.atlasY - row;
        const std::uint8_t* source = glyph.coverage.data() + static_cast<std::size_t>(row) * width;
        for (std::int32_t column = 0; column < width; ++column)
            atlas->SetPixel32(glyph.atlasX + column, textureRow, static_cast<Gfx::Color32>(source[column]) << 24);
    }
    return true;
}

void SwfHostFont::RebuildAtlas(std::int32_t width, std::int32_t height, const std::vector<std::uint64_t>& keepKeys,
                               bool keepAll) {
    atlasWidth = width;
    atlasHeight = height;
    CreateAtlas();
    penX = 1;
    shelfY = 1;
    shelfHeight = 0;
    std::unordered_set<std::uint64_t> keep(keepKeys.begin(), keepKeys.end());
    std::vector<std::uint64_t> order;
    for (std::uint64_t key : glyphOrder) {
        auto it = glyphs.find(key);
        if (it == glyphs.end()) continue;
        if (keepAll || keep.count(key)) {
            it->second.atlasX = it->second.atlasY = -1;
            it->second.placed = false;
            PlaceGlyph(it->second);
            order.push_back(key);
        } else {
            glyphs.erase(it);
        }
    }
    glyphOrder = std::move(order);
}

std::int32_t SwfHostFont::AddAtlasListener(AtlasListener callback) {
    std::int32_t id = nextAtlasListenerId++;
    AtlasListeners().push_back({id, std::move(callback)});
    return id;
}

void SwfHostFont::RemoveAtlasListener(std::int32_t id) {
    auto& listeners = AtlasListeners();
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [id](const auto& e) { return e.id == id; }),
                    listeners.end());
}

void SwfHostFont::NotifyAtlasChanged(SwfHostFont* face) {
    std::vector<AtlasListenerEntry> copy = AtlasListeners();
    for (const auto& entry : copy) {
        if (entry.callback) entry.callback(face);
    }
}

// ---- rasteriser ----

bool SwfHostFont::RasterizeGlyph(std::uint32_t c, std::int32_t size, std::int32_t style, Glyph& glyph) {
    const FaceSlot& primary = GetFace(style);
    if (!primary.font) return false;
    const FaceSlot* slot = &primary;
    std::int32_t g = primary.font->FindGlyphIndex(static_cast<std::int32_t>(c));
    if (g == 0) {
        if (c < 0x21) return false;
        const FaceSlot& sans = GetSansFace(style);
        std::int32_t sansGlyph = 0;
        if (sans.font && sans.font != primary.font) sansGlyph = sans.font->FindGlyphIndex(static_cast<std::int32_t>(c));
        if (sansGlyph != 0) {
            slot = &sans;
            g = sansGlyph;
        } else {
            slot = FindScriptFallbackFace(style, c, g);
            if (!slot || g == 0) return false;
        }
    }
    SwfOpenTypeFont& font = *slot->font;
    float scale = static_cast<float>(size) / static_cast<float>(std::max(1, font.unitsPerEm));
    float advance = static_cast<float>(font.GetAdvanceWidth(g)) * scale;
    bool bold = slot->syntheticBold, oblique = slot->syntheticOblique;
    glyph.code = c;
    glyph.style = static_cast<std::uint8_t>(style);
    RasterizeOutline(font.GetGlyphOutline(g), scale, advance, size, bold, oblique, glyph);
    return true;
}

void SwfHostFont::RasterizeOutline(const std::vector<SwfGlyphSegment>& outline, float scale, float advance,
                                   std::int32_t size, bool syntheticBold, bool syntheticOblique, Glyph& glyph) {
    // Scratch reused by every glyph of the thread: rasterising allocates only the coverage.
    thread_local RasterContours contours;
    thread_local std::vector<float> cells;
    auto& ends = contours.contourEnds;
    ends.clear();
    // Written through plain pointers into room for two points a segment: the
    // flag bytes may alias anything, so pushing would reload both vectors.
    RasterPoint* const pointOut = contours.points.Reserve(outline.size() * 2);
    std::uint8_t* const flagOut = contours.onCurve.Reserve(outline.size() * 2);
    std::size_t pointCount = 0;
    std::int32_t lastContour = 0;
    for (const SwfGlyphSegment& s : outline) {
        if (pointCount != 0 && s.contour != lastContour) ends.push_back(pointCount);
        lastContour = s.contour;
        pointOut[pointCount] = {s.start.x * scale, s.start.y * scale};
        flagOut[pointCount++] = 1;
        if (s.quadratic) {
            pointOut[pointCount] = {s.control.x * scale, s.control.y * scale};
            flagOut[pointCount++] = 0;
        }
    }
    const std::span<RasterPoint> points(pointOut, pointCount);
    const std::uint8_t* const onCurve = flagOut;
    if (pointCount != 0) ends.push_back(pointCount);
    if (syntheticBold) {
        float e = static_cast<float>(size) / 24.0f;
        advance += e;
        double sum = 0;
        std::size_t begin = 0;
        for (std::size_t end : ends) {
            RasterPoint previous = points[end - 1];
            for (std::size_t i = begin; i < end; ++i) {
                const RasterPoint& point = points[i];
                sum += (static_cast<double>(previous.x) + point.x) * (static_cast<double>(point.y) - previous.y);
                previous = point;
            }
            begin = end;
        }
        if (sum != 0) {
            begin = 0;
            for (std::size_t end : ends) {
                if (end - begin >= 2)
                    EmboldenPolygon(points.data() + begin, static_cast<std::int64_t>(end - begin), 0.5 * e, sum < 0);
                begin = end;
            }
        }
    }
    if (syntheticOblique) {
        for (RasterPoint& point : points) point.x = point.x + point.y * ObliqueShear;
    }
    glyph.pixelSize = size;
    glyph.advance = static_cast<std::int32_t>(std::floor(advance + 0.5f));
    glyph.left = glyph.right = glyph.bottom = glyph.top = 0;
    glyph.coverage.clear();
    glyph.width = glyph.height = 0;
    if (points.empty()) return;
    float minX = points[0].x, minY = points[0].y, maxX = minX, maxY = minY;
    for (const RasterPoint& point : points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    // Bounds from floats far outside any bitmap (a hostile outline) are kept
    // out of the int conversions; such glyphs get no bitmap.
    double left = std::floor(static_cast<double>(minX)), right = std::ceil(static_cast<double>(maxX));
    double bottom = std::floor(static_cast<double>(minY)), top = std::ceil(static_cast<double>(maxY));
    double width = right - left, height = top - bottom;
    if (!(width >= 1 && width <= MaxGlyphBitmapSide && height >= 1 && height <= MaxGlyphBitmapSide)) return;
    glyph.left = static_cast<std::int32_t>(left);
    glyph.right = static_cast<std::int32_t>(right);
    glyph.bottom = static_cast<std::int32_t>(bottom);
    glyph.top = static_cast<std::int32_t>(top);
    std::int32_t w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
    cells.assign(static_cast<std::size_t>(w) * h + 4, 0.0f);
    float* const cellData = cells.data();
    const float originX = static_cast<float>(glyph.left), originY = static_cast<float>(glyph.top);
    for (RasterPoint& point : points) point = {point.x - originX, originY - point.y};
    auto line = [&](RasterPoint a, RasterPoint b) { AccumulateLine(cellData, w, h, a.x, a.y, b.x, b.y); };
    std::size_t begin = 0;
    for (std::size_t end : ends) {
        const RasterPoint* p = points.data() + begin;
        const std::uint8_t* bits = onCurve + begin;
        std::size_t n = end - begin;
        begin = end;
        std::size_t j = 0;
        while (j < n) {
            std::size_t m = j + 1 == n ? 0 : j + 1;
            if (bits[m]) {
                line(p[j], p[m]);
                j += 1;
                continue;
            }
            // j + 2 is at most n + 1: wrapped by a subtraction, not a division.
            RasterPoint a = p[j], c1 = p[m], z = p[j + 2 < n ? j + 2 : j + 2 - n];
            float devX = a.x - 2 * c1.x + z.x, devY = a.y - 2 * c1.y + z.y;
            float dd = devX * devX + devY * devY;
            if (dd < 0.333f) {
                line(a, z);
            } else {
                std::int32_t pieces = static_cast<std::int32_t>(std::floor(std::sqrt(std::sqrt(3.0f * dd)))) + 1;
                RasterPoint previous = a;
                for (std::int32_t k = 1; k < pieces; ++k) {
                    float t = static_cast<float>(k) / static_cast<float>(pieces), u = 1.0f - t;
                    RasterPoint point{u * u * a.x + 2 * u * t * c1.x + t * t * z.x,
                                      u * u * a.y + 2 * u * t * c1.y + t * t * z.y};
                    line(previous, point);
                    previous = point;
                }
                line(previous, z);
            }
            j += 2;
        }
    }
    const std::size_t count = static_cast<std::size_t>(w) * h;
    glyph.coverage.resize(count);
    CoverageFromCells(cells.data(), glyph.coverage.data(), count);
    glyph.width = static_cast<std::uint32_t>(w);
    glyph.height = static_cast<std::uint32_t>(h);
}

}  // namespace Veltrane::Rendering
