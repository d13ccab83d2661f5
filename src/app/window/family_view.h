#pragma once

#include "store/device_family.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velora {

// The window's side of a family capability: the commands (object names of
// ribbon buttons and menu actions), ribbon tabs (page object names) and
// person-grid columns (captions) that stand for it.
struct CapabilityView {
    FamilyCapability capability;
    QStringList commands;
    QStringList tabs;
    QStringList columns;
};

// Every capability the window shows something for.
const QList<CapabilityView> &CapabilityViews();

// What the window hides for a family: whatever stands for a capability it lacks.
// Everything else stays shown.
struct FamilyView {
    QSet<QString> hiddenCommands;
    QSet<QString> hiddenTabs;
    QSet<QString> hiddenColumns;

    static FamilyView of(FamilyCapabilities capabilities);
    static FamilyView ofFamily(int family) { return of(CapabilitiesOfFamily(family)); }
    bool shows(const QString &command) const { return !hiddenCommands.contains(command); }
};

} // namespace velora
