#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "avm2/abc/AbcFile.h"
#include "avm2/runtime/Avm2ActivationObject.h"
#include "avm2/runtime/Avm2Exception.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2Trait.h"
#include "avm2/values/AbcNamespace.h"
#include "avm2/values/Avm2Multiname.h"
#include "avm2/values/Avm2Value.h"
#include "base/TextEncoding.h"

namespace Veltrane::Avm2 {
namespace {

Avm2Trait* SlotTrait(const char16_t* name, std::int32_t slot, const char16_t* type = nullptr) {
    Avm2Trait* trait = Avm2Trait::New();
    trait->name = name;
    trait->ns = AbcNamespace::Public();
    trait->kind = static_cast<std::uint8_t>(AbcTraitKind::Slot);
    trait->slotIndex = slot;
    if (type != nullptr) {
        trait->declaredType = std::make_shared<AbcMultiname>();
        trait->declaredType->_localName = std::u16string(type);
    }
    return trait;
}

TEST(Avm2ActivationLayoutTest, ActivationsFromALayoutCopyValuesAndShareTraitsUntilOneIsAdded) {
    Avm2Runtime runtime;
    Avm2ActivationObject* first = Avm2ActivationObject::New(&runtime);
    first->AddTrait(SlotTrait(u"a", 0, u"int"));
    first->AddTrait(SlotTrait(u"b", 1));
    first->EnsureSlotCount(2);
    first->SetPropertyByName(u"a", Avm2Value::FromInt(7), &runtime);
    Avm2ActivationLayout* layout = Avm2ActivationObject::CreateLayout(first, nullptr);
    ASSERT_EQ(layout->slotValues.size(), 2u);

    Avm2ActivationObject* second = Avm2ActivationObject::New(&runtime, layout);
    Avm2ActivationObject* third = Avm2ActivationObject::New(&runtime, layout);
    EXPECT_EQ(second->GetPropertyByName(u"a", &runtime)._number, 7);
    second->SetPropertyByName(u"a", Avm2Value::FromNumber(9.5), &runtime);
    EXPECT_EQ(second->GetPropertyByName(u"a", &runtime)._number, 9);
    EXPECT_EQ(third->GetPropertyByName(u"a", &runtime)._number, 7);
    EXPECT_EQ(layout->slotValues[0]._number, 7);
    // Slot types are built once for the layout and shared.
    EXPECT_EQ(second->GetSlotTypes(), third->GetSlotTypes());
    EXPECT_EQ(second->GetSlotTypes(), layout->slotTypes.get());

    second->AddTrait(SlotTrait(u"c", 2));
    EXPECT_EQ(second->Layout(), nullptr);
    EXPECT_TRUE(second->HasPropertyByName(u"c"));
    EXPECT_FALSE(third->HasPropertyByName(u"c"));
    EXPECT_EQ(layout->newestFirst->size(), 2u);
    EXPECT_NE(second->GetSlotTypes(), layout->slotTypes.get());
}

TEST(Avm2ActivationLayoutTest, MissingNamesRaiseAndMergesAddNothing) {
    Avm2Runtime runtime;
    Avm2ActivationObject* activation = Avm2ActivationObject::New(&runtime);
    activation->AddTrait(SlotTrait(u"x", 0));
    activation->AddTrait(SlotTrait(u"x", 3));
    EXPECT_EQ(activation->FindTrait(Avm2Multiname::FromName(u"x"))->slotIndex, 0);
    Avm2ActivationLayout* layout = Avm2ActivationObject::CreateLayout(activation, nullptr);
    EXPECT_EQ(layout->newestFirst->size(), 1u);
    Avm2ActivationObject* copy = Avm2ActivationObject::New(&runtime, layout);
    auto text = [&](const std::function<void()>& action) {
        try {
            action();
        } catch (const Avm2Exception& error) {
            return TextEncoding::Utf16ToUtf8(error.Text());
        }
        return std::string("no error");
    };
    EXPECT_EQ(text([&] { copy->GetPropertyByName(u"y", &runtime); }),
              "Error #1069: Property y not found on activation object and there is no default value.");
    EXPECT_EQ(text([&] { copy->SetPropertyByName(u"y", Avm2Value::FromInt(1), &runtime); }),
              "Error #1056: Cannot create property y on activation object.");
    EXPECT_FALSE(copy->DeletePropertyByName(u"x"));
}

}  // namespace
}  // namespace Veltrane::Avm2
