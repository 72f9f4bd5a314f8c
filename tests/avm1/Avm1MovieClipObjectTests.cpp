// Script objects of clips, buttons and text fields: lookup order, stale
// references that follow a replaced clip or field, button state children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1ButtonObject.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Date.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1DisplayProperties.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1MovieClipObject.h"
#include "base/GcHeap.h"
#include "display/ButtonObject.h"
#include "display/ButtonStateContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "display/VideoObject.h"
#include "tags/SwfTimeline.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1MovieClipObjectTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1MovieClipObjectTest : public ScriptTest {
protected:
    Avm1Context* Movie(int version) {
        root = Keep(GcNew<Display::MovieClip>());
        Avm1Context* context = Keep(Avm1Context::Create(version, root));
        clipPrototype = Keep(Avm1Object::Create());
        context->SetMovieClipPrototype(clipPrototype);
        return context;
    }
    Display::MovieClip* Child(Display::DisplayObjectContainer* parent, const char16_t* name, int32_t depth) {
        auto* clip = GcNew<Display::MovieClip>();
        clip->SetNameString(name);
        parent->PlaceChildAtDepth(clip, depth);
        return clip;
    }
    // What a timeline removal does: the notice first, then the unlink.
    static void TimelineRemove(Display::DisplayObject* object) {
        Display::DisplayObjectContainer* parent = object->parent;
        object->OnRemoved();
        parent->RemoveChild(object);
    }
    static double Number(const Avm1Value& value) { return value._number; }

    Display::MovieClip* root = nullptr;
    Avm1Object* clipPrototype = nullptr;
};

TEST_F(Avm1MovieClipObjectTest, StaleReferenceFollowsTheClipPlacedAgainUnderItsPath) {
    Avm1Context* context = Movie(7);
    Display::MovieClip* first = Child(root, u"menu", 1);
    auto* old = Avm1MovieClipObject::From(context->WrapDisplayObject(first));
    ASSERT_NE(old, nullptr);
    Keep(old);
    old->PutMember(u"score", context, Avm1Value::Number(5));
    EXPECT_EQ(Narrow(old->ToStringValue(context)), "_level0.menu");

    TimelineRemove(first);
    // Nothing stands at the path: every operation gives its empty answer.
    EXPECT_TRUE(old->IsDeadReference());
    EXPECT_EQ(old->CurrentObject(), nullptr);
    EXPECT_TRUE(old->GetMember(u"_x", context).IsUndefined());
    EXPECT_FALSE(old->HasMember(u"_x", context));
    EXPECT_EQ(Narrow(old->ToStringValue(context)), "");
    EXPECT_EQ(old->ResolveTarget(), first);
    // The members went with the removal.
    EXPECT_FALSE(old->HasOwnMember(u"score", context));
    EXPECT_EQ(old->prototype, clipPrototype);

    Display::MovieClip* second = Child(root, u"menu", 1);
    Avm1Object* current = context->WrapDisplayObject(second);
    current->PutMember(u"_x", context, Avm1Value::Number(30));
    EXPECT_FALSE(old->IsDeadReference());
    EXPECT_EQ(old->CurrentObject(), current);
    EXPECT_EQ(old->ResolveTarget(), second);
    EXPECT_EQ(Number(old->GetMember(u"_x", context)), 30);
    old->PutMember(u"_y", context, Avm1Value::Number(7));
    EXPECT_EQ(Number(current->GetMember(u"_y", context)), 7);
    old->PutMember(u"label", context, Avm1Value::FromString(u"x"));
    EXPECT_TRUE(current->HasOwnMember(u"label", context));
    EXPECT_EQ(Narrow(old->ToStringValue(context)), "_level0.menu");
    Avm1Value value;
    EXPECT_TRUE(old->TryGetMember(u"label", context, value));
    EXPECT_EQ(Narrow(Avm1Value::AsString(value)), "x");
    EXPECT_TRUE(old->DeleteMember(u"label", context));
    EXPECT_FALSE(current->HasOwnMember(u"label", context));
    // Loose equality compares clip objects by path.
    EXPECT_TRUE(Avm1Value::LooseEquals(Avm1Value::Object(old), Avm1Value::Object(current), context));
}

