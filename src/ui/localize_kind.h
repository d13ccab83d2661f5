#pragma once

#include <QObject>
#include <functional>

namespace velora {

// How a window's object takes the texts of the current language. Objects are
// found by their Qt object name, which is the control name in the language
// file's keys ("S_ReadNewRec" reads "S_ReadNewRec.Caption"). Objects without a
// name, Qt's own inner objects ("qt_..."), and everything inside a child dialog
// are left alone.
//
// A window states an object's kind in the dynamic property "localizeKind":
//   "caption"      NAME.Caption: text of a label, button or action, title of a group box
//   "largeButton"  NAME.Caption, then NAME.Hint (default: the new caption) as tool tip
//   "smallButton"  NAME.Caption
//   "group"        NAME.Caption: title of a group box, otherwise the window title (tool bars)
//   "tab"          NAME.Caption: the tab text of this page in its QTabWidget
//   "datePicker"   NAME.Caption: field caption
//   "dropDown"     NAME.Caption: field caption; NAME.Hint (default: the new caption): tool tip;
//                  NAME.Items.Text: the combo box's items
//   "editField"    NAME.Caption: field caption; NAME.Hint (default: the new caption): tool tip
//   "checkList"    NAME.Caption: field caption; NAME.Items[n].Description: text of row n
//   "grid"         COLUMN.Caption: header of each named column of an item view; the
//                  column names, by position, are the string list property
//                  "localizeColumns" (an empty name leaves that column alone)
//   "tree"         NAME.Items[n].Text: text of node n of an item view, in tree order
//   "none"         nothing
// A field's caption is the text of the label whose buddy the field is, and the
// field's accessible name when no label names it as buddy.
// Without the property: labels, buttons (push, tool, check, radio) and group
// boxes are "caption"; an item view with "localizeColumns" is "grid"; all else
// is "none". Dialogs relabel only "caption" and "grid"; the main window all kinds.
enum class LocalizeKind {
    None,
    Caption,
    LargeButton,
    SmallButton,
    Group,
    Tab,
    DatePicker,
    DropDown,
    EditField,
    CheckList,
    Grid,
    Tree,
};

inline constexpr char LocalizeKindProperty[] = "localizeKind";
inline constexpr char LocalizeColumnsProperty[] = "localizeColumns";

LocalizeKind LocalizeKindOf(const QObject *object);

// Calls visit for every object below root that has a control name, parents
// before children, in the order they were added.
void ForEachNamedObject(QObject *root, const std::function<void(QObject *)> &visit);

} // namespace velora
