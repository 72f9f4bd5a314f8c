// The filter shader: eleven passes for the SWF bitmap filters and layer compositing.
#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx::BuiltinShaders {

namespace FilterShaderText {

const char kPrefix[] = R"GLSL(uniform highp sampler2D _MainTex;
uniform highp sampler2D _AuxTex;
uniform highp sampler2D _RampTex;
uniform highp sampler2D _KernelTex;
uniform highp sampler2D _DisplacementMapTex;
uniform highp float _InvertMode;
uniform highp vec4 _CompositeUv;
uniform highp float _CompositeCx;
uniform highp vec4 _CompositeCxMul;
uniform highp vec4 _CompositeCxAdd;
uniform highp vec4 _SourceTexelSize;
uniform highp vec4 _BlurDirection;
uniform highp float _BlurSize;
uniform highp vec4 _EffectColor;
uniform highp vec4 _EffectOffset;
uniform highp float _EffectStrength;
uniform highp vec4 _FilterFlags;
uniform highp vec4 _HighlightColor;
uniform highp vec4 _ShadowColor;
uniform highp vec4 _ColorMatrix0;
uniform highp vec4 _ColorMatrix1;
uniform highp vec4 _ColorMatrix2;
uniform highp vec4 _ColorMatrix3;
uniform highp vec4 _ColorMatrixOffset;
uniform highp float _ColorMatrixKeepClear;
uniform highp vec4 _KernelInfo;
uniform highp vec4 _KernelDivisorBias;
uniform highp vec4 _KernelDefaultColor;
uniform highp vec4 _KernelFlags;
uniform highp vec4 _DisplacementMapInfo;
uniform highp vec4 _DisplacementScale;
uniform highp vec4 _DisplacementComponents;
uniform highp float _DisplacementMode;
uniform highp vec4 _DisplacementColor;
uniform highp vec4 _MainTex_Region;
uniform highp vec4 _AuxTex_Region;
in highp vec2 v_uv;
layout(location = 0) out highp vec4 SV_Target0;

vec2 FilterRegion(vec2 uv, vec4 region) { return clamp(uv, region.zw, 1.0 - region.zw) * region.xy; }
vec4 FilterMain(vec2 uv) { return texture(_MainTex, FilterRegion(uv, _MainTex_Region)); }
bool FilterOutside(vec2 uv) { return uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0; }
vec4 FilterStraight(vec4 c) { return vec4(c.a > 0.000001 ? c.rgb / c.a : vec3(0.0), c.a); }
vec4 FilterPremultiply(vec4 c) { c = saturate(c); return vec4(c.rgb * c.a, c.a); }
vec4 FilterAuthored(vec4 c) { float a = saturate(c.a); return vec4(c.rgb * a, a); }
float FilterAuxAlpha(vec2 uv) { return FilterOutside(uv) ? 0.0 : texture(_AuxTex, FilterRegion(uv, _AuxTex_Region)).a; }
bool FilterInner() { return _FilterFlags.x > 0.5; }
bool FilterKnockout() { return _FilterFlags.y > 0.5; }
bool FilterDrawSource() { return _FilterFlags.z > 0.5; }
bool FilterFull() { return _FilterFlags.w > 0.5; }

vec4 FilterBevelCombine(vec4 source, vec4 effect) {
    bool inner = FilterInner() || FilterFull();
    bool outer = !FilterInner() || FilterFull();
    bool plain = FilterKnockout() || !FilterDrawSource();
    if (inner && outer) return plain ? effect : source * (1.0 - effect.a) + effect;
    if (inner) {
        float e = effect.a;
        effect *= source.a;
        return plain ? effect : effect + source * (1.0 - e);
    }
    effect *= 1.0 - source.a;
    return plain ? effect : source + effect;
}
)GLSL";

const char kBlur[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    float size = clamp(_BlurSize, 1.0, 255.0);
    float radius = (size - 1.0) / 2.0;
    vec2 stepUv = _BlurDirection.xy * _SourceTexelSize.xy;
    vec4 total = FilterMain(uv);
    float weightSum = 1.0;
    for (int tap = 1; tap <= 127; ++tap) {
        float w = saturate(radius - float(tap - 1));
        if (w <= 0.0) break;
        total += (FilterMain(uv - float(tap) * stepUv) + FilterMain(uv + float(tap) * stepUv)) * w;
        weightSum += 2.0 * w;
    }
    vec4 result = saturate(total / max(weightSum, 0.000001));
    SV_Target0 = floor(result * 255.0) / 255.0;
}
)GLSL";

