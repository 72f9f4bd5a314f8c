// The Stage3D shader: the AGAL interpreter, the back-buffer composite and the upload copy.
#include <string>

#include "gfx/shaders/BuiltinShaders.h"

namespace Veltrane::Gfx::BuiltinShaders {

namespace AgalShaderText {

const char kHeader[] = R"GLSL(#define AGAL_VERTEX_CONSTANTS 250
#define AGAL_FRAGMENT_CONSTANTS 64
#define AGAL_V_TEMP 8
#define AGAL_V_OUT 34
#define AGAL_V_VARY 35
#define AGAL_V_COUNT 45
#define AGAL_F_TEMP 10
#define AGAL_F_OUT 36
#define AGAL_F_COUNT 40
#define OP_MOV 0x00u
#define OP_ADD 0x01u
#define OP_SUB 0x02u
#define OP_MUL 0x03u
#define OP_DIV 0x04u
#define OP_RCP 0x05u
#define OP_MIN 0x06u
#define OP_MAX 0x07u
#define OP_FRC 0x08u
#define OP_SQT 0x09u
#define OP_RSQ 0x0au
#define OP_POW 0x0bu
#define OP_LOG 0x0cu
#define OP_EXP 0x0du
#define OP_NRM 0x0eu
#define OP_SIN 0x0fu
#define OP_COS 0x10u
#define OP_CRS 0x11u
#define OP_DP3 0x12u
#define OP_DP4 0x13u
#define OP_ABS 0x14u
#define OP_NEG 0x15u
#define OP_SAT 0x16u
#define OP_M33 0x17u
#define OP_M44 0x18u
#define OP_M34 0x19u
#define OP_DDX 0x1au
#define OP_DDY 0x1bu
#define OP_IFE 0x1cu
#define OP_INE 0x1du
#define OP_IFG 0x1eu
#define OP_IFL 0x1fu
#define OP_ELS 0x20u
#define OP_EIF 0x21u
#define OP_KIL 0x27u
#define OP_TEX 0x28u
#define OP_SGE 0x29u
#define OP_SLT 0x2au
#define OP_SEQ 0x2cu
#define OP_SNE 0x2du
layout(std140) uniform VeltraneAgalDraw {
    highp vec4 _AgalVC[250];
    highp vec4 _AgalFC[64];
    highp vec4 _AgalStreams[8];
    highp vec4 _AgalSamplers[8];
    highp vec4 _AgalDraw;
    highp vec4 _AgalScissor;
};

float AgalComponent(vec4 v, uint c) {
    return c == 0u ? v.x : (c == 1u ? v.y : (c == 2u ? v.z : v.w));
}

vec4 AgalSwizzle(vec4 v, uint s) {
    if (s == 0xE4u) return v;
    return vec4(AgalComponent(v, s & 3u), AgalComponent(v, (s >> 2) & 3u),
                AgalComponent(v, (s >> 4) & 3u), AgalComponent(v, (s >> 6) & 3u));
}

bvec4 AgalMask(uint mask) {
    return bvec4((mask & 1u) != 0u, (mask & 2u) != 0u, (mask & 4u) != 0u, (mask & 8u) != 0u);
}

vec4 AgalMasked(vec4 current, vec4 value, uint mask) { return mix(current, value, AgalMask(mask)); }

// True when the condition holds; the jump is taken when it does not.
bool AgalCondition(uint op, vec4 a, vec4 b) {
    if (op == OP_IFE) return all(equal(a, b));
    if (op == OP_INE) return all(notEqual(a, b));
    if (op == OP_IFG) return all(greaterThan(a, b));
    return all(lessThan(a, b));
}

vec4 AgalCompute(uint op, vec4 s1, vec4 s2) {
    switch (op) {
    case OP_MOV: return s1;
    case OP_ADD: return s1 + s2;
    case OP_SUB: return s1 - s2;
    case OP_MUL: return s1 * s2;
    case OP_DIV: return s1 / s2;
    case OP_RCP: return 1.0 / s1;
    case OP_MIN: return min(s1, s2);
    case OP_MAX: return max(s1, s2);
    case OP_FRC: return s1 - floor(s1);
    case OP_SQT: return sqrt(s1);
    case OP_RSQ: return inversesqrt(s1);
    case OP_POW: return pow(s1, s2);
    case OP_LOG: return log2(s1);
    case OP_EXP: return exp2(s1);
    case OP_NRM: return s1 * inversesqrt(dot(s1.xyz, s1.xyz));
    case OP_SIN: return sin(s1);
    case OP_COS: return cos(s1);
    case OP_CRS: return vec4(cross(s1.xyz, s2.xyz), 1.0);
    case OP_DP3: return vec4(dot(s1.xyz, s2.xyz));
    case OP_DP4: return vec4(dot(s1, s2));
    case OP_ABS: return abs(s1);
    case OP_NEG: return -s1;
    case OP_SAT: return clamp(s1, 0.0, 1.0);
    case OP_SGE: return vec4(greaterThanEqual(s1, s2));
    case OP_SLT: return vec4(lessThan(s1, s2));
    case OP_SEQ: return vec4(equal(s1, s2));
    case OP_SNE: return vec4(notEqual(s1, s2));
    default: return vec4(0.0);
    }
}

// The derivative of a componentwise result along one screen axis.
vec4 AgalDerive(uint op, vec4 s1, vec4 s2, vec4 r, vec4 d1, vec4 d2) {
    switch (op) {
    case OP_MOV: return d1;
    case OP_ADD: return d1 + d2;
    case OP_SUB: return d1 - d2;
    case OP_MUL: return d1 * s2 + s1 * d2;
    case OP_DIV: return (d1 * s2 - s1 * d2) / (s2 * s2);
    case OP_RCP: return -d1 * r * r;
    case OP_MIN: return mix(d2, d1, vec4(lessThanEqual(s1, s2)));
    case OP_MAX: return mix(d2, d1, vec4(greaterThanEqual(s1, s2)));
    case OP_FRC: return d1;
    case OP_SQT: return mix(vec4(0.0), d1 * 0.5 / r, vec4(greaterThan(r, vec4(0.0))));
    case OP_RSQ: return -0.5 * d1 * r * r * r;
    case OP_POW: return s2 * pow(s1, s2 - 1.0) * d1 + r * log(max(s1, vec4(1e-30))) * d2;
    case OP_LOG: return d1 / (s1 * 0.69314718);
    case OP_EXP: return r * 0.69314718 * d1;
    case OP_NRM: {
        float k = inversesqrt(dot(s1.xyz, s1.xyz));
        float p = dot(s1.xyz, d1.xyz) * k * k;
        return (d1 - s1 * p) * k;
    }
    case OP_SIN: return cos(s1) * d1;
    case OP_COS: return -sin(s1) * d1;
    case OP_CRS: return vec4(cross(d1.xyz, s2.xyz) + cross(s1.xyz, d2.xyz), 0.0);
    case OP_DP3: return vec4(dot(d1.xyz, s2.xyz) + dot(s1.xyz, d2.xyz));
    case OP_DP4: return vec4(dot(d1, s2) + dot(s1, d2));
    case OP_ABS: return sign(s1) * d1;
    case OP_NEG: return -d1;
    case OP_SAT: return mix(vec4(0.0), d1, vec4(greaterThan(s1, vec4(0.0))) * vec4(lessThan(s1, vec4(1.0))));
    default: return vec4(0.0);
    }
}

vec4 AgalMatrix(uint op, vec4 s1, vec4 row0, vec4 row1, vec4 row2, vec4 row3) {
    if (op == OP_M33) return vec4(dot(s1.xyz, row0.xyz), dot(s1.xyz, row1.xyz), dot(s1.xyz, row2.xyz), 1.0);
    if (op == OP_M34) return vec4(dot(s1, row0), dot(s1, row1), dot(s1, row2), 1.0);
    return vec4(dot(s1, row0), dot(s1, row1), dot(s1, row2), dot(s1, row3));
}

vec4 AgalMatrixDerive(uint op, vec4 s1, vec4 d1, vec4 row0, vec4 row1, vec4 row2, vec4 row3,
                      vec4 drow0, vec4 drow1, vec4 drow2, vec4 drow3) {
    if (op == OP_M33) {
        return vec4(dot(d1.xyz, row0.xyz) + dot(s1.xyz, drow0.xyz), dot(d1.xyz, row1.xyz) + dot(s1.xyz, drow1.xyz),
                    dot(d1.xyz, row2.xyz) + dot(s1.xyz, drow2.xyz), 0.0);
    }
    vec4 result = vec4(dot(d1, row0) + dot(s1, drow0), dot(d1, row1) + dot(s1, drow1),
                       dot(d1, row2) + dot(s1, drow2), dot(d1, row3) + dot(s1, drow3));
    if (op == OP_M34) result.w = 0.0;
    return result;
}
)GLSL";

const char kVertexProgram[] = R"GLSL(uniform highp usampler2D _AgalVertexCode;
uniform highp vec4 _AgalVertexInfo;
uniform highp usampler2D _AgalIndices;
uniform highp usampler2D _AgalStream0;
uniform highp usampler2D _AgalStream1;
uniform highp usampler2D _AgalStream2;
uniform highp usampler2D _AgalStream3;
uniform highp usampler2D _AgalStream4;
uniform highp usampler2D _AgalStream5;
uniform highp usampler2D _AgalStream6;
uniform highp usampler2D _AgalStream7;
out highp vec4 agal_v0;
out highp vec4 agal_v1;
out highp vec4 agal_v2;
out highp vec4 agal_v3;
out highp vec4 agal_v4;
out highp vec4 agal_v5;
out highp vec4 agal_v6;
out highp vec4 agal_v7;
out highp vec4 agal_v8;
out highp vec4 agal_v9;

vec4 agalR[AGAL_V_COUNT];

uint AgalStreamWord(int stream, int word) {
    switch (stream) {
    case 0: return VeltraneLoadRaw(_AgalStream0, word);
    case 1: return VeltraneLoadRaw(_AgalStream1, word);
    case 2: return VeltraneLoadRaw(_AgalStream2, word);
    case 3: return VeltraneLoadRaw(_AgalStream3, word);
    case 4: return VeltraneLoadRaw(_AgalStream4, word);
    case 5: return VeltraneLoadRaw(_AgalStream5, word);
    case 6: return VeltraneLoadRaw(_AgalStream6, word);
    default: return VeltraneLoadRaw(_AgalStream7, word);
    }
}

vec4 AgalLoadAttribute(int stream, int vertexIndex) {
    vec4 info = _AgalStreams[stream];
    int element = info.w > 0.5 ? int(float(gl_InstanceID) / info.w) : vertexIndex;
    int address = element * int(info.y) + int(info.x);
    int word = address >> 2;
    int format = int(info.z + 0.5);
    uint w0 = AgalStreamWord(stream, word);
    if (format == 5) {
        return vec4(float(w0 & 255u), float((w0 >> 8) & 255u), float((w0 >> 16) & 255u), float(w0 >> 24)) / 255.0;
    }
    vec4 value = vec4(0.0, 0.0, 0.0, 1.0);
    value.x = uintBitsToFloat(w0);
    if (format >= 2) value.y = uintBitsToFloat(AgalStreamWord(stream, word + 1));
    if (format >= 3) value.z = uintBitsToFloat(AgalStreamWord(stream, word + 2));
    if (format >= 4) value.w = uintBitsToFloat(AgalStreamWord(stream, word + 3));
    return value;
}

vec4 AgalVertexConstant(int slot) {
    return (slot >= 0 && slot < AGAL_VERTEX_CONSTANTS) ? _AgalVC[slot] : vec4(0.0);
}

vec4 AgalReadVertex(uint word0, uint word1, uint row) {
    uint kind = word0 & 3u;
    uint index = (word0 >> 2) & 255u;
    vec4 value;
    if (kind == 0u) {
        value = agalR[min(index + row, uint(AGAL_V_COUNT - 1))];
    } else if (kind == 1u) {
        value = AgalVertexConstant(int(index + row));
    } else {
        uint indexRegister = word1 & 255u;
        uint component = (word1 >> 8) & 3u;
        int offset = int((word1 >> 10) & 255u);
        vec4 base = ((word1 >> 18) & 1u) != 0u ? AgalVertexConstant(int(indexRegister))
                                                : agalR[min(indexRegister, uint(AGAL_V_COUNT - 1))];
        int slot = int(floor(AgalComponent(base, component) + 0.5)) + offset + int(row);
        value = AgalVertexConstant(slot);
    }
    return AgalSwizzle(value, (word0 >> 10) & 255u);
}

void main() {
    int position = int(_AgalDraw.x) + gl_VertexID;
    uint indexWord = VeltraneLoadRaw(_AgalIndices, position / 2);
    int vertexIndex = int((position & 1) != 0 ? (indexWord >> 16) : (indexWord & 0xFFFFu));
    for (int i = 0; i < AGAL_V_COUNT; ++i) agalR[i] = vec4(0.0);
    int attributeMask = int(_AgalVertexInfo.y);
    for (int i = 0; i < 8; ++i) {
        if (((attributeMask >> i) & 1) != 0) agalR[i] = AgalLoadAttribute(i, vertexIndex);
    }
    // At most one step per token: a bad jump cannot keep the loop running.
    int count = int(_AgalVertexInfo.x);
    int pc = 0;
    for (int steps = 0; steps < count && pc >= 0 && pc < count; ++steps) {
        uvec4 a = VeltraneLoadStructured4(_AgalVertexCode, 2 * pc);
        uvec4 b = VeltraneLoadStructured4(_AgalVertexCode, 2 * pc + 1);
        uint head = a.x;
        uint op = head & 63u;
        int next = pc + 1;
        vec4 s1 = AgalReadVertex(a.y, a.z, 0u);
        vec4 s2 = ((head >> 17) & 1u) != 0u ? AgalReadVertex(a.w, b.x, 0u) : vec4(0.0);
        vec4 result = vec4(0.0);
        if (op == OP_M33 || op == OP_M34 || op == OP_M44) {
            result = AgalMatrix(op, s1, AgalReadVertex(a.w, b.x, 0u), AgalReadVertex(a.w, b.x, 1u),
                                AgalReadVertex(a.w, b.x, 2u), AgalReadVertex(a.w, b.x, 3u));
        } else if (op >= OP_IFE && op <= OP_IFL) {
            if (!AgalCondition(op, s1, s2)) next = int(b.y);
        } else if (op == OP_ELS) {
            next = int(b.y);
        } else {
            result = AgalCompute(op, s1, s2);
        }
        if (((head >> 16) & 1u) != 0u) {
            uint destination = min((head >> 6) & 63u, uint(AGAL_V_COUNT - 1));
            agalR[destination] = AgalMasked(agalR[destination], result, (head >> 12) & 15u);
        }
        pc = next;
    }
    vec4 clip = agalR[AGAL_V_OUT];
    clip.y *= _AgalDraw.y;
    clip.z = 2.0 * clip.z - clip.w;
    gl_Position = clip;
    agal_v0 = agalR[AGAL_V_VARY + 0];
    agal_v1 = agalR[AGAL_V_VARY + 1];
    agal_v2 = agalR[AGAL_V_VARY + 2];
    agal_v3 = agalR[AGAL_V_VARY + 3];
    agal_v4 = agalR[AGAL_V_VARY + 4];
    agal_v5 = agalR[AGAL_V_VARY + 5];
    agal_v6 = agalR[AGAL_V_VARY + 6];
    agal_v7 = agalR[AGAL_V_VARY + 7];
    agal_v8 = agalR[AGAL_V_VARY + 8];
    agal_v9 = agalR[AGAL_V_VARY + 9];
}
)GLSL";

