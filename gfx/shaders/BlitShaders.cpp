// Blit copy, bitmap-surface blit, presentation copy and alpha conversion.
#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx::BuiltinShaders {

namespace BlitShaderText {

const char kBlitCopyVertex[] = R"GLSL(uniform highp vec4 _MainTex_ST;
out highp vec2 v_texcoord;
void main() {
    v_texcoord = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    gl_Position = UnityObjectToClipPos(in_POSITION);
}
)GLSL";

const char kBlitCopyFragment[] = R"GLSL(uniform highp sampler2D _MainTex;
uniform highp vec4 _MainTex_Region;
in highp vec2 v_texcoord;
layout(location = 0) out highp vec4 SV_Target0;
void main() {
    highp vec4 r = _MainTex_Region;
    SV_Target0 = texture(_MainTex, clamp(v_texcoord, r.zw, 1.0 - r.zw) * r.xy);
}
)GLSL";

const char kSurfaceBlitCommon[] = R"GLSL(#define VELTRANE_EDGE_TIE (1.0 / 4096.0)
#define VELTRANE_EDGE_GROW (1.0 / 256.0)
uniform highp vec4 _SourceRect;
uniform highp vec4 _Linear;
uniform highp vec4 _Translate;
uniform highp vec4 _ColorMult;
uniform highp vec4 _ColorOffset;
uniform highp vec4 _Options;
uniform highp vec4 _FillColor;
uniform highp vec4 _TieRules;
uniform highp float _Merge;
)GLSL";

const char kSurfaceBlitVertexBody[] = R"GLSL(out highp vec2 v_source;
void main() {
    int id = gl_VertexID;
    vec2 corner = vec2((id == 1 || id == 3 || id == 4) ? 1.0 : 0.0,
                       (id == 2 || id == 4 || id == 5) ? 1.0 : 0.0);
    float grow = _Options.y > 0.5 ? 0.0 : VELTRANE_EDGE_GROW;
    vec2 source = _SourceRect.xy - grow + corner * (_SourceRect.zw + 2.0 * grow);
    vec2 destination = vec2(_Linear.x * source.x + _Linear.z * source.y + _Translate.x,
                            _Linear.y * source.x + _Linear.w * source.y + _Translate.y);
    gl_Position = UnityObjectToClipPos(vec3(destination, 0.0));
    v_source = source;
}
)GLSL";

const char kSurfaceBlitFragmentBody[] = R"GLSL(uniform highp sampler2D _MainTex;
uniform highp sampler2D _UnderTex;
in highp vec2 v_source;
layout(location = 0) out highp vec4 SV_Target0;

bool VeltraneEdgePass(float v, float low, float high, float lowFlag, float highFlag) {
    if (v <= low + VELTRANE_EDGE_TIE) return v >= low - VELTRANE_EDGE_TIE && lowFlag > 0.5;
    if (v >= high - VELTRANE_EDGE_TIE) return v <= high + VELTRANE_EDGE_TIE && highFlag > 0.5;
    return true;
}

vec4 VeltraneSourceTexel(vec2 p) {
    ivec2 size = ivec2(_Translate.zw);
    ivec2 q = clamp(ivec2(p), ivec2(0), size - 1);
    return texelFetch(_MainTex, ivec2(q.x, size.y - 1 - q.y), 0);
}

int VeltranePremultiplied(int ch, int a) { return a == 255 ? ch : (ch * a + 127) / 255; }

int VeltraneStoredStraight(int p, int a) {
    p = min(p, 255);
    if (a >= 255) return p;
    if (a <= 0 || p <= 0) return 0;
    return clamp((255 * p - 127 + a - 1) / a, 0, 255);
}

ivec4 VeltraneMerge(ivec4 over, ivec4 under) {
    if (over.a == 0) return under.a > 0 ? under : ivec4(0);
    if (over.a == 255 || under.a == 0) return over;
    int inv = 256 - over.a;
    int alpha = min(255, over.a + ((under.a * inv) >> 8));
    ivec4 result;
    result.r = VeltraneStoredStraight(VeltranePremultiplied(over.r, over.a) + ((VeltranePremultiplied(under.r, under.a) * inv) >> 8), alpha);
    result.g = VeltraneStoredStraight(VeltranePremultiplied(over.g, over.a) + ((VeltranePremultiplied(under.g, under.a) * inv) >> 8), alpha);
    result.b = VeltraneStoredStraight(VeltranePremultiplied(over.b, over.a) + ((VeltranePremultiplied(under.b, under.a) * inv) >> 8), alpha);
    result.a = alpha;
    return result;
}