TEST_F(Avm1MovieClipObjectTest, PendingActionsKeepTheRemovedClipServedUntilReleased) {
    Avm1Context* context = Movie(7);
    Display::MovieClip* clip = Child(root, u"menu", 1);
    auto* object = Avm1MovieClipObject::From(context->WrapDisplayObject(clip));
    Keep(object);
    object->PutMember(u"score", context, Avm1Value::Number(5));
    object->PutMember(u"_x", context, Avm1Value::Number(4));
    clip->pendingUnloadCount = 1;
    TimelineRemove(clip);
    EXPECT_FALSE(object->IsStale());
    EXPECT_EQ(Number(object->GetMember(u"score", context)), 5);
    EXPECT_EQ(Number(object->GetMember(u"_x", context)), 4);
    EXPECT_EQ(Narrow(object->ToStringValue(context)), "_level0.menu");
    // The frame loop lowers the count, then releases.
    clip->pendingUnloadCount = 0;
    object->ReleaseRemovedClip();
    EXPECT_TRUE(object->IsStale());
    EXPECT_FALSE(object->HasOwnMember(u"score", context));
}

TEST_F(Avm1MovieClipObjectTest, LookupOrderOwnSpecialChildPropertyPrototype) {
    Avm1Context* context = Movie(7);
    Display::MovieClip* clip = Child(root, u"menu", 1);
    Display::MovieClip* xChild = Child(clip, u"_x", 1);
    auto* shape = Display::ShapeObject::Create();
    shape->SetNameString(u"art");
    clip->PlaceChildAtDepth(shape, 2);
    Display::MovieClip* parentChild = Child(clip, u"_parent", 3);
    Display::MovieClip* item = Child(clip, u"item", 4);
    clipPrototype->SetMember(u"item", Avm1Value::Number(99), context);
    clipPrototype->SetMember(u"inherited", Avm1Value::Number(3), context);
    Avm1Object* object = context->WrapDisplayObject(clip);
    Avm1Object* rootObject = context->WrapDisplayObject(root);

    // A child named _x comes before the property; _parent's special name comes first.
    EXPECT_EQ(object->GetMember(u"_x", context).AsObject(), context->WrapDisplayObject(xChild));
    EXPECT_EQ(object->GetMember(u"_parent", context).AsObject(), rootObject);
    EXPECT_NE(object->GetMember(u"_parent", context).AsObject(), context->WrapDisplayObject(parentChild));
    // A child without a script object of its own reads as its parent's.
    EXPECT_EQ(object->GetMember(u"art", context).AsObject(), object);
    EXPECT_TRUE(object->HasMember(u"art", context));
    // A named child hides the prototype's member; an own member hides the child.
    Avm1Object* itemObject = context->WrapDisplayObject(item);
    EXPECT_EQ(object->GetMember(u"item", context).AsObject(), itemObject);
    object->PutMember(u"item", context, Avm1Value::Number(1));
    EXPECT_EQ(Number(object->GetMember(u"item", context)), 1);
    EXPECT_TRUE(object->DeleteMember(u"item", context));
    EXPECT_EQ(object->GetMember(u"item", context).AsObject(), itemObject);
    EXPECT_EQ(Number(object->GetMember(u"inherited", context)), 3);
    Avm1Value value;
    EXPECT_TRUE(object->TryGetMember(u"_alpha", context, value));
    EXPECT_EQ(Number(value), 100);
    EXPECT_FALSE(object->TryGetMember(u"nothing", context, value));
    EXPECT_TRUE(object->HasMember(u"_Rotation", context));
    EXPECT_FALSE(object->HasMember(u"nothing", context));
}

