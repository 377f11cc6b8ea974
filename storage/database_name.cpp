// Naming a traffic database: PostgreSQL URIs and connection strings told from file names, and their secrets kept out of messages.
#include "storage/database_name.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kHidden = "***";

using TOptions = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

TOptions ParseConnection(std::string_view text)
{
    const std::string copy(text);
    char* error = nullptr;
    TOptions options(PQconninfoParse(copy.c_str(), &error), &PQconninfoFree);
    PQfreemem(error);
    return options;
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// libpq's keywords whose values it never shows (its display character "*"): the password and
// the client key's password today, and whatever a later libpq adds. Compared without case, so
// that a near miss such as "Password" is hidden too.
const std::set<std::string>& SecretKeywords()
{
    static const std::set<std::string> keywords = [] {
        std::set<std::string> found{"password", "sslpassword"};
        if (const TOptions all = ParseConnection("")) {
            for (const PQconninfoOption* option = all.get(); option->keyword != nullptr; ++option)
                if (option->dispchar != nullptr && std::string_view(option->dispchar).find('*') != std::string_view::npos)
                    found.insert(Lower(option->keyword));
        }
        return found;
    }();
    return keywords;
}

bool IsSecret(std::string_view keyword)
{
    return SecretKeywords().contains(Lower(keyword));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A URI's percent-encoded text as libpq decodes it; a broken escape stays as it is.
std::string PercentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::size_t SchemeLength(std::string_view path)
{
    for (const std::string_view scheme : kSchemes)
        if (path.starts_with(scheme)) return scheme.size();
    return 0;
}

// The user information ends at an "@". libpq takes the first "@" before any "/"; a password
// that holds an unencoded "@", "/" or "?" moves the real end further on. So the end is the last
// "@" of libpq's user part up to the next "/" or "?", or the last "@" before the query, whichever
// is further: a host, port or database name never holds an "@" in a URI that works.
std::size_t UserInfoEnd(std::string_view rest)
{
    constexpr std::size_t npos = std::string_view::npos;
    std::size_t end = npos;
    const std::size_t first = rest.find_first_of("@/");
    if (first != npos && rest[first] == '@') {
        const std::size_t stop = rest.find_first_of("/?", first);
        end = rest.substr(0, stop).rfind('@');
    }
    const std::size_t query = rest.find('?');
    const std::size_t beforeQuery = rest.substr(0, query).rfind('@');
    if (beforeQuery != npos && (end == npos || beforeQuery > end)) end = beforeQuery;
    return end;
}

void AddUriSecrets(std::string_view path, std::size_t start, std::vector<TSecretPart>& parts)
{
    constexpr std::size_t npos = std::string_view::npos;
    const std::string_view rest = path.substr(start);
    const std::size_t at = UserInfoEnd(rest);
    if (at != npos) {
        const std::size_t colon = rest.substr(0, at).find(':');
        if (colon != npos && colon + 1 < at) parts.push_back({start + colon + 1, at - colon - 1, "password"});
    }
    const std::size_t query = rest.find('?', at == npos ? 0 : at + 1);
    if (query == npos) return;
    for (std::size_t begin = query + 1; begin <= rest.size();) {
        std::size_t end = rest.find('&', begin);
        if (end == npos) end = rest.size();
        const std::string_view parameter = rest.substr(begin, end - begin);
        const std::size_t equals = parameter.find('=');
        if (equals != npos && equals + 1 < parameter.size()) {
            const std::string keyword = PercentDecoded(parameter.substr(0, equals));
            if (IsSecret(keyword))
                parts.push_back({start + begin + equals + 1, parameter.size() - equals - 1, keyword});
        }
        begin = end + 1;
    }
}

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// keyword = value pairs as libpq reads them: blanks around "=", a value either up to the next
// blank or quoted with "'", a backslash escaping the character after it.
void AddConnectionStringSecrets(std::string_view text, std::vector<TSecretPart>& parts)
{
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && IsBlank(text[at])) ++at;
    };
    while (at < text.size()) {
        skipBlanks();
        const std::size_t keywordStart = at;
        while (at < text.size() && text[at] != '=' && !IsBlank(text[at])) ++at;
        const std::string_view keyword = text.substr(keywordStart, at - keywordStart);
        skipBlanks();
        if (at >= text.size() || text[at] != '=') {
            if (keyword.empty()) ++at;
            continue;
        }
        ++at;
        skipBlanks();
        const std::size_t valueStart = at;
        const bool quoted = at < text.size() && text[at] == '\'';
        if (quoted) ++at;
        while (at < text.size() && (quoted ? text[at] != '\'' : !IsBlank(text[at]))) at += text[at] == '\\' ? 2 : 1;
        if (quoted && at < text.size()) ++at;
        at = std::min(at, text.size());
        if (at > valueStart && IsSecret(keyword)) parts.push_back({valueStart, at - valueStart, std::string(keyword)});
    }
}

} // namespace

bool IsPostgresDatabase(std::string_view path)
{
    if (SchemeLength(path) > 0) return true;
    // A file name that libpq reads as keyword=value pairs is taken as one: "dbname=traffic" is a
    // database on the local server, not a file of that name in the working directory.
    return path.find('=') != std::string_view::npos && ParseConnection(path) != nullptr;
}

std::vector<TSecretPart> DatabaseSecrets(std::string_view path)
{
    std::vector<TSecretPart> parts;
    if (const std::size_t scheme = SchemeLength(path); scheme > 0) AddUriSecrets(path, scheme, parts);
    else if (path.find('=') != std::string_view::npos) AddConnectionStringSecrets(path, parts);
    std::sort(parts.begin(), parts.end(), [](const TSecretPart& a, const TSecretPart& b) { return a.Offset < b.Offset; });
    return parts;
}

std::string PrintableDatabaseName(std::string_view path)
{
    std::string printable;
    std::size_t copied = 0;
    for (const TSecretPart& part : DatabaseSecrets(path)) {
        if (part.Offset < copied) continue;
        printable.append(path.substr(copied, part.Offset - copied));
        printable.append(kHidden);
        copied = part.Offset + part.Length;
    }
    printable.append(path.substr(std::min(copied, path.size())));
    return printable;
}