const char kColorMatrix[] = R"GLSL(void main() {
    vec4 t = FilterMain(v_uv);
    if (_ColorMatrixKeepClear > 0.5 && t.a <= 0.0) {
        SV_Target0 = vec4(0.0);
        return;
    }
    vec4 s = FilterStraight(t);
    vec4 result = vec4(dot(_ColorMatrix0, s), dot(_ColorMatrix1, s), dot(_ColorMatrix2, s), dot(_ColorMatrix3, s)) +
                  _ColorMatrixOffset;
    SV_Target0 = FilterPremultiply(saturate(result));
}
)GLSL";

const char kGlow[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    vec4 source = FilterMain(uv);
    float blur = FilterAuxAlpha(uv + _EffectOffset.xy);
    vec4 effect = FilterAuthored(vec4(_EffectColor.rgb, 1.0));
    if (FilterInner()) {
        float alpha = _EffectColor.a * saturate((1.0 - blur) * _EffectStrength);
        effect *= alpha * source.a;
        SV_Target0 = (FilterKnockout() || !FilterDrawSource()) ? effect : effect + source * (1.0 - alpha);
    } else {
        float alpha = _EffectColor.a * saturate(blur * _EffectStrength);
        effect *= alpha;
        if (FilterKnockout()) {
            SV_Target0 = effect * (1.0 - source.a);
        } else if (!FilterDrawSource()) {
            SV_Target0 = effect;
        } else {
            SV_Target0 = source + effect * (1.0 - source.a);
        }
    }
}
)GLSL";

const char kBevel[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    vec4 source = FilterMain(uv);
    float L = FilterAuxAlpha(uv + _EffectOffset.xy);
    float R = FilterAuxAlpha(uv - _EffectOffset.xy);
    vec4 highlight = FilterAuthored(_HighlightColor) * saturate((L - R) * _EffectStrength);
    vec4 shadow = FilterAuthored(_ShadowColor) * saturate((R - L) * _EffectStrength);
    SV_Target0 = FilterBevelCombine(source, highlight + shadow);
}
)GLSL";

const char kGradientGlow[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    vec4 source = FilterMain(uv);
    float blur = FilterAuxAlpha(uv + _EffectOffset.xy);
    bool inner = FilterInner();
    float amount = inner ? 1.0 - blur : blur;
    float level = saturate(amount * _EffectStrength);
    vec4 ramp = texture(_RampTex, vec2(level, 0.5));
    if (level * 255.0 < 0.5) ramp = vec4(0.0);
    ramp.rgb *= ramp.a;
    if (inner) ramp *= source.a;
    if (FilterKnockout()) {
        SV_Target0 = inner ? ramp : ramp * (1.0 - source.a);
    } else if (!FilterDrawSource()) {
        SV_Target0 = ramp;
    } else if (inner) {
        SV_Target0 = ramp + source * (1.0 - ramp.a);
    } else {
        SV_Target0 = source + ramp * (1.0 - source.a);
    }
}
)GLSL";

const char kGradientBevel[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    vec4 source = FilterMain(uv);
    float L = FilterAuxAlpha(uv + _EffectOffset.xy);
    float R = FilterAuxAlpha(uv - _EffectOffset.xy);
    vec4 effect = texture(_RampTex, vec2(saturate(0.5 + (L - R) * _EffectStrength * 0.5), 0.5));
    effect.rgb *= effect.a;
    SV_Target0 = FilterBevelCombine(source, effect);
}
)GLSL";

const char kConvolution[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    int w = int(_KernelInfo.x);
    int h = int(_KernelInfo.y);
    int n = int(_KernelInfo.z);
    float cx = float(w - 1) / 2.0;
    float cy = float(h - 1) / 2.0;
    vec4 sum = vec4(0.0);
    int count = min(n, 1024);
    for (int index = 0; index < count; ++index) {
        int x = index % max(w, 1);
        int y = index / max(w, 1);
        float weight = textureLod(_KernelTex, vec2((float(x) + 0.5) / float(w), (float(y) + 0.5) / float(h)), 0.0).r;
        vec2 offset = vec2(float(x) - cx, cy - float(y)) * _SourceTexelSize.xy;
        vec2 p = uv + offset;
        vec4 tap;
        if (FilterOutside(p)) {
            if (_KernelFlags.x > 0.5) {
                tap = FilterStraight(FilterMain(clamp(p, 0.0, 1.0)));
            } else {
                tap = _KernelDefaultColor;
            }
        } else {
            tap = FilterStraight(FilterMain(p));
        }
        sum += tap * weight;
    }
    float divisor = abs(_KernelDivisorBias.x) > 0.000001 ? _KernelDivisorBias.x : 1.0;
    vec4 result = sum / divisor + _KernelDivisorBias.y;
    if (_KernelFlags.y > 0.5) result.a = FilterMain(uv).a;
    SV_Target0 = FilterPremultiply(saturate(result));
}
)GLSL";

