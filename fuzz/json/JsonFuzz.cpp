// Parses arbitrary bytes as JSON. A parsed document must write out as text
// that reads back and writes out the same again, and values copied or moved
// out of it must write out the same after the document is gone.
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
    if (value.GetKind() == JsonValue::Kind::Object) {
        JsonValue copy = value;
        size_t count = copy.Members().size();
        std::string key = count > 0 ? std::string(copy.Members()[0].Key()) : std::string("k");
        JsonValue::SetString(copy, key, "x");
        if (copy.Members().size() != (count > 0 ? count : 1) || copy.Members()[0].Value().Text() != "x") std::abort();
    }

    // The first child copied and the last moved out of the document outlive it.
    const JsonValue* first = nullptr;
    JsonValue* last = nullptr;
    if (!again.Items().empty()) {
        first = &again.Items().front();
        last = &again.MutableItems().back();
    } else if (!again.Members().empty()) {
        first = &again.Members().front().Value();
        last = &again.MutableMembers().back().Value();
    }
    if (first != nullptr) {
        std::string firstText;
        JsonValue::ToText(firstText, *first, 0);
        std::string lastText;
        JsonValue::ToText(lastText, *last, 0);
        JsonValue copied = *first;
        JsonValue moved = std::move(*last);
        if (last->GetKind() != JsonValue::Kind::Null) std::abort();
        again = JsonValue();
        std::string text;
        JsonValue::ToText(text, copied, 0);
        if (text != firstText) std::abort();
        text.clear();
        JsonValue::ToText(text, moved, 0);
        if (text != lastText) std::abort();
        // Storing a value back into a tree copies it into that tree.
        JsonValue::Append(copied, std::move(moved));
        JsonValue::Append(copied, copied);
    }
    return 0;
}
