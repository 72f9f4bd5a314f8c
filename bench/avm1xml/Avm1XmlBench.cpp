// Parsing a 1 MB XML document into ActionScript 1/2 nodes and writing it
// back ("ours") against the bare legacy XML reader over the same text with a
// builder that keeps nothing (the peer: what the reading alone costs), so the
// ratio is the price of the node model and the serialisation.
#include <benchmark/benchmark.h>

#include <string>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1XmlNode.h"
#include "base/GcHeap.h"
#include "base/LegacyXml.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;

std::u16string Document1MB() {
    std::u16string text = u"<?xml version=\"1.0\"?><list>";
    for (int i = 0; text.size() < 1000000; ++i) {
        text +=
            u"<item id='" + Avm1Value::IntegerToString(i) + u"' kind=\"a&amp;b\"><name>n</name>text &lt; more</item>\n";
    }
    return text + u"</list>";
}

Avm1Context* Context() {
    static Avm1Context* context = [] {
        Avm1Context* made = Avm1Context::Create(8);
        GcHeap::Instance().Pin(made);
        made->installBuiltins = [](Avm1Context* set) {
            Avm1RootInstaller::InstallAll(set);
            Avm1XmlBuiltins::Install(set);
        };
        made->CreateBuiltinSet(true);
        return made;
    }();
    return context;
}

void ParseAndWriteOurs(benchmark::State& state) {
    const std::u16string text = Document1MB();
    Avm1Context* context = Context();
    for (auto _ : state) {
        Avm1XmlBuiltins::XmlDocumentObject* document = Avm1XmlBuiltins::NewDocument();
        GcHeap::Instance().Pin(document);
        Avm1XmlBuiltins::ParseInto(document, text, context);
        benchmark::DoNotOptimize(Avm1XmlBuiltins::SerializeDocument(document, context).size());
        GcHeap::Instance().Unpin(document);
        state.PauseTiming();
        GcHeap::Instance().CollectNow(false);
        state.ResumeTiming();
    }
}

class Discard final : public Core::LegacyXml::IBuilder {
public:
    void Text(const std::u16string& text, bool) override { count += text.size(); }
    void StartElement(const std::u16string& name, const std::vector<Core::LegacyXml::Attribute>&, bool) override {
        count += name.size();
    }
    void EndElement() override {}
    void XmlDeclaration(const std::u16string&) override {}
    void DocType(const std::u16string&) override {}
    std::size_t count = 0;
};

void ParseBareReader(benchmark::State& state) {
    const std::u16string text = Document1MB();
    for (auto _ : state) {
        Discard builder;
        benchmark::DoNotOptimize(Core::LegacyXml::Parse(text.data(), text.size(), builder));
        benchmark::DoNotOptimize(builder.count);
    }
}

BENCHMARK(ParseAndWriteOurs)->Name("xml_parse_write_1mb/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ParseBareReader)->Name("xml_parse_write_1mb/peer:bare legacy reader")->Unit(benchmark::kMillisecond);

}  // namespace
