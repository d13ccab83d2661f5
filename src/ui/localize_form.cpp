#include "ui/localize_form.h"

#include "text/lang_text.h"
#include "ui/language_font.h"
#include "ui/localize_kind.h"
#include "ui/relabel.h"

#include <QLayout>
#include <QTabWidget>
#include <QWidget>

namespace velora {

namespace {

// A page of a tab widget in the dialog: its tab text is its caption.
bool IsTabPage(QObject *object)
{
    auto *page = qobject_cast<QWidget *>(object);
    if (!page)
        return false;
    for (QWidget *parent = page->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(parent))
            return tabs->indexOf(page) >= 0;
    return false;
}

} // namespace

void LocalizeForm(QWidget *dialog)
{
    const LanguageSection section(dialog->objectName());
    dialog->setFont(LanguageFont());
    dialog->setWindowTitle(section.text(section.name() + QStringLiteral(".Caption"), dialog->windowTitle()));
    ForEachNamedObject(dialog, [&section](QObject *object) {
        const LocalizeKind kind = LocalizeKindOf(object);
        if (kind == LocalizeKind::Caption || kind == LocalizeKind::Grid)
            Relabel(section, object, kind);
        else if ((kind == LocalizeKind::Tab || kind == LocalizeKind::None) && IsTabPage(object))
            Relabel(section, object, LocalizeKind::Tab);
    });
    // The dialog was sized for its built-in captions before it was shown; longer
    // captions of the language need the layout done again, and a dialog sized
    // by its layout (not given a size of its own) grows to hold them.
    if (QLayout *layout = dialog->layout()) {
        layout->invalidate();
        layout->activate();
        const QSize wanted = dialog->size().expandedTo(dialog->sizeHint());
        if (!dialog->testAttribute(Qt::WA_Resized) && wanted != dialog->size()) {
            dialog->resize(wanted);
            dialog->setAttribute(Qt::WA_Resized, false);
        }
    }
}

} // namespace velora
