#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx::BuiltinShaders {

namespace {

template <void (*Build)(ShaderDefinition&)>
const ShaderDefinition* BuiltinOnce() {
    static const ShaderDefinition definition = [] {
        ShaderDefinition built;
        Build(built);
        return built;
    }();
    return &definition;
}

void BuildVectorAvm1(ShaderDefinition& definition) { BuildVectorDefinition(definition, 0); }
void BuildVectorAvm2(ShaderDefinition& definition) { BuildVectorDefinition(definition, 1); }

const char kCommonHeaderText[] = R"GLSL(#define UNITY_COLORSPACE_GAMMA 1
#define UNITY_NEAR_CLIP_VALUE (-1.0)
uniform highp mat4 unity_ObjectToWorld;
uniform highp mat4 unity_WorldToObject;
uniform highp mat4 unity_MatrixV;
uniform highp mat4 unity_MatrixInvV;
uniform highp mat4 glstate_matrix_projection;
uniform highp mat4 unity_MatrixVP;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 unity_OrthoParams;
uniform highp vec4 _Time;
uniform highp vec4 _SinTime;
uniform highp vec4 _CosTime;
uniform highp vec4 unity_DeltaTime;
uniform highp vec3 _WorldSpaceCameraPos;
#define UNITY_MATRIX_M unity_ObjectToWorld
#define UNITY_MATRIX_V unity_MatrixV
#define UNITY_MATRIX_I_V unity_MatrixInvV
#define UNITY_MATRIX_P glstate_matrix_projection
#define UNITY_MATRIX_VP unity_MatrixVP
#define UNITY_MATRIX_MVP (unity_MatrixVP * unity_ObjectToWorld)
#if defined(VELTRANE_VERTEX)
in highp vec4 in_POSITION;
in highp vec3 in_NORMAL;
in highp vec4 in_TANGENT;
in highp vec4 in_COLOR;
in highp vec4 in_TEXCOORD0;
in highp vec4 in_TEXCOORD1;
in highp vec4 in_TEXCOORD2;
in highp vec4 in_TEXCOORD3;
#endif
float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec2 saturate(vec2 x) { return clamp(x, 0.0, 1.0); }
vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }
vec4 saturate(vec4 x) { return clamp(x, 0.0, 1.0); }
float hlsl_fmod(float x, float y) { return x - y * trunc(x / y); }
vec2 hlsl_fmod(vec2 x, vec2 y) { return x - y * trunc(x / y); }
vec3 hlsl_fmod(vec3 x, vec3 y) { return x - y * trunc(x / y); }
vec4 hlsl_fmod(vec4 x, vec4 y) { return x - y * trunc(x / y); }
vec4 UnityObjectToClipPos(vec3 p) { return unity_MatrixVP * (unity_ObjectToWorld * vec4(p, 1.0)); }
vec4 UnityObjectToClipPos(vec4 p) { return UnityObjectToClipPos(p.xyz); }
vec3 UnityObjectToWorldNormal(vec3 n) { return normalize(n * mat3(unity_WorldToObject)); }
vec3 GammaToLinearSpace(vec3 c) { return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878); }
vec3 LinearToGammaSpace(vec3 c) {
    c = max(c, vec3(0.0));
    return max(1.055 * pow(c, vec3(0.416666667)) - 0.055, vec3(0.0));
}
ivec2 VeltraneBufferTexel(int index) { return ivec2(index % VELTRANE_BUFFER_WIDTH, index / VELTRANE_BUFFER_WIDTH); }
uint VeltraneLoadRaw(highp usampler2D source, int index) { return texelFetch(source, VeltraneBufferTexel(index), 0).r; }
uvec4 VeltraneLoadStructured4(highp usampler2D source, int index) { return texelFetch(source, VeltraneBufferTexel(index), 0); }
)GLSL";

const char kQuadVertexText[] = R"GLSL(out highp vec2 v_uv;
void main() {
    gl_Position = UnityObjectToClipPos(in_POSITION);
    v_uv = in_TEXCOORD0.xy;
}
)GLSL";

}  // namespace

const std::vector<const ShaderDefinition*>& All() {
    static const std::vector<const ShaderDefinition*> list = {
        Vector(),           VectorAvm2(),   Filter(),       Stage3D(),      SurfaceBlit(),
        PresentationCopy(), AlphaConvert(), LibraryGlass(), OpeningVideo(), BlitCopy()};
    return list;
}