const char kFragmentDeclarations[] = R"GLSL(uniform highp usampler2D _AgalFragmentCode;
uniform highp vec4 _AgalFragmentInfo;
in highp vec4 agal_v0;
in highp vec4 agal_v1;
in highp vec4 agal_v2;
in highp vec4 agal_v3;
in highp vec4 agal_v4;
in highp vec4 agal_v5;
in highp vec4 agal_v6;
in highp vec4 agal_v7;
in highp vec4 agal_v8;
in highp vec4 agal_v9;
layout(location = 0) out highp vec4 SV_Target0;
#if defined(AGAL_MRT)
layout(location = 1) out highp vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
#endif

vec4 agalF[AGAL_F_COUNT];
vec4 agalDx[AGAL_F_COUNT];
vec4 agalDy[AGAL_F_COUNT];

vec4 AgalFragmentConstant(uint slot) {
    return slot < uint(AGAL_FRAGMENT_CONSTANTS) ? _AgalFC[slot] : vec4(0.0);
}

vec4 AgalReadFragment(uint word0, uint row) {
    uint index = ((word0 >> 2) & 255u) + row;
    vec4 value = (word0 & 3u) == 0u ? agalF[min(index, uint(AGAL_F_COUNT - 1))] : AgalFragmentConstant(index);
    return AgalSwizzle(value, (word0 >> 10) & 255u);
}

