#include <gtest/gtest.h>

#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1Function.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1ScriptObjectTableTestsDetail {

using Avm1Testing::Narrow;
using Avm1Testing::ScriptTest;

class Avm1ScriptObjectTableTest : public ScriptTest {};

TEST_F(Avm1ScriptObjectTableTest, WrappingTwiceGivesTheSameObject) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(7, root));
    Avm1Object* clipPrototype = Keep(Avm1Object::Create());
    context->SetMovieClipPrototype(clipPrototype);
    auto* clip = GcNew<Display::MovieClip>();
    root->AddChild(clip);
    Avm1Object* first = context->WrapDisplayObject(clip);
    EXPECT_EQ(context->WrapDisplayObject(clip), first);
    EXPECT_EQ(first->prototype, clipPrototype);
    EXPECT_TRUE(first->IsMovieClip());
    EXPECT_EQ(first->isDisplayWrapper, 1);
    EXPECT_EQ(context->WrapDisplayObject(nullptr), nullptr);
    // Display properties answer through the script object.
    first->PutMember(u"_x", context, Avm1Value::Number(12));
    EXPECT_EQ(first->GetMember(u"_x", context)._number, 12);
    EXPECT_EQ(Narrow(Avm1Value::TypeOf(Avm1Value::Object(first))), "movieclip");
}

TEST_F(Avm1ScriptObjectTableTest, RemovedSubtreesArePrunedWithTheirTopButNeverTheRoot) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(7, root));
    auto* clip = GcNew<Display::MovieClip>();
    auto* child = GcNew<Display::MovieClip>();
    root->AddChild(clip);
    clip->AddChild(child);
    context->WrapDisplayObject(root);
    context->WrapDisplayObject(clip);
    context->WrapDisplayObject(child);
    context->PruneScriptObjects();
    EXPECT_EQ(context->scriptObjects.Count(), 3);
    root->RemoveChild(clip);
    context->PruneScriptObjects();
    // The child keeps its parent (the removed clip) but left the display list too.
    EXPECT_EQ(context->scriptObjects.Count(), 1);
    Avm1Object* remaining = nullptr;
    EXPECT_TRUE(context->TryGetScriptObject(root, remaining));
    EXPECT_FALSE(context->TryGetScriptObject(child, remaining));
    GcHeap::Instance().CollectNow(false);
    EXPECT_TRUE(context->TryGetScriptObject(root, remaining));
}

TEST_F(Avm1ScriptObjectTableTest, Levels) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(7, root));
    auto* level3 = GcNew<Display::MovieClip>();
    EXPECT_EQ(context->FindLevel(0), root);
    EXPECT_EQ(context->FindLevel(3), nullptr);
    EXPECT_EQ(context->SetLevel(3, level3), nullptr);
    EXPECT_EQ(context->FindLevel(3), level3);
    GcHeap::Instance().CollectNow(false);
    EXPECT_EQ(context->FindLevel(3), level3);
    EXPECT_EQ(context->SetLevel(3, nullptr), level3);
    EXPECT_EQ(context->FindLevel(3), nullptr);
    root->AddChild(level3);
    context->SetLevel(3, level3);
    EXPECT_TRUE(context->RemoveLevel(3));
    EXPECT_EQ(level3->parent, nullptr);
    EXPECT_FALSE(context->RemoveLevel(3));
}

TEST_F(Avm1ScriptObjectTableTest, ImeCompositionsAreBroadcastOnTheNextDrain) {
    Avm1Context* context = Context(8);
    std::vector<std::string> received;
    Avm1Object* ime = Keep(Avm1Object::Create());
    ime->SetMember(u"broadcastMessage",
                   Avm1Value::Object(Keep(Avm1Function::CreateNative(
                       true,
                       [&received](Avm1Context*, const Avm1Value&, const std::vector<Avm1Value>& args) {
                           for (const Avm1Value& arg : args) received.push_back(Narrow(Avm1Value::AsString(arg)));
                           return Avm1Value();
                       }))),
                   nullptr);
    context->BroadcastImeComposition(u"lost");
    context->DrainAsyncCallbacks();
    EXPECT_TRUE(received.empty());
    context->imeObject = ime;
    context->BroadcastImeComposition(u"kana");
    EXPECT_TRUE(received.empty());
    context->DrainAsyncCallbacks();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "onIMEComposition");
    EXPECT_EQ(received[1], "kana");
}

TEST_F(Avm1ScriptObjectTableTest, SpecialNamesAndNamedChildren) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(6, root));
    auto* menu = GcNew<Display::MovieClip>();
    menu->SetNameString(u"menu");
    root->AddChild(menu);
    Avm1Object* rootObject = context->WrapDisplayObject(root);
    Avm1Object* menuObject = context->WrapDisplayObject(menu);
    EXPECT_EQ(rootObject->GetMember(u"menu", context).AsObject(), menuObject);
    EXPECT_EQ(rootObject->GetMember(u"MENU", context).AsObject(), menuObject);
    EXPECT_EQ(menuObject->GetMember(u"_root", context).AsObject(), rootObject);
    EXPECT_EQ(menuObject->GetMember(u"_PARENT", context).AsObject(), rootObject);
    EXPECT_EQ(menuObject->GetMember(u"_global", context).AsObject(), context->GetGlobal());
    EXPECT_EQ(menuObject->GetMember(u"_level0", context).AsObject(), rootObject);
    Avm1Value value = Avm1Value::Number(1);
    EXPECT_TRUE(menuObject->TryGetMember(u"_level7", context, value));
    EXPECT_TRUE(value.IsUndefined());
    // An own member of that name comes first.
    rootObject->SetMember(u"menu", Avm1Value::Number(5), context);
    EXPECT_EQ(rootObject->GetMember(u"menu", context)._number, 5);
    context->cachedSwfVersion = 7;
    EXPECT_TRUE(rootObject->GetMember(u"MENU", context).IsUndefined());
    EXPECT_EQ(Narrow(Avm1Value::ToString(Avm1Value::Object(menuObject), context)), Narrow(menu->GetTargetPath()));
}

