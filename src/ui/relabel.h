#pragma once

#include "ui/localize_kind.h"

class QObject;

namespace velora {

class LanguageSection;

// Gives one object the texts of its kind from the section; every key defaults
// to the object's built-in text (the text it had before it was first
// relabelled, or the one the program gave it since), so a language without the
// key shows the built-in text, whatever language was chosen before.
void Relabel(const LanguageSection &section, QObject *object, LocalizeKind kind);

} // namespace velora
