#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "gfx/Material.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/Texture2D.h"

namespace Veltrane::Gfx {
namespace {

TEST(MaterialPropertyBlockTest, KindChangesDropOldContentAndCountEveryCall) {
    MaterialPropertyBlock block;
    block.SetFloat(1, 2.0f);
    block.SetVector(1, 1, 2, 3, 4);
    EXPECT_EQ(block.Find(1)->kind, 2u);
    EXPECT_EQ(block.Find(1)->vector[3], 4.0f);
    block.SetFloat(1, 5.0f);
    const ShaderPropertyValue* value = block.Find(1);
    EXPECT_EQ(value->kind, 1u);
    EXPECT_EQ(value->vector[0], 5.0f);
    EXPECT_EQ(value->vector[1], 0.0f);
    EXPECT_EQ(block.GetChangeCount(), 3u);
    block.SetFloat(1, 5.0f);
    EXPECT_EQ(block.GetChangeCount(), 4u);
    block.Remove(99);
    EXPECT_EQ(block.GetChangeCount(), 4u);
    block.Remove(1);
    EXPECT_EQ(block.GetChangeCount(), 5u);
    block.Clear();
    EXPECT_EQ(block.GetChangeCount(), 5u);
    EXPECT_EQ(block.Find(1), nullptr);
}

TEST(MaterialPropertyBlockTest, TextureReferencesAreSharedOrRaw) {
    MaterialPropertyBlock block;
    auto texture = std::make_shared<Texture2D>(2, 2, 2);
    block.SetTexture(3, texture);
    EXPECT_EQ(texture.use_count(), 2);
    block.SetFloat(3, 1.0f);
    EXPECT_EQ(texture.use_count(), 1);
    block.SetTextureRef(3, texture.get());
    EXPECT_EQ(block.Find(3)->textureRef, texture);
    Texture2D unowned(2, 2, 2);
    block.SetTextureRef(4, &unowned);
    EXPECT_EQ(block.Find(4)->texture, &unowned);
    EXPECT_EQ(block.Find(4)->textureRef, nullptr);
    block.SetTemporaryTexture(4, 77);
    EXPECT_TRUE(block.Find(4)->temporary);
    EXPECT_EQ(block.Find(4)->texture, nullptr);
    const std::array<float, 4> vectors[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    block.SetVectorArray(5, vectors, 2);
    MaterialPropertyBlock copy = block;
    EXPECT_EQ(copy.GetChangeCount(), block.GetChangeCount());
    EXPECT_EQ(copy.Find(5)->vectorArray[1][2], 7.0f);
    EXPECT_EQ(copy.Find(3)->textureRef, texture);
}

TEST(MaterialTest, KeywordsCopiesAndLiveCount) {
    const int64_t live = Material::GetLiveCount();
    auto shader = Shader::Find("Veltrane/Vector");
    Material material(shader);
    EXPECT_EQ(material.name, "Veltrane/Vector");
    EXPECT_EQ(material.renderQueue, -1);
    material.EnableKeyword("VELTRANE_TEXTURE");
    material.EnableKeyword("VELTRANE_TEXTURE");
    EXPECT_EQ(material.keywords.size(), 1u);
    EXPECT_EQ(material.keywordChangeCount, 1u);
    material.DisableKeyword("ABSENT");
    EXPECT_EQ(material.keywordChangeCount, 1u);
    material.SetKeyword("B", true);
    material.SetKeyword("VELTRANE_TEXTURE", false);
    EXPECT_EQ(material.keywords, std::vector<std::string>{"B"});
    EXPECT_EQ(material.keywordChangeCount, 3u);
    auto texture = std::make_shared<Texture2D>(2, 2, 2);
    material.properties.SetTexture(Shader::PropertyToID("_MainTex"), texture);
    Material copy(material);
    EXPECT_EQ(copy.keywordChangeCount, 4u);
    EXPECT_EQ(copy.shader, material.shader);
    EXPECT_EQ(copy.properties.Find(Shader::PropertyToID("_MainTex"))->textureRef, texture);
    EXPECT_EQ(Material::GetLiveCount(), live + 2);
    testing::internal::CaptureStderr();
    {
        Material empty(nullptr);
        EXPECT_TRUE(empty.name.empty());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Veltrane] error: Material created without a shader.\n");
}

TEST(NamedTemporaryTest, TakeReturnsTheTextureOnce) {
    auto texture = std::make_shared<RenderTexture>(8, 8, 0, 0);
    RegisterNamedTemporary(4242, texture);
    EXPECT_EQ(FindNamedTemporary(4242), texture);
    EXPECT_EQ(TakeNamedTemporary(4242), texture);
    EXPECT_EQ(TakeNamedTemporary(4242), nullptr);
    EXPECT_EQ(FindNamedTemporary(4242), nullptr);
}

}  // namespace
}  // namespace Veltrane::Gfx
