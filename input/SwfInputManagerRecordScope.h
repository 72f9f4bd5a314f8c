// The record gate every recorded input call opens first (internal to the manager's sources).
#pragma once

#include "input/SwfInputManager.h"

namespace Veltrane::Input {

class SwfInputManager::RecordScope {
public:
    RecordScope(SwfInputManager& manager, int32_t callNumber) : manager_(manager) {
        // Nested calls, and calls made by the replay dispatcher, run unrecorded.
        if (manager.recorder && manager.recordDepth_ == 0) {
            opened_ = true;
            mode_ = manager.recorder->Open(callNumber, writer_);
            if (mode_ == RecordScopeMode::Record && writer_ == nullptr) mode_ = RecordScopeMode::Run;
        }
        ++manager.recordDepth_;
    }
    ~RecordScope() {
        --manager_.recordDepth_;
        if (opened_) manager_.recorder->Close();
    }
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;

    bool Skip() const { return mode_ == RecordScopeMode::Skip; }
    PayloadWriter* Writer() const { return mode_ == RecordScopeMode::Record ? writer_ : nullptr; }

private:
    SwfInputManager& manager_;
    bool opened_ = false;
    RecordScopeMode mode_ = RecordScopeMode::Run;
    PayloadWriter* writer_ = nullptr;
};

}  // namespace Veltrane::Input