vec4 AgalReadFragmentDx(uint word0, uint row) {
    if ((word0 & 3u) != 0u) return vec4(0.0);
    uint index = min(((word0 >> 2) & 255u) + row, uint(AGAL_F_COUNT - 1));
    return AgalSwizzle(agalDx[index], (word0 >> 10) & 255u);
}

vec4 AgalReadFragmentDy(uint word0, uint row) {
    if ((word0 & 3u) != 0u) return vec4(0.0);
    uint index = min(((word0 >> 2) & 255u) + row, uint(AGAL_F_COUNT - 1));
    return AgalSwizzle(agalDy[index], (word0 >> 10) & 255u);
}

void AgalFetchToken(int pc, out uvec4 a, out uvec4 b) {
    a = VeltraneLoadStructured4(_AgalFragmentCode, 2 * pc);
    b = VeltraneLoadStructured4(_AgalFragmentCode, 2 * pc + 1);
}
)GLSL";

const char kFragmentProgram[] = R"GLSL(vec4 AgalSample(uint descriptor, float bias, vec4 coordinate, vec4 dx, vec4 dy) {
    uint slot = descriptor & 7u;
    bool cube = ((descriptor >> 3) & 1u) != 0u;
    vec4 info = _AgalSamplers[slot];
    float scale = exp2(bias);
    dx *= scale;
    dy *= scale;
    int mode = int(info.x + 0.5);
    if (mode == 1) return AgalSampleSlot(slot, cube, true, coordinate, dx, dy, 0.0);
    if (mode == 2) {
        vec3 gx;
        vec3 gy;
        if (cube) {
            vec3 c = abs(coordinate.xyz);
            float t = info.z * 0.5 / max(max(c.x, max(c.y, c.z)), 1e-6);
            gx = dx.xyz * t;
            gy = dy.xyz * t;
        } else {
            gx = vec3(dx.xy * info.zw, 0.0);
            gy = vec3(dy.xy * info.zw, 0.0);
        }
        float rho = max(dot(gx, gx), dot(gy, gy));
        float levels = max(info.y - 1.0, 0.0);
        float lod = clamp(0.5 * log2(max(rho, 1e-20)), 0.0, levels);
        float L = floor(lod);
        vec4 lower = AgalSampleSlot(slot, cube, false, coordinate, dx, dy, L);
        vec4 upper = AgalSampleSlot(slot, cube, false, coordinate, dx, dy, min(L + 1.0, levels));
        return mix(lower, upper, lod - L);
    }
    return AgalSampleSlot(slot, cube, false, coordinate, dx, dy, 0.0);
}

