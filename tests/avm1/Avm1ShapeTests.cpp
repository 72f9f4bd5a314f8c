#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1Object.h"
#include "avm1/Avm1Shape.h"
#include "base/Exception.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1ShapeTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1ShapeTest : public ScriptTest {
protected:
};

std::u16string Name(int i) { return u"m" + Avm1Value::IntegerToText(i); }

TEST_F(Avm1ShapeTest, SameNamesInSameOrderShareShapes) {
    Avm1SlotMap first;
    Avm1SlotMap second;
    Avm1SlotMap third;
    for (const char16_t* name : {u"a", u"b", u"c"}) {
        first.Add(name, Avm1Value::Number(1));
        second.Add(name, Avm1Value::Number(2));
    }
    third.Add(u"a", Avm1Value());
    Avm1Shape* afterA = third.shape;
    third.Add(u"c", Avm1Value());
    third.Add(u"b", Avm1Value());
    EXPECT_EQ(first.shape, second.shape);
    EXPECT_NE(third.shape, first.shape);
    EXPECT_EQ(first.shape->parent->parent, afterA);
    Avm1Shape* before = first.shape;
    first.Set(u"b", Avm1Value::Number(9));
    EXPECT_EQ(first.shape, before);
    EXPECT_EQ(first.Get(u"b")._number, 9);
    auto entries = first.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(Narrow(entries[0].first + entries[1].first + entries[2].first), "abc");
}

TEST_F(Avm1ShapeTest, SixtyFifthMemberEntersDictionaryModeKeepingSlots) {
    Avm1SlotMap map;
    for (int i = 0; i < 64; ++i) map.Add(Name(i), Avm1Value::Number(i));
    EXPECT_EQ(map.shape->isDictionary, 0);
    map.Add(Name(64), Avm1Value::Number(64));
    EXPECT_EQ(map.shape->isDictionary, 1);
    EXPECT_EQ(map.Count(), 65);
    for (int i = 0; i < 65; ++i) {
        EXPECT_EQ(map.IndexOf(Name(i)), i);
        EXPECT_EQ(map.Get(Name(i))._number, i);
    }
}

TEST_F(Avm1ShapeTest, RemovalReusesSlotsInReverseOrderAndMakesNewShapes) {
    Avm1SlotMap single;
    single.Add(u"only", Avm1Value::Number(1));
    EXPECT_TRUE(single.Remove(u"only"));
    EXPECT_EQ(single.Count(), 0);
    EXPECT_EQ(single.shape->isDictionary, 1);
    EXPECT_EQ(single.shape->slotCount, 1);
    single.Add(u"next", Avm1Value::Number(2));
    EXPECT_EQ(single.IndexOf(u"next"), 0);
    EXPECT_EQ(single.shape->slotCount, 1);

    Avm1SlotMap map;
    for (const char16_t* name : {u"a", u"b", u"c", u"d"}) map.Add(name, Avm1Value());
    map.Remove(u"b");
    map.Remove(u"d");
    Avm1Shape* before = map.shape;
    map.Add(u"x", Avm1Value());
    EXPECT_NE(map.shape, before);
    map.Add(u"y", Avm1Value());
    EXPECT_EQ(map.IndexOf(u"x"), 3);
    EXPECT_EQ(map.IndexOf(u"y"), 1);
    EXPECT_FALSE(map.Remove(u"b"));

    map.Clear();
    EXPECT_EQ(map.shape, Avm1Shape::Empty());
    map.Add(u"a", Avm1Value());
    EXPECT_EQ(map.shape->isDictionary, 0);
}

TEST_F(Avm1ShapeTest, MissingNamesAndTheTreeBudget) {
    Avm1SlotMap map;
    EXPECT_THROW(map.Get(u"none"), ArgumentException);
    try {
        map.Get(u"none");
    } catch (const ArgumentException& error) {
        EXPECT_STREQ(error.what(), "The given key was not present in the dictionary.");
    }
    Avm1Value value = Avm1Value::Number(3);
    EXPECT_FALSE(map.TryGetValue(u"none", value));
    EXPECT_TRUE(value.IsUndefined());

    // Past 262,143 tree shapes every add goes to dictionary mode, even where
    // the transition exists.
    Avm1SlotMap warm;
    warm.Add(u"a", Avm1Value());
    const uint32_t saved = Avm1Shape::TreeShapeCount();
    Avm1Shape::SetTreeShapeCountForTesting(0x40000);
    Avm1SlotMap late;
    late.Add(u"a", Avm1Value());
    EXPECT_EQ(late.shape->isDictionary, 1);
    Avm1Shape::SetTreeShapeCountForTesting(saved);
}

