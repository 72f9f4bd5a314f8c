// The input side of the session record: payload codecs for recorded input calls and the
// interface through which the session recorder (a higher layer) opens the record scope of
// each call. With no recorder installed every call takes the run path.
#pragma once

#include <cstdint>
#include <string>

namespace Veltrane::Input {

// What a record scope tells the call that opened it.
enum class RecordScopeMode : uint8_t {
    Run = 0,     // nothing recorded or replayed, or a nested call
    Skip = 1,    // a session plays back and this is a live call: no effect
    Record = 2,  // append the payload, then run
};

// Appends payload fields: little-endian, no padding.
class PayloadWriter {
public:
    void WriteByte(uint8_t value) { bytes.push_back(static_cast<char>(value)); }
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteVarUInt(uint64_t value);
    void WriteZigZag(int32_t value);
    void WriteFloat(float value);
    void WriteBytes(const std::string& value);
    void WriteUtf16(const std::u16string& value);

    std::string bytes;
};

// Reads payload fields. A read past the end gives 0 and sets |truncated|; callers check it
// before acting on what they read.
class PayloadReader {
public:
    PayloadReader(const char* data, size_t size) : data_(data), size_(size) {}
    explicit PayloadReader(const std::string& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    uint64_t ReadVarUInt();
    int32_t ReadZigZag();
    float ReadFloat();
    std::string ReadBytes();
    std::u16string ReadUtf16();
    size_t Remaining() const { return size_ - position_; }

    bool truncated = false;

private:
    const char* data_;
    size_t size_;
    size_t position_ = 0;
};

// Installed by the session recorder. Main thread only.
class IInputCallRecorder {
public:
    virtual ~IInputCallRecorder() = default;
    // Opens the scope of input call |callNumber| (source kind 3). For Record, |writer| receives
    // the payload; the recorder owns it until Close.
    virtual RecordScopeMode Open(int32_t callNumber, PayloadWriter*& writer) = 0;
    virtual void Close() = 0;
    // True while a recorded session plays back (live device events are then not the movie's).
    virtual bool IsPlayingBack() const = 0;
    // The first desynchronisation of a playback is kept.
    virtual void ReportDesync(const std::string& text) = 0;
    // Input times and host-state values pass through the record: kept while recording, read
    // back during playback.
    virtual double FilterInputTime(double time) { return time; }
    virtual int64_t FilterHostState(int64_t value) { return value; }
};

// Process-wide owner identifiers: tokens get 0, 1, 2 ... in first-written order; replay turns
// identifier n back into the token n * 16 + 16.
uint64_t OwnerRecordId(const void* owner);
const void* OwnerTokenForRecordId(uint64_t id);

}  // namespace Veltrane::Input
