// Helpers of the reader tests: parse writer-built movies with a sink to inspect.
#pragma once

#include <memory>
#include <string>

#include "base/SwfDiagnostics.h"
#include "parsing/SwfParser.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::ParserTesting {

using Testing::Bytes;

struct ParsedMovie {
    std::shared_ptr<Core::SwfDiagnostics> sink = std::make_shared<Core::SwfDiagnostics>();
    std::shared_ptr<Tags::SwfMovie> movie;
};

inline ParsedMovie ParseMovieBytes(const Bytes& file, int level = 1) {
    ParsedMovie parsed;
    parsed.sink->SetLevel(level);
    Parsing::SwfParser parser(parsed.sink);
    parsed.movie = parser.Parse(file);
    return parsed;
}

inline ParsedMovie ParseWriter(const Testing::SwfWriter& writer, int level = 1) {
    return ParseMovieBytes(writer.Build(), level);
}

// Offset in the body (after the 8-byte file header) of the first tag, for the
// default stage rectangle of the writer.
inline std::int32_t FirstTagOffset(const Testing::SwfWriter& writer) {
    const Bytes file = writer.Build();
    return static_cast<std::int32_t>(file.size() - 8 - writer.Data().size());
}

inline bool SinkHas(const ParsedMovie& parsed, Core::SwfDiagnosticCategory category, const std::string& message) {
    return parsed.sink->IssueCount(category, message) > 0;
}

inline std::string SinkLines(const ParsedMovie& parsed) {
    std::string all;
    for (const auto& line : parsed.sink->IssueLines()) all += line + "\n";
    return all;
}

}  // namespace Veltrane::ParserTesting
