#pragma once

#include <QString>
#include <array>

namespace velora {

// The names of the AttFlag values the station knows (fingerprint 1 and 2,
// password, card, and the password or card combined with another one); every
// other value has an empty name. The texts come from the language file.
QString AttFlagName(int attFlag);

// The same names looked up once, for grids that name thousands of rows.
class AttFlagNames {
public:
    AttFlagNames();
    const QString &name(int attFlag) const;

private:
    std::array<QString, 16> m_names;
    QString m_none;
};

} // namespace velora
