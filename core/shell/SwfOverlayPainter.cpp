#include "core/shell/SwfOverlayPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/Log.h"
#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/ProgramBinaryCache.h"
#include "gfx/Texture2D.h"

namespace Veltrane::Core {

namespace {

const char* const kVertexSource = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
uniform vec2 uScreen;
out vec2 vUv;
out vec2 vPixel;
void main() {
    vUv = aUv;
    vPixel = aPosition;
    gl_Position = vec4(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Mode 0: a rounded box with a border (signed distance, a pixel of soft edge);
// 1: a texture times the tint; 2: a glyph's coverage in the text colour (the
// atlas holds coverage in alpha).
const char* const kFragmentSource = R"(
uniform int uMode;
uniform sampler2D uTexture;
uniform vec4 uFill;
uniform vec4 uBorder;
uniform vec4 uRect;
uniform float uRadius;
uniform float uBorderWidth;
in vec2 vUv;
in vec2 vPixel;
out vec4 fragColor;
float RoundedBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    vec4 c;
    if (uMode == 0) {
        vec2 halfSize = uRect.zw * 0.5;
        float d = RoundedBox(vPixel - (uRect.xy + halfSize), halfSize, uRadius);
        float cover = clamp(0.5 - d, 0.0, 1.0);
        float inner = uBorderWidth > 0.0 ? clamp(0.5 - (d + uBorderWidth), 0.0, 1.0) : 1.0;
        c = mix(uBorder, uFill, inner);
        c.a *= cover;
    } else if (uMode == 1) {
        c = texture(uTexture, vUv) * uFill;
    } else {
        c = vec4(uFill.rgb, uFill.a * texture(uTexture, vUv).a);
    }
    fragColor = vec4(c.rgb * c.a, c.a);
}
)";

std::uint32_t CompileStage(std::uint32_t kind, const char* body) {
    const std::uint32_t shader = Gfx::glCreateShader(kind);
    const char* sources[2] = {Gfx::GetGlslVersionLine(), body};
    Gfx::glShaderSource(shader, 2, sources, nullptr);
    Gfx::glCompileShader(shader);
    GLint ok = 0;
    Gfx::glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[512] = {};
        Gfx::glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
        Log::Warning("Overlay shader did not compile: %s", text);
        Gfx::glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Two triangles over a rectangle; uv per corner (bottom-left, bottom-right, top-right, top-left).
void AppendQuad(std::vector<float>& out, const SwfGuiRect& r, const float uv[8]) {
    const float x0 = r.x, x1 = r.x + r.width, yTop = r.y, yBottom = r.y + r.height;
    const float corners[4][4] = {
        {x0, yBottom, uv[0], uv[1]}, {x1, yBottom, uv[2], uv[3]}, {x1, yTop, uv[4], uv[5]}, {x0, yTop, uv[6], uv[7]}};
    for (const int index : {0, 1, 2, 0, 2, 3}) out.insert(out.end(), corners[index], corners[index] + 4);
}

constexpr float kFullUv[8] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

}  // namespace

SwfOverlayPainter::~SwfOverlayPainter() {
    // Without a context (never painted) there is nothing to release.
    if (program_ != 0) Gfx::glDeleteProgram(program_);
    if (buffer_ != 0) Gfx::glDeleteBuffers(1, &buffer_);
    if (vertexArray_ != 0) Gfx::glDeleteVertexArrays(1, &vertexArray_);
}

bool SwfOverlayPainter::EnsureProgram() {
    if (program_ != 0) return true;
    if (failed_) return false;
    failed_ = true;
    // The bar is on the first frame: a program an earlier run linked comes
    // from the disk cache instead of being compiled again.
    const bool cached = Gfx::ProgramBinaryCache::Enabled();
    const std::string version = Gfx::GetGlslVersionLine();
    const std::uint64_t key =
        cached ? Gfx::ProgramBinaryCache::Key(version + kVertexSource, version + kFragmentSource) : 0;
    std::uint32_t program = cached ? Gfx::ProgramBinaryCache::Load(key) : 0;
    if (program == 0) {
        const std::uint32_t vertex = CompileStage(GL_VERTEX_SHADER, kVertexSource);
        const std::uint32_t fragment = CompileStage(GL_FRAGMENT_SHADER, kFragmentSource);
        if (vertex == 0 || fragment == 0) {
            if (vertex != 0) Gfx::glDeleteShader(vertex);
            if (fragment != 0) Gfx::glDeleteShader(fragment);
            return false;
        }
        program = Gfx::glCreateProgram();
        Gfx::glAttachShader(program, vertex);
        Gfx::glAttachShader(program, fragment);
        if (cached) Gfx::ProgramBinaryCache::PrepareForStore(program);
        Gfx::glLinkProgram(program);
        Gfx::glDeleteShader(vertex);
        Gfx::glDeleteShader(fragment);
        GLint ok = 0;
        Gfx::glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            Log::Warning("Overlay shader did not link");
            Gfx::glDeleteProgram(program);
            return false;
        }
        if (cached) Gfx::ProgramBinaryCache::Store(key, program);
    }
    program_ = program;
    screenLocation_ = Gfx::glGetUniformLocation(program, "uScreen");
    modeLocation_ = Gfx::glGetUniformLocation(program, "uMode");
    fillLocation_ = Gfx::glGetUniformLocation(program, "uFill");
    borderLocation_ = Gfx::glGetUniformLocation(program, "uBorder");
    rectLocation_ = Gfx::glGetUniformLocation(program, "uRect");
    radiusLocation_ = Gfx::glGetUniformLocation(program, "uRadius");
    borderWidthLocation_ = Gfx::glGetUniformLocation(program, "uBorderWidth");
    textureLocation_ = Gfx::glGetUniformLocation(program, "uTexture");
    Gfx::glGenVertexArrays(1, &vertexArray_);
    Gfx::glGenBuffers(1, &buffer_);
    Gfx::glBindVertexArray(vertexArray_);
    Gfx::glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    Gfx::glEnableVertexAttribArray(0);
    Gfx::glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    Gfx::glEnableVertexAttribArray(1);
    Gfx::glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                               reinterpret_cast<const void*>(2 * sizeof(float)));
    failed_ = false;
    return true;
}