TEST_F(Avm1ScriptObjectTableTest, RootFollowsLockRootAndLoadedMovies) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(7, root));
    auto* top = Keep(GcNew<Display::MovieClip>());
    auto* middle = GcNew<Display::MovieClip>();
    auto* leaf = GcNew<Display::MovieClip>();
    top->AddChild(middle);
    middle->AddChild(leaf);
    EXPECT_EQ(context->RootOf(nullptr), root);
    EXPECT_EQ(context->RootOf(leaf), top) << "the topmost clip without a stage above";
    middle->lockRoot = 1;
    EXPECT_EQ(context->RootOf(leaf), middle);
    EXPECT_EQ(context->RootOf(top), top);
    EXPECT_EQ(context->LoadedMovieRootOf(leaf), top);
    middle->loadedMovieRoot = 1;
    EXPECT_EQ(context->LoadedMovieRootOf(leaf), middle);
}

TEST_F(Avm1ScriptObjectTableTest, RebindingMovesOnlyBuiltinClipPrototypes) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(7, root));
    int32_t loadedVersion = 7;
    context->movieSwfVersion = [&loadedVersion](Display::MovieClip*) { return loadedVersion; };
    Avm1Object* modern = Keep(Avm1Object::Create());
    context->BuiltinSetForVersion(7)->movieClipPrototype = modern;
    Avm1Object* old = Keep(Avm1Object::Create());
    context->BuiltinSetForVersion(6)->movieClipPrototype = old;
    auto* clip = GcNew<Display::MovieClip>();
    auto* other = GcNew<Display::MovieClip>();
    root->AddChild(clip);
    root->AddChild(other);
    Avm1Object* wrapped = context->WrapDisplayObject(clip);
    Avm1Object* registered = context->WrapDisplayObject(other);
    Avm1Object* custom = Keep(Avm1Object::Create());
    registered->SetPrototype(custom);
    ASSERT_EQ(wrapped->prototype, modern);
    loadedVersion = 6;  // a SWF 6 movie was loaded into both clips
    context->RebindBuiltinPrototype(clip);
    context->RebindBuiltinPrototype(other);
    context->RebindBuiltinPrototype(nullptr);
    EXPECT_EQ(wrapped->prototype, old);
    EXPECT_EQ(registered->prototype, custom);
}

TEST_F(Avm1ScriptObjectTableTest, ScriptDefinedDisplayClassesRunOnNewObjects) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(8, root));
    auto* field = GcNew<Display::TextFieldObject>();
    auto* clip = GcNew<Display::MovieClip>();
    root->AddChild(field);
    root->AddChild(clip);
    std::vector<Avm1Object*> seen;
    Avm1Function* textField = Keep(Avm1Testing::ReturnsThis());
    textField->native = nullptr;
    textField->scriptInvoker = [&seen](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>&, int32_t) {
        seen.push_back(self.AsObject());
        return Avm1Value();
    };
    context->GetGlobal()->SetMember(u"TextField", Avm1Value::Object(textField), context);
    context->GetGlobal()->SetMember(u"MovieClip", Avm1Value::Object(textField), context);
    context->InvokeDisplayClassConstructor(field);
    context->InvokeDisplayClassConstructor(clip);  // clips never
    context->InvokeDisplayClassConstructor(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], context->WrapDisplayObject(field));

    // A native class (the builtin) does not run.
    Avm1Function* builtin = Keep(Avm1Testing::ReturnsThis());
    context->GetGlobal()->SetMember(u"TextField", Avm1Value::Object(builtin), context);
    context->InvokeDisplayClassConstructor(field);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Avm1ScriptObjectTableTest, TextFieldsGetDeferredMembersAndListenToThemselves) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(8, root));
    Avm1Object* fieldPrototype = Keep(Avm1Object::Create());
    context->SetTextFieldPrototype(fieldPrototype);
    std::vector<Avm1Object*> installed;
    std::vector<Avm1Object*> listeners;
    context->runDeferredInstallers = [&installed](Avm1Object* prototype) { installed.push_back(prototype); };
    context->makeSelfListener = [&listeners](Avm1Object* object) { listeners.push_back(object); };
    auto* field = GcNew<Display::TextFieldObject>();
    root->AddChild(field);
    context->WrapDisplayObject(field);
    EXPECT_TRUE(installed.empty()) << "not before the Array class exists";
    auto* other = GcNew<Display::TextFieldObject>();
    root->AddChild(other);
    context->SetArrayPrototype(Keep(Avm1Object::Create()));
    Avm1Object* wrapped = context->WrapDisplayObject(other);
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed[0], fieldPrototype);
    ASSERT_FALSE(listeners.empty());
    EXPECT_EQ(listeners.back(), wrapped);
}

}  // namespace Avm1ScriptObjectTableTestsDetail
}  // namespace Veltrane::Avm1
