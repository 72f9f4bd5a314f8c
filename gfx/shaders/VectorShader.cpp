// The vector-shape shader: fills, strokes, bitmaps, gradients and device text.
#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx::BuiltinShaders {

namespace VectorShaderText {

const char kAvm2Line[] = "#define VELTRANE_VECTOR_AVM2 1\n";

const char kUniforms[] = R"GLSL(uniform highp sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _MainTex_ST;
uniform highp vec4 _CxMul;
uniform highp float _InvertMode;
uniform highp float _DiscardClear;
uniform highp vec4 _CxAdd;
uniform highp vec4 _VeltraneRasterGrid;
uniform highp float _GradKind;
uniform highp float _GradFocal;
uniform highp float _GradSpread;
uniform highp vec4 _TextCsm;
uniform highp vec4 _BitmapSampling;
#if defined(VELTRANE_VECTOR_AVM2)
#define VELTRANE_UV_TYPE vec3
#else
#define VELTRANE_UV_TYPE vec2
#endif
)GLSL";

const char kVertexBody[] = R"GLSL(out highp vec4 v_color;
out highp VELTRANE_UV_TYPE v_uv;
out highp vec2 v_flashAxes;
void main() {
    vec4 pos = UnityObjectToClipPos(in_POSITION);
    vec4 grid = _VeltraneRasterGrid;
    if (grid.z > 0.0) {
        vec2 ndc = pos.xy / pos.w;
        float row = ndc.y * grid.z + grid.w;
        if (abs(fract(row) - 0.5) < 1.0 / 512.0) {
            pos.y -= sign(UNITY_MATRIX_VP[1][1]) * pos.w / (256.0 * grid.z);
            float column = ndc.x * grid.x + grid.y;
            if (abs(fract(column) - 0.5) < 1.0 / 512.0) {
                pos.x -= sign(UNITY_MATRIX_VP[0][0]) * pos.w / (16.0 * grid.x);
            }
        }
    }
    gl_Position = pos;
    v_flashAxes = (pos.xy / pos.w) * vec2(sign(UNITY_MATRIX_VP[0][0]), sign(UNITY_MATRIX_VP[1][1]));
    v_color = in_COLOR;
    vec2 uv = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
#if defined(VELTRANE_VECTOR_AVM2)
#if defined(VELTRANE_PERSPECTIVE_UVT)
    v_uv = vec3(uv * in_TEXCOORD0.z, in_TEXCOORD0.z);
#else
    v_uv = vec3(uv, 1.0);
#endif
#else
    v_uv = uv;
#endif
}
)GLSL";

const char kFragmentBody[] = R"GLSL(in highp vec4 v_color;
in highp VELTRANE_UV_TYPE v_uv;
in highp vec2 v_flashAxes;
layout(location = 0) out highp vec4 SV_Target0;

float VeltraneSpread(float t) {
    if (_GradSpread < 0.5) return saturate(t);
    if (_GradSpread < 1.5) {
        float f = fract(t * 0.5) * 2.0;
        return f > 1.0 ? 2.0 - f : f;
    }
    return fract(t);
}

vec2 VeltraneResolveTexel(vec2 p, vec2 s) {
    if (_BitmapSampling.x > 0.5) return p - floor(p / s) * s;
    return clamp(p, vec2(0.0), s - 1.0);
}

vec4 VeltraneReadTexel(vec2 p, vec2 s) {
    return texture(_MainTex, (VeltraneResolveTexel(p, s) + 0.5) / s);
}

vec4 VeltranePremultipliedBlend(vec4 p00, vec4 p10, vec4 p01, vec4 p11, vec2 a) {
    p00 = vec4(p00.rgb * p00.a, p00.a);
    p10 = vec4(p10.rgb * p10.a, p10.a);
    p01 = vec4(p01.rgb * p01.a, p01.a);
    p11 = vec4(p11.rgb * p11.a, p11.a);
    vec4 top = mix(p00, p10, a.x);
    vec4 bottom = mix(p01, p11, a.x);
    vec4 m = mix(top, bottom, a.y);
    return m.a > 0.0 ? vec4(m.rgb / m.a, m.a) : vec4(0.0);
}

vec4 VeltraneBitmapSample(vec2 uv) {
    vec2 s = max(_MainTex_TexelSize.zw, vec2(1.0));
    vec2 p = uv * s - 0.5;
    vec2 dx = dFdx(p);
    vec2 dy = dFdy(p);
    bool oneToOne = _BitmapSampling.y > 1.5 && abs(abs(dx.x) - 1.0) < 0.001 && abs(abs(dy.y) - 1.0) < 0.001 &&
                    abs(dx.y) < 0.001 && abs(dy.x) < 0.001;
    if (_BitmapSampling.y <= 0.5 || oneToOne) return VeltraneReadTexel(floor(p + 0.5), s);
    if (_BitmapSampling.x <= 0.5) {
        vec4 filtered = textureLod(_MainTex, uv, 0.0);
        if (filtered.a >= 1.0) return filtered;
    }
    vec2 f = floor(p);
    return VeltranePremultipliedBlend(VeltraneReadTexel(f, s), VeltraneReadTexel(f + vec2(1.0, 0.0), s),
                                      VeltraneReadTexel(f + vec2(0.0, 1.0), s), VeltraneReadTexel(f + vec2(1.0, 1.0), s),
                                      fract(p));
}

vec3 VeltraneLinearToSrgb(vec3 c) {
    return mix(1.055 * pow(max(c, vec3(0.0031308)), vec3(1.0 / 2.4)) - 0.055, 12.92 * c,
               vec3(lessThanEqual(c, vec3(0.0031308))));
}

