#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/GraphicsBuffer.h"
#include "gfx/Material.h"
#include "gfx/Matrix4x4.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

constexpr uint32_t kAgalIdentity = 0xE4u << 10;

uint32_t AgalTestHead(uint32_t op, uint32_t destination, bool second = false) {
    return op | (destination << 6) | (15u << 12) | (1u << 16) | (second ? 1u << 17 : 0u);
}

uint32_t AgalTestOperand(uint32_t kind, uint32_t index) { return kind | (index << 2) | kAgalIdentity; }

struct AgalTestToken {
    std::array<uint32_t, 8> words{};
};

std::shared_ptr<GraphicsBuffer> AgalTestCode(const std::vector<AgalTestToken>& tokens) {
    auto buffer = std::make_shared<GraphicsBuffer>(0, static_cast<int32_t>(tokens.size() * 2), 16);
    for (size_t t = 0; t < tokens.size(); ++t)
        buffer->SetData(tokens[t].words.data(), static_cast<int64_t>(t) * 32, 32);
    return buffer;
}

class AgalInterpreterTest : public Testing::GLContextTest {
protected:
    void TearDown() override {
        GLState::SetRenderTarget(nullptr, 0, -1);
        GLState::Reset();
    }

    // Draws one full-target triangle through the AGAL pass and returns the centre pixel.
    uint32_t DrawAgal(const std::vector<AgalTestToken>& vertexTokens, const std::vector<AgalTestToken>& fragmentTokens,
                      const std::vector<std::string>& keywords, float varyings = 0, float outputSlot = 0,
                      const std::vector<uint32_t>& byteStream = {}) {
        auto target = std::make_shared<RenderTexture>(4, 4, 0, 0);
        EXPECT_TRUE(target->Create());
        GLState::SetRenderTarget(target.get(), 0, -1);
        GLState::SetViewport(0, 0, 4, 4);
        const float clear[4] = {0, 0, 0, 0};
        GLState::Clear(1, clear, 0, 1);

        auto material = std::make_shared<Material>(Shader::Find("Hidden/Veltrane/Stage3D"));
        for (const std::string& keyword : keywords) material->EnableKeyword(keyword);
        MaterialPropertyBlock& p = material->properties;
        auto indices = std::make_shared<GraphicsBuffer>(0, 2, 4);
        const uint32_t indexWords[2] = {0u | (1u << 16), 2u};
        indices->SetData(indexWords, 0, 8);
        auto stream = std::make_shared<GraphicsBuffer>(0, 9, 4);
        const float positions[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
        stream->SetData(positions, 0, sizeof(positions));
        p.SetBuffer(Shader::PropertyToID("_AgalIndices"), indices);
        p.SetBuffer(Shader::PropertyToID("_AgalStream0"), stream);
        p.SetBuffer(Shader::PropertyToID("_AgalVertexCode"), AgalTestCode(vertexTokens));
        p.SetBuffer(Shader::PropertyToID("_AgalFragmentCode"), AgalTestCode(fragmentTokens));
        const float attributeMask = byteStream.empty() ? 1.0f : 3.0f;
        if (!byteStream.empty()) {
            auto bytes = std::make_shared<GraphicsBuffer>(0, static_cast<int32_t>(byteStream.size()), 4);
            bytes->SetData(byteStream.data(), 0, static_cast<int64_t>(byteStream.size() * 4));
            p.SetBuffer(Shader::PropertyToID("_AgalStream1"), bytes);
        }
        p.SetVector(Shader::PropertyToID("_AgalVertexInfo"), static_cast<float>(vertexTokens.size()), attributeMask, 0,
                    0);
        p.SetVector(Shader::PropertyToID("_AgalFragmentInfo"), static_cast<float>(fragmentTokens.size()), 0, varyings,
                    outputSlot);
        std::vector<std::array<float, 4>> streams(8, {0, 0, 0, 0});
        streams[0] = {0, 12, 3, 0};
        streams[1] = {0, 4, 5, 0};
        p.SetVectorArray(Shader::PropertyToID("_AgalStreams"), streams.data(), streams.size());
        std::vector<std::array<float, 4>> fc = {{0.2f, 0.4f, 0.6f, 0.8f}, {1, 1, 1, 1}, {1, 1, 1, 2}};
        p.SetVectorArray(Shader::PropertyToID("_AgalFC"), fc.data(), fc.size());
        p.SetVector(Shader::PropertyToID("_AgalDraw"), 0, 1, 0, 0);
        const Matrix4x4 identity;
        EXPECT_TRUE(Material::SetPass(material.get(), 0, nullptr, identity.m));
        Graphics::DrawProceduralNow(0, 3, 1);
        uint32_t pixel = 0;
        EXPECT_TRUE(target->ReadPixels32(2, 2, 1, 1, &pixel));
        return pixel;
    }
};

AgalTestToken AgalTestMov(uint32_t destination, uint32_t kind, uint32_t index) {
    AgalTestToken token;
    token.words[0] = AgalTestHead(0x00, destination);
    token.words[1] = AgalTestOperand(kind, index);
    return token;
}

TEST_F(AgalInterpreterTest, MovesTheVertexAndTheFragmentConstant) {
    const std::vector<AgalTestToken> vertex = {AgalTestMov(34, 0, 0)};
    const std::vector<AgalTestToken> fragment = {AgalTestMov(36, 1, 0)};
    const uint32_t expected = 51u | (102u << 8) | (153u << 16) | (204u << 24);
    EXPECT_EQ(DrawAgal(vertex, fragment, {}), expected);
    // Compact form: the output register is slot 0 of the renumbered file.
    const std::vector<AgalTestToken> compact = {AgalTestMov(0, 1, 0)};
    EXPECT_EQ(DrawAgal(vertex, compact, {"AGAL_COMPACT"}, 0, 0), expected);
}

TEST_F(AgalInterpreterTest, ByteStreamLoadsNormalisedBytesThroughAVarying) {
    const std::vector<AgalTestToken> vertex = {AgalTestMov(34, 0, 0), AgalTestMov(35, 0, 1)};
    const std::vector<AgalTestToken> fragment = {AgalTestMov(36, 0, 0)};
    const uint32_t bytes = 0xFFu | (0x00u << 8) | (0x80u << 16) | (0x40u << 24);
    EXPECT_EQ(DrawAgal(vertex, fragment, {}, 0, 0, {bytes, bytes, bytes}), bytes);
    // Compact: v0 is slot 0, the output slot 1.
    const std::vector<AgalTestToken> compact = {AgalTestMov(1, 0, 0)};
    EXPECT_EQ(DrawAgal(vertex, compact, {"AGAL_COMPACT"}, 1, 1, {bytes, bytes, bytes}), bytes);
}

TEST_F(AgalInterpreterTest, BackwardJumpCannotHangTheLoop) {
    // ife fc1, fc2 is false (1 != 2), so it jumps back to itself for ever
    // unless the loop is bounded by the token count.
    AgalTestToken loop;
    loop.words[0] = 0x1Cu | (1u << 17);
    loop.words[1] = AgalTestOperand(1, 1);
    loop.words[3] = AgalTestOperand(1, 2);
    loop.words[5] = 0;
    const std::vector<AgalTestToken> vertex = {AgalTestMov(34, 0, 0)};
    const std::vector<AgalTestToken> fragment = {loop, AgalTestMov(36, 1, 0)};
    EXPECT_EQ(DrawAgal(vertex, fragment, {}), 0u);
    const std::vector<AgalTestToken> compact = {loop, AgalTestMov(0, 1, 0)};
    EXPECT_EQ(DrawAgal(vertex, compact, {"AGAL_COMPACT"}), 0u);
}

}  // namespace
}  // namespace Veltrane::Gfx
