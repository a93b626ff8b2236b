// The text pieces of the HTTP clients: URL splitting, encoders, dates and
// header lines.
#include <limits>

#include <gtest/gtest.h>

#include "classlib/Dates.h"
#include "transport/HttpUtil.h"

namespace {

struct SplitCase {
    const char* url;
    const char* basePath;
    const char* proto;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
    const char* path;
};

void ExpectSplit(const SplitCase& c, bool withBase)
{
    CodePageString proto = "x", user = "x", password = "x", host = "x", port = "x", path = c.basePath;
    if (withBase)
        SplitURL(c.url, proto, user, password, host, port, path);
    else
        SplitURLNoBase(c.url, proto, user, password, host, port, path);
    SCOPED_TRACE(std::string("URL '") + c.url + "' base '" + c.basePath + "'");
    EXPECT_EQ(proto, c.proto);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(path, c.path);
}

}  // namespace

TEST(HttpSplitURL, Table)
{
    const SplitCase cases[] = {
        {"http://joe:secret@www.host.com:8080/dir/page.htm?x=1", "", "http", "joe", "secret", "www.host.com", "8080",
         "/dir/page.htm?x=1"},
        {"www.host.com?q=1", "", "", "", "", "www.host.com", "", "?q=1"},
        {"mailto:joe@host.com", "", "mailto", "joe", "", "host.com", "", ""},
        {"./b.htm", "/dir/a.htm", "", "", "", "", "", "/dir/b.htm"},
        {"./b.htm", "noslash", "", "", "", "", "", "/b.htm"},
        {"../../c.htm", "/x/y/z.htm", "", "", "", "", "", "/c.htm"},
        {"../c.htm", "/x/y/z.htm", "", "", "", "", "", "/x/c.htm"},
        {"../../../c.htm", "/x/z.htm", "", "", "", "", "", "/c.htm"},
        {"/only/path", "/base/x.htm", "http", "", "", "", "", "/only/path"},
        {"", "/base", "", "", "", "", "", ""},
        {"http://host", "/old", "http", "", "", "host", "", ""},
        {"http://host:81", "", "http", "", "", "host", "81", ""},
        {"ftp://user@host/f", "", "ftp", "user", "", "host", "", "/f"},
        {"http://a:b@c@host/p", "", "http", "a", "b@c", "host", "", "/p"},
        {"http://host/a?b=c:d@e", "", "http", "", "", "host", "", "/a?b=c:d@e"},
        {"http:page.htm", "", "http", "", "", "", "", "page.htm"},
        {"http:/page.htm", "", "http", "", "", "", "", "/page.htm"},
        {"HTTP:x", "", "http", "", "", "", "", ""},
        {"host:8000", "", "", "", "", "host", "8000", ""},
        {"page.htm", "/dir/", "", "", "", "page.htm", "", ""},
    };
    for (const auto& c : cases)
        ExpectSplit(c, true);
}

TEST(HttpSplitURL, OlderSplitterHasNoBaseAndCutsAtSlashOnly)
{
    const SplitCase cases[] = {
        {"http://host/dir/?q", "", "http", "", "", "host", "", "/dir/?q"},
        {"www.host.com?q", "", "", "", "", "www.host.com?q", "", ""},
        {"./b.htm", "/dir/a.htm", "", "", "", ".", "", "/b.htm"},
        {"../c.htm", "/x/y.htm", "", "", "", "..", "", "/c.htm"},
        {"http://joe:pw@host:8080/p?x=1", "/ignored", "http", "joe", "pw", "host", "8080", "/p?x=1"},
        {"/only/path", "/base", "http", "", "", "", "", "/only/path"},
    };
    for (const auto& c : cases)
        ExpectSplit(c, false);
}

