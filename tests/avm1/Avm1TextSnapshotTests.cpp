#include <cmath>

#include "avm1/Avm1MovieClipObject.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1TextSnapshot.h"
#include "avm1/Avm1TextSnapshotObject.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/StaticTextObject.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfTextCharacter.h"
#include "tests/avm1/Avm1ClassTestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using namespace Avm1Testing;

// A font of em 1024 whose glyphs 0..3 stand for "a", "b", "c" and "d"
// (glyph 0 also for "z"); glyph 4 has no character. Advances 512 units.
std::shared_ptr<Tags::SwfFontCharacter> MakeFont(bool layout = true) {
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->FontName = u"Test";
    font->EmSize = 1024;
    font->HasLayout = layout;
    font->Ascent = 800;
    font->Descent = 200;
    for (int i = 0; i < 5; ++i) {
        auto glyph = std::make_shared<Tags::SwfGlyph>();
        glyph->Advance = 512;
        font->Glyphs.push_back(glyph);
    }
    font->CodeTable.Set(u'a', 0);
    font->CodeTable.Set(u'z', 0);
    font->CodeTable.Set(u'b', 1);
    font->CodeTable.Set(u'c', 2);
    font->CodeTable.Set(u'd', 3);
    return font;
}

uint64_t Glyph(int32_t index, int32_t advance) {
    return static_cast<uint64_t>(static_cast<uint32_t>(index)) | static_cast<uint64_t>(static_cast<uint32_t>(advance))
                                                                     << 32;
}

std::shared_ptr<Tags::SwfTextRecord> Record(std::vector<uint64_t> glyphs, bool font = true, int32_t x = -1) {
    auto record = std::make_shared<Tags::SwfTextRecord>();
    record->HasFont = font;
    record->FontId = 1;
    record->TextHeight = 240;
    if (x >= 0) {
        record->HasXOffset = true;
        record->XOffset = x;
    }
    record->Glyphs = std::move(glyphs);
    return record;
}

class Avm1TextSnapshotTest : public ClassTest {
protected:
    Display::StaticTextObject* AddText(Display::MovieClip* clip,
                                       std::vector<std::shared_ptr<Tags::SwfTextRecord>> records,
                                       std::shared_ptr<Tags::SwfFontCharacter> font = MakeFont()) {
        auto* text = GcNew<Display::StaticTextObject>();
        auto character = std::make_shared<Tags::SwfTextCharacter>();
        character->Records = std::move(records);
        text->textCharacter = character;
        text->fontResolver = [font](int32_t, uint16_t id) { return id == 1 ? font : nullptr; };
        clip->AddChild(text);
        return text;
    }
    Display::MovieClip* Clip() { return Keep(GcNew<Display::MovieClip>()); }
};

TEST_F(Avm1TextSnapshotTest, CollectsDirectStaticTextOnly) {
    Display::MovieClip* clip = Clip();
    EXPECT_EQ(Keep(Avm1TextSnapshot::Create(clip, {}))->Count(), 0);
    AddText(clip, {Record({Glyph(0, 100), Glyph(1, 100)})});
    auto* nested = GcNew<Display::MovieClip>();
    clip->AddChild(nested);
    AddText(nested, {Record({Glyph(2, 100)})});
    AddText(clip, {Record({Glyph(2, 100), Glyph(4, 100), Glyph(3, 100)})});
    Avm1TextSnapshot* snapshot = Keep(Avm1TextSnapshot::Create(clip, {}));
    EXPECT_EQ(Narrow(snapshot->text), "abcd");
    ASSERT_EQ(snapshot->chunks.size(), 2u);
    EXPECT_EQ(snapshot->chunks[1]->firstIndex, 2);
    // The unmapped glyph still took an ordinal.
    EXPECT_EQ(snapshot->glyphs[3]->ordinal, 2);
}

TEST_F(Avm1TextSnapshotTest, ChunkRules) {
    Display::MovieClip* clip = Clip();
    // No font before the first glyphs: nothing, even with a later font.
    AddText(clip, {Record({Glyph(0, 100)}, false), Record({Glyph(1, 100)})});
    // Pen: advance 0 takes the font's (512 * 240 / 1024 = 120); x offsets restart.
    AddText(clip, {Record({Glyph(0, 0), Glyph(1, 50)}, true, 1000), Record({Glyph(2, 10)}, false),
                   Record({Glyph(3, 10)}, false, 0)});
    Avm1TextSnapshot* snapshot = Keep(Avm1TextSnapshot::Create(clip, {}));
    ASSERT_EQ(Narrow(snapshot->text), "abcd");
    EXPECT_EQ(snapshot->glyphs[0]->x, 1000);
    EXPECT_EQ(snapshot->glyphs[0]->advance, 120);
    EXPECT_EQ(snapshot->glyphs[1]->x, 1120);
    EXPECT_EQ(snapshot->glyphs[2]->x, 1170);
    EXPECT_EQ(snapshot->glyphs[3]->x, 0);
    EXPECT_EQ(snapshot->glyphs[0]->character, u'a');  // 'z' and 'a' name glyph 0: the lower code
    EXPECT_FLOAT_EQ(snapshot->glyphs[0]->ascent, 187.5f);
    EXPECT_FLOAT_EQ(snapshot->glyphs[0]->descent, 46.875f);
    EXPECT_FALSE(Avm1TextSnapshot::Collect(nullptr));
    EXPECT_EQ(Narrow(*Avm1TextSnapshot::Collect(static_cast<Display::StaticTextObject*>(clip->children[1]))), "abcd");
    auto* unmapped = AddText(Clip(), {Record({Glyph(4, 10)})});
    EXPECT_FALSE(Avm1TextSnapshot::Collect(unmapped));
}

