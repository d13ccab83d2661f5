#pragma once

class QWidget;

namespace velora {

// Applies the current language to a dialog when it is shown. Its object name is
// the section ("FrmNew"): the title comes from "FrmNew.Caption", labels,
// buttons, check boxes, radio buttons and group boxes from their name +
// ".Caption", grid columns from the column name + ".Caption", the tab of each
// named page of a tab widget from the page's name + ".Caption"; the dialog takes
// the language's font. Item lists are the dialog's own business (LangItems).
void LocalizeForm(QWidget *dialog);

} // namespace velora
