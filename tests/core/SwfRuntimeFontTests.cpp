#include <gtest/gtest.h>

#include "base/SwfCaseMapping.h"
#include "display/TextFieldObject.h"
#include "tags/SwfFontCharacter.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

std::shared_ptr<Tags::SwfFontCharacter> Font(std::uint16_t id, const std::u16string& name, bool bold, bool italic,
                                             bool withGlyph = true) {
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->Id = id;
    font->FontName = name;
    font->Bold = bold;
    font->Italic = italic;
    if (withGlyph) font->Glyphs.push_back(nullptr);
    return font;
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        runtime->Load(SimpleMovie(), Core::SwfQuality::High, false, false);
        context = runtime->movieContexts[0];
        movie = context->movie;
    }

    void Add(const std::shared_ptr<Tags::SwfFontCharacter>& font, bool listed) {
        movie->Characters.Set(font->Id, font);
        if (listed) {
            const std::u16string lower =
                Types::SwfCaseMapping::ChangeCase(font->FontName.data(), font->FontName.size(), false);
            movie->FontNames.Set(Tags::SwfFontKey{lower, font->Bold, font->Italic}, font->Id);
        }
    }

    RuntimeHolder runtime;
    Core::SwfMovieContext* context = nullptr;
    std::shared_ptr<Tags::SwfMovie> movie;
};

TEST_F(Fonts, StyledFallbackFindsTheRegularFont) {
    Add(Font(10, u"Verdana", false, false), true);
    const Core::SwfFontResult result = runtime->ResolveFontByName(context, u"Verdana", true, false);
    ASSERT_NE(result.font, nullptr);
    EXPECT_EQ(result.font->Id, 10);
    EXPECT_EQ(result.movieIndex, 0);
}

TEST_F(Fonts, ScanMatchesNamesInAnyCaseAndScoresStyles) {
    Add(Font(11, u"Comic", true, false), false);
    Add(Font(12, u"COMIC", false, true), false);
    const Core::SwfFontResult result = runtime->ResolveFontByName(context, u"comic", true, true);
    ASSERT_NE(result.font, nullptr);
    EXPECT_EQ(result.font->Id, 11);  // bold scores 2, italic 1
}

TEST_F(Fonts, DefineFont4IsNeverGivenToTextFields) {
    auto cff = Font(13, u"Engine", false, false);
    cff->IsCff = true;
    Add(cff, true);
    EXPECT_EQ(runtime->ResolveFontByName(context, u"Engine", false, false).font, nullptr);
    EXPECT_EQ(runtime->FontById(context, 13).font, nullptr);
    EXPECT_EQ(runtime->FontById(context, 13).movieIndex, -1);
}

TEST_F(Fonts, MissesAreCachedUntilTheMovieGainsCharacters) {
    EXPECT_EQ(runtime->ResolveFontByName(context, u"Later", false, false).font, nullptr);
    EXPECT_EQ(context->fontCache.Count(), 1);
    Add(Font(14, u"Later", false, false), false);
    EXPECT_NE(runtime->ResolveFontByName(context, u"Later", false, false).font, nullptr);
}

TEST_F(Fonts, OutlineFontsByName) {
    auto placeholder = Font(20, u"Face\0\0", false, false, false);
    auto outlined = Font(21, u"Face", false, false);
    Add(outlined, true);
    movie->Characters.Set(20, placeholder);
    Core::SwfMovieContext* owner = nullptr;
    std::shared_ptr<Tags::SwfFontCharacter> found;
    // A glyph-less font never gets substituted by this search itself...
    EXPECT_FALSE(runtime->FindOutlineFont(context, placeholder, owner, found));
    // ...a font whose table entry points back to itself is refused...
    EXPECT_FALSE(runtime->FindOutlineFont(context, outlined, owner, found));
    // ...and another outlined font of the same name and style is found.
    auto other = Font(22, u"Face", false, false);
    movie->Characters.Set(22, other);
    EXPECT_TRUE(runtime->FindOutlineFont(context, other, owner, found));
    EXPECT_EQ(found, outlined);
    EXPECT_EQ(owner, context);
}

TEST_F(Fonts, TextFieldsGetTheirEmbeddedFontRefreshed) {
    Add(Font(15, u"Embedded", false, false), true);
    Display::TextFieldObject* field = runtime->CreateScriptTextField(runtime->rootClip, u"t", 3, 0, 0, 10, 10);
    field->fontName = u"Embedded";
    field->embedFonts = false;
    runtime->RefreshTextFieldFont(field);
    EXPECT_EQ(field->fontCharacter, nullptr);
    EXPECT_EQ(field->fontContextId, -1);
    field->embedFonts = true;
    runtime->RefreshTextFieldFont(field);
    ASSERT_NE(field->fontCharacter, nullptr);
    EXPECT_EQ(field->fontCharacter->Id, 15);
    EXPECT_EQ(field->fontContextId, 0);

    const auto [font, index] = field->fontResolver(*field, u"Embedded", false, false);
    EXPECT_EQ(font, field->fontCharacter);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(field->fontResolver(*field, u"", false, false).first, nullptr);
}

TEST_F(Fonts, StaticTextFontsByMovieAndId) {
    Add(Font(16, u"Static", false, false), false);
    EXPECT_NE(runtime->FontForMovie(0, 16), nullptr);
    EXPECT_NE(runtime->FontForMovie(42, 16), nullptr);  // unknown movie index: the main movie
    EXPECT_EQ(runtime->FontForMovie(0, 1), nullptr);    // a shape
}

}  // namespace
}  // namespace Veltrane::CoreTesting

namespace Veltrane::CoreTesting {
namespace {

TEST(FontsActionScript3, TheScriptMachineAnswersEvenForNamesTheMovieKnows) {
    SwfWriter writer(10);
    writer.FileAttributes(true);
    DefineEmptyFont(writer, 5, "Known", false, false);
    writer.ShowFrame();
    writer.End();
    RuntimeHolder runtime;
    runtime->Load(writer.Build(), Core::SwfQuality::High, false, false);
    auto* host = new FakeScriptHost();
    runtime->scriptMachines.reset(host);
    host->avm1 = false;
    host->avm2 = true;
    Display::TextFieldObject* field = runtime->CreateScriptTextField(runtime->rootClip, u"t", 1, 0, 0, 10, 10);
    EXPECT_EQ(runtime->ResolveRunFont(field, u"Known", false, false).font, nullptr);
    host->scriptFont = Font(9, u"Registered", false, false);
    const Core::SwfFontResult result = runtime->ResolveRunFont(field, u"Registered", false, false);
    EXPECT_EQ(result.font, host->scriptFont);
    EXPECT_EQ(result.movieIndex, 0);
    EXPECT_EQ(host->scriptFontRequests, (std::vector<std::u16string>{u"Known", u"Registered"}));
}

}  // namespace
}  // namespace Veltrane::CoreTesting
