#pragma once

#include <QDialog>

class QTreeWidget;

namespace velora {

class TDM;

// "员工调动": the department the selected persons move to.
class MovePersonsDialog : public QDialog {
    Q_OBJECT
public:
    explicit MovePersonsDialog(const TDM &dm, QWidget *parent = nullptr);

    // The department chosen on OK; -1 when none is selected.
    int chosenDeptId() const;
    QTreeWidget &tree() const { return *m_tree; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTreeWidget *m_tree;
};

} // namespace velora