TEST_F(Avm1MovieClipObjectTest, ChildNamesIgnoreCaseBelowSwf7Only) {
    for (int version : {6, 7}) {
        SCOPED_TRACE(version);
        Avm1Context* context = Movie(version);
        Display::MovieClip* menu = Child(root, u"menu", 1);
        Avm1Object* rootObject = context->WrapDisplayObject(root);
        const Avm1Value found = rootObject->GetMember(u"MENU", context);
        if (version < 7) {
            EXPECT_EQ(found.AsObject(), context->WrapDisplayObject(menu));
        } else {
            EXPECT_TRUE(found.IsUndefined());
        }
    }
}

TEST_F(Avm1MovieClipObjectTest, EnumerationListsOwnNamesThenChildrenFrontMostFirst) {
    Avm1Context* context = Movie(6);
    Child(root, u"back", 1);
    Child(root, u"Front", 5);
    Child(root, u"middle", 3);
    Avm1Object* object = context->WrapDisplayObject(root);
    object->PutMember(u"score", context, Avm1Value::Number(1));
    object->PutMember(u"front", context, Avm1Value::Number(2));
    std::vector<std::string> names;
    for (const std::u16string& name : object->GetEnumerableNames(context)) names.push_back(Narrow(name));
    // Own names in the object's own order (newest first), then the children.
    EXPECT_EQ(names, (std::vector<std::string>{"front", "score", "middle", "back"}));
}

