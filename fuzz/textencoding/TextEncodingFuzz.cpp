// Every decoder over arbitrary bytes, with the properties that must hold for
// any input: bounded output sizes, well-formed UTF-8 out of every UTF-16 text,
// and lossless round trips exactly for well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/StringHelpers.h"
#include "base/SwfCaseMapping.h"
#include "base/TextEncoding.h"

using namespace Veltrane;

static void CheckFuzzProperty(bool holds) {
    if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string lenient = TextEncoding::Utf8ToUtf16(reinterpret_cast<const char*>(data), size);
    CheckFuzzProperty(lenient.size() <= size);

    std::u16string strict = u"unchanged";
    const bool wellFormed = TextEncoding::TryDecodeUtf8(data, size, strict);
    const std::string back = TextEncoding::Utf16ToUtf8(lenient);
    CheckFuzzProperty(wellFormed ==
                      (back.size() == size && back.compare(0, size, reinterpret_cast<const char*>(data), size) == 0));
    CheckFuzzProperty(wellFormed ? strict == lenient : strict == u"unchanged");

    // Whatever UTF-16 comes out of a decoder converts to well-formed UTF-8.
    std::u16string check;
    CheckFuzzProperty(TextEncoding::TryDecodeUtf8(back.data(), back.size(), check));

    const std::u16string mixed = TextEncoding::DecodeUtf8OrLatin1(data, size);
    CheckFuzzProperty(mixed.size() <= size);
    const std::string mixedUtf8 = TextEncoding::Utf16ToUtf8(mixed);
    CheckFuzzProperty(TextEncoding::TryDecodeUtf8(mixedUtf8.data(), mixedUtf8.size(), check));

    for (bool bigEndian : {false, true}) {
        const std::u16string units = TextEncoding::DecodeUtf16Bytes(data, size, bigEndian);
        CheckFuzzProperty(units.size() == (size + 1) / 2);
        const std::string utf8 = TextEncoding::Utf16ToUtf8(units);
        std::u16string again;
        CheckFuzzProperty(TextEncoding::TryDecodeUtf8(utf8.data(), utf8.size(), again));
        CheckFuzzProperty(again == units);  // the decoder leaves no unpaired surrogate
    }

    const std::u16string latin1 = TextEncoding::DecodeLatin1(data, size);
    CheckFuzzProperty(latin1.size() == size);

    // Case and string helpers over the decoded text.
    const std::u16string upper = Types::SwfCaseMapping::ChangeCase(lenient.data(), lenient.size(), true);
    const std::u16string lower = Types::SwfCaseMapping::ChangeCase(lenient.data(), lenient.size(), false);
    CheckFuzzProperty(upper.size() == lenient.size() && lower.size() == lenient.size());
    CheckFuzzProperty(
        Types::SwfCaseMapping::EqualsIgnoreCase(lenient.data(), lenient.size(), lower.data(), lower.size()));
    CheckFuzzProperty(Types::SwfCaseMapping::HashIgnoreCase(lenient.data(), lenient.size()) ==
                      Types::SwfCaseMapping::HashIgnoreCase(lower.data(), lower.size()));
    CheckFuzzProperty(StringEqualsIgnoreCase(lenient.data(), lenient.size(), upper.data(), upper.size()));
    if (!lenient.empty()) {
        const auto pieces = StringSplit(lenient.data(), lenient.size(), lenient[0]);
        CheckFuzzProperty(pieces.size() >= 2 && pieces[0].empty());
        const std::u16string replaced = StringReplaceAll(lenient.data(), lenient.size(), lenient.data(), 1, u"", 0);
        CheckFuzzProperty(replaced.size() == lenient.size() + 1 - pieces.size());
    }
    return 0;
}