TEST(HttpEncode, Base64UuencodeAndRawModes)
{
    struct Case {
        int mode;
        const char* data;
        const char* expected;
    } cases[] = {
        {1, "abc", "YWJj"},
        {1, "ab", "YWI="},
        {1, "a", "YQ=="},
        {2, "abcd", "YWJjZA=="},
        {1, "", ""},
        {1, "joe:", "am9lOg=="},
        {1, "Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {0, "Cat", "#0V%T"},
        {0, "a", "!80``"},
    };
    for (const auto& c : cases) {
        CodePageString out;
        Base64Encode(static_cast<std::uint8_t>(c.mode), c.data, out);
        EXPECT_EQ(out, c.expected) << "mode " << c.mode << " of '" << c.data << "'";
    }
    CodePageString raw;
    Encode(7, "ab", 2, raw);
    EXPECT_EQ(raw, std::string("\x18\x16\x08", 3));
    const unsigned char binary[] = {0xFF, 0x00, 0xFE};
    Encode(1, binary, 3, raw);
    EXPECT_EQ(raw, "/wD+");
}

TEST(HttpRFC1123Date, DayAndMonthNames)
{
    EXPECT_EQ(RFC1123Date(EncodeDate(2026, 12, 9) + EncodeTime(8, 5, 3, 0)), "Wed, 09 Dec 2026 08:05:03");
    EXPECT_EQ(RFC1123Date(EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0)), "Sun, 06 Nov 1994 08:49:37");
    EXPECT_EQ(RFC1123Date(EncodeDate(2000, 1, 1)), "Sat, 01 Jan 2000 00:00:00");
    EXPECT_EQ(RFC1123Date(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 59, 0)), "Thu, 29 Feb 2024 23:59:59");
}