TEST_F(Avm1MovieClipObjectTest, RememberedPathRejectsWhatIsNotALevel) {
    Avm1Context* context = Movie(7);
    auto* level3 = GcNew<Display::MovieClip>();
    context->SetLevel(3, level3);
    struct Case {
        const char16_t* path;
        Display::MovieClip* expected;
    };
    const Case cases[] = {
        {u"_level", nullptr},  {u"_level-1", nullptr},         {u"_flash0", nullptr},
        {u"_Level0", nullptr}, {u"_level2147483648", nullptr}, {u"_level99999999999999999999", nullptr},
        {u"_level0", root},    {u"_level3", level3},           {u"_level3.nothing", nullptr},
        {u"", nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(Narrow(test.path));
        auto* gone = GcNew<Display::MovieClip>();
        auto* object = Keep(Avm1MovieClipObject::Create(gone, context));
        gone->removedFromList = true;
        object->rememberedPath = std::u16string(test.path);
        EXPECT_EQ(object->ReResolveByPath(), test.expected);
    }
}

TEST_F(Avm1MovieClipObjectTest, HasAnyMemberCacheSeesPrototypeAndChildChanges) {
    Avm1Context* context = Movie(7);
    Display::MovieClip* clip = Child(root, u"button", 1);
    auto* object = Avm1MovieClipObject::From(context->WrapDisplayObject(clip));
    static const Avm1MovieClipObject::NameList handlers = {u"onPress", u"onRelease"};
    EXPECT_FALSE(object->HasAnyMember(&handlers, context));
    EXPECT_TRUE(object->memberSetCacheValid);
    EXPECT_FALSE(object->HasAnyMember(&handlers, context));
    clipPrototype->SetMember(u"onRelease", Avm1Value::Number(1), context);
    EXPECT_TRUE(object->HasAnyMember(&handlers, context));
    clipPrototype->DeleteMember(u"onRelease", context);
    EXPECT_FALSE(object->HasAnyMember(&handlers, context));
    Child(clip, u"onPress", 1);
    EXPECT_TRUE(object->HasAnyMember(&handlers, context));
}

TEST_F(Avm1MovieClipObjectTest, ConstructPendingProtoReadsObjectPrototypeOnce) {
    Avm1Context* context = Movie(7);
    Avm1Object* objectPrototype = Keep(Avm1Object::Create());
    context->SetObjectPrototype(objectPrototype);
    Display::MovieClip* clip = Child(root, u"menu", 1);
    bool pending = true;
    context->clipConstructPending = [&pending](Display::MovieClip*, bool clear) {
        const bool was = pending;
        if (clear) pending = false;
        return was;
    };
    Avm1Object* object = context->WrapDisplayObject(clip);
    EXPECT_EQ(object->GetMember(u"__proto__", context).AsObject(), objectPrototype);
    EXPECT_FALSE(pending);
    EXPECT_EQ(object->GetMember(u"__proto__", context).AsObject(), clipPrototype);
}

TEST_F(Avm1MovieClipObjectTest, PrunedClipsGetAFreshObjectAndTimelinePlacesWrapNamedChildren) {
    Avm1Context* context = Movie(7);
    Display::MovieClip* clip = Child(root, u"menu", 1);
    auto* first = Avm1MovieClipObject::From(context->WrapDisplayObject(clip));
    Keep(first);
    EXPECT_TRUE(first->inContextTable);
    root->RemoveChild(clip);
    context->PruneScriptObjects();
    EXPECT_FALSE(first->inContextTable);
    Avm1Object* second = context->WrapDisplayObject(clip);
    EXPECT_NE(second, first);
    EXPECT_EQ(clip->scriptObject, second);

    Display::MovieClip* named = Child(root, u"placed", 2);
    auto* rootObject = Avm1MovieClipObject::From(context->WrapDisplayObject(root));
    rootObject->OnTimelineInstancePlaced(named);
    Avm1Object* made = nullptr;
    EXPECT_TRUE(context->TryGetScriptObject(named, made));
    // Another context's object on the clip is not taken over.
    Avm1Context* other = Keep(Avm1Context::Create(7, root));
    Avm1Object* otherObject = other->WrapDisplayObject(named);
    EXPECT_NE(otherObject, made);
    EXPECT_EQ(context->WrapDisplayObject(named), made);
}

TEST_F(Avm1MovieClipObjectTest, TextFieldReferenceFollowsAFieldPlacedAgain) {
    Avm1Context* context = Movie(7);
    auto* field = Display::TextFieldObject::Create();
    field->SetNameString(u"label");
    root->PlaceChildAtDepth(field, 1);
    auto* wrapper = dynamic_cast<Avm1DisplayObjectWrapper*>(context->WrapDisplayObject(field));
    ASSERT_NE(wrapper, nullptr);
    Keep(wrapper);
    EXPECT_EQ(Narrow(wrapper->GetClassName()), "TextField");
    EXPECT_EQ(Narrow(Avm1Value::TypeOf(Avm1Value::Object(wrapper))), "object");
    wrapper->GetMember(u"_x", context);
    root->RemoveChild(field);
    EXPECT_TRUE(wrapper->IsMovieClip());
    EXPECT_EQ(Narrow(Avm1Value::TypeOf(Avm1Value::Object(wrapper))), "movieclip");
    EXPECT_TRUE(wrapper->GetMember(u"_x", context).IsUndefined());
    Avm1Value value = Avm1Value::Number(1);
    EXPECT_TRUE(wrapper->TryGetMember(u"_x", context, value));
    EXPECT_TRUE(value.IsUndefined());
    EXPECT_FALSE(wrapper->HasMember(u"_x", context));

    auto* replacement = Display::TextFieldObject::Create();
    replacement->SetNameString(u"label");
    root->PlaceChildAtDepth(replacement, 1);
    Avm1Object* current = context->WrapDisplayObject(replacement);
    current->PutMember(u"_y", context, Avm1Value::Number(12));
    EXPECT_FALSE(wrapper->IsMovieClip());
    EXPECT_EQ(Number(wrapper->GetMember(u"_y", context)), 12);
    wrapper->PutMember(u"tag", context, Avm1Value::Number(4));
    EXPECT_EQ(Number(current->GetMember(u"tag", context)), 4);
    // Converting to a string never redirects.
    EXPECT_EQ(Narrow(wrapper->ToStringValue(context)), "label");
    // Attached again, the field serves itself.
    root->RemoveChild(replacement);
    root->PlaceChildAtDepth(field, 1);
    EXPECT_TRUE(wrapper->GetMember(u"tag", context).IsUndefined());
}

TEST_F(Avm1MovieClipObjectTest, ButtonStateChildrenComeAfterOwnMembersOnly) {
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        Avm1Context* context = Movie(version);
        auto* button = GcNew<Display::ButtonObject>();
        button->SetNameString(u"go");
        root->PlaceChildAtDepth(button, 1);
        auto* up = GcNew<Display::ButtonStateContainer>();
        button->SetStateContainer(Display::ButtonObject::kUpState, up);
        Display::MovieClip* label = Child(up, u"label", 1);
        Display::MovieClip* under = Child(up, u"_x", 2);
        auto* shape = Display::ShapeObject::Create();
        shape->SetNameString(u"art");
        up->PlaceChildAtDepth(shape, 3);
        auto* object = dynamic_cast<Avm1ButtonObject*>(context->WrapDisplayObject(button));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Narrow(object->GetClassName()), "Button");
        EXPECT_EQ(object->GetMember(u"label", context).AsObject(), context->WrapDisplayObject(label));
        EXPECT_NE(object->GetMember(u"_x", context).AsObject(), context->WrapDisplayObject(under));
        // A shape in a state stands for the button from SWF 6, else the button's parent.
        EXPECT_EQ(object->GetMember(u"art", context).AsObject(),
                  version >= 6 ? static_cast<Avm1Object*>(object) : context->WrapDisplayObject(root));
        object->PutMember(u"label", context, Avm1Value::Number(1));
        EXPECT_EQ(Number(object->GetMember(u"label", context)), 1);
        object->PutMember(u"mine", context, Avm1Value::Number(2));
        std::vector<std::string> names;
        for (const std::u16string& name : object->GetEnumerableNames(context)) names.push_back(Narrow(name));
        EXPECT_EQ(names, (std::vector<std::string>{"mine", "label", "art", "_x"}));
    }
}

