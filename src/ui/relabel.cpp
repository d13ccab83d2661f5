/*
 * Gives one object the texts of its kind. Each path reads the text now shown and resolves its
 * built-in text from a pair stored in a dynamic property. It then looks up the key with that
 * built-in text as the default, writes the result and stores the new pair. The getter and setter
 * walk the same cases in the same order, so a text is written back where it was read. Hints,
 * drop-down items, check-list rows, grid headers and tree nodes each keep a slot of their own.
 */
#include "ui/relabel.h"

#include "text/lang_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>

namespace velora {

namespace {

// For example, "S_ReadNewRec" with ".Caption" gives "S_ReadNewRec.Caption".
QString Key(const QObject *object, const char *suffix)
{
    return object->objectName() + QLatin1String(suffix);
}

bool IsField(LocalizeKind kind)
{
    // A field's caption is not its own text but its buddy label's text, or its accessible name
    // when it has no buddy label.
    return kind == LocalizeKind::DatePicker || kind == LocalizeKind::DropDown || kind == LocalizeKind::EditField
        || kind == LocalizeKind::CheckList;
}

QLabel *CaptionLabelOf(QWidget *field)
{
    // Searches every label in the field's top-level window and takes the first whose buddy is the
    // field; null sends callers to the accessible name.
    for (QLabel *label : field->window()->findChildren<QLabel *>())
        if (label->buddy() == field)
            return label;
    return nullptr;
}

QTabWidget *TabWidgetOf(QWidget *page, int *index)
{
    // A page's direct parent is the tab widget's inner stack, so the walk goes on upward until it
    // finds a QTabWidget that actually lists the page.
    for (QWidget *parent = page->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(parent)) {
            *index = tabs->indexOf(page);
            if (*index >= 0)
                return tabs;
        }
    }
    // On failure, *index may hold -1 left by a tab widget that did not list the page.
    return nullptr;
}

// Where the caption of an object lives depends on its kind and class; the
// getter and setter below walk the same cases.
QString CaptionOf(QObject *object, LocalizeKind kind)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Fields are tested before the class checks, so a field that is also a label or button still
    // takes its caption from its buddy label.
    if (IsField(kind) && widget) {
        const QLabel *label = CaptionLabelOf(widget);
        return label ? label->text() : widget->accessibleName();
    }
    int index = -1;
    // A Tab-kind widget that sits in no tab widget falls through to the class checks.
    if (kind == LocalizeKind::Tab && widget)
        if (const QTabWidget *tabs = TabWidgetOf(widget, &index))
            return tabs->tabText(index);
    if (const auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    if (const auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    if (const auto *group = qobject_cast<QGroupBox *>(object))
        return group->title();
    if (const auto *action = qobject_cast<QAction *>(object))
        return action->text();
    // Widgets of none of the listed classes, such as tool bars of kind Group, keep their caption
    // in the window title; other objects have none.
    return widget ? widget->windowTitle() : QString();
}

void SetCaption(QObject *object, LocalizeKind kind, const QString &caption)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (IsField(kind) && widget) {
        if (QLabel *label = CaptionLabelOf(widget))
            label->setText(caption);
        else
            widget->setAccessibleName(caption);
        return;
    }
    int index = -1;
    if (kind == LocalizeKind::Tab && widget) {
        if (QTabWidget *tabs = TabWidgetOf(widget, &index)) {
            tabs->setTabText(index, caption);
            return;
        }
    }
    if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(caption);
    else if (auto *group = qobject_cast<QGroupBox *>(object))
        group->setTitle(caption);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setText(caption);
    else if (widget)
        widget->setWindowTitle(caption);
}

// Each text of an object keeps its built-in text beside the text last put
// there, so that a language without a key for it (the built-in Chinese, whose
// file holds no texts, among them) brings the built-in text back instead of
// keeping the language chosen before. A text the program changed since it was
// last relabelled is taken as the new built-in text.
QByteArray BuiltInProperty(const QString &slot)
{
    // For example, slot "caption" becomes property "_velora_builtIn_caption"; slot names must be
    // Latin-1.
    return QByteArrayLiteral("_velora_builtIn_") + slot.toLatin1();
}

QString BuiltInText(const QObject *object, const QString &slot, const QString &current)
{
    const QStringList kept = object->property(BuiltInProperty(slot)).toStringList();
    // The pair is {built-in, last shown}. After a switch, {"Save","Sichern"} is stored. If the
    // object still shows "Sichern", the built-in "Save" is returned; if the program has since set
    // "Store", that text is taken as built-in. No pair, or a pair of another size, makes the
    // current text the built-in text.
    return kept.size() == 2 && kept[1] == current ? kept[0] : current;
}

void KeepBuiltInText(QObject *object, const QString &slot, const QString &builtIn, const QString &shown)
{
    object->setProperty(BuiltInProperty(slot), QStringList{builtIn, shown});
}

QString RelabelCaption(const LanguageSection &section, QObject *object, LocalizeKind kind)
{
    // The built-in text must be read before SetCaption overwrites the shown text.
    const QString builtIn = BuiltInText(object, QStringLiteral("caption"), CaptionOf(object, kind));
    const QString caption = section.text(Key(object, ".Caption"), builtIn);
    SetCaption(object, kind, caption);
    // This is stored after the set, so kept[1] matches what the next call reads back.
    KeepBuiltInText(object, QStringLiteral("caption"), builtIn, caption);
    // The caption is returned so callers can use it as the hint's default.
    return caption;
}

void RelabelHint(const LanguageSection &section, QObject *object, const QString &caption)
{
    // The hint defaults to the new caption, not to any earlier tool tip, so a language without
    // ".Hint" makes the tool tip equal the caption. Objects that are neither widgets nor actions
    // get no tool tip.
    const QString hint = section.text(Key(object, ".Hint"), caption);
    if (auto *widget = qobject_cast<QWidget *>(object))
        widget->setToolTip(hint);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setToolTip(hint);
}

void RelabelComboItems(const LanguageSection &section, QComboBox *combo)
{
    QStringList current;
    for (int i = 0; i < combo->count(); ++i)
        current.append(combo->itemText(i));
    // All items share one slot, stored as a single newline-joined string.
    const QString joined = current.join(QLatin1Char('\n'));
    const QString builtIn = BuiltInText(combo, QStringLiteral("items"), joined);
    // Comparing with joined keeps the live list when nothing is stored; splitting an empty joined
    // string would give one empty item instead of none.
    const QStringList items = section.items(combo->objectName(), builtIn == joined ? current : builtIn.split(QLatin1Char('\n')));
    KeepBuiltInText(combo, QStringLiteral("items"), builtIn, items.join(QLatin1Char('\n')));
    // An unchanged list leaves the combo box, its selection and its signals untouched.
    if (items == current)
        return;
    // Relabelling is no choice of the operator: the language list itself is such a drop-down.
    const QSignalBlocker quiet(combo);
    // The selection is restored by position. If the new list is too short for the old index, the
    // index the refill left stands; a selection of -1 stays none.
    const int selected = combo->currentIndex();
    combo->clear();
    combo->addItems(items);
    if (selected < combo->count())
        combo->setCurrentIndex(selected);
}

QAbstractItemModel *ModelOf(QObject *object)
{
    const auto *view = qobject_cast<QAbstractItemView *>(object);
    // Returns null for non-views and for views without a model.
    return view ? view->model() : nullptr;
}

void RelabelRows(const LanguageSection &section, QObject *object)
{
    QAbstractItemModel *model = ModelOf(object);
    if (!model)
        return;
    // Only top-level rows of column 0 are relabelled. Row n reads key NAME.Items[n].Description
    // and keeps slot "row" plus n.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QString key = object->objectName() + QStringLiteral(".Items[%1].Description").arg(row);
        const QString slot = QStringLiteral("row%1").arg(row);
        // data() and setData() use Qt's default display and edit roles.
        const QString builtIn = BuiltInText(object, slot, index.data().toString());
        const QString text = section.text(key, builtIn);
        model->setData(index, text);
        KeepBuiltInText(object, slot, builtIn, text);
    }
}

