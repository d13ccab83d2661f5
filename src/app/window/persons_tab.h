#pragma once

#include "app/window/ribbon_tab.h"
#include "personnel/departments.h"
#include "personnel/person_query.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;
class QToolButton;
class QTreeWidget;

namespace velora {

struct FamilyView;
class FingerprintScanner;
class MatchCache;
class PersonEditorDialog;
class PersonGridModel;
class Ribbon;
class RibbonGroup;
class TemplateIndex;

// "人员管理": the department tree, the grid of the persons of the selected
// department and all below it (with their terminals, fingerprint and password
// marks), the person commands on the database, the person search, and the
// commands that move persons between the station and the ticked terminals.
//
// Those transfers run elsewhere: whoever runs them calls setTransferAvailable
// for each kind it serves (until then its button stays hidden, so that no
// button does nothing), listens to transferRequested, and reads the selected
// persons and the ticked terminals from here. While a transfer runs it may
// freeze the persons (setPersonsEnabled) and reload them afterwards.
class PersonsTab : public RibbonTab {
    Q_OBJECT
public:
    enum class Transfer { DownloadTemplates, UploadPersons, DeleteFromTerminals, StartEnrollment, SyncTerminals };
    static constexpr int TransferKinds = 5;

    PersonsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent);
    ~PersonsTab() override;

    QWidget *workArea() const override;
    void started() override;
    void firstShown() override;
    void shown() override;

    // The transfer interface.
    void setTransferAvailable(Transfer kind, bool available);
    // The selected persons in the order they were selected.
    QList<PersonRow> selectedPersons() const;
    QStringList tickedTerminalNumbers() const;
    void setPersonsEnabled(bool enabled);
    // The grid again with the last department or search, and the terminals of every person.
    void reloadPersons();
    // Persons (and departments, when said) were changed elsewhere: the tree and
    // the grid show the database again, keeping the department and the persons
    // selected; while the tab is not shown, it catches up when it is.
    void databaseChanged(bool departments);

    // The department tree and its menu.
    void buildDeptTree();
    void showDeptPersons();
    void addDepartment();
    void modifyDepartment();
    void deleteDepartment();
    QMenu *makeDeptMenu(QWidget *parent);

    // The person commands.
    void addPerson();
    void modifyPerson();
    void searchPersons();
    void deletePersons();
    void movePersons();
    void setPermissions();
    void copyPermissions();
    void selectAllPersons();
    void selectNoPersons();
    // "导入人员": persons from a CSV file the operator chooses (importFileChooser
    // when set, else the Open dialog), then importPersonsFrom.
    void importPersons();
    // The persons of a CSV file into the database, in the station's family and
    // under the top department; when terminals are ticked, the operator is asked
    // whether the new persons get them. The refused rows go to the message pane
    // as "file:line: reason", the counts to a box, and the grid is read again.
    void importPersonsFrom(const QString &path);
    std::function<QString()> importFileChooser;
    QMenu *makePersonMenu(QWidget *parent);

    // The family's card and fingerprint columns and transfer commands.
    void applyFamilyView(const FamilyView &view);

    QTreeWidget &deptTree() const { return *m_deptTree; }
    QTableView &grid() const { return *m_grid; }
    PersonGridModel &personModel() const { return *m_model; }
    TemplateIndex &templates() const { return *m_templates; }
    const DeptTree &departments() const { return m_depts; }
    // The features of the enrolled fingers, kept for the whole run.
    MatchCache &matchCache() const { return *m_matchCache; }
    // Where the person editor gets its scanner (the maker's library by default).
    using ScannerFactory = std::function<std::unique_ptr<FingerprintScanner>()>;
    void setScannerFactory(ScannerFactory factory) { m_scannerFactory = std::move(factory); }
    // Each person editor, before it is shown (tests drive it from here).
    std::function<void(PersonEditorDialog &)> editorOpened;

signals:
    void transferRequested(PersonsTab::Transfer kind);

private:
    void buildCommands();
    void loadPersons(const PersonFilter &filter);
    void selectionChanged();
    int currentDeptNode() const;
    QToolButton *transferButton(Transfer kind) const;
    bool transferShown(Transfer kind) const;
    void updateTransferGroup();
    QStringList selectedUserids() const;
    void rebuildDeptTreeKeepingCurrent();
    void selectPersons(const QStringList &userids);
    bool databaseReady() const;
    void openEditor(bool adding, const QString &userid);

    QSplitter *m_panel;
    QTreeWidget *m_deptTree;
    QTableView *m_grid;
    TemplateIndex *m_templates;
    PersonGridModel *m_model;
    DeptTree m_depts;
    PersonFilter m_filter;
    bool m_searched = false;  // the grid shows a search, not a department
    bool m_personsStale = false;
    bool m_deptsStale = false;

    QToolButton *m_add;
    QToolButton *m_modify;
    QToolButton *m_delete;
    QToolButton *m_move;
    QToolButton *m_setPower;
    QToolButton *m_copyPower;
    QToolButton *m_import;
    QLineEdit *m_searchId;
    QLineEdit *m_searchName;
    QLineEdit *m_searchTerminal;
    RibbonGroup *m_transferGroup;
    QToolButton *m_transfers[TransferKinds];
    bool m_transferAvailable[TransferKinds] = {};
    QSet<QString> m_familyHidden;
    std::unique_ptr<MatchCache> m_matchCache;
    ScannerFactory m_scannerFactory;
};

} // namespace velora
