// Read error of SWF content: fixed English texts naming the offending position.
#pragma once

#include "base/Exception.h"

namespace Veltrane::Parsing {

class SwfReadException : public Exception {
public:
    explicit SwfReadException(const std::string& message);
    explicit SwfReadException(const char* message);
    ~SwfReadException() override;
    const char* TypeName() const noexcept override;
};

}  // namespace Veltrane::Parsing
