/*
 * Relabels a dialog from the language section named after its object name: its font and title,
 * then every named caption or grid object in it.
 */
#include "app/widgets/localize_form.h"

#include "app/localisation/lang_text.h"
#include "app/widgets/language_font.h"
#include "app/widgets/localize_kind.h"
#include "app/widgets/relabel.h"

#include <QWidget>

namespace velora {

void LocalizeForm(QWidget *dialog)
{
    const LanguageSection section(dialog->objectName());
    dialog->setFont(LanguageFont());
    // The current title is the fallback when the section has no caption.
    dialog->setWindowTitle(section.text(section.name() + QStringLiteral(".Caption"), dialog->windowTitle()));
    ForEachNamedObject(dialog, [&section](QObject *object) {
        const LocalizeKind kind = LocalizeKindOf(object);
        // Only caption and grid objects are relabelled; other named objects keep their text.
        if (kind == LocalizeKind::Caption || kind == LocalizeKind::Grid)
            Relabel(section, object, kind);
    });
}

} // namespace velora
