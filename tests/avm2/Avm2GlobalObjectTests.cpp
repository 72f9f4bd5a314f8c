#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2GlobalObject.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2Multiname.h"
#include "avm2/values/Avm2Value.h"

namespace Veltrane::Avm2 {
namespace {

Avm2Trait* SlotTrait(const AbcNamespace& ns, const char16_t* name, std::int32_t slot) {
    Avm2Trait* trait = Avm2Trait::New();
    trait->name = name;
    trait->ns = ns;
    trait->kind = static_cast<std::uint8_t>(AbcTraitKind::Slot);
    trait->slotIndex = slot;
    return trait;
}

TEST(Avm2GlobalObjectTest, NonPublicNamesAreDefinitionsAndPublicNamesDynamicProperties) {
    Avm2Runtime runtime;
    Avm2GlobalObject* global = Avm2GlobalObject::New(&runtime);
    const AbcNamespace user(AbcNamespaceKind::Namespace, std::u16string(u"user.ns"));
    const Avm2Multiname secret(user, u"secret", false);
    const std::uint64_t before = runtime.PrototypeChangeCount();
    global->SetPropertyByMultiname(secret, Avm2Value::FromInt(1), &runtime);
    EXPECT_EQ(runtime.PrototypeChangeCount(), before + 1);
    global->SetPropertyByMultiname(secret, Avm2Value::FromInt(2), &runtime);
    EXPECT_EQ(runtime.PrototypeChangeCount(), before + 1);
    EXPECT_EQ(global->GetPropertyByMultiname(secret, &runtime)._number, 2);
    EXPECT_TRUE(global->HasPropertyByMultiname(secret));
    EXPECT_FALSE(global->HasOwnPropertyByName(u"secret"));

    global->SetPropertyByName(u"open", Avm2Value::FromInt(3), &runtime);
    Avm2Value found;
    EXPECT_FALSE(global->FindDefinition(Avm2Multiname::FromName(u"open"), found));
    EXPECT_TRUE(global->HasOwnPropertyByName(u"open"));
    // An empty namespace set finds nothing.
    EXPECT_FALSE(global->FindDefinition(Avm2Multiname::FromNamespaceSet(nullptr, u"secret", false), found));

    const std::uint64_t beforeDelete = runtime.PrototypeChangeCount();
    EXPECT_TRUE(global->DeletePropertyByMultiname(secret));
    EXPECT_EQ(runtime.PrototypeChangeCount(), beforeDelete + 1);
    EXPECT_FALSE(global->DeletePropertyByMultiname(secret));
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(global)), u"[object global]");
}

TEST(Avm2GlobalObjectTest, ScriptTraitsByQNameAndNewestFirstForSets) {
    Avm2Runtime runtime;
    Avm2ScriptGlobalObject* script = Avm2ScriptGlobalObject::New(&runtime);
    script->EnsureSlotCount(3);
    const AbcNamespace first(AbcNamespaceKind::Package, std::u16string(u"pkg.one"));
    const AbcNamespace second(AbcNamespaceKind::Package, std::u16string(u"pkg.two"));
    script->AddTrait(SlotTrait(AbcNamespace::Public(), u"unique", 0));
    script->AddTrait(SlotTrait(first, u"shared", 1));
    script->AddTrait(SlotTrait(second, u"shared", 2));
    script->SetPropertyByMultiname(Avm2Multiname(first, u"shared", false), Avm2Value::FromInt(10), &runtime);
    script->SetPropertyByMultiname(Avm2Multiname(second, u"shared", false), Avm2Value::FromInt(20), &runtime);
    EXPECT_EQ(script->GetPropertyByMultiname(Avm2Multiname(first, u"shared", false), &runtime)._number, 10);
    const Avm2Multiname::NamespaceSet both = {first, second};
    EXPECT_EQ(script->FindTrait(Avm2Multiname::FromNamespaceSet(&both, u"shared", false))->slotIndex, 2);

    script->SetPropertyByName(u"unique", Avm2Value::FromInt(5), &runtime);
    EXPECT_EQ(script->Slot(0)._number, 5);
    EXPECT_FALSE(script->DeletePropertyByName(u"unique"));
    EXPECT_TRUE(script->HasOwnPropertyByName(u"unique"));
    EXPECT_EQ(script->FindTrait(Avm2Multiname::FromNamespaceSet(nullptr, u"unique", false)), nullptr);
    EXPECT_EQ(script->FindTrait(Avm2Multiname(first, u"unique", false)), nullptr);

    // A public name without a trait is an ordinary dynamic property.
    script->SetPropertyByName(u"extra", Avm2Value::FromInt(7), &runtime);
    EXPECT_TRUE(script->HasOwnPropertyByName(u"extra"));
    EXPECT_TRUE(script->DeletePropertyByName(u"extra"));
}

TEST(Avm2GlobalObjectTest, ScriptSlotTypesAreRebuiltAfterATraitIsAdded) {
    Avm2Runtime runtime;
    Avm2ScriptGlobalObject* script = Avm2ScriptGlobalObject::New(&runtime);
    auto intType = std::make_shared<AbcMultiname>();
    intType->_localName = std::u16string(u"int");
    Avm2Trait* count = SlotTrait(AbcNamespace::Public(), u"count", 0);
    count->declaredType = intType;
    script->AddTrait(count);
    ASSERT_EQ(script->GetSlotTypes()->size(), 1u);
    Avm2Trait* later = SlotTrait(AbcNamespace::Public(), u"later", 3);
    later->declaredType = intType;
    script->AddTrait(later);
    EXPECT_EQ(script->GetSlotTypes()->size(), 4u);
    script->EnsureSlotCount(4);
    script->SetPropertyByName(u"later", Avm2Value::FromNumber(2.5), &runtime);
    EXPECT_EQ(script->Slot(3).Type, Avm2ValueType::Int);
    // A second declaration of a name merges: the held slot index stays.
    script->AddTrait(SlotTrait(AbcNamespace::Public(), u"count", 2));
    EXPECT_EQ(script->FindTrait(Avm2Multiname::FromName(u"count"))->slotIndex, 0);
}

}  // namespace
}  // namespace Veltrane::Avm2
