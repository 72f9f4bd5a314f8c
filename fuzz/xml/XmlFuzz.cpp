// Reads arbitrary bytes as XML text, each byte one UTF-16 unit, or, when the
// first byte is 0xFE, the rest as little-endian UTF-16. Checks that the
// events and the status agree with each other.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/LegacyXml.h"

namespace {

using namespace Veltrane::Core::LegacyXml;

class CheckingBuilder : public IBuilder {
public:
    size_t open = 0;
    std::u16string scratch;

    void Text(const std::u16string& text, bool cdata) override {
        if (!cdata && text.empty()) std::abort();
        IsAllWhitespace(text.data(), text.size());
        scratch.clear();
        AppendEscaped(scratch, std::u16string_view(text));
    }
    void StartElement(const std::u16string& name, const std::vector<Attribute>& attributes, bool selfClosing) override {
        if (name.empty()) std::abort();
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (attributes[i].first.empty()) std::abort();
            for (size_t j = 0; j < i && j < 64; ++j) {
                if (attributes[i].first == attributes[j].first) std::abort();
            }
        }
        auto prefix = Prefix(name);
        auto local = LocalName(name);
        if (!prefix || !local || local->empty()) std::abort();
        if (!selfClosing) ++open;
    }
    void EndElement() override {
        if (open == 0) std::abort();
        --open;
    }
    void XmlDeclaration(const std::u16string& text) override {
        if (text.size() < 6 || text.compare(0, 2, u"<?") != 0) std::abort();
    }
    void DocType(const std::u16string& text) override {
        if (text.size() < 10 || text.back() != u'>') std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    if (size > 0 && data[0] == 0xFE) {
        for (size_t i = 1; i + 1 < size; i += 2) {
            text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        }
    } else {
        text.assign(data, data + size);
    }
    CheckingBuilder builder;
    int status = Parse(text.data(), text.size(), builder);
    switch (status) {
    case 0:
        if (builder.open != 0) std::abort();
        break;
    case -2:
    case -3:
    case -4:
    case -5:
    case -6:
    case -8:
    case -9:
    case -10: break;
    default: std::abort();
    }
    return 0;
}