TEST_F(Avm1TextSnapshotTest, TextSearchAndSelection) {
    Display::MovieClip* clip = Clip();
    auto* first = AddText(clip, {Record({Glyph(0, 10), Glyph(1, 10)})});
    AddText(clip, {Record({Glyph(2, 10), Glyph(3, 10), Glyph(0, 10)})});
    first->SetGlyphSelected(0, true);
    Avm1TextSnapshot* snapshot = Keep(Avm1TextSnapshot::Create(clip, {}));
    EXPECT_FALSE(snapshot->GetSelected(0, 5));  // a new snapshot clears what it collects
    EXPECT_EQ(Narrow(snapshot->GetText(3, 1, false)), "d");
    EXPECT_EQ(Narrow(snapshot->GetText(-4, 99, false)), "abcda");
    EXPECT_EQ(Narrow(snapshot->GetText(7, 8, false)), "a");
    EXPECT_EQ(Narrow(snapshot->GetText(1, 3, true)), "b\nc");
    EXPECT_EQ(Narrow(snapshot->GetText(0, 2, true)), "ab");
    EXPECT_EQ(snapshot->FindText(0, u"CD", false), 2);
    EXPECT_EQ(snapshot->FindText(0, u"CD", true), -1);
    EXPECT_EQ(snapshot->FindText(-1, u"a", true), -1);
    EXPECT_EQ(snapshot->FindText(5, u"a", true), -1);
    EXPECT_EQ(snapshot->FindText(1, u"a", true), 4);
    EXPECT_EQ(snapshot->FindText(0, u"", true), -1);
    snapshot->SetSelected(0, 1, true);
    snapshot->SetSelected(4, 5, true);
    EXPECT_EQ(Narrow(snapshot->GetSelectedText(true)), "a\na");
    EXPECT_EQ(Narrow(snapshot->GetSelectedText(false)), "aa");
    EXPECT_TRUE(snapshot->GetSelected(0, 0));
    snapshot->SetSelectColor(0x12345678);
    EXPECT_EQ(first->selectionColor.r, 0x34);
    EXPECT_EQ(first->selectionColor.b, 0x78);
    Avm1TextSnapshot* empty = Keep(Avm1TextSnapshot::Create(Clip(), {}));
    empty->SetSelected(0, 0, true);
    EXPECT_EQ(Narrow(empty->GetText(0, 5, false)), "");
    EXPECT_EQ(empty->HitTestTextNearPos(0, 0, 100), -1);
}

TEST_F(Avm1TextSnapshotTest, RunInfoAndHitTest) {
    Display::MovieClip* clip = Clip();
    auto* text = AddText(clip, {Record({Glyph(0, 0), Glyph(1, 0), Glyph(2, 0)}, true, 20)});
    Types::Matrix2D placed;
    placed.tx = 100;
    placed.ty = 40;
    text->matrix = placed;
    Avm1TextSnapshot* snapshot = Keep(Avm1TextSnapshot::Create(clip, {}));
    auto runs = snapshot->GetTextRunInfo(0, 0, {});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].matrix_tx, 6);
    EXPECT_EQ(runs[0].matrix_ty, 2);
    EXPECT_EQ(runs[0].height, 12);
    EXPECT_EQ(Narrow(runs[0].font), "Test");
    EXPECT_EQ(runs[0].color, 0xFF000000u);
    EXPECT_EQ(snapshot->GetTextRunInfo(2, -5, {}).at(0).indexInRun, 2);
    EXPECT_EQ(snapshot->GetTextRunInfo(0, 2147483647, {}).size(), 3u);
    // Glyph 1's box: x 100+140..100+260 twips, y 40-187.5..40+46.875: pixels 12..18, about -7.4..4.3.
    EXPECT_EQ(snapshot->HitTestTextNearPos(10, 0, 0), 0);
    EXPECT_EQ(snapshot->HitTestTextNearPos(15, 0, 0), 1);
    EXPECT_EQ(snapshot->HitTestTextNearPos(15, 20, 0), -1);
    EXPECT_EQ(snapshot->HitTestTextNearPos(100, 100, 0), -1);
    EXPECT_EQ(snapshot->HitTestTextNearPos(100, 0, 1000), 2);
    EXPECT_EQ(snapshot->HitTestTextNearPos(NAN, 0, 1000), -1);
    // Fonts without layout are never hit.
    Display::MovieClip* plain = Clip();
    AddText(plain, {Record({Glyph(0, 100)})}, MakeFont(false));
    EXPECT_EQ(Keep(Avm1TextSnapshot::Create(plain, {}))->HitTestTextNearPos(0, 0, 1000), -1);
}

