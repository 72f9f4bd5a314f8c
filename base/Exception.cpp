#include "base/Exception.h"

#include <new>

namespace Veltrane {

Exception::Exception() : std::runtime_error("Exception of type 'System.Exception' was thrown.") {}
Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::Exception(const char* message) : std::runtime_error(message) {}
Exception::~Exception() = default;

const char* Exception::TypeName() const noexcept { return "Exception"; }

const char* Exception::TypeNameOf(const std::exception& error) noexcept {
    if (auto* family = dynamic_cast<const Exception*>(&error)) return family->TypeName();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return "OutOfMemoryException";
    return "Exception";
}

#define VELTRANE_DEFINE_EXCEPTION(Name, Base, TypeText)       \
    Name::Name(const std::string& message) : Base(message) {} \
    Name::Name(const char* message) : Base(message) {}        \
    Name::~Name() = default;                                  \
    const char* Name::TypeName() const noexcept { return TypeText; }

#define VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(Name, Base, TypeText, Standard) \
    Name::Name() : Base(Standard) {}                                           \
    VELTRANE_DEFINE_EXCEPTION(Name, Base, TypeText)

VELTRANE_DEFINE_EXCEPTION(SystemException, Exception, "SystemException")
VELTRANE_DEFINE_EXCEPTION(ArgumentException, SystemException, "ArgumentException")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(ArgumentOutOfRangeException, ArgumentException, "ArgumentOutOfRangeException",
                                       "Specified argument was out of the range of valid values.")
VELTRANE_DEFINE_EXCEPTION(InvalidOperationException, SystemException, "InvalidOperationException")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(FormatException, SystemException, "FormatException",
                                       "Input string was not in a correct format.")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(UriFormatException, FormatException, "UriFormatException",
                                       "Invalid URI: The format of the URI could not be determined.")
VELTRANE_DEFINE_EXCEPTION(IOException, SystemException, "IOException")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(EndOfStreamException, IOException, "EndOfStreamException",
                                       "Unable to read beyond the end of the stream.")
VELTRANE_DEFINE_EXCEPTION(FileNotFoundException, IOException, "FileNotFoundException")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(IndexOutOfRangeException, SystemException, "IndexOutOfRangeException",
                                       "Index was outside the bounds of the array.")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(NullReferenceException, SystemException, "NullReferenceException",
                                       "Object reference not set to an instance of an object.")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(OutOfMemoryException, SystemException, "OutOfMemoryException",
                                       "Insufficient memory to continue the execution of the program.")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(OverflowException, SystemException, "OverflowException",
                                       "Arithmetic operation resulted in an overflow.")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(DivideByZeroException, SystemException, "DivideByZeroException",
                                       "Attempted to divide by zero.")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(InvalidCastException, SystemException, "InvalidCastException",
                                       "Specified cast is not valid.")
VELTRANE_DEFINE_EXCEPTION(InvalidDataException, SystemException, "InvalidDataException")
VELTRANE_DEFINE_EXCEPTION(NotSupportedException, SystemException, "NotSupportedException")
VELTRANE_DEFINE_EXCEPTION(TimeoutException, SystemException, "TimeoutException")
VELTRANE_DEFINE_EXCEPTION(UnauthorizedAccessException, SystemException, "UnauthorizedAccessException")
VELTRANE_DEFINE_EXCEPTION(SecurityException, SystemException, "SecurityException")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(OperationCanceledException, SystemException, "OperationCanceledException",
                                       "The operation was canceled.")
VELTRANE_DEFINE_EXCEPTION(InsufficientExecutionStackException, SystemException, "InsufficientExecutionStackException")
VELTRANE_DEFINE_EXCEPTION(CryptographicException, SystemException, "CryptographicException")

FileNotFoundException FileNotFoundException::ForPath(const std::string& path) {
    return FileNotFoundException("Could not find file '" + path + "'.");
}

namespace {

std::string NullArgumentMessage(const std::string& paramName) {
    if (paramName.empty()) return "Value cannot be null.";
    return "Value cannot be null. (Parameter '" + paramName + "')";
}

std::string DisposedObjectMessage(const std::string& objectName) {
    if (objectName.empty()) return "Cannot access a disposed object.";
    return "Cannot access a disposed object.\nObject name: '" + objectName + "'.";
}

}  // namespace

ArgumentNullException::ArgumentNullException(const std::string& paramName)
    : ArgumentException(NullArgumentMessage(paramName)) {}
ArgumentNullException::ArgumentNullException(const char* paramName)
    : ArgumentNullException(std::string(paramName ? paramName : "")) {}
ArgumentNullException::ArgumentNullException(RawMessage, const std::string& message) : ArgumentException(message) {}
ArgumentNullException::~ArgumentNullException() = default;
const char* ArgumentNullException::TypeName() const noexcept { return "ArgumentNullException"; }
ArgumentNullException ArgumentNullException::WithMessage(const std::string& message) {
    return ArgumentNullException(RawMessage{}, message);
}

ObjectDisposedException::ObjectDisposedException(const std::string& objectName)
    : InvalidOperationException(DisposedObjectMessage(objectName)) {}
ObjectDisposedException::ObjectDisposedException(const char* objectName)
    : ObjectDisposedException(std::string(objectName ? objectName : "")) {}
ObjectDisposedException::ObjectDisposedException(RawMessage, const std::string& message)
    : InvalidOperationException(message) {}
ObjectDisposedException::~ObjectDisposedException() = default;
const char* ObjectDisposedException::TypeName() const noexcept { return "ObjectDisposedException"; }
ObjectDisposedException ObjectDisposedException::WithMessage(const std::string& message) {
    return ObjectDisposedException(RawMessage{}, message);
}

namespace DotNet {

VELTRANE_DEFINE_EXCEPTION(CryptographicException, SystemException, "CryptographicException")
VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT(DivideByZeroException, SystemException, "DivideByZeroException",
                                       "Attempted to divide by zero.")
VELTRANE_DEFINE_EXCEPTION(AuthenticationException, SystemException, "AuthenticationException")
VELTRANE_DEFINE_EXCEPTION(SocketException, SystemException, "SocketException")
VELTRANE_DEFINE_EXCEPTION(CultureNotFoundException, ArgumentException, "CultureNotFoundException")
VELTRANE_DEFINE_EXCEPTION(InvalidTimeZoneException, Exception, "InvalidTimeZoneException")

}  // namespace DotNet

#undef VELTRANE_DEFINE_EXCEPTION
#undef VELTRANE_DEFINE_EXCEPTION_WITH_DEFAULT

}  // namespace Veltrane
