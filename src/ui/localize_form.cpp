#include "ui/localize_form.h"

#include "text/lang_text.h"
#include "ui/language_font.h"
#include "ui/localize_kind.h"
#include "ui/relabel.h"

#include <QWidget>

namespace velora {

void LocalizeForm(QWidget *dialog)
{
    const LanguageSection section(dialog->objectName());
    dialog->setFont(LanguageFont());
    dialog->setWindowTitle(section.text(section.name() + QStringLiteral(".Caption"), dialog->windowTitle()));
    ForEachNamedObject(dialog, [&section](QObject *object) {
        const LocalizeKind kind = LocalizeKindOf(object);
        if (kind == LocalizeKind::Caption || kind == LocalizeKind::Grid)
            Relabel(section, object, kind);
    });
}

} // namespace velora
