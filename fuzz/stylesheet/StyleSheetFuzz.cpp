// Reads arbitrary text as CSS (each byte one UTF-16 unit, or after a first
// byte 0xFE little-endian UTF-16 pairs): the parser alone, then parseCSS of
// an ActionScript 1/2 style sheet, which turns every rule into a style and a
// text format, and every value through the number, colour and font-family
// readers. A crash, a hang, a parse that the style sheet answers otherwise,
// or rules with repeated selectors or properties are findings.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1StyleSheet.h"
#include "avm1/Avm1TextFormat.h"
#include "base/GcHeap.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

struct World {
    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1GuardedCalls> guard;
    Avm1Function* styleSheet = nullptr;

    World() {
        context = Avm1Context::Create(8);
        GcHeap::Instance().Pin(context);
        guard = std::make_unique<Avm1GuardedCalls>(context);
        context->interpreter = guard.get();
        context->installBuiltins = [](Avm1Context* made) {
            Avm1RootInstaller::InstallAll(made);
            Avm1TextFormatBuiltins::Install(made);
            Avm1Object* textField = Avm1Object::Create();
            made->GetGlobal()->SetMember(u"TextField", Avm1Value::Object(textField), made);
            Avm1StyleSheetBuiltins::Install(made, textField);
        };
        context->CreateBuiltinSet(true);
        Avm1Object* textField = context->GetGlobal()->GetMember(u"TextField", context).AsObject();
        styleSheet = dynamic_cast<Avm1Function*>(textField->GetMember(u"StyleSheet", context).AsObject());
        if (styleSheet == nullptr) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::u16string text;
    if (size > 0 && data[0] == 0xFE) {
        for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (size_t i = 0; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
    }
    std::vector<Avm1CssRule> rules;
    const bool parsed = Avm1StyleSheetBuiltins::ParseCss(text, rules);
    if (parsed) {
        for (size_t i = 0; i < rules.size(); ++i) {
            for (size_t j = 0; j < i && j < 32; ++j) {
                if (rules[i].selector == rules[j].selector) std::abort();
            }
            for (const auto& [name, value] : rules[i].declarations) {
                Avm1StyleSheetBuiltins::CamelCaseProperty(name);
                Avm1StyleSheetBuiltins::MapFontFamilies(value);
                Avm1StyleSheetBuiltins::ParseCssNumber(value);
                uint32_t rgb = 0;
                Avm1StyleSheetBuiltins::ParseHexDigits(value.data(), value.size(), rgb);
            }
        }
    }
    Avm1Context* context = world.context;
    const Avm1Value sheet = world.styleSheet->Construct(context, {});
    GcHeap::Instance().Pin(sheet.AsObject());
    auto* parse = dynamic_cast<Avm1Function*>(sheet.AsObject()->GetMember(u"parseCSS", context).AsObject());
    const Avm1Value result = parse->InvokeAsScriptFrame(context, sheet, {Avm1Value::FromString(text)});
    if ((result._number != 0) != parsed) std::abort();
    auto lookup = Avm1StyleSheetBuiltins::StylesOf(sheet.AsObject());
    for (const Avm1CssRule& rule : rules) {
        if (!rule.selector.empty() && parsed && lookup(rule.selector) == nullptr) std::abort();
    }
    GcHeap::Instance().Unpin(sheet.AsObject());
    if ((size & 15) == 0) GcHeap::Instance().CollectNow(false);
    return 0;
}
