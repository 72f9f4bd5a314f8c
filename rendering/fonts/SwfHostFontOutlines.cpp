#include "rendering/fonts/SwfHostFontOutlines.h"

#include <atomic>
#include <mutex>
#include <string>

#include "base/Char.h"
#include "base/TextEncoding.h"
#include "rendering/fonts/SwfFontFamilies.h"
#include "rendering/fonts/SwfHostFontRegistry.h"
#include "rendering/fonts/SwfOpenTypeFont.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

namespace {

struct OutlineState {
    std::recursive_mutex mutex;
    std::unordered_map<std::u16string, std::shared_ptr<SwfHostFontOutlines::Face>, SwfFontNameHash, SwfFontNameEqual>
        requests;
    std::unordered_map<std::u16string, std::shared_ptr<SwfHostFontOutlines::Face>, SwfFontNameHash, SwfFontNameEqual>
        files;
    std::int32_t faceIdCounter = 0;
    std::atomic<std::uint64_t> lookups{0};
};

OutlineState& Outlines() {
    static auto* state = new OutlineState();
    return *state;
}

}  // namespace

std::uint64_t SwfHostFontOutlines::LookupCount() { return Outlines().lookups.load(); }

std::shared_ptr<SwfHostFontOutlines::Face> SwfHostFontOutlines::GetFace(std::u16string_view fontName, bool bold,
                                                                        bool italic) {
    std::size_t first = 0, last = fontName.size();
    while (first < last && Char::IsWhiteSpace(fontName[first])) ++first;
    while (last > first && Char::IsWhiteSpace(fontName[last - 1])) --last;
    std::u16string name(fontName.substr(first, last - first));
    if (name.empty()) name = u"_sans";
    std::u16string requestKey = name + u"|" + (bold ? u"b" : u"") + (italic ? u"i" : u"");
    OutlineState& state = Outlines();
    std::lock_guard<std::recursive_mutex> guard(state.mutex);
    if (auto it = state.requests.find(requestKey); it != state.requests.end()) return it->second;
    std::shared_ptr<Face> result;
    try {
        ++state.lookups;
        std::string path;
        std::uint64_t faceOffset = 0;
        if (SwfHostFontRegistry::FindFaceFile(ResolveFontFamilies(name), bold, italic, path, faceOffset) &&
            SwfHostFontRegistry::IsRegisteredFontFile(path)) {
            std::string offsetText = std::to_string(faceOffset);
            std::u16string fileKey =
                TextEncoding::Utf8ToUtf16(path) + u"#" + std::u16string(offsetText.begin(), offsetText.end());
            if (auto it = state.files.find(fileKey); it != state.files.end()) {
                result = it->second;
            } else {
                auto font = SwfOpenTypeFont::Load(path, faceOffset);
                if (font && font->unitsPerEm > 0) {
                    result = std::make_shared<Face>();
                    result->font = std::move(font);
                    state.faceIdCounter = (state.faceIdCounter + 1) & 0x3FFFFFFF;
                    result->id = static_cast<std::uint32_t>(state.faceIdCounter);
                }
                state.files[fileKey] = result;
            }
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        result = nullptr;
    }
    state.requests[requestKey] = result;
    return result;
}

std::shared_ptr<Tags::SwfShapeData> SwfHostFontOutlines::GetGlyph(Face* face, std::int32_t glyphIndex) {
    if (!face || !face->font || glyphIndex <= 0) return nullptr;
    OutlineState& state = Outlines();
    std::lock_guard<std::recursive_mutex> guard(state.mutex);
    auto key = static_cast<std::uint32_t>(glyphIndex);
    if (auto it = face->glyphCache.find(key); it != face->glyphCache.end()) return it->second;
    std::shared_ptr<Tags::SwfShapeData> shape;
    try {
        const auto& outline = face->font->GetGlyphOutline(glyphIndex);
        if (!outline.empty()) {
            shape = std::make_shared<Tags::SwfShapeData>();
            shape->IsVersion3OrLater = true;    // colours carry alpha
            shape->UsesFillWindingRule = true;  // non-zero winding
            auto fill = std::make_shared<Tags::SwfFillStyle>();
            fill->Type = 0;
            fill->Color = 0xFFFFFFFFu;
            shape->FillStyles.push_back(fill);
            shape->Edges.reserve(outline.size());
            // Font units with y up become shape units with y down, cut toward zero.
            auto cut = [](float v) { return static_cast<float>(static_cast<std::int32_t>(v)); };
            for (const SwfGlyphSegment& s : outline) {
                Tags::SwfShapeEdge edge;
                edge.StartX = cut(s.start.x);
                edge.StartY = -cut(s.start.y);
                edge.ControlX = cut(s.control.x);
                edge.ControlY = -cut(s.control.y);
                edge.EndX = cut(s.end.x);
                edge.EndY = -cut(s.end.y);
                edge.IsCurve = s.quadratic != 0;
                edge.FillStyle0 = 0;
                edge.FillStyle1 = -1;
                edge.LineStyle = -1;
                edge.PathNumber = s.contour;
                edge.StyleGroup = 0;
                shape->Edges.push_back(edge);
            }
            shape->EnsureDecoded();
            shape->ShapeBounds = shape->ComputeBounds();
            shape->EdgeBounds = shape->ShapeBounds;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        shape = nullptr;
    }
    face->glyphCache[key] = shape;
    return shape;
}

float SwfHostFontOutlines::UnitsToTwips(const Face* face, float fontSizePixels) {
    if (!face || !face->font || face->font->unitsPerEm <= 0) return 0.0f;
    return fontSizePixels * 20.0f / static_cast<float>(face->font->unitsPerEm);
}

}  // namespace Veltrane::Rendering
