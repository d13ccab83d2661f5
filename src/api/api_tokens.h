#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace velora {

class TDM;

enum class TokenScope { Read, Write };

// "read" or "write"; nothing for any other text.
std::optional<TokenScope> tokenScopeFromText(const QString &text);
QString tokenScopeText(TokenScope scope);

struct ApiTokenRow {
    int id = 0;
    QString name;
    TokenScope scope = TokenScope::Read;
    QString created;  // "yyyy-MM-dd HH:mm:ss"
    bool revoked = false;
};

// The bearer tokens of the HTTP API, kept in ApiToken: every write of that
// table goes through here. The token itself exists only in the answer of
// create; the table keeps its SHA-256. A token is 32 random bytes, so a fast
// hash is enough: unlike a password there is nothing to guess from a list.
class ApiTokens {
public:
    explicit ApiTokens(const TDM &dm) : m_dm(dm) {}

    // Makes the table when missing; false with why.
    bool prepare(QString *error = nullptr) const;
    // A new token: its text (to be shown once) and its row id; nothing when the
    // database refused.
    std::optional<QString> create(const QString &name, TokenScope scope, const QString &created, int *id = nullptr,
                                  QString *error = nullptr) const;
    bool list(std::vector<ApiTokenRow> *rows, QString *error = nullptr) const;
    // False when no such token is there (*found false) or the database refused.
    bool revoke(int id, bool *found, QString *error = nullptr) const;
    // The live token a bearer text stands for; nothing for an unknown or revoked one.
    std::optional<ApiTokenRow> check(const QString &bearer) const;

    static QByteArray hashOf(const QString &token);

private:
    const TDM &m_dm;
};

} // namespace velora