// _CompositeUv.xy: the share of the texture the image fills (a padded image).
// With _CompositeCx set, a colour transform is applied on the way, as the
// colour-matrix pass applies one (clear pixels stay clear).
const char kComposite[] = R"GLSL(void main() {
    vec4 layer = FilterMain(v_uv * _CompositeUv.xy);
    if (_CompositeCx > 0.5) {
        layer = layer.a <= 0.0 ? vec4(0.0)
                               : FilterPremultiply(saturate(FilterStraight(layer) * _CompositeCxMul + _CompositeCxAdd));
    }
    layer.rgb = mix(layer.rgb, vec3(layer.a), _InvertMode);
    SV_Target0 = layer;
}
)GLSL";

const char kDisplacement[] = R"GLSL(float FilterChannel(vec4 m, float c) {
    if (abs(c - 1.0) < 0.5) return m.r * 255.0;
    if (abs(c - 2.0) < 0.5) return m.g * 255.0;
    if (abs(c - 4.0) < 0.5) return m.b * 255.0;
    if (abs(c - 8.0) < 0.5) return m.a * 255.0;
    return 128.0;
}
vec4 FilterWrapped(vec2 uv) {
    vec2 s = _SourceTexelSize.zw;
    vec2 p = uv * s - 0.5;
    vec2 b = floor(p);
    vec2 a = fract(p);
    vec4 t00 = FilterMain(fract((b + vec2(0.5, 0.5)) / s));
    vec4 t10 = FilterMain(fract((b + vec2(1.5, 0.5)) / s));
    vec4 t01 = FilterMain(fract((b + vec2(0.5, 1.5)) / s));
    vec4 t11 = FilterMain(fract((b + vec2(1.5, 1.5)) / s));
    return mix(mix(t00, t10, a.x), mix(t01, t11, a.x), a.y);
}
void main() {
    vec2 uv = v_uv;
    vec2 local = vec2(uv.x * _DisplacementScale.z, (1.0 - uv.y) * _DisplacementScale.w);
    vec2 m = local - _DisplacementMapInfo.zw;
    vec2 mapSize = _DisplacementMapInfo.xy;
    vec4 map;
    if (m.x < 0.0 || m.y < 0.0 || m.x >= mapSize.x || m.y >= mapSize.y) {
        map = vec4(128.0 / 255.0);
    } else {
        vec2 t = (floor(m) + 0.5) / mapSize;
        map = texture(_DisplacementMapTex, vec2(t.x, 1.0 - t.y));
    }
    vec2 amount = vec2(FilterChannel(map, _DisplacementComponents.x) - 128.0,
                       FilterChannel(map, _DisplacementComponents.y) - 128.0);
    vec2 d = uv + vec2(amount.x * _DisplacementScale.x, -amount.y * _DisplacementScale.y);
    if (_DisplacementMode < 0.5) {
        SV_Target0 = FilterWrapped(d);
    } else if (_DisplacementMode < 1.5) {
        SV_Target0 = FilterWrapped(saturate(d));
    } else if (_DisplacementMode < 2.5) {
        SV_Target0 = FilterWrapped(FilterOutside(d) ? uv : d);
    } else {
        SV_Target0 = FilterOutside(d) ? FilterAuthored(_DisplacementColor) : FilterWrapped(d);
    }
}
)GLSL";

