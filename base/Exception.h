#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace Veltrane {

// Root of the player's exception family. Each class carries only its message
// (UTF-8, returned by what()) and reports a short class name; a class that
// does not override TypeName reports its nearest base's name.
class Exception : public std::runtime_error {
public:
    // "Exception of type 'System.Exception' was thrown."
    Exception();
    explicit Exception(const std::string& message);
    explicit Exception(const char* message);
    ~Exception() override;

    virtual const char* TypeName() const noexcept;

    // Name used by diagnostics for any caught exception: the family's
    // TypeName, "OutOfMemoryException" for std::bad_alloc, else "Exception".
    static const char* TypeNameOf(const std::exception& error) noexcept;
};

// Declares a family member that is built from a message stored unchanged.
#define VELTRANE_DECLARE_EXCEPTION(Name, Base)          \
    class Name : public Base {                          \
    public:                                             \
        explicit Name(const std::string& message);      \
        explicit Name(const char* message);             \
        ~Name() override;                               \
        const char* TypeName() const noexcept override; \
    };

// The same, plus a default constructor that uses the class's standard message.
#define VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(Name, Base) \
    class Name : public Base {                              \
    public:                                                 \
        Name();                                             \
        explicit Name(const std::string& message);          \
        explicit Name(const char* message);                 \
        ~Name() override;                                   \
        const char* TypeName() const noexcept override;     \
    };

VELTRANE_DECLARE_EXCEPTION(SystemException, Exception)
VELTRANE_DECLARE_EXCEPTION(ArgumentException, SystemException)

// Built from a parameter name: "Value cannot be null." with
// " (Parameter 'name')" appended when the name is not empty.
class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(const std::string& paramName);
    explicit ArgumentNullException(const char* paramName);
    ~ArgumentNullException() override;
    const char* TypeName() const noexcept override;

    // An instance whose message is the given text, unchanged.
    static ArgumentNullException WithMessage(const std::string& message);

private:
    struct RawMessage {};
    ArgumentNullException(RawMessage, const std::string& message);
};

// "Specified argument was out of the range of valid values."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(ArgumentOutOfRangeException, ArgumentException)
VELTRANE_DECLARE_EXCEPTION(InvalidOperationException, SystemException)

// Built from an object name: "Cannot access a disposed object." with
// "\nObject name: 'name'." appended when the name is not empty.
class ObjectDisposedException : public InvalidOperationException {
public:
    explicit ObjectDisposedException(const std::string& objectName);
    explicit ObjectDisposedException(const char* objectName);
    ~ObjectDisposedException() override;
    const char* TypeName() const noexcept override;

    // An instance whose message is the given text, unchanged.
    static ObjectDisposedException WithMessage(const std::string& message);

private:
    struct RawMessage {};
    ObjectDisposedException(RawMessage, const std::string& message);
};

// "Input string was not in a correct format."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(FormatException, SystemException)
// "Invalid URI: The format of the URI could not be determined."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(UriFormatException, FormatException)
VELTRANE_DECLARE_EXCEPTION(IOException, SystemException)
// "Unable to read beyond the end of the stream."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(EndOfStreamException, IOException)

class FileNotFoundException : public IOException {
public:
    explicit FileNotFoundException(const std::string& message);
    explicit FileNotFoundException(const char* message);
    ~FileNotFoundException() override;
    const char* TypeName() const noexcept override;

    // The standard form: "Could not find file '<path>'."
    static FileNotFoundException ForPath(const std::string& path);
};

// "Index was outside the bounds of the array."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(IndexOutOfRangeException, SystemException)
// "Object reference not set to an instance of an object."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(NullReferenceException, SystemException)
// "Insufficient memory to continue the execution of the program."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(OutOfMemoryException, SystemException)
// "Arithmetic operation resulted in an overflow."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(OverflowException, SystemException)
// "Attempted to divide by zero."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(DivideByZeroException, SystemException)
// "Specified cast is not valid."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(InvalidCastException, SystemException)
VELTRANE_DECLARE_EXCEPTION(InvalidDataException, SystemException)
VELTRANE_DECLARE_EXCEPTION(NotSupportedException, SystemException)
VELTRANE_DECLARE_EXCEPTION(TimeoutException, SystemException)
VELTRANE_DECLARE_EXCEPTION(UnauthorizedAccessException, SystemException)
VELTRANE_DECLARE_EXCEPTION(SecurityException, SystemException)
// "The operation was canceled."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(OperationCanceledException, SystemException)
VELTRANE_DECLARE_EXCEPTION(InsufficientExecutionStackException, SystemException)
VELTRANE_DECLARE_EXCEPTION(CryptographicException, SystemException)

namespace DotNet {

VELTRANE_DECLARE_EXCEPTION(CryptographicException, SystemException)
// "Attempted to divide by zero."
VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT(DivideByZeroException, SystemException)
VELTRANE_DECLARE_EXCEPTION(AuthenticationException, SystemException)
VELTRANE_DECLARE_EXCEPTION(SocketException, SystemException)
VELTRANE_DECLARE_EXCEPTION(CultureNotFoundException, ArgumentException)
VELTRANE_DECLARE_EXCEPTION(InvalidTimeZoneException, Exception)

}  // namespace DotNet

#undef VELTRANE_DECLARE_EXCEPTION
#undef VELTRANE_DECLARE_EXCEPTION_WITH_DEFAULT

}  // namespace Veltrane