void main() {
    if (_Options.y > 0.5) {
        SV_Target0 = _FillColor;
        return;
    }
    vec2 s = v_source;
    if (!VeltraneEdgePass(s.x, _SourceRect.x, _SourceRect.x + _SourceRect.z, _TieRules.x, _TieRules.y) ||
        !VeltraneEdgePass(s.y, _SourceRect.y, _SourceRect.y + _SourceRect.w, _TieRules.z, _TieRules.w)) {
        discard;
    }
    s = clamp(s, _SourceRect.xy, _SourceRect.xy + _SourceRect.zw - 1.0 / 65536.0);
    vec4 c;
    if (_Options.x > 0.5) {
        vec2 q = s - 0.5;
        vec2 f = floor(q);
        vec2 t = q - f;
        vec4 p00 = VeltraneSourceTexel(f);
        vec4 p10 = VeltraneSourceTexel(f + vec2(1.0, 0.0));
        vec4 p01 = VeltraneSourceTexel(f + vec2(0.0, 1.0));
        vec4 p11 = VeltraneSourceTexel(f + vec2(1.0, 1.0));
        float w00 = (1.0 - t.x) * (1.0 - t.y) * p00.a;
        float w10 = t.x * (1.0 - t.y) * p10.a;
        float w01 = (1.0 - t.x) * t.y * p01.a;
        float w11 = t.x * t.y * p11.a;
        float a = w00 + w10 + w01 + w11;
        if (a <= 0.0) discard;
        c = vec4((w00 * p00.rgb + w10 * p10.rgb + w01 * p01.rgb + w11 * p11.rgb) / a, a);
    } else {
        c = VeltraneSourceTexel(floor(s));
    }
    if (_Merge > 0.5) {
        vec2 local = floor(s) - _SourceRect.xy;
        vec4 under = texelFetch(_UnderTex, ivec2(int(local.x), int(_SourceRect.w) - 1 - int(local.y)), 0);
        ivec4 merged = VeltraneMerge(ivec4(round(c * 255.0)), ivec4(round(under * 255.0)));
        SV_Target0 = vec4(merged) / 255.0;
        return;
    }
    c = saturate(c * _ColorMult + _ColorOffset);
    if (_Options.z < 0.5 && c.a * 255.0 < 0.5) discard;
    if (_Options.w > 0.5) c.a = 1.0;
    SV_Target0 = c;
}
)GLSL";

const char kPresentationVertex[] = R"GLSL(uniform highp float _FlipY;
out highp vec2 v_uv;
void main() {
    int id = gl_VertexID;
    vec2 corner = vec2(float((id << 1) & 2), float(id & 2));
    gl_Position = vec4(2.0 * corner - 1.0, 0.0, 1.0);
    v_uv = corner;
    if (_FlipY > 0.5) v_uv.y = 1.0 - v_uv.y;
}
)GLSL";

const char kPresentationFragment[] = R"GLSL(uniform highp sampler2D _MainTex;
uniform highp float _EncodeLinear;
uniform highp float _Sharpen;
uniform highp float _Taps;
uniform highp vec2 _DestTexel;
in highp vec2 v_uv;
layout(location = 0) out highp vec4 SV_Target0;

vec3 VeltraneScreenPixel(vec2 uv) {
    if (_Taps < 1.5) return texture(_MainTex, uv).rgb;
    vec3 sum = vec3(0.0);
    for (int y = 0; y < 4; ++y) {
        if (float(y) >= _Taps) break;
        for (int x = 0; x < 4; ++x) {
            if (float(x) >= _Taps) break;
            sum += texture(_MainTex, uv + ((vec2(x, y) + 0.5) / _Taps - 0.5) * _DestTexel).rgb;
        }
    }
    return sum / (_Taps * _Taps);
}

void main() {
    vec4 colour = texture(_MainTex, v_uv);
    if (_Sharpen > 0.0) {
        vec3 c = VeltraneScreenPixel(v_uv);
        vec3 n = VeltraneScreenPixel(v_uv - vec2(0.0, _DestTexel.y));
        vec3 s = VeltraneScreenPixel(v_uv + vec2(0.0, _DestTexel.y));
        vec3 w = VeltraneScreenPixel(v_uv - vec2(_DestTexel.x, 0.0));
        vec3 e = VeltraneScreenPixel(v_uv + vec2(_DestTexel.x, 0.0));
        vec3 low = min(c, min(min(n, s), min(w, e)));
        vec3 high = max(c, max(max(n, s), max(w, e)));
        vec3 amount = sqrt(saturate(min(low, 1.0 - high) / max(high, vec3(1.0 / 1024.0))));
        vec3 weight = amount * (-1.0 / mix(8.0, 5.0, _Sharpen));
        colour.rgb = saturate((c + (n + s + w + e) * weight) / (1.0 + 4.0 * weight));
    } else if (_Taps > 1.5) {
        colour.rgb = VeltraneScreenPixel(v_uv);
    }
    if (_EncodeLinear > 0.5) {
        vec3 c = saturate(colour.rgb);
        colour.rgb = mix(pow((max(c, vec3(0.04045)) + 0.055) / 1.055, vec3(2.4)), c / 12.92,
                         vec3(lessThanEqual(c, vec3(0.04045))));
    }
    SV_Target0 = colour;
}
)GLSL";

