// The game library's glass backdrop and the opening video.
#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx::BuiltinShaders {

namespace LibraryShaderText {

const char kGlassCommon[] = R"GLSL(uniform highp sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec2 _BlurAxis;
uniform highp float _RootAspect;
uniform highp float _HasArtwork;
uniform highp float _Browsing;
uniform highp float _HasPausedFrame;
uniform highp float _Dark;
in highp vec2 v_uv;
layout(location = 0) out highp vec4 SV_Target0;
vec3 GlassToLinear(vec3 c) {
    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, vec3(lessThan(c, vec3(0.04045))));
}
vec3 GlassToDisplay(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, 12.92 * c, vec3(lessThan(c, vec3(0.0031308))));
}
)GLSL";

const char kGlassScene[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    vec2 db = (uv - vec2(0.82, 0.76)) * vec2(1.6, 1.2);
    float blue = exp(-dot(db, db) * 4.0);
    vec2 dv = (uv - vec2(0.25, 0.13)) * 2.0;
    float violet = exp(-dot(dv, dv) * 4.0);
    vec3 colour = vec3(0.009, 0.012, 0.022) + blue * vec3(0.01, 0.028, 0.078) + violet * vec3(0.025, 0.01, 0.041);
    if (_HasArtwork > 0.5 || _HasPausedFrame > 0.5) {
        float a = _MainTex_TexelSize.z / max(1.0, _MainTex_TexelSize.w);
        vec2 c = uv;
        if (a > _RootAspect) {
            c.x = (uv.x - 0.5) * _RootAspect / a + 0.5;
        } else {
            c.y = (uv.y - 0.5) * a / _RootAspect + 0.5;
        }
        if (_HasPausedFrame > 0.5) {
            float shade = mix(0.27, 0.76, smoothstep(0.03, 0.85, uv.x));
            colour = GlassToLinear(texture(_MainTex, c).rgb) * shade;
            float luminance = dot(colour, vec3(0.2126, 0.7152, 0.0722));
            colour *= min(1.0, 0.12 / max(0.0001, luminance));
        } else {
            float shade = mix(0.12, 0.65, smoothstep(0.05, 0.95, uv.x)) * mix(1.0, 0.55, _Browsing);
            colour = mix(colour, texture(_MainTex, c).rgb * shade, 0.85);
        }
    }
    colour *= mix(1.0, 0.42, _Dark);
    SV_Target0 = vec4(GlassToDisplay(colour), 1.0);
}
)GLSL";

const char kGlassBlur[] = R"GLSL(vec3 GlassTap(vec2 uv) { return GlassToLinear(texture(_MainTex, uv).rgb); }
void main() {
    vec2 uv = v_uv;
    vec2 axis = _BlurAxis * (_HasPausedFrame > 0.5 ? 1.0 : 2.5);
    vec3 colour = 0.227027 * GlassTap(uv)
        + 0.316216 * (GlassTap(uv + 1.384615 * axis) + GlassTap(uv - 1.384615 * axis))
        + 0.070270 * (GlassTap(uv + 3.230769 * axis) + GlassTap(uv - 3.230769 * axis));
    SV_Target0 = vec4(GlassToDisplay(colour), 1.0);
}
)GLSL";

const char kGlassFrost[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    float noise = fract(sin(dot(uv * _MainTex_TexelSize.zw, vec2(12.9898, 78.233))) * 43758.5453) - 0.5;
    vec3 colour = GlassToLinear(texture(_MainTex, uv).rgb);
    vec3 tint = mix(vec3(0.072, 0.084, 0.11), vec3(0.016, 0.018, 0.024), _Dark);
    colour = mix(colour, tint, mix(0.28, 0.5, _Dark)) + noise * 0.003;
    SV_Target0 = vec4(GlassToDisplay(colour), 1.0);
}
)GLSL";

