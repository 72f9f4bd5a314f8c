#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "avm1/Avm1Context.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1LoadedTextTestsDetail {

using Avm1Testing::ScriptTest;

class Avm1LoadedTextTest : public ScriptTest {
protected:
    std::u16string Decode(int version, std::vector<uint8_t> bytes, bool codepage = false) {
        Avm1Context* context = Context(version);
        context->useCodepage = codepage;
        return context->DecodeLoadedText(std::make_shared<std::vector<uint8_t>>(std::move(bytes)));
    }
};

TEST_F(Avm1LoadedTextTest, MarksVersionsAndCodePages) {
    EXPECT_EQ(Decode(5, {0xEF, 0xBB, 0xBF, 0x41}), std::u16string(u"\u00EF\u00BB\u00BFA"));
    EXPECT_EQ(Decode(6, {0xEF, 0xBB, 0xBF, 0x41}), u"A");
    EXPECT_EQ(Decode(7, {0xF0, 0x9F, 0x98, 0x80}), std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(Decode(7, {0xFF, 0xFE}), u"");
    EXPECT_EQ(Decode(7, {0xFE, 0xFF, 0x00, 0x41}), u"A");
    EXPECT_EQ(Decode(5, {0x80}), u"\u20AC");
    EXPECT_EQ(Decode(7, {}), u"");
    // Lenient: a sequence past the end drops the rest; stray continuation bytes stay.
    EXPECT_EQ(Decode(7, {0x41, 0x9F, 0xE2, 0x82}), std::u16string(u"A\u009F"));
    // With the code page: strict UTF-8, else Shift-JIS, else Windows-1252.
    EXPECT_EQ(Decode(7, {0xC3, 0xA9}, true), u"\u00E9");
    EXPECT_EQ(Decode(7, {0x82, 0xA0}, true), u"\u3042");
    EXPECT_EQ(Decode(5, {0xE9}, true), u"\u00E9");
}

}  // namespace Avm1LoadedTextTestsDetail
}  // namespace Veltrane::Avm1