TEST_F(Avm1MovieClipObjectTest, FrameCountsFollowTheLoadStates) {
    Avm1Context* context = Movie(7);
    Display::MovieClip* clip = Child(root, u"menu", 1);
    clip->timeline = std::make_shared<Tags::SwfTimeline>();
    clip->timeline->DeclaredFrameCount = 3;
    clip->timeline->ShowFrame();
    clip->timeline->ShowFrame();
    Avm1Object* object = context->WrapDisplayObject(clip);
    auto read = [&](const char16_t* name) { return Number(object->GetMember(name, context)); };
    EXPECT_EQ(read(u"_currentframe"), 1);
    EXPECT_EQ(read(u"_totalframes"), 3);
    EXPECT_EQ(read(u"_framesloaded"), 3);
    clip->pendingLoadUrl = u"next.swf";
    EXPECT_EQ(read(u"_framesloaded"), -1);
    EXPECT_EQ(read(u"_totalframes"), 0);
    clip->pendingLoadUrl.reset();
    clip->unloadedForLoad = true;
    EXPECT_EQ(read(u"_framesloaded"), 0);
    EXPECT_EQ(read(u"_currentframe"), 0);
    clip->unloadedForLoad = false;
    clip->loadedInPlace = true;
    EXPECT_EQ(read(u"_currentframe"), 0);
    clip->firstFrameEntered = true;
    EXPECT_EQ(read(u"_currentframe"), 1);

    // A queued unload empties the clip and forgets its pending load.
    int unloads = 0;
    std::vector<bool> urls;
    context->unloadClipMovie = [&](Display::MovieClip*) { return ++unloads > 0; };
    context->setClipUrl = [&](Display::MovieClip*, const std::optional<std::u16string>& url) {
        urls.push_back(url.has_value());
    };
    clip->pendingLoadUrl = u"other.swf";
    context->EnqueueMovieUnload(clip);
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(urls, std::vector<bool>{false});
    EXPECT_TRUE(clip->contentUnloaded);
    EXPECT_FALSE(clip->pendingLoadUrl);
    std::vector<Display::MovieClip*> queued;
    context->enqueueClipUnload = [&](Display::MovieClip* target) { queued.push_back(target); };
    context->EnqueueMovieUnload(clip);
    EXPECT_EQ(queued, std::vector<Display::MovieClip*>{clip});
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(context->UnloadClip(clip));
    EXPECT_FALSE(context->UnloadClip(nullptr));
}