void AgalScissor() {
    if (_AgalDraw.z > 0.5) {
        vec2 p = gl_FragCoord.xy;
        if (p.x < _AgalScissor.x || p.x >= _AgalScissor.z || p.y < _AgalScissor.y || p.y >= _AgalScissor.w) discard;
    }
}

#if !defined(AGAL_COMPACT) && !defined(AGAL_COMPACT_DERIV)
void AgalRunGeneric(out vec4 o0, out vec4 o1, out vec4 o2, out vec4 o3) {
    agalF[0] = agal_v0; agalF[1] = agal_v1; agalF[2] = agal_v2; agalF[3] = agal_v3; agalF[4] = agal_v4;
    agalF[5] = agal_v5; agalF[6] = agal_v6; agalF[7] = agal_v7; agalF[8] = agal_v8; agalF[9] = agal_v9;
    agalDx[0] = dFdx(agal_v0); agalDx[1] = dFdx(agal_v1); agalDx[2] = dFdx(agal_v2); agalDx[3] = dFdx(agal_v3);
    agalDx[4] = dFdx(agal_v4); agalDx[5] = dFdx(agal_v5); agalDx[6] = dFdx(agal_v6); agalDx[7] = dFdx(agal_v7);
    agalDx[8] = dFdx(agal_v8); agalDx[9] = dFdx(agal_v9);
    agalDy[0] = dFdy(agal_v0); agalDy[1] = dFdy(agal_v1); agalDy[2] = dFdy(agal_v2); agalDy[3] = dFdy(agal_v3);
    agalDy[4] = dFdy(agal_v4); agalDy[5] = dFdy(agal_v5); agalDy[6] = dFdy(agal_v6); agalDy[7] = dFdy(agal_v7);
    agalDy[8] = dFdy(agal_v8); agalDy[9] = dFdy(agal_v9);
    for (int i = AGAL_F_TEMP; i < AGAL_F_COUNT; ++i) {
        agalF[i] = vec4(0.0);
        agalDx[i] = vec4(0.0);
        agalDy[i] = vec4(0.0);
    }
    AgalScissor();
    bool track = _AgalFragmentInfo.y > 0.5;
    // At most one step per token: a bad jump cannot keep the loop running.
    int count = int(_AgalFragmentInfo.x);
    int pc = 0;
    for (int steps = 0; steps < count && pc >= 0 && pc < count; ++steps) {
        uvec4 a;
        uvec4 b;
        AgalFetchToken(pc, a, b);
        uint head = a.x;
        uint op = head & 63u;
        int next = pc + 1;
        bool second = ((head >> 17) & 1u) != 0u;
        vec4 s1 = AgalReadFragment(a.y, 0u);
        vec4 s2 = second ? AgalReadFragment(a.w, 0u) : vec4(0.0);
        vec4 d1x = AgalReadFragmentDx(a.y, 0u);
        vec4 d1y = AgalReadFragmentDy(a.y, 0u);
        vec4 d2x = second ? AgalReadFragmentDx(a.w, 0u) : vec4(0.0);
        vec4 d2y = second ? AgalReadFragmentDy(a.w, 0u) : vec4(0.0);
        vec4 result = vec4(0.0);
        vec4 rdx = vec4(0.0);
        vec4 rdy = vec4(0.0);
        if (op == OP_M33 || op == OP_M34 || op == OP_M44) {
            vec4 r0 = AgalReadFragment(a.w, 0u);
            vec4 r1 = AgalReadFragment(a.w, 1u);
            vec4 r2 = AgalReadFragment(a.w, 2u);
            vec4 r3 = AgalReadFragment(a.w, 3u);
            result = AgalMatrix(op, s1, r0, r1, r2, r3);
            if (track) {
                rdx = AgalMatrixDerive(op, s1, d1x, r0, r1, r2, r3, AgalReadFragmentDx(a.w, 0u), AgalReadFragmentDx(a.w, 1u),
                                       AgalReadFragmentDx(a.w, 2u), AgalReadFragmentDx(a.w, 3u));
                rdy = AgalMatrixDerive(op, s1, d1y, r0, r1, r2, r3, AgalReadFragmentDy(a.w, 0u), AgalReadFragmentDy(a.w, 1u),
                                       AgalReadFragmentDy(a.w, 2u), AgalReadFragmentDy(a.w, 3u));
            }
        } else if (op >= OP_IFE && op <= OP_IFL) {
            if (!AgalCondition(op, s1, s2)) next = int(b.y);
        } else if (op == OP_ELS) {
            next = int(b.y);
        } else if (op == OP_TEX) {
            result = AgalSample(b.y, uintBitsToFloat(b.z), s1, d1x, d1y);
        } else if (op == OP_KIL) {
            if (s1.x < 0.0) discard;
        } else if (op == OP_DDX) {
            result = d1x;
        } else if (op == OP_DDY) {
            result = d1y;
        } else {
            result = AgalCompute(op, s1, s2);
            if (track) {
                rdx = AgalDerive(op, s1, s2, result, d1x, d2x);
                rdy = AgalDerive(op, s1, s2, result, d1y, d2y);
            }
        }
        if (((head >> 16) & 1u) != 0u) {
            uint destination = min((head >> 6) & 63u, uint(AGAL_F_COUNT - 1));
            uint mask = (head >> 12) & 15u;
            agalF[destination] = AgalMasked(agalF[destination], result, mask);
            if (track) {
                agalDx[destination] = AgalMasked(agalDx[destination], rdx, mask);
                agalDy[destination] = AgalMasked(agalDy[destination], rdy, mask);
            }
        }
        pc = next;
    }
    o0 = agalF[AGAL_F_OUT];
    o1 = agalF[AGAL_F_OUT + 1];
    o2 = agalF[AGAL_F_OUT + 2];
    o3 = agalF[AGAL_F_OUT + 3];
}
#else
vec4 AgalCompactRead(uint word0, uint row) {
    uint index = ((word0 >> 2) & 255u) + row;
    vec4 value = (word0 & 3u) == 0u ? AgalPickR(index) : AgalFragmentConstant(index);
    return AgalSwizzle(value, (word0 >> 10) & 255u);
}