const char kGlassShade[] = R"GLSL(void main() {
    vec2 uv = v_uv;
    if (_HasPausedFrame > 0.5) {
        float left = mix(0.34, 0.03, smoothstep(0.1, 0.9, uv.x));
        float bottom = 0.42 * (1.0 - smoothstep(0.0, 0.35, uv.y));
        SV_Target0 = vec4(GlassToDisplay(vec3(0.018, 0.026, 0.053)), max(left, bottom));
    } else {
        float horizontal = mix(0.98, 0.06, smoothstep(0.18, 0.94, uv.x));
        float bottom = 0.94 * (1.0 - smoothstep(0.0, 0.42, uv.y));
        SV_Target0 = vec4(GlassToDisplay(mix(vec3(0.018, 0.026, 0.053), vec3(0.004, 0.005, 0.008), _Dark)),
                          max(horizontal, bottom));
    }
}
)GLSL";

const char kVideoVertex[] = R"GLSL(uniform highp vec4 _VideoRect;
out highp vec2 v_uv;
void main() {
    gl_Position = UnityObjectToClipPos(in_POSITION);
    v_uv = in_TEXCOORD0.xy * _VideoRect.xy + _VideoRect.zw;
}
)GLSL";

const char kVideoFragment[] = R"GLSL(uniform highp sampler2D _MainTex;
uniform highp sampler2D _UTex;
uniform highp sampler2D _VTex;
in highp vec2 v_uv;
layout(location = 0) out highp vec4 SV_Target0;
void main() {
    if (v_uv.x < 0.0 || v_uv.x > 1.0 || v_uv.y < 0.0 || v_uv.y > 1.0) {
        SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec2 uv = vec2(v_uv.x, 1.0 - v_uv.y);
    float Y = (texture(_MainTex, uv).r - 16.0 / 255.0) * 255.0 / 219.0;
    float Cb = (texture(_UTex, uv).r - 128.0 / 255.0) * 255.0 / 224.0;
    float Cr = (texture(_VTex, uv).r - 128.0 / 255.0) * 255.0 / 224.0;
    vec3 rgb = vec3(Y + 1.5748 * Cr, Y - 0.1873 * Cb - 0.4681 * Cr, Y + 1.8556 * Cb);
    SV_Target0 = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)GLSL";

const std::string& GlassFragmentText(int pass) {
    static const std::string texts[4] = {
        std::string(kGlassCommon) + kGlassScene, std::string(kGlassCommon) + kGlassBlur,
        std::string(kGlassCommon) + kGlassFrost, std::string(kGlassCommon) + kGlassShade};
    return texts[pass];
}

}  // namespace LibraryShaderText

void BuildLibraryGlassDefinition(ShaderDefinition& definition) {
    definition.name = "Veltrane/Library Glass";
    definition.resourceNames = {"Veltrane/Library/VeltraneLibraryGlass"};
    definition.renderQueue = 2000;
    definition.properties.push_back(TextureProperty("_MainTex", "black"));
    for (int i = 0; i < 4; ++i) {
        ShaderPassDefinition pass;
        SetPlainState(pass);
        pass.vertexSource = QuadVertexSource();
        pass.fragmentSource = LibraryShaderText::GlassFragmentText(i).c_str();
        definition.passes.push_back(pass);
    }
}

void BuildOpeningVideoDefinition(ShaderDefinition& definition) {
    definition.name = "Veltrane/Opening Video";
    definition.resourceNames = {"Veltrane/Boot/VeltraneBootVideo"};
    definition.renderQueue = 2000;
    definition.properties.push_back(TextureProperty("_MainTex", "black"));
    definition.properties.push_back(TextureProperty("_UTex", "black"));
    definition.properties.push_back(TextureProperty("_VTex", "black"));
    definition.properties.push_back(VectorProperty("_VideoRect", 1, 1, 0, 0));
    ShaderPassDefinition pass;
    SetPlainState(pass);
    pass.vertexSource = LibraryShaderText::kVideoVertex;
    pass.fragmentSource = LibraryShaderText::kVideoFragment;
    definition.passes.push_back(pass);
}

}  // namespace Veltrane::Gfx::BuiltinShaders