void SwfOverlayPainter::DrawQuads(const std::vector<float>& vertices) {
    if (vertices.empty()) return;
    Gfx::glBufferData(GL_ARRAY_BUFFER, static_cast<std::ptrdiff_t>(vertices.size() * sizeof(float)), vertices.data(),
                      GL_STREAM_DRAW);
    Gfx::glDrawArrays(GL_TRIANGLES, 0, static_cast<GLint>(vertices.size() / 4));
}

void SwfOverlayPainter::Paint(const std::vector<const SwfOverlayGui*>& overlays, std::int32_t width,
                              std::int32_t height) {
    if (width <= 0 || height <= 0) return;
    bool any = false;
    for (const SwfOverlayGui* overlay : overlays) any = any || (overlay && !overlay->Elements().empty());
    if (!any || !EnsureProgram()) return;
    std::vector<const SwfOverlayGui*> order;
    for (const SwfOverlayGui* overlay : overlays) {
        if (overlay) order.push_back(overlay);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const SwfOverlayGui* a, const SwfOverlayGui* b) { return a->depth > b->depth; });

    Gfx::glViewport(0, 0, width, height);
    Gfx::glDisable(GL_DEPTH_TEST);
    Gfx::glDisable(GL_STENCIL_TEST);
    Gfx::glDisable(GL_CULL_FACE);
    Gfx::glDisable(GL_SCISSOR_TEST);
    Gfx::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    Gfx::glEnable(GL_BLEND);
    Gfx::glBlendEquation(GL_FUNC_ADD);
    Gfx::glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Gfx::glUseProgram(program_);
    Gfx::glBindVertexArray(vertexArray_);
    Gfx::glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    Gfx::glActiveTexture(GL_TEXTURE0);
    Gfx::glBindSampler(0, 0);
    Gfx::glUniform1i(textureLocation_, 0);
    Gfx::glUniform2f(screenLocation_, static_cast<float>(width), static_cast<float>(height));
    for (const SwfOverlayGui* overlay : order) {
        for (const SwfOverlayElement& element : overlay->Elements()) PaintElement(element, width, height);
    }
    Gfx::glDisable(GL_SCISSOR_TEST);
    Gfx::glBindVertexArray(0);
    // The calls above went behind the graphics layer's state cache.
    Gfx::GLState::Reset();
}

