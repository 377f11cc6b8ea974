// How the PostgreSQL engine connects: a URI or connection string read by libpq's rules, secrets refused, a time-out added.
#include "storage/postgres/postgres_connect.h"

#include "storage/database_name.h"
#include "storage/postgres/postgres_session.h"

#include <QStringList>

#include <libpq-fe.h>

#include <memory>

namespace {

// Why a URI or connection string that carries a secret is refused, naming the secret's keyword
// and never its value.
std::string SecretRefusal(const std::string& keyword, bool uri)
{
    const std::string where = uri ? " in the URI is refused" : " in the connection string is refused";
    if (keyword == "password")
        return "a password" + where + "; give it through ~/.pgpass, PGPASSFILE or a service file";
    return "the secret parameter " + keyword + where + "; give it through a service file";
}

} // namespace

bool IsPostgresUri(std::string_view path)
{
    return path.starts_with("postgresql://") || path.starts_with("postgres://");
}

TPostgresConnectOptions PostgresConnectOptions(const std::string& uri)
{
    // Before libpq reads it: its complaint about a malformed URI may quote the URI whole.
    if (const std::vector<TSecretPart> secrets = DatabaseSecrets(uri); !secrets.empty())
        return {false, SecretRefusal(secrets.front().Keyword, IsPostgresUri(uri)), {}};
    char* parseError = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(PQconninfoParse(uri.c_str(), &parseError),
                                                                            &PQconninfoFree);
    if (!parsed) {
        std::string reason = parseError != nullptr ? OneLine(parseError) : "libpq could not parse it";
        PQfreemem(parseError);
        return {false, std::string(IsPostgresUri(uri) ? "the URI" : "the connection string") + " is not valid: " + reason, {}};
    }
    QStringList options;
    bool timeout = false;
    for (const PQconninfoOption* option = parsed.get(); option->keyword != nullptr; ++option) {
        if (option->val == nullptr || *option->val == '\0') continue;
        const std::string keyword = option->keyword;
        const std::string value = option->val;
        if (option->dispchar != nullptr && std::string_view(option->dispchar).find('*') != std::string_view::npos)
            return {false, SecretRefusal(keyword, IsPostgresUri(uri)), {}};
        timeout = timeout || keyword == "connect_timeout";
        QString quoted = QString::fromStdString(value);
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
        options << QString::fromStdString(keyword) + QLatin1String("='") + quoted + QLatin1Char('\'');
    }
    // An unreachable host would otherwise hold a collector's start for the operating system's
    // TCP time-out.
    if (!timeout) options << QStringLiteral("connect_timeout='10'");
    return {true, {}, options.join(QLatin1Char(' ')).toStdString()};
}