#if defined(AGAL_COMPACT_DERIV)
vec4 AgalCompactReadDx(uint word0, uint row) {
    if ((word0 & 3u) != 0u) return vec4(0.0);
    return AgalSwizzle(AgalPickX(((word0 >> 2) & 255u) + row), (word0 >> 10) & 255u);
}
vec4 AgalCompactReadDy(uint word0, uint row) {
    if ((word0 & 3u) != 0u) return vec4(0.0);
    return AgalSwizzle(AgalPickY(((word0 >> 2) & 255u) + row), (word0 >> 10) & 255u);
}
#endif

void AgalRunCompact(out vec4 o0, out vec4 o1, out vec4 o2, out vec4 o3) {
    int varyings = int(_AgalFragmentInfo.z);
#if defined(AGAL_COMPACT_DERIV)
    vec4 vx0 = dFdx(agal_v0), vx1 = dFdx(agal_v1), vx2 = dFdx(agal_v2), vx3 = dFdx(agal_v3), vx4 = dFdx(agal_v4);
    vec4 vx5 = dFdx(agal_v5), vx6 = dFdx(agal_v6), vx7 = dFdx(agal_v7), vx8 = dFdx(agal_v8), vx9 = dFdx(agal_v9);
    vec4 vy0 = dFdy(agal_v0), vy1 = dFdy(agal_v1), vy2 = dFdy(agal_v2), vy3 = dFdy(agal_v3), vy4 = dFdy(agal_v4);
    vec4 vy5 = dFdy(agal_v5), vy6 = dFdy(agal_v6), vy7 = dFdy(agal_v7), vy8 = dFdy(agal_v8), vy9 = dFdy(agal_v9);
#endif
    AgalScissor();
    AgalClearR();
    R0 = varyings > 0 ? agal_v0 : vec4(0.0);
    R1 = varyings > 1 ? agal_v1 : vec4(0.0);
    R2 = varyings > 2 ? agal_v2 : vec4(0.0);
    R3 = varyings > 3 ? agal_v3 : vec4(0.0);
    R4 = varyings > 4 ? agal_v4 : vec4(0.0);
    R5 = varyings > 5 ? agal_v5 : vec4(0.0);
    R6 = varyings > 6 ? agal_v6 : vec4(0.0);
    R7 = varyings > 7 ? agal_v7 : vec4(0.0);
    R8 = varyings > 8 ? agal_v8 : vec4(0.0);
    R9 = varyings > 9 ? agal_v9 : vec4(0.0);
#if defined(AGAL_COMPACT_DERIV)
    AgalClearX();
    AgalClearY();
    X0 = varyings > 0 ? vx0 : vec4(0.0); Y0 = varyings > 0 ? vy0 : vec4(0.0);
    X1 = varyings > 1 ? vx1 : vec4(0.0); Y1 = varyings > 1 ? vy1 : vec4(0.0);
    X2 = varyings > 2 ? vx2 : vec4(0.0); Y2 = varyings > 2 ? vy2 : vec4(0.0);
    X3 = varyings > 3 ? vx3 : vec4(0.0); Y3 = varyings > 3 ? vy3 : vec4(0.0);
    X4 = varyings > 4 ? vx4 : vec4(0.0); Y4 = varyings > 4 ? vy4 : vec4(0.0);
    X5 = varyings > 5 ? vx5 : vec4(0.0); Y5 = varyings > 5 ? vy5 : vec4(0.0);
    X6 = varyings > 6 ? vx6 : vec4(0.0); Y6 = varyings > 6 ? vy6 : vec4(0.0);
    X7 = varyings > 7 ? vx7 : vec4(0.0); Y7 = varyings > 7 ? vy7 : vec4(0.0);
    X8 = varyings > 8 ? vx8 : vec4(0.0); Y8 = varyings > 8 ? vy8 : vec4(0.0);
    X9 = varyings > 9 ? vx9 : vec4(0.0); Y9 = varyings > 9 ? vy9 : vec4(0.0);
#endif
    // At most one step per token: a bad jump cannot keep the loop running.
    int count = int(_AgalFragmentInfo.x);
    int pc = 0;
    for (int steps = 0; steps < count && pc >= 0 && pc < count; ++steps) {
        uvec4 a;
        uvec4 b;
        AgalFetchToken(pc, a, b);
        uint head = a.x;
        uint op = head & 63u;
        int next = pc + 1;
        bool second = ((head >> 17) & 1u) != 0u;
        vec4 s1 = AgalCompactRead(a.y, 0u);
        vec4 s2 = second ? AgalCompactRead(a.w, 0u) : vec4(0.0);
        vec4 result = vec4(0.0);
#if defined(AGAL_COMPACT_DERIV)
        bool tracked = ((head >> 18) & 1u) != 0u;
        vec4 d1x = AgalCompactReadDx(a.y, 0u);
        vec4 d1y = AgalCompactReadDy(a.y, 0u);
        vec4 rdx = vec4(0.0);
        vec4 rdy = vec4(0.0);
#else
        vec4 d1x = vec4(0.0);
        vec4 d1y = vec4(0.0);
#endif
        if (op == OP_M33 || op == OP_M34 || op == OP_M44) {
            vec4 r0 = AgalCompactRead(a.w, 0u);
            vec4 r1 = AgalCompactRead(a.w, 1u);
            vec4 r2 = AgalCompactRead(a.w, 2u);
            vec4 r3 = AgalCompactRead(a.w, 3u);
            result = AgalMatrix(op, s1, r0, r1, r2, r3);
#if defined(AGAL_COMPACT_DERIV)
            if (tracked) {
                rdx = AgalMatrixDerive(op, s1, d1x, r0, r1, r2, r3, AgalCompactReadDx(a.w, 0u), AgalCompactReadDx(a.w, 1u),
                                       AgalCompactReadDx(a.w, 2u), AgalCompactReadDx(a.w, 3u));
                rdy = AgalMatrixDerive(op, s1, d1y, r0, r1, r2, r3, AgalCompactReadDy(a.w, 0u), AgalCompactReadDy(a.w, 1u),
                                       AgalCompactReadDy(a.w, 2u), AgalCompactReadDy(a.w, 3u));
            }
#endif
        } else if (op >= OP_IFE && op <= OP_IFL) {
            if (!AgalCondition(op, s1, s2)) next = int(b.y);
        } else if (op == OP_ELS) {
            next = int(b.y);
        } else if (op == OP_TEX) {
            result = AgalSample(b.y, uintBitsToFloat(b.z), s1, d1x, d1y);
        } else if (op == OP_KIL) {
            if (s1.x < 0.0) discard;
#if defined(AGAL_COMPACT_DERIV)
        } else if (op == OP_DDX) {
            result = d1x;
        } else if (op == OP_DDY) {
            result = d1y;
#endif
        } else {
            result = AgalCompute(op, s1, s2);
#if defined(AGAL_COMPACT_DERIV)
            if (tracked) {
                vec4 d2x = second ? AgalCompactReadDx(a.w, 0u) : vec4(0.0);
                vec4 d2y = second ? AgalCompactReadDy(a.w, 0u) : vec4(0.0);
                rdx = AgalDerive(op, s1, s2, result, d1x, d2x);
                rdy = AgalDerive(op, s1, s2, result, d1y, d2y);
            }
#endif
        }
        if (((head >> 16) & 1u) != 0u) {
            uint destination = (head >> 6) & 63u;
            bvec4 mask = AgalMask((head >> 12) & 15u);
            AgalPutR(destination, result, mask);
#if defined(AGAL_COMPACT_DERIV)
            if (tracked) {
                AgalPutX(destination, rdx, mask);
                AgalPutY(destination, rdy, mask);
            }
#endif
        }
        pc = next;
    }
    uint outputSlot = uint(max(_AgalFragmentInfo.w, 0.0));
    o0 = AgalPickR(outputSlot);
#if defined(AGAL_MRT)
    o1 = AgalPickR(outputSlot + 1u);
    o2 = AgalPickR(outputSlot + 2u);
    o3 = AgalPickR(outputSlot + 3u);
#else
    o1 = vec4(0.0);
    o2 = vec4(0.0);
    o3 = vec4(0.0);
#endif
}
#endif