void RelabelColumns(const LanguageSection &section, QObject *object)
{
    QAbstractItemModel *model = ModelOf(object);
    if (!model)
        return;
    // For example, ["ColName","","ColDate"] relabels column 0 from "ColName.Caption", leaves
    // column 1 alone and reads "ColDate.Caption" for column 2. The key is built from the column's
    // name, not the view's.
    const QStringList columns = object->property(LocalizeColumnsProperty).toStringList();
    // Names beyond the model's column count, and columns beyond the names, are ignored.
    for (int column = 0; column < columns.size() && column < model->columnCount(); ++column) {
        if (columns[column].isEmpty())
            continue;
        const QString slot = QStringLiteral("column%1").arg(column);
        const QString builtIn = BuiltInText(object, slot, model->headerData(column, Qt::Horizontal).toString());
        const QString text = section.text(columns[column] + QStringLiteral(".Caption"), builtIn);
        model->setHeaderData(column, Qt::Horizontal, text);
        KeepBuiltInText(object, slot, builtIn, text);
    }
}

// Numbers nodes in pre-order across the whole tree: a parent, then its children, then its next
// sibling. With roots A and B, and A holding A1 and A2, the numbers are A=0, A1=1, A2=2, B=3. The
// counter is shared through node, so numbering never restarts per level.
void RelabelNodes(const LanguageSection &section, QObject *tree, QAbstractItemModel *model, const QModelIndex &parent,
                  int *node)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString slot = QStringLiteral("node%1").arg(*node);
        // The slot takes the number before this post-increment, so slot and key share it.
        const QString key = tree->objectName() + QStringLiteral(".Items[%1].Text").arg((*node)++);
        const QString builtIn = BuiltInText(tree, slot, index.data().toString());
        const QString text = section.text(key, builtIn);
        model->setData(index, text);
        KeepBuiltInText(tree, slot, builtIn, text);
        // Recursing after setData renames the parent before its children.
        RelabelNodes(section, tree, model, index, node);
    }
}

} // namespace

