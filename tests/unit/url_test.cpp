// URLs: how a text is cut into parts, how the parts and query items come
// back as text, and the two escaping schemes (per value, and whole URL).
#include <gtest/gtest.h>

#include <string>

#include "tamberTypes/tamberByteArray.h"
#include "tamberTypes/tamberUrl.h"

namespace {

std::string S(const tql_string& s) { return s.toStdString(); }
std::string S(const tql_bytearray& b)
{
    return b.size() ? std::string(b.constData(), static_cast<size_t>(b.size())) : std::string();
}

// Parts joined as scheme|user|password|host|port|path|query|fragment.
std::string parts(const tql_url& u)
{
    return S(u.scheme()) + "|" + S(u.userName()) + "|" + S(u.password()) + "|" + S(u.host()) + "|" +
           std::to_string(u.port()) + "|" + S(u.path()) + "|" + S(u.queryString()) + "|" + S(u.fragment());
}

// Fragment first, then scheme, query, path, user info, port: a delimiter
// inside a part taken earlier no longer counts for the later ones.
TEST(UrlTest, PartsAreCutFromBothEndsInAFixedOrder)
{
    const struct {
        const char* text;
        bool lower;
        const char *parts, *back;
    } cases[] = {
        {"https://Alice:S3cret@Api.Example.COM:8443/Rest/V2/Get?Channel=Jazz&b=2#Top", true,
         "https|Alice|S3cret|api.example.com|8443|/Rest/V2/Get|Channel=Jazz&b=2|Top",
         "https://Alice:S3cret@api.example.com:8443/Rest/V2/Get?Channel=Jazz&b=2#Top"},
        {"https://Alice:S3cret@Api.Example.COM:8443/Rest/V2/Get?Channel=Jazz&b=2#Top", false,
         "https|Alice|S3cret|Api.Example.COM|8443|/Rest/V2/Get|Channel=Jazz&b=2|Top",
         "https://Alice:S3cret@Api.Example.COM:8443/Rest/V2/Get?Channel=Jazz&b=2#Top"},
        {"service.test/rest/v1?x=1", true, "|||service.test|-1|/rest/v1|x=1|", "service.test/rest/v1?x=1"},
        {"http://h:0/p", false, "http|||h|0|/p||", "http://h:0/p"},
        {"http://h:abc/p", false, "http|||h|-1|/p||", "http://h/p"},
        {"ftp://h:21", false, "ftp|||h|21|||", "ftp://h:21"},
        {"http://h/p?q=1#frag?x=/y", false, "http|||h|-1|/p|q=1|frag?x=/y", "http://h/p?q=1#frag?x=/y"},
        {"http://h/a@b:9", false, "http|||h|-1|/a@b:9||", "http://h/a@b:9"},
        {"http://h?next=/a/b", false, "http|||h|-1||next=/a/b|", "http://h?next=/a/b"},
        {"http://user@h/", false, "http|user||h|-1|/||", "http://user@h/"},
        {"http://u:p:q@h:1/", false, "http|u|p:q|h|1|/||", "http://u:p:q@h:1/"},
    };
    for (const auto& c : cases) {
        tql_url u(c.text, c.lower);
        EXPECT_EQ(parts(u), c.parts) << c.text;
        EXPECT_EQ(S(u.toString(0)), c.back) << c.text;
    }
}

TEST(UrlTest, QueryItemsKeepOrderEmptyPartsAndDuplicates)
{
    tql_url u("http://h/p?a=1&&b&c=x=y&a=2");
    std::string items;
    for (const tql_queryItem& item : u.queryItems())
        items += "[" + S(item.first) + "][" + S(item.second) + "]";
    EXPECT_EQ(items, "[a][1][][][b][][c][x=y][a][2]");
    EXPECT_EQ(S(u.queryItemValue("a")), "1");
    EXPECT_EQ(S(u.queryItemValue("zz")), "");
    EXPECT_EQ(S(u.queryString()), "a=1&=&b=&c=x=y&a=2");

    tql_url built("https://service.test/rest/v2/get");
    built.addQueryItem("b", "2");
    built.addEncodedQueryItem("a b", "c&d=e");
    built.addQueryItem("b", "3");
    built.addQueryItem("key", "");
    EXPECT_EQ(S(built.toString(0)), "https://service.test/rest/v2/get?b=2&a%20b=c%26d%3de&b=3&key=");
}

TEST(UrlTest, FormattingOptionsDropTheirParts)
{
    const tql_url u("https://u:p@Host:8080/x/y/?k=v#f");
    const std::pair<int, const char*> cases[] = {
        {0x0, "https://u:p@Host:8080/x/y/?k=v#f"},  {0x1, "u:p@Host:8080/x/y/?k=v#f"},
        {0x2, "https://u@Host:8080/x/y/?k=v#f"},    {0x6, "https://Host:8080/x/y/?k=v#f"},
        {0x8, "https://u:p@Host/x/y/?k=v#f"},       {0x20, "https://u:p@Host:8080?k=v#f"},
        {0x40, "https://u:p@Host:8080/x/y/#f"},     {0x80, "https://u:p@Host:8080/x/y/?k=v"},
        {0x10000, "https://u:p@Host:8080/x/y/?k=v#f"}, {0x100C0, "https://u:p@Host:8080/x/y"},
        {0x1E, "https://Host/x/y/?k=v#f"}, // the authority's user info and port go; the host stays
        {0xFF, "Host"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(u.toString(c.first)), c.second) << std::hex << c.first;
}

TEST(UrlTest, UserInfoEmptinessAndAssignment)
{
    tql_url u;
    EXPECT_TRUE(u.isEmpty());
    EXPECT_EQ(u.port(443), 443);
    u = tql_string("http://a:81/b?x=1#f");
    EXPECT_EQ(u.port(443), 81);
    u.setUserInfo("name:secret@");
    EXPECT_EQ(parts(u), "http|name|secret|a|81|/b|x=1|f");
    EXPECT_EQ(S(u.authority()), "name:secret@a:81");
    u = tql_string("http://c/d"); // a new text replaces every part
    EXPECT_EQ(parts(u), "http|||c|-1|/d||");
    u = tql_bytearray("https://e/f#g", 13);
    EXPECT_EQ(parts(u), "https|||e|-1|/f||g");
    u.clear();
    EXPECT_TRUE(u.isEmpty());
}

TEST(UrlTest, UriEncodeEscapesAllButUnreservedAndDecodeTakesOnlyWholeEscapes)
{
    const std::pair<std::string, std::string> encoded[] = {
        {"a b/c", "a%20b%2fc"}, {"AZaz09-._~", "AZaz09-._~"}, {"\xc3\xa9\x01\x7f|", "%c3%a9%01%7f%7c"},
        {std::string("\0x", 2), "%00x"}, {"", ""},
        {"!*'();:@&=+$,?#[]%", "%21%2a%27%28%29%3b%3a%40%26%3d%2b%24%2c%3f%23%5b%5d%25"},
    };
    for (const auto& c : encoded)
        EXPECT_EQ(S(tql_url::uriEncode(tql_string(c.first))), c.second) << c.first;
    const std::pair<const char*, const char*> decoded[] = {
        {"a%20b%2fc", "a b/c"}, {"100%", "100%"}, {"%2", "%2"},   {"%zz1", "%zz1"}, {"%g1x", "%g1x"},
        {"%1g", "%1g"},         {"a+b", "a+b"},   {"%2F%2f", "//"}, {"ab%41", "abA"}, {"%%41", "%A"},
        {"%41%", "A%"},         {"%c3%A9", "\xc3\xa9"},
    };
    for (const auto& c : decoded)
        EXPECT_EQ(S(tql_url::uriDecode(c.first)), c.second) << c.first;
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    EXPECT_EQ(S(tql_url::uriDecode(tql_url::uriEncode(tql_string(every)))), every);
}

// The whole-URL form escapes only bytes that can never stand in a URL, so
// that values encoded once when added are sent as they are.
TEST(UrlTest, EncodedFormEscapesOnlyWhatCannotStandInAUrl)
{
    tql_url u("https://service.test/rest/v4/experience/carousels");
    u.addQueryItem("page-name", "recents");
    u.addQueryItem("result-template", "norvale%7Cweb"); // ready-made, already encoded
    u.addEncodedQueryItem("search-term", "rock & roll/50's");
    EXPECT_EQ(S(u.toEncoded(0)), "https://service.test/rest/v4/experience/carousels?page-name=recents&"
                                 "result-template=norvale%7Cweb&search-term=rock%20%26%20roll%2f50%27s");
    EXPECT_EQ(S(tql_url(u.toString(0)).toEncoded(0)), S(u.toEncoded(0)));

    tql_url raw("https://service.test");
    raw.setPath("/my dir/x\"y");
    raw.addQueryItem("title", "Caf\xc3\xa9 <live>|1");
    raw.setFragment("t\tz");
    EXPECT_EQ(S(raw.toEncoded(0)), "https://service.test/my%20dir/x%22y?title=Caf%c3%a9%20%3clive%3e%7c1#t%09z");
    EXPECT_EQ(S(raw.toString(0)), "https://service.test/my dir/x\"y?title=Caf\xc3\xa9 <live>|1#t\tz");
    // The per-member accessors pass the member through uriEncode as a whole.
    EXPECT_EQ(S(raw.encodedPath()), "%2fmy%20dir%2fx%22y");
    EXPECT_EQ(S(raw.encodedQuery()), "title%3dCaf%c3%a9%20%3clive%3e%7c1");
}

} // namespace