class Avm1TextSnapshotClassTest : public Avm1TextSnapshotTest {
protected:
    Avm1Context* Make(int version) {
        return ClassContext(version, [](Avm1Context* c) { Avm1TextSnapshotBuiltins::Install(c); });
    }
};

TEST_F(Avm1TextSnapshotClassTest, ScriptClass) {
    Avm1Context* context = Make(8);
    Display::MovieClip* clip = Clip();
    AddText(clip, {Record({Glyph(0, 10), Glyph(1, 10), Glyph(2, 10)})});
    Avm1Object* clipObject = Keep(Avm1MovieClipObject::Create(clip, context));
    clipObject->SetPrototype(context->GetMovieClipPrototype());
    const Avm1Value snapshot = Call(Avm1Value::Object(clipObject), "getTextSnapshot", context);
    ASSERT_TRUE(snapshot.IsObject());
    EXPECT_EQ(Call(snapshot, "getCount", context)._number, 3);
    EXPECT_TRUE(Call(snapshot, "getCount", context, {N(1)}).IsUndefined());
    EXPECT_TRUE(Call(snapshot, "getText", context, {N(0)}).IsUndefined());
    EXPECT_TRUE(Call(snapshot, "getText", context, {N(0), N(1), B(true), N(4)}).IsUndefined());
    EXPECT_EQ(Text(Call(snapshot, "getText", context, {N(0), N(1)}), context), "a");
    EXPECT_EQ(Call(snapshot, "findText", context, {N(0), S("C"), B(false)})._number, 2);
    EXPECT_EQ(Call(snapshot, "findText", context, {N(0), N(5), B(false)})._number, -1);
    Call(snapshot, "setSelected", context, {N(1), N(2), B(true)});
    EXPECT_EQ(Text(Call(snapshot, "getSelectedText", context), context), "b");
    Call(snapshot, "setSelectColor", context, {N(-1)});
    auto* text = static_cast<Display::StaticTextObject*>(clip->children[0]);
    EXPECT_EQ(text->selectionColor.g, 255);
    EXPECT_EQ(text->selectionColor.b, 255);
    Call(snapshot, "setSelectColor", context);
    EXPECT_EQ(text->selectionColor.b, 0);
    const Avm1Value runs = Call(snapshot, "getTextRunInfo", context, {N(0), N(1)});
    const Avm1Value run = Get(runs, "1", context);
    EXPECT_EQ(Get(run, "indexInRun", context)._number, 1);
    EXPECT_FALSE(run.AsObject()->HasOwnMember(u"indexInRun", context));
    EXPECT_TRUE(Get(run, "selected", context)._number != 0);
    EXPECT_EQ(Text(Get(run, "corner0x", context), context), Text(Get(run, "corner3x", context), context));
    // A constructor without a clip makes an object whose methods answer undefined.
    const Avm1Value plain = New(context, "TextSnapshot", {N(5)});
    EXPECT_TRUE(Call(plain, "getCount", context).IsUndefined());
}

TEST_F(Avm1TextSnapshotClassTest, GatesAndReplacedClass) {
    Avm1Context* old = Make(5);
    Display::MovieClip* clip = Clip();
    Avm1Object* clipObject = Keep(Avm1MovieClipObject::Create(clip, old));
    clipObject->SetPrototype(old->GetMovieClipPrototype());
    const Avm1Value snapshot = Call(Avm1Value::Object(clipObject), "getTextSnapshot", old);
    ASSERT_TRUE(snapshot.IsObject());
    EXPECT_TRUE(Get(snapshot, "getCount", old).IsUndefined());

    Avm1Context* context = Make(8);
    Avm1Object* other = Keep(Avm1MovieClipObject::Create(clip, context));
    other->SetPrototype(context->GetMovieClipPrototype());
    context->GetGlobal()->SetMember(u"TextSnapshot", Avm1Value::Object(Keep(ReturnsThis())), context);
    const Avm1Value replaced = Call(Avm1Value::Object(other), "getTextSnapshot", context);
    EXPECT_TRUE(replaced.IsObject());
    EXPECT_EQ(dynamic_cast<Avm1TextSnapshotObject*>(replaced.AsObject()), nullptr);
}

}  // namespace
}  // namespace Veltrane::Avm1