const ShaderDefinition* Vector() { return BuiltinOnce<BuildVectorAvm1>(); }
const ShaderDefinition* VectorAvm2() { return BuiltinOnce<BuildVectorAvm2>(); }
const ShaderDefinition* Filter() { return BuiltinOnce<BuildFilterDefinition>(); }
const ShaderDefinition* Stage3D() { return BuiltinOnce<BuildStage3DDefinition>(); }
const ShaderDefinition* SurfaceBlit() { return BuiltinOnce<BuildSurfaceBlitDefinition>(); }
const ShaderDefinition* PresentationCopy() { return BuiltinOnce<BuildPresentationCopyDefinition>(); }
const ShaderDefinition* AlphaConvert() { return BuiltinOnce<BuildAlphaConvertDefinition>(); }
const ShaderDefinition* LibraryGlass() { return BuiltinOnce<BuildLibraryGlassDefinition>(); }
const ShaderDefinition* OpeningVideo() { return BuiltinOnce<BuildOpeningVideoDefinition>(); }
const ShaderDefinition* BlitCopy() { return BuiltinOnce<BuildBlitCopyDefinition>(); }

const std::string& CommonHeader() {
    static const std::string header(kCommonHeaderText);
    return header;
}

const char* QuadVertexSource() { return kQuadVertexText; }

void SetPlainState(ShaderPassDefinition& pass) {
    for (RenderStateValue& entry : pass.state) entry = RenderStateValue{};
    pass.state[kStateZTest].value = 8;
    pass.state[kStateColorMask].value = 15;
    pass.blendEnabled = false;
    pass.state[kStateSrcBlend].value = 1;
    pass.state[kStateSrcBlendAlpha].value = 1;
    pass.stencilEnabled = false;
    pass.state[kStateStencilReadMask].value = 255;
    pass.state[kStateStencilWriteMask].value = 255;
    pass.state[kStateStencilCompFront].value = 8;
    pass.state[kStateStencilCompBack].value = 8;
}

void SetPropertyDrivenState(ShaderPassDefinition& pass) {
    for (RenderStateValue& entry : pass.state) entry = RenderStateValue{};
    pass.state[kStateZTest].value = 8;
    pass.blendEnabled = true;
    pass.stencilEnabled = true;
    pass.state[kStateColorMask].property = "_ColorMask";
    pass.state[kStateSrcBlend].property = "_SrcBlend";
    pass.state[kStateDstBlend].property = "_DstBlend";
    pass.state[kStateSrcBlendAlpha].property = "_SrcBlendA";
    pass.state[kStateDstBlendAlpha].property = "_DstBlendA";
    pass.state[kStateBlendOp].property = "_BlendOp";
    pass.state[kStateBlendOpAlpha].property = "_BlendOpA";
    pass.state[kStateStencilRef].property = "_StencilRef";
    pass.state[kStateStencilReadMask].property = "_StencilReadMask";
    pass.state[kStateStencilWriteMask].property = "_StencilWriteMask";
    pass.state[kStateStencilCompFront].property = "_StencilComp";
    pass.state[kStateStencilCompBack].property = "_StencilComp";
    pass.state[kStateStencilPassFront].property = "_StencilOp";
    pass.state[kStateStencilPassBack].property = "_StencilOp";
}

ShaderPropertyDefinition FloatProperty(const char* name, float value) {
    ShaderPropertyDefinition property;
    property.name = name;
    property.type = 0;
    property.defaultValue[0] = value;
    return property;
}

ShaderPropertyDefinition VectorProperty(const char* name, float x, float y, float z, float w) {
    ShaderPropertyDefinition property;
    property.name = name;
    property.type = 4;
    property.defaultValue[0] = x;
    property.defaultValue[1] = y;
    property.defaultValue[2] = z;
    property.defaultValue[3] = w;
    return property;
}

ShaderPropertyDefinition TextureProperty(const char* name, const char* defaultTexture) {
    ShaderPropertyDefinition property;
    property.name = name;
    property.type = 5;
    property.defaultTexture = defaultTexture;
    return property;
}

ShaderPropertyDefinition CubeProperty(const char* name) {
    ShaderPropertyDefinition property;
    property.name = name;
    property.type = 6;
    property.defaultTexture = "";
    return property;
}

void AddBlendStencilProperties(std::vector<ShaderPropertyDefinition>& properties) {
    properties.push_back(FloatProperty("_StencilRef", 0));
    properties.push_back(FloatProperty("_StencilComp", 8));
    properties.push_back(FloatProperty("_StencilOp", 0));
    properties.push_back(FloatProperty("_StencilReadMask", 255));
    properties.push_back(FloatProperty("_StencilWriteMask", 255));
    properties.push_back(FloatProperty("_ColorMask", 15));
    properties.push_back(FloatProperty("_SrcBlend", 1));
    properties.push_back(FloatProperty("_DstBlend", 10));
    properties.push_back(FloatProperty("_BlendOp", 0));
    properties.push_back(FloatProperty("_BlendOpA", 0));
    properties.push_back(FloatProperty("_SrcBlendA", 1));
    properties.push_back(FloatProperty("_DstBlendA", 10));
}

}  // namespace Veltrane::Gfx::BuiltinShaders