// Shapes of one line share their name map: every shape must still answer
// only its own members, whichever shape asked first, across branches, a
// repeated name and a move to dictionary mode.
TEST_F(Avm1ShapeTest, ShapesOfOneLineAnswerOnlyTheirOwnMembers) {
    const std::u16string p = u"shared" + Avm1Value::IntegerToText(static_cast<int64_t>(Avm1Shape::TreeShapeCount()));
    Avm1SlotMap longLine;
    std::vector<Avm1Shape*> line;
    for (int i = 0; i < 6; ++i) {
        longLine.Set(p + Name(i), Avm1Value::Number(i));
        line.push_back(longLine.shape);
    }
    // A branch off the middle, and a line that repeats a name by Add.
    Avm1SlotMap branch;
    for (int i = 0; i < 3; ++i) branch.Set(p + Name(i), Avm1Value::Number(10 + i));
    branch.Set(p + u"other", Avm1Value::Number(20));
    branch.Set(p + Name(3), Avm1Value::Number(21));
    Avm1SlotMap repeated;
    repeated.Add(p + Name(0), Avm1Value::Number(30));
    repeated.Add(p + Name(0), Avm1Value::Number(31));
    for (int depth = 0; depth < 6; ++depth) {
        for (int i = 0; i < 6; ++i) {
            Avm1SlotMap view;
            view.shape = line[static_cast<std::size_t>(depth)];
            EXPECT_EQ(view.IndexOf(p + Name(i)), i <= depth ? i : -1) << depth << " " << i;
        }
        Avm1SlotMap view;
        view.shape = line[static_cast<std::size_t>(depth)];
        view.values = longLine.values;
        EXPECT_EQ(view.Entries().size(), static_cast<std::size_t>(depth + 1));
        EXPECT_EQ(view.IndexOf(p + u"other"), -1);
    }
    EXPECT_EQ(branch.IndexOf(p + u"other"), 3);
    EXPECT_EQ(branch.IndexOf(p + Name(3)), 4);
    EXPECT_EQ(branch.Get(p + Name(3))._number, 21);
    EXPECT_EQ(branch.Entries().size(), 5u);
    EXPECT_EQ(repeated.IndexOf(p + Name(0)), 1);
    EXPECT_EQ(repeated.Get(p + Name(0))._number, 31);

    // Moving a shape in the middle of the line to dictionary mode keeps only
    // its members.
    Avm1SlotMap middle;
    for (int i = 0; i < 3; ++i) middle.Set(p + Name(i), Avm1Value::Number(40 + i));
    EXPECT_EQ(middle.shape, line[2]);
    EXPECT_TRUE(middle.Remove(p + Name(1)));
    EXPECT_EQ(middle.Count(), 2);
    EXPECT_EQ(middle.IndexOf(p + Name(3)), -1);
    EXPECT_EQ(middle.IndexOf(p + Name(2)), 2);
    EXPECT_EQ(middle.Entries().size(), 2u);
    Avm1SlotMap later;
    for (int i = 0; i < 6; ++i) later.Set(p + Name(i), Avm1Value::Number(50 + i));
    EXPECT_EQ(later.shape, line[5]);
    EXPECT_EQ(later.Get(p + Name(5))._number, 55);
}

// SWF 6 finds members ignoring case through an index of the shapes: it must
// find every member under any case, in tree and dictionary mode, after
// deletes and re-adds, and report the name as stored.
TEST_F(Avm1ShapeTest, NamesIgnoringCaseAreFoundInEveryMode) {
    Avm1Context* context = Context(6);
    const std::u16string p = u"Fold" + Avm1Value::IntegerToText(static_cast<int64_t>(Avm1Shape::TreeShapeCount()));
    for (int members : {3, 70}) {
        Avm1Object* object = Keep(Avm1Object::Create());
        Avm1Object* sibling = Keep(Avm1Object::Create());
        for (int i = 0; i < members; ++i) {
            object->SetMember(p + Name(i), Avm1Value::Number(i), context);
            if (i < 2) sibling->SetMember(p + Name(i), Avm1Value::Number(i), context);
        }
        std::u16string lower = p + Name(members - 1);
        for (char16_t& c : lower) c = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
        std::u16string canonical;
        EXPECT_TRUE(object->FindSlotName(lower, context, canonical)) << members;
        EXPECT_EQ(canonical, p + Name(members - 1));
        EXPECT_FALSE(sibling->FindSlotName(lower, context, canonical)) << members;
        EXPECT_FALSE(object->FindSlotName(lower + u"x", context, canonical));
        // A store under another case writes the stored member.
        object->SetMember(lower, Avm1Value::Number(-1), context);
        EXPECT_EQ(object->GetMember(p + Name(members - 1), context)._number, -1);
        EXPECT_EQ(object->slots->Count(), members);

        EXPECT_TRUE(object->DeleteMember(lower, context));
        EXPECT_FALSE(object->FindSlotName(lower, context, canonical));
        object->SetMember(lower, Avm1Value::Number(7), context);
        EXPECT_TRUE(object->FindSlotName(p + Name(members - 1), context, canonical));
        EXPECT_EQ(canonical, lower);
        for (int i = 0; i < members - 1; ++i) {
            EXPECT_TRUE(object->FindSlotName(p + Name(i), context, canonical)) << members << " " << i;
        }
    }
}

}  // namespace Avm1ShapeTestsDetail
}  // namespace Veltrane::Avm1
