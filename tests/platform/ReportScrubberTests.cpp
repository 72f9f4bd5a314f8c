// Personal details leave report texts before anything is stored or sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CrashReporter.h"

namespace {

namespace Crash = Veltrane::CrashReporter;

struct ScrubCase {
    const char* input;
    const char* expected;
};

class ReportScrubberTest : public ::testing::Test {
protected:
    void TearDown() override {
        Crash::detail::SetScrubNames({});
        Crash::detail::SetScrubHomeFolder("");
    }
};

TEST_F(ReportScrubberTest, SixPassesTable) {
    Crash::detail::SetScrubNames({"kestrel", "falconbox"});
    const ScrubCase cases[] = {
        // Web address queries and fragments.
        {"GET http://a.example/p?x=1&token=abc next", "GET http://a.example/p?<query> next"},
        {"https://a.example/p#frag)", "https://a.example/p?<query>)"},
        {"http://a.example/p ?not-a-query", "http://a.example/p ?not-a-query"},
        {"HTTP://A.EXAMPLE/p?x=1", "HTTP://A.EXAMPLE/p?x=1"},
        {"\"https://a.example/s?sig=1\"", "\"https://a.example/s?<query>\""},
        // E-mail addresses.
        {"Write to jane.doe+x@mail.example.org.", "Write to <email>."},
        {"user@localhost and a@b.c1 stay", "user@localhost and a@b.c1 stay"},
        {"@example.com alone", "@example.com alone"},
        // User folders.
        {"/Users/someone/Library", "/Users/<user>/Library"},
        {"C:\\Users\\Some One\\save.sol", "C:\\Users\\<user>\\save.sol"},
        {"/home/jo/a:/HOME/Jo/b", "/home/<user>/a:/HOME/<user>/b"},
        {"/home/public/x \\Users\\Default\\y /home/shared", "/home/public/x \\Users\\Default\\y /home/shared"},
        // IPv4.
        {"192.168.0.1:8080", "<ip>:8080"},
        {"v1.2.3.4 1.2.3.4.5 1234.1.1.1", "v1.2.3.4 1.2.3.4.5 1234.1.1.1"},
        {"999.999.999.999.", "<ip>."},
        {"to 10.0.0.1", "to <ip>"},
        // IPv6.
        {"::ffff:10.0.0.1", "<ip><ip>"},
        {"12:34:56 and 10:20:30:40", "12:34:56 and 10:20:30:40"},
        {"fe80::1 de:ad:be:ef", "<ip> <ip>"},
        {"[2001:db8::8a2e:370:7334]:443", "[<ip>]:443"},
        {"aaaaa::1 x", "aaaaa::1 x"},
        // Names, whole words only, any letter case.
        {"Kestrel's file", "<name>'s file"},
        {"kestrels stay, FalconBox goes", "kestrels stay, <name> goes"},
        // UTF-8 passes unchanged.
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
    };
    for (const ScrubCase& c : cases) EXPECT_EQ(Crash::Scrub(c.input), c.expected) << c.input;
}

TEST_F(ReportScrubberTest, CredentialsTokensAndAnyHomeFolder) {
    Crash::detail::SetScrubHomeFolder("/srv/people/jo");
    const ScrubCase cases[] = {
        {"proxy http://bob:s3cret@proxy.lan:3128/x failed", "proxy http://<user>@proxy.lan:3128/x failed"},
        {"https://tok@h/p?q=1", "https://<user>@h/p?<query>"},
        {"Authorization: Bearer abc.DEF-123_x/y=", "Authorization: Bearer <token>"},
        {"bearer  z9 and bearer", "bearer  <token> and bearer"},
        {"open /srv/people/jo/game.swf", "open <home>/game.swf"},
        {"/srv/people/jo2/x /srv/people/jo", "/srv/people/jo2/x <home>"},
        {"/root/.local/x", "/root/.local/x"},
    };
    for (const ScrubCase& c : cases) EXPECT_EQ(Crash::Scrub(c.input), c.expected) << c.input;
    Crash::detail::SetScrubHomeFolder("/root");
    EXPECT_EQ(Crash::Scrub("/root/.local/x"), "<home>/.local/x");
}

TEST_F(ReportScrubberTest, NamesPassAloneAndEmptyList) {
    EXPECT_EQ(Crash::ScrubNames("kestrel at 10.0.0.1"), "kestrel at 10.0.0.1");
    Crash::detail::SetScrubNames({"kestrel"});
    EXPECT_EQ(Crash::ScrubNames("kestrel at 10.0.0.1"), "<name> at 10.0.0.1");
}

TEST_F(ReportScrubberTest, CollectsOnlyUsableNames) {
    setenv("USER", "  Kestrel\t", 1);
    setenv("LOGNAME", "kestrel", 1);
    setenv("USERNAME", "root", 1);
    setenv("HOSTNAME", "ab", 1);
    setenv("COMPUTERNAME", "Falconbox", 1);
    Crash::detail::CollectScrubNames();
    const std::string scrubbed = Crash::ScrubNames("root ab kestrel falconbox");
    EXPECT_EQ(scrubbed, "root ab <name> <name>");
    unsetenv("USERNAME");
    unsetenv("COMPUTERNAME");
    unsetenv("HOSTNAME");
}

TEST(CrashReportJsonTest, QuotesBytes) {
    EXPECT_EQ(Crash::JsonQuote("a\"b\\c\td\r\ne\x01\x1f\x7f\xc3\xa9"),
              "\"a\\\"b\\\\c\\td\\r\\ne\\u0001\\u001f\x7f\xc3\xa9\"");
    EXPECT_EQ(Crash::JsonQuote(""), "\"\"");
}

}  // namespace
