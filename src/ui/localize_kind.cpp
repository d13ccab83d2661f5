/*
 * Decides how each object of a window is relabelled and walks a window's objects to hand each
 * named one to a visitor. LocalizeKindOf trusts the "localizeKind" property when it is set and
 * otherwise goes by the object's class. ForEachNamedObject recurses depth-first through the
 * children and leaves child dialogs, with their whole subtrees, out.
 */
#include "ui/localize_kind.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QVariant>

namespace velora {

namespace {

struct NamedKind {
    const char *name;
    LocalizeKind kind;
};

// Property values are matched against these names exactly, case included.
constexpr NamedKind KindNames[] = {
    {"none", LocalizeKind::None},
    {"caption", LocalizeKind::Caption},
    {"largeButton", LocalizeKind::LargeButton},
    {"smallButton", LocalizeKind::SmallButton},
    {"group", LocalizeKind::Group},
    {"tab", LocalizeKind::Tab},
    {"datePicker", LocalizeKind::DatePicker},
    {"dropDown", LocalizeKind::DropDown},
    {"editField", LocalizeKind::EditField},
    {"checkList", LocalizeKind::CheckList},
    {"grid", LocalizeKind::Grid},
    {"tree", LocalizeKind::Tree},
};

LocalizeKind KindByClass(const QObject *object)
{
    if (qobject_cast<const QLabel *>(object) || qobject_cast<const QAbstractButton *>(object)
        || qobject_cast<const QGroupBox *>(object))
        return LocalizeKind::Caption;
    // An item view counts as a grid only when it carries a "localizeColumns" property, whatever
    // its value.
    if (qobject_cast<const QAbstractItemView *>(object) && object->property(LocalizeColumnsProperty).isValid())
        return LocalizeKind::Grid;
    return LocalizeKind::None;
}

bool HasControlName(const QObject *object)
{
    const QString name = object->objectName();
    // Empty names and Qt's inner "qt_" objects have no language key.
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

} // namespace

LocalizeKind LocalizeKindOf(const QObject *object)
{
    const QVariant stated = object->property(LocalizeKindProperty);
    if (!stated.isValid())
        return KindByClass(object);
    const QString text = stated.toString();
    for (const NamedKind &named : KindNames)
        if (text == QLatin1String(named.name))
            return named.kind;
    // A property that names no known kind turns relabelling off; it does not fall back to the
    // class.
    return LocalizeKind::None;
}

void ForEachNamedObject(QObject *root, const std::function<void(QObject *)> &visit)
{
    for (QObject *child : root->children()) {
        // A dialog owned by a window has its own section and is relabelled when shown.
        if (qobject_cast<QDialog *>(child))
            continue;
        if (HasControlName(child))
            visit(child);
        // Unnamed objects are not visited, but their children still are; a skipped dialog never
        // reaches this line, so nothing inside it is visited.
        ForEachNamedObject(child, visit);
    }
}

} // namespace velora
