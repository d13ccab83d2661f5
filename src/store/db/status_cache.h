#pragma once

#include <QString>

#include <array>

namespace velora {

class TDM;

struct StatusEntry {
    QString id;  // the status number as text
    QString StatusChar;  // what records carry in CheckType
    QString StatusText;
};

// The 16 attendance statuses, entry n for status n. Until seeded from the
// database each entry holds the status the database would be seeded with.
class StatusCache {
public:
    static constexpr int Size = 16;

    StatusCache();

    // The entry a new database gets for status n: "I" for 0, "O" for 1, the number otherwise.
    static StatusEntry defaultEntry(int n);

    // n must be 0..15.
    const StatusEntry &at(int n) const { return m_entries.at(static_cast<size_t>(n)); }
    // Nothing for a status outside 0..15.
    const StatusEntry *find(int n) const { return n >= 0 && n < Size ? &at(n) : nullptr; }
    void set(int n, const StatusEntry &entry) { m_entries.at(static_cast<size_t>(n)) = entry; }

    // What a person reads for status n: the description set in the status list,
    // or, while it is still the bare number a new database is seeded with, a
    // word ("签到", "签退", "状态2"). The stored codes stay as they are.
    QString description(int n) const;
    // The same rule for a description read elsewhere (the record view joins it).
    static QString describe(int n, const QString &storedText);

private:
    std::array<StatusEntry, Size> m_entries;
};

// Makes sure the Status table holds the rows 0..15, adding the missing ones
// with their default, never changing an existing row, and copies the rows into
// the cache. False when the table could not be read or completed; the entries
// concerned keep their defaults.
bool SeedStatus(const TDM &dm, StatusCache &cache);

} // namespace velora
