// Parses arbitrary bytes as JSON. A parsed document must write out as text
// that reads back and writes out the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Exception.h"
#include "base/JsonValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Veltrane::JsonValue;
    std::string text(reinterpret_cast<const char*>(data), size);
    JsonValue value;
    try {
        value = JsonValue::Parse(text);
    } catch (const Veltrane::ArgumentException&) {
        return 0;
    }
    std::string written;
    JsonValue::ToText(written, value, 0);
    JsonValue again;
    try {
        again = JsonValue::Parse(written);
    } catch (const Veltrane::ArgumentException&) {
        std::fprintf(stderr, "written text does not read back:\n%s\n", written.c_str());
        std::abort();
    }
    std::string rewritten;
    JsonValue::ToText(rewritten, again, 0);
    if (rewritten != written) {
        std::fprintf(stderr, "text changed on the second round:\n%s\n---\n%s\n", written.c_str(), rewritten.c_str());
        std::abort();
    }

    // Set on a copy must replace the first member of a key or append one.
    if (value.kind == JsonValue::Kind::Object) {
        JsonValue copy = value;
        size_t count = copy.members.size();
        std::string key = count > 0 ? copy.members[0].first : std::string("k");
        JsonValue::SetString(copy, key, "x");
        if (copy.members.size() != (count > 0 ? count : 1) || copy.members[0].second.text != "x") std::abort();
    }
    return 0;
}
