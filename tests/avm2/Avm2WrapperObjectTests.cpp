#include <gtest/gtest.h>

#include <string>

#include "avm2/runtime/Avm2CallStackSnapshot.h"
#include "avm2/runtime/Avm2PrimitiveObject.h"
#include "avm2/runtime/Avm2Runtime.h"
#include "avm2/runtime/Avm2RuntimeObject.h"
#include "avm2/values/Avm2Value.h"

namespace Veltrane::Avm2 {
namespace {

TEST(Avm2WrapperObjectTest, ErrorPrototypeKeepsNameAndMessageInFields) {
    Avm2Runtime runtime;
    Avm2ErrorPrototype* prototype = Avm2ErrorPrototype::New();
    EXPECT_EQ(Avm2Value::ToString(prototype->GetPropertyByName(u"name", &runtime)), u"Error");
    EXPECT_EQ(Avm2Value::ToString(prototype->GetPropertyByName(u"message", &runtime)), u"Error");
    prototype->SetPropertyByName(u"message", Avm2Value::FromInt(5), &runtime);
    const Avm2Value message = prototype->GetPropertyByName(u"message", &runtime);
    EXPECT_EQ(message.Type, Avm2ValueType::Int);
    EXPECT_EQ(message._number, 5);
    EXPECT_FALSE(prototype->HasOwnDynamicProperty(u"message"));
    prototype->SetPropertyByName(u"other", Avm2Value::FromInt(1), &runtime);
    EXPECT_TRUE(prototype->HasOwnDynamicProperty(u"other"));
    EXPECT_EQ(prototype->GetClassName(), u"Error");
}

TEST(Avm2WrapperObjectTest, PrimitiveObjectConvertsToItsValueForEitherHint) {
    Avm2PrimitiveObject* wrapper = Avm2PrimitiveObject::New();
    EXPECT_EQ(wrapper->value.Type, Avm2ValueType::String);
    wrapper->value = Avm2Value::FromString(u"text");
    EXPECT_EQ(Avm2Value::ToString(wrapper->DefaultValue(true)), u"text");
    EXPECT_EQ(Avm2Value::ToString(wrapper->DefaultValue(false)), u"text");
    EXPECT_EQ(Avm2Value::ToString(Avm2Value::FromObject(wrapper)), u"text");
}

TEST(Avm2WrapperObjectTest, StackTraceIsFormattedOnceAndThenReplaceable) {
    Avm2Runtime runtime;
    Avm2ErrorObject* error = Avm2ErrorObject::New(&runtime);
    Avm2CallStackSnapshot* snapshot = Avm2CallStackSnapshot::New({u"inner()", u"outer()"});
    error->SetCapturedStack(snapshot);
    EXPECT_EQ(error->GetStackTrace(), u"\n\tat inner()\n\tat outer()");
    // The snapshot is dropped: a change to it no longer shows.
    snapshot->frames.clear();
    EXPECT_EQ(error->GetStackTrace(), u"\n\tat inner()\n\tat outer()");
    error->SetStackTrace(u"replaced");
    EXPECT_EQ(error->GetStackTrace(), u"replaced");
}

}  // namespace
}  // namespace Veltrane::Avm2