const char kBlendDestination[] = R"GLSL(uniform highp sampler2D _DstCopyTex;
uniform highp vec4 _DstCopyTex_Region;
uniform highp vec4 _DstCopySize;
uniform highp float _DstBlendKind;
void main() {
    vec4 src = FilterMain(v_uv);
    vec4 dst = texture(_DstCopyTex, FilterRegion(gl_FragCoord.xy / _DstCopySize.xy, _DstCopyTex_Region));
    float sa = src.a;
    float da = dst.a;
    vec3 cs = sa > 0.0 ? saturate(src.rgb / sa) : vec3(0.0);
    vec3 cd = da > 0.0 ? saturate(dst.rgb / da) : vec3(0.0);
    vec3 M = 2.0 * cs * cd;
    vec3 S = 1.0 - 2.0 * (1.0 - cs) * (1.0 - cd);
    vec3 mixed;
    if (_DstBlendKind < 0.5) {
        mixed = mix(M, S, vec3(greaterThanEqual(cd, vec3(0.5))));
    } else if (_DstBlendKind < 1.5) {
        mixed = mix(M, S, vec3(greaterThanEqual(cs, vec3(0.5))));
    } else if (_DstBlendKind < 2.5) {
        mixed = abs(cs - cd);
    } else if (_DstBlendKind < 3.5) {
        mixed = min(cs, cd);
    } else if (_DstBlendKind < 4.5) {
        mixed = max(cs, cd);
    } else {
        mixed = cs * cd;
    }
    SV_Target0 = vec4(sa * (1.0 - da) * cs + sa * da * mixed + (1.0 - sa) * da * cd, sa + da * (1.0 - sa));
}
)GLSL";

const char kAlphaMask[] = R"GLSL(void main() {
    vec4 c = FilterMain(v_uv);
    float A = roundEven(saturate(FilterAuxAlpha(v_uv)) * 255.0);
    if (A >= 255.0) {
        SV_Target0 = c;
        return;
    }
    SV_Target0 = floor(roundEven(saturate(c) * 255.0) * A / 256.0 + 0.0001) / 255.0;
}
)GLSL";

const char* const kPassNames[11] = {"BLUR",
                                    "COLOR_MATRIX",
                                    "GLOW",
                                    "BEVEL",
                                    "GRADIENT_GLOW",
                                    "GRADIENT_BEVEL",
                                    "CONVOLUTION",
                                    "COMPOSITE",
                                    "DISPLACEMENT_MAP",
                                    "BLEND_DESTINATION",
                                    "ALPHA_MASK"};

const std::string& FragmentText(int pass) {
    static const char* const bodies[11] = {kBlur,         kColorMatrix,      kGlow,        kBevel,
                                           kGradientGlow, kGradientBevel,    kConvolution, kComposite,
                                           kDisplacement, kBlendDestination, kAlphaMask};
    static const std::string* const texts = [] {
        auto* built = new std::string[11];
        for (int i = 0; i < 11; ++i) built[i] = std::string(kPrefix) + bodies[i];
        return built;
    }();
    return texts[pass];
}

}  // namespace FilterShaderText

void BuildFilterDefinition(ShaderDefinition& definition) {
    definition.name = "Veltrane/Filter";
    definition.resourceNames = {"VeltraneFilter"};
    definition.renderQueue = 3000;
    AddBlendStencilProperties(definition.properties);
    definition.properties.push_back(FloatProperty("_InvertMode", 0));
    definition.properties.push_back(VectorProperty("_CompositeUv", 1, 1, 0, 0));
    definition.properties.push_back(FloatProperty("_CompositeCx", 0));
    definition.properties.push_back(VectorProperty("_CompositeCxMul", 1, 1, 1, 1));
    definition.properties.push_back(VectorProperty("_CompositeCxAdd", 0, 0, 0, 0));
    for (int i = 0; i < 11; ++i) {
        ShaderPassDefinition pass;
        pass.name = FilterShaderText::kPassNames[i];
        if (i == 7) {
            SetPropertyDrivenState(pass);
        } else if (i == 9) {
            SetPropertyDrivenState(pass);
            pass.state[kStateSrcBlend] = {1, nullptr};
            pass.state[kStateDstBlend] = {0, nullptr};
            pass.state[kStateSrcBlendAlpha] = {1, nullptr};
            pass.state[kStateDstBlendAlpha] = {0, nullptr};
            pass.state[kStateBlendOp] = {0, nullptr};
            pass.state[kStateBlendOpAlpha] = {0, nullptr};
        } else {
            SetPlainState(pass);
        }
        pass.vertexSource = QuadVertexSource();
        pass.fragmentSource = FilterShaderText::FragmentText(i).c_str();
        definition.passes.push_back(pass);
    }
}

}  // namespace Veltrane::Gfx::BuiltinShaders
