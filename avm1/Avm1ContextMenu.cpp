#include "avm1/Avm1ContextMenu.h"

#include <algorithm>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1GeometryBuiltins.h"
#include "avm1/Avm1Object.h"

namespace Veltrane::Avm1 {

using G = Avm1GeometryBuiltins;
using Args = std::vector<Avm1Value>;

const std::vector<std::u16string>& Avm1ContextMenuBuiltins::BuiltInItemNames() {
    static const std::vector<std::u16string> names = {u"print", u"forward_back", u"rewind", u"loop",
                                                      u"play",  u"quality",      u"zoom",   u"save"};
    return names;
}

namespace {

Avm1Object* BuiltInItems(Avm1Context* context, bool value) {
    Avm1Object* items = Avm1Object::Create();
    items->SetPrototype(context->GetObjectPrototype());
    for (const std::u16string& name : Avm1ContextMenuBuiltins::BuiltInItemNames())
        items->SetMember(name, Avm1Value::Boolean(value), context);
    return items;
}

// Stored unchanged unless missing or undefined.
Avm1Value OrDefault(const Args& arguments, std::size_t index, Avm1Value fallback) {
    return index < arguments.size() && !arguments[index].IsUndefined() ? arguments[index] : fallback;
}

}  // namespace

void Avm1ContextMenuBuiltins::Install(Avm1Context* context) {
    Avm1Object* global = context->GetGlobal();

    Avm1Object* menuPrototype = Avm1Object::Create();
    menuPrototype->SetPrototype(context->GetObjectPrototype());
    Avm1Function* menu = G::Constructor(
        u"ContextMenu", menuPrototype, context, [](Avm1Context* c, Avm1Object* object, const Args& arguments) {
            object->SetMember(u"onSelect", G::ArgumentAt(arguments, 0), c);
            object->SetMember(u"builtInItems", Avm1Value::Object(BuiltInItems(c, true)), c);
            Avm1Array* items = c->CreateArray(0);
            object->SetMember(u"customItems", items != nullptr ? Avm1Value::Object(items) : Avm1Value::Null(), c);
        });
    G::AddMethod(
        menuPrototype, u"hideBuiltInItems",
        [](Avm1Context* c, const Avm1Value& self, const Args&) {
            if (Avm1Object* object = self.AsObject())
                object->PutMember(u"builtInItems", c, Avm1Value::Object(BuiltInItems(c, false)));
            return Avm1Value();
        },
        context);
    menuPrototype->SetMemberFlags(u"hideBuiltInItems", DontDelete, 0, context);
    G::AddMethod(
        menuPrototype, u"copy",
        [menu](Avm1Context* c, const Avm1Value& self, const Args&) {
            Avm1Object* made = menu->Construct(c, {}).AsObject();
            if (made == nullptr) return Avm1Value();
            made->PutMember(u"onSelect", c, G::MemberOf(c, self, u"onSelect"));
            made->PutMember(u"builtInItems", c, G::MemberOf(c, self, u"builtInItems"));
            Avm1Object* source = G::MemberOf(c, self, u"customItems").AsObject();
            auto* target = dynamic_cast<Avm1Array*>(made->GetMember(u"customItems", c).AsObject());
            // A script-set length is not a reason to copy millions of items.
            const int32_t count = std::min(G::ArrayLikeCount(source, c), kMaxCopiedItems);
            for (int32_t i = 0; i < count; ++i) {
                const Avm1Value item = source->GetMember(Avm1Value::IntegerToString(i), c);
                Avm1Value copied;
                if (auto* copy = dynamic_cast<Avm1Function*>(G::MemberOf(c, item, u"copy").AsObject()))
                    copied = copy->InvokeAsScriptFrame(c, item, {}, 1);
                if (target != nullptr) target->SetElement(i, c, copied);
            }
            return Avm1Value::Object(made);
        },
        context);
    G::RetainForMethod(menuPrototype, u"copy", menu, context);
    menuPrototype->SetMemberFlags(u"copy", DontDelete, 0, context);
    global->SetMember(u"ContextMenu", Avm1Value::Object(menu), context);
    global->SetMemberFlags(u"ContextMenu", DontEnum, 0, context);

    Avm1Object* itemPrototype = Avm1Object::Create();
    itemPrototype->SetPrototype(context->GetObjectPrototype());
    Avm1Function* item = G::Constructor(
        u"ContextMenuItem", itemPrototype, context, [](Avm1Context* c, Avm1Object* object, const Args& arguments) {
            object->SetMember(u"caption", G::ArgumentAt(arguments, 0), c);
            object->SetMember(u"onSelect", G::ArgumentAt(arguments, 1), c);
            object->SetMember(u"separatorBefore", OrDefault(arguments, 2, Avm1Value::Boolean(false)), c);
            object->SetMember(u"enabled", OrDefault(arguments, 3, Avm1Value::Boolean(true)), c);
            object->SetMember(u"visible", OrDefault(arguments, 4, Avm1Value::Boolean(true)), c);
        });
    G::AddMethod(
        itemPrototype, u"copy",
        [item](Avm1Context* c, const Avm1Value& self, const Args&) {
            Args values;
            for (const char16_t* name : {u"caption", u"onSelect", u"separatorBefore", u"enabled", u"visible"})
                values.push_back(G::MemberOf(c, self, name));
            return item->Construct(c, values);
        },
        context);
    G::RetainForMethod(itemPrototype, u"copy", item, context);
    itemPrototype->SetMemberFlags(u"copy", DontDelete, 0, context);
    global->SetMember(u"ContextMenuItem", Avm1Value::Object(item), context);
    global->SetMemberFlags(u"ContextMenuItem", DontEnum, 0, context);
}

}  // namespace Veltrane::Avm1