void SwfOverlayPainter::PaintElement(const SwfOverlayElement& element, std::int32_t, std::int32_t height) {
    const SwfGuiRect& r = element.rect;
    std::vector<float> vertices;
    if (element.clipped) {
        if (!(element.clip.width > 0.0f) || !(element.clip.height > 0.0f)) return;
        Scissor(element.clip, height);
    }
    struct ScissorOff {
        bool on;
        ~ScissorOff() {
            if (on) Gfx::glDisable(GL_SCISSOR_TEST);
        }
    } off{element.clipped};
    switch (element.kind) {
    case SwfOverlayElement::Kind::Box:
        Gfx::glUniform1i(modeLocation_, 0);
        Gfx::glUniform4f(fillLocation_, element.fill.r, element.fill.g, element.fill.b, element.fill.a);
        Gfx::glUniform4f(borderLocation_, element.border.r, element.border.g, element.border.b, element.border.a);
        Gfx::glUniform4f(rectLocation_, r.x, r.y, r.width, r.height);
        Gfx::glUniform1f(radiusLocation_, element.radius);
        Gfx::glUniform1f(borderWidthLocation_, element.borderWidth);
        AppendQuad(vertices, r, kFullUv);
        DrawQuads(vertices);
        return;
    case SwfOverlayElement::Kind::Texture: {
        Gfx::Texture2D* texture = element.texture.get();
        if (!texture) return;
        if (texture->IsReadable()) texture->Apply(false, false);
        const std::uint32_t name = texture->GetNativeTexture();
        if (name == 0) return;
        Gfx::glBindTexture(GL_TEXTURE_2D, name);
        texture->ApplySamplerState(GL_TEXTURE_2D, texture->GetMipmapCount() > 1);
        Gfx::glUniform1i(modeLocation_, 1);
        Gfx::glUniform4f(fillLocation_, element.fill.r, element.fill.g, element.fill.b, element.fill.a);
        AppendQuad(vertices, r, kFullUv);
        DrawQuads(vertices);
        return;
    }
    case SwfOverlayElement::Kind::Label: PaintLabel(element, height); return;
    }
}

void SwfOverlayPainter::PaintLabel(const SwfOverlayElement& element, std::int32_t height) {
    const SwfGuiStyle& style = element.style;
    const SwfGuiRect& r = element.rect;
    const std::int32_t size = style.EffectiveFontSize();
    const float textWidth = SwfOverlayText::Width(element.text, size);
    const float lineHeight = SwfOverlayText::LineHeight(size);
    const float pad = static_cast<float>(style.padding);
    float x = r.x + pad;
    float top = r.y + pad;
    const std::int32_t column = style.alignment % 3;
    const std::int32_t row = style.alignment / 3;
    if (column == 1) x = r.x + (r.width - textWidth) * 0.5f;
    if (column == 2) x = r.x + r.width - pad - textWidth;
    if (row == 1) top = r.y + (r.height - lineHeight) * 0.5f;
    if (row == 2) top = r.y + r.height - pad - lineHeight;
    // Whole pixels keep the glyph bitmaps sharp.
    const float baseline = std::round(top + SwfOverlayText::Ascent(size));
    const std::vector<SwfOverlayText::PlacedGlyph> glyphs =
        SwfOverlayText::Place(element.text, size, std::round(x), baseline);
    const std::shared_ptr<Gfx::Texture2D> atlas = SwfOverlayText::Atlas();
    if (glyphs.empty() || !atlas) return;
    atlas->Apply(false, false);
    const std::uint32_t name = atlas->GetNativeTexture();
    if (name == 0) return;
    std::vector<float> vertices;
    vertices.reserve(glyphs.size() * 24);
    for (const SwfOverlayText::PlacedGlyph& glyph : glyphs) AppendQuad(vertices, glyph.rect, glyph.uv);
    if (style.clipping == 1) {
        SwfGuiRect clip = r;
        if (element.clipped) {
            const float left = std::max(r.x, element.clip.x);
            const float top = std::max(r.y, element.clip.y);
            const float right = std::min(r.x + r.width, element.clip.x + element.clip.width);
            const float bottom = std::min(r.y + r.height, element.clip.y + element.clip.height);
            if (!(right > left) || !(bottom > top)) return;
            clip = {left, top, right - left, bottom - top};
        }
        Scissor(clip, height);
    }
    Gfx::glBindTexture(GL_TEXTURE_2D, name);
    atlas->ApplySamplerState(GL_TEXTURE_2D, atlas->GetMipmapCount() > 1);
    Gfx::glUniform1i(modeLocation_, 2);
    Gfx::glUniform4f(fillLocation_, style.textColor.r, style.textColor.g, style.textColor.b, style.textColor.a);
    DrawQuads(vertices);
    if (style.clipping == 1 && !element.clipped) Gfx::glDisable(GL_SCISSOR_TEST);
}

void SwfOverlayPainter::Scissor(const SwfGuiRect& r, std::int32_t height) {
    Gfx::glEnable(GL_SCISSOR_TEST);
    const auto left = static_cast<GLint>(std::floor(r.x));
    const auto bottom = static_cast<GLint>(std::floor(static_cast<float>(height) - (r.y + r.height)));
    Gfx::glScissor(left, bottom, static_cast<GLint>(std::ceil(r.width)), static_cast<GLint>(std::ceil(r.height)));
}

}  // namespace Veltrane::Core