void Relabel(const LanguageSection &section, QObject *object, LocalizeKind kind)
{
    switch (kind) {
    case LocalizeKind::None:
        return;
    case LocalizeKind::Caption:
    case LocalizeKind::SmallButton:
    case LocalizeKind::Group:
    case LocalizeKind::Tab:
    case LocalizeKind::DatePicker:
        RelabelCaption(section, object, kind);
        return;
    case LocalizeKind::LargeButton:
    case LocalizeKind::EditField:
        // The hint runs after the caption because its default is the caption just set.
        RelabelHint(section, object, RelabelCaption(section, object, kind));
        return;
    case LocalizeKind::DropDown:
        RelabelHint(section, object, RelabelCaption(section, object, kind));
        // Items are refilled only when the object really is a combo box; other drop-downs get just
        // their caption and hint.
        if (auto *combo = qobject_cast<QComboBox *>(object))
            RelabelComboItems(section, combo);
        return;
    case LocalizeKind::CheckList:
        RelabelCaption(section, object, kind);
        RelabelRows(section, object);
        return;
    case LocalizeKind::Grid:
        // A grid keeps no caption of its own; only its column headers change.
        RelabelColumns(section, object);
        return;
    case LocalizeKind::Tree:
        if (QAbstractItemModel *model = ModelOf(object)) {
            // The count starts at zero on every relabel, so the numbering follows the tree as it
            // is now.
            int node = 0;
            RelabelNodes(section, object, model, QModelIndex(), &node);
        }
        return;
    }
}

} // namespace velora