void main() {
    vec4 o0;
    vec4 o1;
    vec4 o2;
    vec4 o3;
#if defined(AGAL_COMPACT) || defined(AGAL_COMPACT_DERIV)
    AgalRunCompact(o0, o1, o2, o3);
#else
    AgalRunGeneric(o0, o1, o2, o3);
#endif
    SV_Target0 = o0;
#if defined(AGAL_MRT)
    SV_Target1 = o1;
    SV_Target2 = o2;
    SV_Target3 = o3;
#endif
}
)GLSL";

const char kCompositeVertex[] = R"GLSL(out highp vec2 v_uv;
void main() {
    int c = gl_VertexID % 6;
    vec2 local = vec2((c == 1 || c == 2 || c == 4) ? 1.0 : 0.0, (c == 2 || c == 4 || c == 5) ? 1.0 : 0.0);
    gl_Position = UnityObjectToClipPos(vec3(local, 0.0));
    v_uv = local;
}
)GLSL";

const char kCompositeFragment[] = R"GLSL(uniform highp sampler2D _MainTex;
in highp vec2 v_uv;
layout(location = 0) out highp vec4 SV_Target0;
void main() {
    ivec2 size = textureSize(_MainTex, 0);
    ivec2 texel = clamp(ivec2(floor(v_uv * vec2(size))), ivec2(0), size - 1);
    SV_Target0 = vec4(texelFetch(_MainTex, texel, 0).rgb, 1.0);
}
)GLSL";

