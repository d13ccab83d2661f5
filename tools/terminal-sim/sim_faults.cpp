/*
 * Turns --fault text into FaultRule values and builds the option's help from the same name table,
 * so both list the same kinds. parseFault splits the text on colons, maps the first part through
 * the table, then reads up to three numbers for command, occurrence and parameter.
 */
#include "sim_faults.h"

#include <QStringList>

namespace velora::sim {

namespace {
struct KindName {
    const char *name;
    FaultKind kind;
};
constexpr KindName kKinds[] = {
    {"bad-crc", FaultKind::BadChecksum},  {"unsolicited", FaultKind::UnsolicitedFirst},
    {"trickle", FaultKind::Trickle},      {"noise", FaultKind::NoiseFirst},
    {"silence", FaultKind::Silence},      {"drop", FaultKind::DropConnection},
    {"oversized", FaultKind::Oversized},  {"wrong-code", FaultKind::WrongCode},
    {"burst", FaultKind::BurstFirst},     {"extra", FaultKind::ExtraAfter},
    {"duplicate", FaultKind::Duplicate},  {"short-page", FaultKind::ShortPage},
    {"identify", FaultKind::IdentifyAfter}, {"forged", FaultKind::ForgedFirst},
};
} // namespace

QString faultHelp()
{
    QStringList names;
    for (const auto &k : kKinds)
        names << QString::fromLatin1(k.name);
    return QStringLiteral("Misbehave: KIND[:CMD[:N[:PARAM]]] with KIND one of %1; CMD the command (0 any), "
                          "N the Nth answer to it (0 every), PARAM the trickle pause in ms, noise bytes, "
                          "announced length, extra data bytes, delay of the duplicate in ms or entries left "
                          "out of a short page. Repeatable.")
        .arg(names.join(QStringLiteral(", ")));
}

std::optional<FaultRule> parseFault(const QString &text, QString *error)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // Silence is only a placeholder here, because `known` stays false unless a table name matches
    // and overwrites the kind.
    FaultRule rule{FaultKind::Silence};
    bool known = false;
    for (const auto &k : kKinds)
        if (parts.value(0) == QLatin1String(k.name)) {
            rule.kind = k.kind;
            known = true;
        }
    if (!known) {
        *error = QStringLiteral("unknown kind");
        return std::nullopt;
    }
    bool ok = true;
    if (parts.size() > 1)
        rule.command = static_cast<std::uint8_t>(parts[1].toUInt(&ok, 0));
    if (ok && parts.size() > 2)
        rule.occurrence = parts[2].toInt(&ok);
    if (ok && parts.size() > 3)
        rule.param = parts[3].toInt(&ok);
    // An empty part fails to parse, so "drop::2" is refused, as is anything with more than four
    // parts.
    if (!ok || parts.size() > 4) {
        *error = QStringLiteral("expected KIND[:CMD[:N[:PARAM]]] with numbers");
        return std::nullopt;
    }
    return rule;
}

} // namespace velora::sim
