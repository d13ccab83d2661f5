/*
 * Issues, lists, revokes and checks API bearer tokens kept in the ApiToken table, which stores
 * only each token's SHA-256 hex hash, never the token itself. create returns the plain token once,
 * and check later finds it again by hashing the presented bearer and matching that hash. create,
 * list and revoke first make sure the tables exist through prepare; check does not, so with no
 * table its query fails and it finds nothing.
 */
#include "api/api_tokens.h"

#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace velora {

namespace {

// Tokens start with a word of their own, so that one pasted into a log or a
// ticket is easy to find and to recognise.
constexpr char TokenPrefix[] = "vst_";

// Reads columns by position, so the Select lists in list and check must keep the order id, name,
// scope, created, revoked.
ApiTokenRow rowFrom(const QSqlQuery &q)
{
    ApiTokenRow r;
    r.id = q.value(0).toInt();
    r.name = q.value(1).toString();
    // Scope text other than "read" or "write" is read as Read rather than rejected.
    r.scope = tokenScopeFromText(q.value(2).toString()).value_or(TokenScope::Read);
    r.created = q.value(3).toString();
    r.revoked = q.value(4).toInt() != 0;
    return r;
}

} // namespace

std::optional<TokenScope> tokenScopeFromText(const QString &text)
{
    if (text == QLatin1String("read"))
        return TokenScope::Read;
    if (text == QLatin1String("write"))
        return TokenScope::Write;
    return std::nullopt;
}

QString tokenScopeText(TokenScope scope)
{
    return scope == TokenScope::Write ? QStringLiteral("write") : QStringLiteral("read");
}

// Gives 64 lowercase hex characters, and it is deterministic, so check can find a token with a
// plain equality lookup.
QByteArray ApiTokens::hashOf(const QString &token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

bool ApiTokens::prepare(QString *error) const
{
    return EnsureApiTables(m_dm, error);
}

std::optional<QString> ApiTokens::create(const QString &name, TokenScope scope, const QString &created, int *id,
                                         QString *error) const
{
    if (!prepare(error))
        return std::nullopt;
    // 32 random bytes, written as 8 32-bit words; unpadded base64url makes 43 characters, so a
    // token is 47 characters with the prefix.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    const QString token = QLatin1String(TokenPrefix)
        + QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QSqlQuery q = m_dm.run(QStringLiteral("Insert into ApiToken(TokenName,TokenHash,Scope,Created,Revoked) values(?,?,?,?,0)"),
                           {name, QString::fromLatin1(hashOf(token)), tokenScopeText(scope), created});
    if (!q.isActive()) {
        if (error)
            *error = m_dm.explain(q.lastError());
        return std::nullopt;
    }
    if (id)
        *id = m_dm.lastInsertKey(QStringLiteral("ApiToken"), QStringLiteral("Tokenid")).toInt();
    return token;
}

bool ApiTokens::list(std::vector<ApiTokenRow> *rows, QString *error) const
{
    if (!prepare(error))
        return false;
    QSqlQuery q = m_dm.run(QStringLiteral("Select Tokenid,TokenName,Scope,Created,Revoked from ApiToken order by Tokenid"));
    if (!q.isActive()) {
        if (error)
            *error = m_dm.explain(q.lastError());
        return false;
    }
    // Cleared only after the query succeeds, so on failure the caller's vector is left as it was.
    rows->clear();
    while (q.next())
        rows->push_back(rowFrom(q));
    return true;
}

bool ApiTokens::revoke(int id, bool *found, QString *error) const
{
    *found = false;
    if (!prepare(error))
        return false;
    QSqlQuery q = m_dm.run(QStringLiteral("Update ApiToken set Revoked=1 where Tokenid=?"), {id});
    if (!q.isActive()) {
        if (error)
            *error = m_dm.explain(q.lastError());
        return false;
    }
    *found = q.numRowsAffected() > 0;
    // False means either a database error (error is set) or no matching id; found tells the two
    // apart.
    return *found;
}

std::optional<ApiTokenRow> ApiTokens::check(const QString &bearer) const
{
    // Bearers without the prefix or over 200 characters are refused before any hashing or database
    // work.
    if (!bearer.startsWith(QLatin1String(TokenPrefix)) || bearer.size() > 200)
        return std::nullopt;
    QSqlQuery q = m_dm.run(QStringLiteral("Select Tokenid,TokenName,Scope,Created,Revoked from ApiToken where TokenHash=?"),
                           {QString::fromLatin1(hashOf(bearer))});
    if (!q.isActive() || !q.next())
        return std::nullopt;
    ApiTokenRow row = rowFrom(q);
    if (row.revoked)
        return std::nullopt;
    return row;
}

} // namespace velora