const char kCopyVertex[] = R"GLSL(void main() {
    int id = gl_VertexID;
    vec2 corner = vec2(float((id << 1) & 2), float(id & 2));
    gl_Position = vec4(2.0 * corner - 1.0, 0.5, 1.0);
}
)GLSL";

const char kCopyFragment[] = R"GLSL(uniform highp sampler2D _MainTex;
uniform highp vec4 _AgalCopyRegion;
layout(location = 0) out highp vec4 SV_Target0;
void main() {
    vec2 p = gl_FragCoord.xy;
    if (p.x >= _AgalCopyRegion.x || p.y >= _AgalCopyRegion.y) discard;
    SV_Target0 = texelFetch(_MainTex, ivec2(p), 0);
}
)GLSL";

const char* const kTextureNames[8] = {"_AgalTexture0", "_AgalTexture1", "_AgalTexture2", "_AgalTexture3",
                                      "_AgalTexture4", "_AgalTexture5", "_AgalTexture6", "_AgalTexture7"};
const char* const kCubeNames[8] = {"_AgalCube0", "_AgalCube1", "_AgalCube2", "_AgalCube3",
                                   "_AgalCube4", "_AgalCube5", "_AgalCube6", "_AgalCube7"};

}  // namespace AgalShaderText

void GenerateAgalSamplerSlots(std::string& out) {
    for (int n = 0; n < 8; ++n) {
        const std::string s = std::to_string(n);
        out += "#if defined(AGAL_CUBE" + s + ") || defined(AGAL_MIXED" + s + ")\n";
        out += "uniform highp samplerCube _AgalCube" + s + ";\n#endif\n";
        out += "#if !defined(AGAL_CUBE" + s + ")\n";
        out += "uniform highp sampler2D _AgalTexture" + s + ";\n#endif\n";
    }
    out +=
        "vec4 AgalSampleSlot(uint slot, bool cube, bool gradients, vec4 coordinate, vec4 dx, vec4 dy, float lod) {\n";
    out += "    switch (slot) {\n";
    for (int n = 0; n < 8; ++n) {
        const std::string s = std::to_string(n);
        out += n < 7 ? "    case " + s + "u: {\n" : std::string("    default: {\n");
        out += "#if defined(AGAL_CUBE" + s + ") || defined(AGAL_MIXED" + s + ")\n";
        out += "        if (cube) return gradients ? textureGrad(_AgalCube" + s +
               ", coordinate.xyz, dx.xyz, dy.xyz) : textureLod(_AgalCube" + s + ", coordinate.xyz, lod);\n";
        out += "#endif\n";
        out += "#if !defined(AGAL_CUBE" + s + ")\n";
        out += "        if (!cube) return gradients ? textureGrad(_AgalTexture" + s +
               ", coordinate.xy, dx.xy, dy.xy) : textureLod(_AgalTexture" + s + ", coordinate.xy, lod);\n";
        out += "#endif\n";
        out += "        return vec4(0.0);\n    }\n";
    }
    out += "    }\n    return vec4(0.0);\n}\n";
}

void GenerateAgalRegisterFile(std::string& out, const char* prefix) {
    const std::string p(prefix);
    out += "vec4 ";
    for (int i = 0; i < 16; ++i) out += (i > 0 ? ", " : "") + p + std::to_string(i);
    out += ";\n";
    out += "void AgalClear" + p + "() {\n";
    for (int i = 0; i < 16; ++i) out += "    " + p + std::to_string(i) + " = vec4(0.0);\n";
    out += "}\n";
    out += "vec4 AgalPick" + p + "(uint i) {\n    switch (i) {\n";
    for (int i = 0; i < 15; ++i) out += "    case " + std::to_string(i) + "u: return " + p + std::to_string(i) + ";\n";
    out += "    default: return " + p + "15;\n    }\n}\n";
    out += "// Writes v into slot i where w is set.\n";
    out += "void AgalPut" + p + "(uint i, vec4 v, bvec4 w) {\n    switch (i) {\n";
    for (int i = 0; i < 15; ++i) {
        const std::string r = p + std::to_string(i);
        out += "    case " + std::to_string(i) + "u: " + r + " = mix(" + r + ", v, w); break;\n";
    }
    out += "    default: " + p + "15 = mix(" + p + "15, v, w); break;\n    }\n}\n";
}

const std::string& Stage3DVertexSource() {
    static const std::string text = std::string(AgalShaderText::kHeader) + AgalShaderText::kVertexProgram;
    return text;
}