const char kAlphaConvertToPremultiplied[] = R"GLSL(uniform highp sampler2D _MainTex;
in highp vec2 v_uv;
layout(location = 0) out highp vec4 SV_Target0;
void main() {
    vec4 c = texture(_MainTex, v_uv);
    float A = floor(c.a * 255.0 + 0.5);
    vec3 C = floor(c.rgb * 255.0 + 0.5);
    vec3 P = A >= 255.0 ? C : floor((C * A + 127.0) / 255.0);
    SV_Target0 = vec4(P, A) / 255.0;
}
)GLSL";

const char kAlphaConvertToStraight[] = R"GLSL(uniform highp sampler2D _MainTex;
in highp vec2 v_uv;
layout(location = 0) out highp vec4 SV_Target0;
void main() {
    vec4 c = texture(_MainTex, v_uv);
    SV_Target0 = c.a > 0.0 ? vec4(saturate(c.rgb / c.a), c.a) : vec4(0.0);
}
)GLSL";

const std::string& SurfaceBlitVertexText() {
    static const std::string text = std::string(kSurfaceBlitCommon) + kSurfaceBlitVertexBody;
    return text;
}

const std::string& SurfaceBlitFragmentText() {
    static const std::string text = std::string(kSurfaceBlitCommon) + kSurfaceBlitFragmentBody;
    return text;
}

}  // namespace BlitShaderText

void BuildBlitCopyDefinition(ShaderDefinition& definition) {
    definition.name = "Hidden/BlitCopy";
    definition.renderQueue = 2000;
    definition.properties.push_back(TextureProperty("_MainTex", "white"));
    ShaderPassDefinition pass;
    SetPlainState(pass);
    pass.vertexSource = BlitShaderText::kBlitCopyVertex;
    pass.fragmentSource = BlitShaderText::kBlitCopyFragment;
    definition.passes.push_back(pass);
}

void BuildSurfaceBlitDefinition(ShaderDefinition& definition) {
    definition.name = "Hidden/Veltrane/SurfaceBlit";
    definition.resourceNames = {"VeltraneSurfaceBlit"};
    definition.renderQueue = 4000;
    definition.properties.push_back(TextureProperty("_MainTex", "white"));
    definition.properties.push_back(TextureProperty("_UnderTex", "black"));
    definition.properties.push_back(FloatProperty("_Merge", 0));
    definition.properties.push_back(FloatProperty("_SrcBlend", 1));
    definition.properties.push_back(FloatProperty("_DstBlend", 0));
    definition.properties.push_back(FloatProperty("_SrcAlphaBlend", 1));
    definition.properties.push_back(FloatProperty("_DstAlphaBlend", 0));
    ShaderPassDefinition pass;
    SetPlainState(pass);
    pass.blendEnabled = true;
    pass.state[kStateSrcBlend] = {0, "_SrcBlend"};
    pass.state[kStateDstBlend] = {0, "_DstBlend"};
    pass.state[kStateSrcBlendAlpha] = {0, "_SrcAlphaBlend"};
    pass.state[kStateDstBlendAlpha] = {0, "_DstAlphaBlend"};
    pass.vertexSource = BlitShaderText::SurfaceBlitVertexText().c_str();
    pass.fragmentSource = BlitShaderText::SurfaceBlitFragmentText().c_str();
    definition.passes.push_back(pass);
}

void BuildPresentationCopyDefinition(ShaderDefinition& definition) {
    definition.name = "Hidden/Veltrane/PresentationCopy";
    definition.resourceNames = {"VeltranePresentationCopy"};
    definition.renderQueue = 4000;
    definition.properties.push_back(TextureProperty("_MainTex", "black"));
    definition.properties.push_back(FloatProperty("_Sharpen", 0));
    definition.properties.push_back(FloatProperty("_Taps", 1));
    ShaderPassDefinition pass;
    SetPlainState(pass);
    pass.vertexSource = BlitShaderText::kPresentationVertex;
    pass.fragmentSource = BlitShaderText::kPresentationFragment;
    definition.passes.push_back(pass);
}

void BuildAlphaConvertDefinition(ShaderDefinition& definition) {
    definition.name = "Hidden/Veltrane/AlphaConvert";
    definition.resourceNames = {"VeltraneAlphaConvert"};
    definition.renderQueue = 2000;
    definition.properties.push_back(TextureProperty("_MainTex", "white"));
    for (const char* fragment :
         {BlitShaderText::kAlphaConvertToPremultiplied, BlitShaderText::kAlphaConvertToStraight}) {
        ShaderPassDefinition pass;
        SetPlainState(pass);
        pass.vertexSource = QuadVertexSource();
        pass.fragmentSource = fragment;
        definition.passes.push_back(pass);
    }
}

}  // namespace Veltrane::Gfx::BuiltinShaders
