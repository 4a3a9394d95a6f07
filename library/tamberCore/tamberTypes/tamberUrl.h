#ifndef TAMBER_URL_H
#define TAMBER_URL_H

#include "tamberByteArray.h"
#include "tamberList.h"
#include "tamberString.h"

typedef tql_pair<tql_string, tql_string> tql_queryItem;

// A URL held as its parts, with query items kept in order, duplicates and all.
// It knows one shape: scheme://user:password@host:port/path?query#fragment.
class tql_url {
public:
    enum FormattingOptions {
        None = 0x0,
        RemoveScheme = 0x1,
        RemovePassword = 0x2,
        RemoveUserInfo = RemovePassword | 0x4,
        RemovePort = 0x8,
        RemoveAuthority = RemoveUserInfo | RemovePort | 0x10,
        RemovePath = 0x20,
        RemoveQuery = 0x40,
        RemoveFragment = 0x80,
        StripTrailingSlash = 0x10000
    };

    tql_url();
    tql_url(const tql_url& other) = default;
    tql_url(const tql_string& text, bool lowerCase = false);
    virtual ~tql_url();
    tql_url& operator=(const tql_url& other) = default;
    tql_url& operator=(const tql_string& text);
    tql_url& operator=(const tql_bytearray& text);

    void setUrl(const tql_string& text, bool lowerCase = false);
    void clear();
    bool isEmpty() const;

    const tql_string& scheme() const { return m_scheme; }
    const tql_string& userName() const { return m_userName; }
    const tql_string& password() const { return m_password; }
    const tql_string& host() const { return m_host; }
    int port() const { return m_port; }
    int port(int fallback) const { return m_port == -1 ? fallback : m_port; }
    const tql_string& path() const { return m_path; }
    const tql_string& fragment() const { return m_fragment; }
    tql_string queryString() const;
    const tql_list<tql_queryItem>& queryItems() const { return m_queryItems; }
    tql_string queryItemValue(const tql_string& key) const;
    char queryPairDelimiter() const { return m_queryPairDelimiter; }
    char queryValueDelimiter() const { return m_queryValueDelimiter; }
    tql_string userInfo() const;
    tql_string authority() const;

    void setScheme(const tql_string& s) { m_scheme = s; }
    void setUserName(const tql_string& s) { m_userName = s; }
    void setPassword(const tql_string& s) { m_password = s; }
    void setHost(const tql_string& s) { m_host = s; }
    void setPort(int port) { m_port = port; }
    void setPath(const tql_string& s) { m_path = s; }
    void setFragment(const tql_string& s) { m_fragment = s; }
    void setUserInfo(const tql_string& text);
    void setQueryItems(const tql_list<tql_queryItem>& items) { m_queryItems = items; }

    tql_bytearray encodedFragment() const { return uriEncode(m_fragment).toUtf8(); }
    tql_bytearray encodedHost() const { return uriEncode(m_host).toUtf8(); }
    tql_bytearray encodedPassword() const { return uriEncode(m_password).toUtf8(); }
    tql_bytearray encodedPath() const { return uriEncode(m_path).toUtf8(); }
    tql_bytearray encodedUserName() const { return uriEncode(m_userName).toUtf8(); }
    tql_bytearray encodedQuery() const { return uriEncode(queryString()).toUtf8(); }
    tql_list<tql_queryItem> encodedQueryItems() const;
    tql_bytearray encodedQueryItemValue(const tql_string& key) const;
    void addEncodedQueryItem(const tql_string& key, const tql_string& value);
    void addQueryItem(const tql_string& key, const tql_string& value);

    tql_string toString(int options = None) const;
    tql_bytearray toEncoded(int options = None) const;

    static tql_string uriEncode(const tql_string& text);
    static tql_string uriDecode(const tql_string& text);

private:
    void parseHttpUrl(tql_string text, bool lowerCase);
    void parseQueryString(const tql_string& text);
    static tql_string headSlice(tql_string& text, const tql_string& delimiter);
    static tql_string tailSlice(tql_string& text, const tql_string& delimiter, bool keep);
    tql_string build(int options, bool encoded) const;

    tql_string m_scheme;
    tql_string m_userName;
    tql_string m_password;
    tql_string m_host;
    int m_port;
    tql_string m_path;
    tql_string m_query;
    tql_list<tql_queryItem> m_queryItems;
    tql_string m_fragment;
    char m_queryPairDelimiter;
    char m_queryValueDelimiter;
};

#endif