void main() {
    vec4 col = v_color;
    float covered = 1.0;
#if defined(VELTRANE_GRADIENT)
    vec2 flashStep = vec2(sign(dFdx(v_flashAxes.x)), sign(dFdy(v_flashAxes.y)));
    vec2 du = dFdx(v_uv.xy);
    vec2 dv = dFdy(v_uv.xy);
    vec2 g = v_uv.xy - du * flashStep.x * (0.5 + 1.0 / 64.0) - dv * flashStep.y * 0.5;
    float bias = 1.0 / 64.0;
    float t;
    if (_GradKind < 0.5) {
        t = g.x;
    } else {
        g += du * flashStep.x * (1.0 / 64.0);
        bias = 0.0;
        vec2 d = 2.0 * g - 1.0;
        if (_GradKind > 1.5) {
            float f = clamp(_GradFocal, -0.98, 0.98);
            vec2 origin = vec2(f, 0.0);
            vec2 dir = d - origin;
            float len = max(length(dir), 0.00001);
            vec2 u = dir / len;
            float b = dot(origin, u);
            float c = dot(origin, origin) - 1.0;
            float s = -b + sqrt(max(b * b - c, 0.0));
            t = len / max(s, 0.00001);
        } else {
            t = length(d);
        }
    }
    float entry = min(floor(VeltraneSpread(t) * 256.0 + bias), 255.0);
    col *= texture(_MainTex, vec2((entry + 0.5) / 256.0, 0.5));
#elif defined(VELTRANE_TEXTURE)
    vec2 uv = v_uv.xy;
#if defined(VELTRANE_VECTOR_AVM2) && defined(VELTRANE_PERSPECTIVE_UVT)
    float q = v_uv.z;
    if (isnan(q)) q = 1.0;
    if (abs(q) < 0.000001) q = q < 0.0 ? -0.000001 : 0.000001;
    uv /= q;
#endif
    vec4 c = VeltraneBitmapSample(uv);
    covered = c.a > 0.0 ? 1.0 : 0.0;
    if (_BitmapSampling.z > 0.5) c.rgb = VeltraneLinearToSrgb(saturate(c.rgb));
    if (_BitmapSampling.w > 0.5) {
        c.rgb = c.a > 0.0 ? saturate(c.rgb / c.a) : vec3(0.0);
    } else if (c.a < 1.0 && _TextCsm.w <= 0.5) {
        float A = floor(c.a * 255.0 + 0.5);
        vec3 P = floor((floor(c.rgb * 255.0 + 0.5) * A + 127.0) / 255.0);
        c.rgb = A > 0.0 ? P / A : vec3(0.0);
    }
    if (_TextCsm.w > 0.5) c.rgb = vec3(1.0);
    if (_TextCsm.x > 0.5) {
        float threshold = 0.5 - clamp(_TextCsm.y, -200.0, 200.0) / 1000.0;
        float sharpness = (clamp(_TextCsm.z, -400.0, 400.0) + 400.0) / 800.0;
        float h = mix(0.30, 0.035, sharpness);
        c.a = smoothstep(threshold - h, threshold + h, c.a);
    }
    col *= c;
#endif
    col = saturate(col * _CxMul + _CxAdd);
    col *= covered;
    if (_DiscardClear > 0.5 && col.a < 0.5 / 255.0) discard;
    col.rgb = mix(col.rgb, vec3(1.0), _InvertMode);
    col.rgb *= col.a;
    SV_Target0 = col;
}
)GLSL";

const std::string& VectorStageText(int avm2, bool fragment) {
    static const std::string texts[4] = {
        std::string(kUniforms) + kVertexBody,
        std::string(kUniforms) + kFragmentBody,
        std::string(kAvm2Line) + kUniforms + kVertexBody,
        std::string(kAvm2Line) + kUniforms + kFragmentBody,
    };
    return texts[(avm2 != 0 ? 2 : 0) + (fragment ? 1 : 0)];
}

}  // namespace VectorShaderText

void BuildVectorDefinition(ShaderDefinition& definition, int avm2) {
    definition.name = avm2 != 0 ? "Veltrane/Vector AVM2" : "Veltrane/Vector";
    definition.resourceNames = {avm2 != 0 ? "VeltraneVectorAvm2" : "VeltraneVector"};
    definition.renderQueue = 3000;
    std::vector<ShaderPropertyDefinition>& properties = definition.properties;
    properties.push_back(TextureProperty("_MainTex", "white"));
    properties.push_back(VectorProperty("_BitmapSampling", 0, 1, 0, 0));
    properties.push_back(VectorProperty("_CxMul", 1, 1, 1, 1));
    properties.push_back(VectorProperty("_CxAdd", 0, 0, 0, 0));
    properties.push_back(FloatProperty("_GradKind", 0));
    properties.push_back(FloatProperty("_GradFocal", 0));
    properties.push_back(FloatProperty("_GradSpread", 0));
    properties.push_back(VectorProperty("_TextCsm", 0, 0, 0, 0));
    AddBlendStencilProperties(properties);
    properties.push_back(FloatProperty("_InvertMode", 0));
    properties.push_back(FloatProperty("_DiscardClear", 0));

    ShaderPassDefinition pass;
    SetPropertyDrivenState(pass);
    pass.keywordGroups.push_back({{"_", "VELTRANE_TEXTURE", "VELTRANE_GRADIENT"}, true});
    if (avm2 != 0) pass.keywordGroups.push_back({{"_", "VELTRANE_PERSPECTIVE_UVT"}, true});
    pass.vertexSource = VectorShaderText::VectorStageText(avm2, false).c_str();
    pass.fragmentSource = VectorShaderText::VectorStageText(avm2, true).c_str();
    definition.passes.push_back(pass);
}

}  // namespace Veltrane::Gfx::BuiltinShaders