TEST_F(Avm1MovieClipObjectTest, LevelsOnAStageAreItsLoadedMovieChildren) {
    auto* stage = Keep(GcNew<Display::Stage>());
    Avm1Context* context = Movie(7);
    stage->PlaceChildAtDepth(root, 0);
    auto* plain = GcNew<Display::MovieClip>();
    stage->PlaceChildAtDepth(plain, 3);
    EXPECT_EQ(context->FindLevel(0), root);
    EXPECT_EQ(context->FindLevel(3), nullptr);
    plain->loadedMovieRoot = 1;
    EXPECT_EQ(context->FindLevel(3), plain);
    EXPECT_EQ(context->SetLevel(0, plain), root);
    EXPECT_FALSE(context->RemoveLevel(0));
    root->isAvm1RootInAvm2 = true;
    EXPECT_EQ(context->FindLevel(0), nullptr);
    EXPECT_EQ(context->FindLevel(3), nullptr);
}

// From SWF 6 a plain object carrying a date converts through toString.
TEST_F(Avm1MovieClipObjectTest, PlainObjectsWithDateStateConvertThroughToString) {
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        Avm1Context* context = Context(version);
        Avm1Object* object = Keep(Avm1Object::Create());
        Avm1DateBuiltins::StateFor(object)->time = 0;
        object->SetMember(u"toString", Avm1Value::Object(Keep(Avm1Testing::Returns(Avm1Value::FromString(u"text")))),
                          context);
        object->SetMember(u"valueOf", Avm1Value::Object(Keep(Avm1Testing::Returns(Avm1Value::Number(7)))), context);
        const Avm1Value primitive = object->ToPrimitive(context);
        if (version >= 6) {
            EXPECT_EQ(Narrow(Avm1Value::AsString(primitive)), "text");
        } else {
            EXPECT_EQ(primitive._number, 7);
        }
        Avm1DateBuiltins::RemoveDateState(object);
    }
}

TEST_F(Avm1MovieClipObjectTest, VideoMembersGoToTheVideoPrototypeElseTheObject) {
    static std::vector<Avm1Object*> targets;
    targets.clear();
    Avm1DisplayObjectWrapper::attachVideoPrototypeProperties = [](Avm1Object* target, Avm1Context*) {
        targets.push_back(target);
    };
    Avm1Context* context = Movie(7);
    auto* video = GcNew<Display::VideoObject>();
    root->PlaceChildAtDepth(video, 1);
    Avm1Object* object = context->WrapDisplayObject(video);
    Avm1Object* videoPrototype = Keep(Avm1Object::Create());
    context->SetVideoPrototype(videoPrototype);
    auto* other = GcNew<Display::VideoObject>();
    root->PlaceChildAtDepth(other, 2);
    context->WrapDisplayObject(other);
    Avm1DisplayObjectWrapper::attachVideoPrototypeProperties = nullptr;
    EXPECT_EQ(targets, (std::vector<Avm1Object*>{object, videoPrototype}));
    // A video in SWF 5 code still has its own object.
    EXPECT_EQ(context->ScriptObjectForChild(video), object);
}

}  // namespace Avm1MovieClipObjectTestsDetail
}  // namespace Veltrane::Avm1
