#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "display/MovieClip.h"
#include "display/TextFieldObject.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1TextSelectionTestsDetail {

using Avm1Testing::ScriptTest;

class Avm1TextSelectionTest : public ScriptTest {};

TEST_F(Avm1TextSelectionTest, SelectionsClampAndFollowTheCaret) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(8, root));
    auto* field = GcNew<Display::TextFieldObject>();
    root->AddChild(field);
    field->text = u"0123456789";
    int32_t begin = 0;
    int32_t end = 0;
    int32_t caret = 0;
    EXPECT_FALSE(context->HasTextSelection(field));
    context->SetTextSelection(field, 3, 100);
    EXPECT_TRUE(context->GetTextSelection(field, begin, end, caret));
    EXPECT_EQ(begin, 3);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(caret, 10);
    context->SetTextSelection(field, 8, 2);
    context->GetTextSelection(field, begin, end, caret);
    EXPECT_EQ(begin, 2);
    EXPECT_EQ(end, 8);
    EXPECT_EQ(caret, 2);
    field->caretIndex = 5;  // the caret moved: the selection collapses there
    context->GetTextSelection(field, begin, end, caret);
    EXPECT_EQ(begin, 5);
    EXPECT_EQ(end, 5);
    context->ResetTextSelection(field);
    EXPECT_FALSE(context->HasTextSelection(field));
    EXPECT_FALSE(context->GetTextSelection(nullptr, begin, end, caret));
    EXPECT_EQ(begin, -1);

    // A field that left the display list loses its entry with the pruning.
    root->RemoveChild(field);
    context->PruneScriptObjects();
    EXPECT_EQ(context->textSelections.Count(), 0);
}

TEST_F(Avm1TextSelectionTest, TextChangesBroadcastToOtherListeners) {
    auto* root = Keep(GcNew<Display::MovieClip>());
    Avm1Context* context = Keep(Avm1Context::Create(8, root));
    auto* field = GcNew<Display::TextFieldObject>();
    root->AddChild(field);
    context->DispatchTextChanged(field);  // no broadcaster installed: nothing
    int calls = 0;
    context->broadcastMessageExcept = [&](Avm1Object* target, const std::u16string& event,
                                          const std::vector<Avm1Value>& arguments, Avm1Object* except) {
        ++calls;
        EXPECT_EQ(event, u"onChanged");
        EXPECT_EQ(target, except) << "the field's own handler already ran";
        ASSERT_EQ(arguments.size(), 1u);
        EXPECT_EQ(arguments[0]._ref, static_cast<GcObject*>(target));
    };
    context->DispatchTextChanged(field);
    context->DispatchTextChanged(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(context->textSelections.Count(), 0) << "no selection state is made";
}

}  // namespace Avm1TextSelectionTestsDetail
}  // namespace Veltrane::Avm1
