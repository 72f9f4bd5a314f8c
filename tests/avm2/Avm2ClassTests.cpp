#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2Class.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2Multiname.h"

namespace Veltrane::Avm2 {
namespace {

Avm2Trait* MethodTrait(Avm2Class* cls, const char16_t* name) {
    Avm2Trait* trait = Avm2Trait::New();
    trait->name = name;
    trait->ns = AbcNamespace::Public();
    trait->kind = static_cast<std::uint8_t>(AbcTraitKind::Method);
    trait->declaringClass = cls;
    return trait;
}

TEST(Avm2ClassTest, InterfaceAliasesAnswerNamesInTheInterfaceNamespace) {
    Avm2Runtime runtime;
    Avm2Class* cls = Avm2Class::New();
    cls->name = u"Impl";
    runtime.RegisterClass(cls);
    Avm2Trait* run = MethodTrait(cls, u"run");
    cls->AddInstanceTrait(run);
    const AbcNamespace face(AbcNamespaceKind::Namespace, std::u16string(u"pkg:IRunner"));
    const Avm2Multiname viaInterface(face, u"run", false);
    EXPECT_EQ(cls->FindTraitByMultiname(viaInterface), nullptr);

    const std::uint64_t generation = runtime.TraitGeneration();
    cls->AddInterfaceAlias(Avm2QName(face, u"run"), run);
    EXPECT_GT(runtime.TraitGeneration(), generation);
    EXPECT_EQ(cls->FindTraitByMultiname(viaInterface), run);
    // A second alias of the same name, or one shadowing an own trait, is ignored.
    cls->AddInterfaceAlias(Avm2QName(face, u"run"), MethodTrait(cls, u"other"));
    EXPECT_EQ(cls->FindTraitByMultiname(viaInterface), run);
    cls->AddInterfaceAlias(Avm2QName(u"run"), MethodTrait(cls, u"other"));
    EXPECT_EQ(cls->FindTrait(u"run"), run);

    // A subclass finds the alias through its base.
    Avm2Class* derived = Avm2Class::New();
    derived->SetBaseClass(cls);
    EXPECT_EQ(derived->FindTraitByMultiname(viaInterface), run);
}

TEST(Avm2ClassTest, RemoveTraitTakesOnlyThisClassesPublicTrait) {
    Avm2Runtime runtime;
    Avm2Class* base = Avm2Class::New();
    runtime.RegisterClass(base);
    base->AddInstanceTrait(MethodTrait(base, u"inherited"));
    Avm2Class* cls = Avm2Class::New();
    cls->SetBaseClass(base);
    cls->AddInstanceTrait(MethodTrait(cls, u"own"));
    cls->AddStaticTrait(MethodTrait(cls, u"make"));
    EXPECT_FALSE(cls->RemoveTrait(u"inherited", false));
    EXPECT_NE(cls->FindTrait(u"inherited"), nullptr);
    EXPECT_FALSE(cls->RemoveTrait(u"own", true));
    EXPECT_TRUE(cls->RemoveTrait(u"own", false));
    EXPECT_EQ(cls->FindTrait(u"own"), nullptr);
    EXPECT_TRUE(cls->RemoveTrait(u"make", true));
    EXPECT_EQ(cls->FindStaticTraitByName(u"make"), nullptr);
    EXPECT_FALSE(cls->RemoveTrait(u"make", true));
}

}  // namespace
}  // namespace Veltrane::Avm2