const std::string& BuildStage3DFragmentSource() {
    static const std::string text = [] {
        std::string built(AgalShaderText::kHeader);
        built += AgalShaderText::kFragmentDeclarations;
        GenerateAgalSamplerSlots(built);
        built += "#if defined(AGAL_COMPACT) || defined(AGAL_COMPACT_DERIV)\n";
        GenerateAgalRegisterFile(built, "R");
        built += "#if defined(AGAL_COMPACT_DERIV)\n";
        GenerateAgalRegisterFile(built, "X");
        GenerateAgalRegisterFile(built, "Y");
        built += "#endif\n#endif\n";
        built += AgalShaderText::kFragmentProgram;
        return built;
    }();
    return text;
}

void BuildStage3DDefinition(ShaderDefinition& definition) {
    definition.name = "Hidden/Veltrane/Stage3D";
    definition.resourceNames = {"VeltraneStage3D"};
    definition.renderQueue = 2000;
    std::vector<ShaderPropertyDefinition>& properties = definition.properties;
    properties.push_back(FloatProperty("_AgalCull", 0));
    properties.push_back(FloatProperty("_AgalZWrite", 1));
    properties.push_back(FloatProperty("_AgalZTest", 2));
    properties.push_back(FloatProperty("_AgalColorMask", 15));
    properties.push_back(FloatProperty("_AgalSrcBlend", 1));
    properties.push_back(FloatProperty("_AgalDstBlend", 0));
    properties.push_back(FloatProperty("_AgalSrcBlendAlpha", 1));
    properties.push_back(FloatProperty("_AgalDstBlendAlpha", 0));
    properties.push_back(FloatProperty("_AgalStencilRef", 0));
    properties.push_back(FloatProperty("_AgalStencilReadMask", 255));
    properties.push_back(FloatProperty("_AgalStencilWriteMask", 255));
    properties.push_back(FloatProperty("_AgalStencilCompFront", 8));
    properties.push_back(FloatProperty("_AgalStencilPassFront", 0));
    properties.push_back(FloatProperty("_AgalStencilFailFront", 0));
    properties.push_back(FloatProperty("_AgalStencilZFailFront", 0));
    properties.push_back(FloatProperty("_AgalStencilCompBack", 8));
    properties.push_back(FloatProperty("_AgalStencilPassBack", 0));
    properties.push_back(FloatProperty("_AgalStencilFailBack", 0));
    properties.push_back(FloatProperty("_AgalStencilZFailBack", 0));
    for (const char* name : AgalShaderText::kTextureNames) properties.push_back(TextureProperty(name, "black"));
    for (const char* name : AgalShaderText::kCubeNames) properties.push_back(CubeProperty(name));
    properties.push_back(TextureProperty("_MainTex", "black"));

    ShaderPassDefinition agal;
    agal.name = "AGAL";
    agal.blendEnabled = true;
    agal.stencilEnabled = true;
    agal.state[kStateCull] = {0, "_AgalCull"};
    agal.state[kStateZWrite] = {0, "_AgalZWrite"};
    agal.state[kStateZTest] = {0, "_AgalZTest"};
    agal.state[kStateColorMask] = {0, "_AgalColorMask"};
    agal.state[kStateSrcBlend] = {0, "_AgalSrcBlend"};
    agal.state[kStateDstBlend] = {0, "_AgalDstBlend"};
    agal.state[kStateSrcBlendAlpha] = {0, "_AgalSrcBlendAlpha"};
    agal.state[kStateDstBlendAlpha] = {0, "_AgalDstBlendAlpha"};
    agal.state[kStateBlendOp] = {0, nullptr};
    agal.state[kStateBlendOpAlpha] = {0, nullptr};
    agal.state[kStateStencilRef] = {0, "_AgalStencilRef"};
    agal.state[kStateStencilReadMask] = {0, "_AgalStencilReadMask"};
    agal.state[kStateStencilWriteMask] = {0, "_AgalStencilWriteMask"};
    agal.state[kStateStencilCompFront] = {0, "_AgalStencilCompFront"};
    agal.state[kStateStencilPassFront] = {0, "_AgalStencilPassFront"};
    agal.state[kStateStencilFailFront] = {0, "_AgalStencilFailFront"};
    agal.state[kStateStencilZFailFront] = {0, "_AgalStencilZFailFront"};
    agal.state[kStateStencilCompBack] = {0, "_AgalStencilCompBack"};
    agal.state[kStateStencilPassBack] = {0, "_AgalStencilPassBack"};
    agal.state[kStateStencilFailBack] = {0, "_AgalStencilFailBack"};
    agal.state[kStateStencilZFailBack] = {0, "_AgalStencilZFailBack"};
    agal.keywordGroups.push_back({{"__", "AGAL_COMPACT", "AGAL_COMPACT_DERIV"}, true});
    agal.keywordGroups.push_back({{"__", "AGAL_MRT"}, true});
    for (int n = 0; n < 8; ++n) {
        agal.keywordGroups.push_back({{"__", "AGAL_CUBE" + std::to_string(n), "AGAL_MIXED" + std::to_string(n)}, true});
    }
    agal.vertexSource = Stage3DVertexSource().c_str();
    agal.fragmentSource = BuildStage3DFragmentSource().c_str();
    definition.passes.push_back(agal);

    ShaderPassDefinition composite;
    composite.name = "COMPOSITE";
    SetPlainState(composite);
    composite.vertexSource = AgalShaderText::kCompositeVertex;
    composite.fragmentSource = AgalShaderText::kCompositeFragment;
    definition.passes.push_back(composite);

    ShaderPassDefinition copy;
    copy.name = "COPY";
    SetPlainState(copy);
    copy.vertexSource = AgalShaderText::kCopyVertex;
    copy.fragmentSource = AgalShaderText::kCopyFragment;
    definition.passes.push_back(copy);
}

}  // namespace Veltrane::Gfx::BuiltinShaders
