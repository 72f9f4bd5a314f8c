#include "base/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace Veltrane {
namespace {

struct ExceptionFamilyCase {
    const char* typeName;
    std::function<void()> throwDefault;  // throws the class built with its standard text
    const char* standardMessage;
};

TEST(ExceptionTest, StandardMessagesAndTypeNames) {
    const std::vector<ExceptionFamilyCase> cases = {
        {"Exception", [] { throw Exception(); }, "Exception of type 'System.Exception' was thrown."},
        {"ArgumentOutOfRangeException", [] { throw ArgumentOutOfRangeException(); },
         "Specified argument was out of the range of valid values."},
        {"FormatException", [] { throw FormatException(); }, "Input string was not in a correct format."},
        {"UriFormatException", [] { throw UriFormatException(); },
         "Invalid URI: The format of the URI could not be determined."},
        {"EndOfStreamException", [] { throw EndOfStreamException(); }, "Unable to read beyond the end of the stream."},
        {"FileNotFoundException", [] { throw FileNotFoundException::ForPath("/tmp/a b.swf"); },
         "Could not find file '/tmp/a b.swf'."},
        {"IndexOutOfRangeException", [] { throw IndexOutOfRangeException(); },
         "Index was outside the bounds of the array."},
        {"NullReferenceException", [] { throw NullReferenceException(); },
         "Object reference not set to an instance of an object."},
        {"OutOfMemoryException", [] { throw OutOfMemoryException(); },
         "Insufficient memory to continue the execution of the program."},
        {"OverflowException", [] { throw OverflowException(); }, "Arithmetic operation resulted in an overflow."},
        {"DivideByZeroException", [] { throw DivideByZeroException(); }, "Attempted to divide by zero."},
        {"InvalidCastException", [] { throw InvalidCastException(); }, "Specified cast is not valid."},
        {"OperationCanceledException", [] { throw OperationCanceledException(); }, "The operation was canceled."},
        {"DivideByZeroException", [] { throw DotNet::DivideByZeroException(); }, "Attempted to divide by zero."},
        {"ArgumentNullException", [] { throw ArgumentNullException("count"); },
         "Value cannot be null. (Parameter 'count')"},
        {"ArgumentNullException", [] { throw ArgumentNullException(""); }, "Value cannot be null."},
        {"ObjectDisposedException", [] { throw ObjectDisposedException("System.Net.Sockets.Socket"); },
         "Cannot access a disposed object.\nObject name: 'System.Net.Sockets.Socket'."},
        {"ObjectDisposedException", [] { throw ObjectDisposedException(std::string()); },
         "Cannot access a disposed object."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standardMessage);
        try {
            c.throwDefault();
            FAIL() << "nothing thrown";
        } catch (const Exception& e) {
            EXPECT_STREQ(c.typeName, e.TypeName());
            EXPECT_STREQ(c.standardMessage, e.what());
        }
    }
}

// Each class built from a message keeps it unchanged and names itself.
template <typename T>
void ExpectFamilyMessageClass(const char* typeName) {
    const std::string message = "Some text (Parameter 'x')\n\xC3\xA9";
    try {
        throw T(message);
    } catch (const Exception& e) {
        EXPECT_STREQ(typeName, e.TypeName());
        EXPECT_EQ(message, e.what());
    }
    T fromLiteral("literal");
    EXPECT_STREQ("literal", fromLiteral.what());
}

TEST(ExceptionTest, MessageClassesKeepTheirText) {
    ExpectFamilyMessageClass<Exception>("Exception");
    ExpectFamilyMessageClass<SystemException>("SystemException");
    ExpectFamilyMessageClass<ArgumentException>("ArgumentException");
    ExpectFamilyMessageClass<ArgumentOutOfRangeException>("ArgumentOutOfRangeException");
    ExpectFamilyMessageClass<InvalidOperationException>("InvalidOperationException");
    ExpectFamilyMessageClass<FormatException>("FormatException");
    ExpectFamilyMessageClass<UriFormatException>("UriFormatException");
    ExpectFamilyMessageClass<IOException>("IOException");
    ExpectFamilyMessageClass<EndOfStreamException>("EndOfStreamException");
    ExpectFamilyMessageClass<FileNotFoundException>("FileNotFoundException");
    ExpectFamilyMessageClass<IndexOutOfRangeException>("IndexOutOfRangeException");
    ExpectFamilyMessageClass<NullReferenceException>("NullReferenceException");
    ExpectFamilyMessageClass<OutOfMemoryException>("OutOfMemoryException");
    ExpectFamilyMessageClass<OverflowException>("OverflowException");
    ExpectFamilyMessageClass<DivideByZeroException>("DivideByZeroException");
    ExpectFamilyMessageClass<InvalidCastException>("InvalidCastException");
    ExpectFamilyMessageClass<InvalidDataException>("InvalidDataException");
    ExpectFamilyMessageClass<NotSupportedException>("NotSupportedException");
    ExpectFamilyMessageClass<TimeoutException>("TimeoutException");
    ExpectFamilyMessageClass<UnauthorizedAccessException>("UnauthorizedAccessException");
    ExpectFamilyMessageClass<SecurityException>("SecurityException");
    ExpectFamilyMessageClass<OperationCanceledException>("OperationCanceledException");
    ExpectFamilyMessageClass<InsufficientExecutionStackException>("InsufficientExecutionStackException");
    ExpectFamilyMessageClass<CryptographicException>("CryptographicException");
    ExpectFamilyMessageClass<DotNet::CryptographicException>("CryptographicException");
    ExpectFamilyMessageClass<DotNet::DivideByZeroException>("DivideByZeroException");
    ExpectFamilyMessageClass<DotNet::AuthenticationException>("AuthenticationException");
    ExpectFamilyMessageClass<DotNet::SocketException>("SocketException");
    ExpectFamilyMessageClass<DotNet::CultureNotFoundException>("CultureNotFoundException");
    ExpectFamilyMessageClass<DotNet::InvalidTimeZoneException>("InvalidTimeZoneException");
}

TEST(ExceptionTest, RawMessageFormsOfNameBuiltClasses) {
    EXPECT_STREQ("custom", ArgumentNullException::WithMessage("custom").what());
    EXPECT_STREQ("ArgumentNullException", ArgumentNullException::WithMessage("custom").TypeName());
    EXPECT_STREQ("closed", ObjectDisposedException::WithMessage("closed").what());
    EXPECT_STREQ("Value cannot be null.", ArgumentNullException(static_cast<const char*>(nullptr)).what());
}

TEST(ExceptionTest, CaughtThroughBasesKeepsNameAndMessage) {
    try {
        throw ObjectDisposedException("Foo");
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ("ObjectDisposedException", e.TypeName());
        EXPECT_STREQ("Cannot access a disposed object.\nObject name: 'Foo'.", e.what());
    }
    try {
        throw ArgumentOutOfRangeException("index");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("index", e.what());
        EXPECT_STREQ("ArgumentOutOfRangeException", Exception::TypeNameOf(e));
    }
    try {
        throw DotNet::CultureNotFoundException("Culture is not supported.");
    } catch (const ArgumentException& e) {
        EXPECT_STREQ("CultureNotFoundException", e.TypeName());
    }
    try {
        throw DotNet::InvalidTimeZoneException("bad zone");
    } catch (const SystemException&) {
        FAIL() << "InvalidTimeZoneException derives from Exception directly";
    } catch (const Exception& e) {
        EXPECT_STREQ("InvalidTimeZoneException", e.TypeName());
    }
}

// A subsystem class that does not override TypeName reports its base's name.
class FamilyTestSubsystemError : public Exception {
public:
    FamilyTestSubsystemError() = default;
};
class FamilyTestSystemError : public SystemException {
public:
    using SystemException::SystemException;
};

TEST(ExceptionTest, UnoverriddenTypeNameFallsBackToBase) {
    try {
        throw FamilyTestSubsystemError();
    } catch (const Exception& e) {
        EXPECT_STREQ("Exception", e.TypeName());
        EXPECT_STREQ("Exception of type 'System.Exception' was thrown.", e.what());
    }
    EXPECT_STREQ("SystemException", FamilyTestSystemError("x").TypeName());
}

TEST(ExceptionTest, TypeNameOfForeignExceptions) {
    EXPECT_STREQ("OutOfMemoryException", Exception::TypeNameOf(std::bad_alloc()));
    EXPECT_STREQ("Exception", Exception::TypeNameOf(std::logic_error("x")));
    EXPECT_STREQ("IOException", Exception::TypeNameOf(IOException("disk")));
    EXPECT_STREQ("EndOfStreamException", Exception::TypeNameOf(EndOfStreamException()));
}

TEST(ExceptionTest, HierarchyMatchesTheFamily) {
    EXPECT_TRUE((std::is_base_of_v<IOException, FileNotFoundException>));
    EXPECT_TRUE((std::is_base_of_v<IOException, EndOfStreamException>));
    EXPECT_TRUE((std::is_base_of_v<FormatException, UriFormatException>));
    EXPECT_TRUE((std::is_base_of_v<ArgumentException, ArgumentNullException>));
    EXPECT_TRUE((std::is_base_of_v<ArgumentException, ArgumentOutOfRangeException>));
    EXPECT_TRUE((std::is_base_of_v<SystemException, OverflowException>));
    EXPECT_FALSE((std::is_base_of_v<DivideByZeroException, DotNet::DivideByZeroException>));
    EXPECT_FALSE((std::is_base_of_v<CryptographicException, DotNet::CryptographicException>));
    EXPECT_TRUE((std::is_base_of_v<std::runtime_error, Exception>));
}

}  // namespace
}  // namespace Veltrane