// The weekday belongs to the date printed beside it, also where the date is
// clamped or counts back from 1899.
TEST(HttpRFC1123Date, WeekdayMatchesDateOutOfRange)
{
    const struct {
        TDateTime date;
        const char* text;
    } cases[] = {
        {-1.25, "Fri, 29 Dec 1899 06:00:00"},
        {1e300, "Fri, 31 Dec 9999 23:59:59"},
        {-1e300, "Mon, 01 Jan 0001 00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "Sat, 30 Dec 1899 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RFC1123Date(c.date), c.text) << c.date;
}

TEST(HttpReplaceExtension, WithAndWithoutDot)
{
    struct {
        const char* name;
        const char* expected;
    } cases[] = {{"b.exe", "b.htm"}, {"noext", "noext.htm"}, {"a.b.exe", "a.b.htm"}, {"trail.", "trail.htm"}};
    for (const auto& c : cases) {
        CodePageString name = c.name;
        ReplaceExtension(name, "htm");
        EXPECT_EQ(name, c.expected);
    }
}

TEST(HttpNthPos, FromStartAndFromEnd)
{
    const CodePageString s = "a/b/c/d";  // slashes at 2, 4, 6
    EXPECT_EQ(NthPos("/", s, 1), 2);
    EXPECT_EQ(NthPos("/", s, 3), 6);
    EXPECT_GT(NthPos("/", s, 4), static_cast<int>(s.size()));
    EXPECT_EQ(NthPos("/", s, -1), 6);
    EXPECT_EQ(NthPos("/", s, -3), 2);
    EXPECT_EQ(NthPos("/", s, -4), 0);
    EXPECT_EQ(NthPos("x", s, -1), 0);
    EXPECT_EQ(NthPos("ab", "abab", -1), 3);
    EXPECT_EQ(NthPos("ab", "abab", 2), 3);
}

TEST(HttpHeaderLine, StatusLines)
{
    struct {
        const char* line;
        bool isStatus;
        int status;
        const char* reason;
    } cases[] = {
        {"HTTP/1.0 200 OK", true, 200, "OK"},
        {"HTTP/1.1 404 Not Found", true, 404, "Not Found"},
        {"HTTP/1.0 302", true, 302, ""},
        {"HTTP/1.0 200OK", true, 200, "K"},
        {"HTTP/1.0  200 OK", true, 200, "OK"},
        {"HTTP/1.1 20 Short", true, 20, "Short"},
        {"HTTP/1.0 404 ", true, 404, ""},
        {"HTTP/2 200 OK", false, 0, ""},
        {"http/1.0 200 OK", false, 0, ""},
        {"Server: HTTP/1.0 200", false, 0, ""},
    };
    for (const auto& c : cases) {
        int status = 0;
        CodePageString reason;
        EXPECT_EQ(ParseStatusLine(c.line, status, reason), c.isStatus) << c.line;
        EXPECT_EQ(status, c.status) << c.line;
        EXPECT_EQ(reason, c.reason) << c.line;
    }
    int status = 0;
    CodePageString reason;
    EXPECT_THROW(ParseStatusLine("HTTP/1.0 abc Bad", status, reason), EConvertError);
    EXPECT_THROW(ParseStatusLine("HTTP/1.0 2x0 OK", status, reason), EConvertError);
    EXPECT_THROW(ParseStatusLine("HTTP/1.0", status, reason), EConvertError);
}

TEST(HttpHeaderLine, ReplyNumbers)
{
    const struct {
        const char* text;
        std::int64_t value;  // -2: not a number
    } cases[] = {
        {"5", 5},
        {" 5 ", 5},
        {"\t5\t", 5},
        {"+5", 5},
        {"5 5", -2},
        {"  ", -2},
        {"5000000000", 5000000000},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-1", -1},
        {"9223372036854775808", -2},
        {"99999999999999999999", -2},
        {"", -2},
        {"-", -2},
        {"12a", -2},
        {"0x10", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        if (c.value == -2) {
            EXPECT_THROW(ReplyNumber(c.text), EConvertError);
        } else {
            EXPECT_EQ(ReplyNumber(c.text), c.value);
        }
    }
}

TEST(HttpHeaderLine, FieldsRangesAndHeaderlessStart)
{
    struct {
        const char* line;
        bool isField;
        const char* name;
        const char* value;
    } cases[] = {
        {"Content-Type: Text/HTML", true, "content-type", "Text/HTML"},
        {"Location:/new", true, "location", "/new"},
        {"X-A:    spaced  ", true, "x-a", "spaced  "},
        {"X-Blank:   ", true, "x-blank", " "},
        {"X-Empty:", true, "x-empty", ""},
        {"Set-Cookie: a=b; path=/: x", true, "set-cookie", "a=b; path=/: x"},
        {"no colon here", false, "", ""},
    };
    for (const auto& c : cases) {
        CodePageString name, value;
        EXPECT_EQ(SplitHeaderField(c.line, name, value), c.isField) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }

    CodePageString begin, end;
    ParseContentRange("bytes 100-199/1000", begin, end);
    EXPECT_EQ(begin, "100");
    EXPECT_EQ(end, "199");
    ParseContentRange("garbage", begin, end);
    EXPECT_EQ(begin, "");
    EXPECT_EQ(end, "");

    EXPECT_TRUE(IsHeaderlessStart("<html><body>"));
    EXPECT_TRUE(IsHeaderlessStart("<HTML>"));
    EXPECT_FALSE(IsHeaderlessStart("<HTM"));
    EXPECT_FALSE(IsHeaderlessStart(" <HTML>"));
}

TEST(HttpDocumentName, NewerAndOlderClients)
{
    struct {
        const char* path;
        const char* newer;
        const char* older;
    } cases[] = {
        {"", "document.htm", "document.htm"},
        {"/", "document.htm", "document.htm"},
        {"/dir/", "dir", "dir"},
        {"/dir/page.htm?x=1", "page.htm", "page.htm"},
        {"/dir/?q", "dir", ""},
        {"/?q", "document.htm", ""},
        {"?q=1", "document.htm", ""},
        {"/a/b.exe", "b.exe", "b.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DocumentNameOfPath(c.path, true), c.newer) << c.path;
        EXPECT_EQ(DocumentNameOfPath(c.path, false), c.older) << c.path;
    }
    EXPECT_EQ(DocumentNameOfPath("/" + std::string(300, 'n'), true).size(), 255u);
}
