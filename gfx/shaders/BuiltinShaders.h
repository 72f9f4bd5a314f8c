// The built-in shader library: ten shader definitions and the common GLSL header.
#pragma once

#include <string>
#include <vector>

#include "gfx/Shader.h"

namespace Veltrane::Gfx::BuiltinShaders {

// The ten built-in definitions, always in the same order.
const std::vector<const ShaderDefinition*>& All();

const ShaderDefinition* Vector();
const ShaderDefinition* VectorAvm2();
const ShaderDefinition* Filter();
const ShaderDefinition* Stage3D();
const ShaderDefinition* SurfaceBlit();
const ShaderDefinition* PresentationCopy();
const ShaderDefinition* AlphaConvert();
const ShaderDefinition* LibraryGlass();
const ShaderDefinition* OpeningVideo();
const ShaderDefinition* BlitCopy();

// Compiled after the preamble of every stage of every shader.
const std::string& CommonHeader();
// Vertex text shared by the filter, alpha-convert and library-glass passes.
const char* QuadVertexSource();

void BuildVectorDefinition(ShaderDefinition& definition, int avm2);
void BuildFilterDefinition(ShaderDefinition& definition);
void BuildStage3DDefinition(ShaderDefinition& definition);
void BuildSurfaceBlitDefinition(ShaderDefinition& definition);
void BuildPresentationCopyDefinition(ShaderDefinition& definition);
void BuildAlphaConvertDefinition(ShaderDefinition& definition);
void BuildLibraryGlassDefinition(ShaderDefinition& definition);
void BuildOpeningVideoDefinition(ShaderDefinition& definition);
void BuildBlitCopyDefinition(ShaderDefinition& definition);

// Stage3D texts (the AGAL pass).
const std::string& Stage3DVertexSource();
const std::string& BuildStage3DFragmentSource();
void GenerateAgalSamplerSlots(std::string& out);
void GenerateAgalRegisterFile(std::string& out, const char* prefix);

// Helpers for the builders.
void SetPlainState(ShaderPassDefinition& pass);
void SetPropertyDrivenState(ShaderPassDefinition& pass);
ShaderPropertyDefinition FloatProperty(const char* name, float value);
ShaderPropertyDefinition VectorProperty(const char* name, float x, float y, float z, float w);
ShaderPropertyDefinition TextureProperty(const char* name, const char* defaultTexture);
ShaderPropertyDefinition CubeProperty(const char* name);
// The twelve blend and stencil properties, in the vector and filter order.
void AddBlendStencilProperties(std::vector<ShaderPropertyDefinition>& properties);

}  // namespace Veltrane::Gfx::BuiltinShaders
