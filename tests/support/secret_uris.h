// Database names that carry a secret, with the name every message must print instead, for the
// tests of each message path: no text a program shows may hold the secret.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TSecretUri {
    const char* Uri;         // as given to --db or the setting dburl
    const char* Printable;   // how every message names it
};

// Every secret below contains "S3c" or "KeyPass"; no message may hold either. The hosts are of
// the reserved domain .invalid: nothing is ever connected to, the names are refused first.
inline const std::vector<TSecretUri>& SecretUris()
{
    static const std::vector<TSecretUri> uris{
        {"postgresql://pwuser:S3cretPw@db.invalid/traffic", "postgresql://pwuser:***@db.invalid/traffic"},
        {"postgresql://pwuser@db.invalid/traffic?password=S3cretPw&sslmode=require",
         "postgresql://pwuser@db.invalid/traffic?password=***&sslmode=require"},
        {"postgresql://pwuser@db.invalid/traffic?sslmode=require&sslpassword=KeyPass99",
         "postgresql://pwuser@db.invalid/traffic?sslmode=require&sslpassword=***"},
        // Percent-encoded: a password holding "@" and "/", and a key libpq decodes to "password".
        {"postgresql://pwuser:S3c%40ret%2Fpw@db.invalid/traffic", "postgresql://pwuser:***@db.invalid/traffic"},
        {"postgresql://pwuser@db.invalid/traffic?%70assword=S3cretPw", "postgresql://pwuser@db.invalid/traffic?%70assword=***"},
        // Malformed, so that libpq's own complaint would quote it: an unencoded "@", a blank, a bad escape.
        {"postgres://pwuser:S3c@ret@db.invalid/traffic", "postgres://pwuser:***@db.invalid/traffic"},
        {"postgresql://pwuser:S3c ret@db.invalid/traffic", "postgresql://pwuser:***@db.invalid/traffic"},
        {"postgresql://pwuser:S3c%zzret@db.invalid/traffic", "postgresql://pwuser:***@db.invalid/traffic"},
        {"host=db.invalid dbname=traffic user=pwuser password=S3cretPw", "host=db.invalid dbname=traffic user=pwuser password=***"},
        {"host=db.invalid dbname=traffic sslpassword = 'KeyPass 99' user=pwuser",
         "host=db.invalid dbname=traffic sslpassword = *** user=pwuser"},
        {"postgresql://pwuser:S3cretPw@db1.invalid:5432,db2.invalid:5433/traffic?target_session_attrs=read-write",
         "postgresql://pwuser:***@db1.invalid:5432,db2.invalid:5433/traffic?target_session_attrs=read-write"},
    };
    return uris;
}

// The first secret a text holds, or empty.
inline std::string SecretIn(std::string_view text)
{
    for (const std::string_view secret : {"S3c", "KeyPass"})
        if (text.find(secret) != std::string_view::npos) return std::string(secret);
    return {};
}
