#pragma once

#include "ui/localize_kind.h"

class QObject;

namespace velora {

class LanguageSection;

// Gives one object the texts of its kind from the section; every key defaults
// to the object's current text, so a missing key leaves it as it is.
void Relabel(const LanguageSection &section, QObject *object, LocalizeKind kind);

} // namespace velora
