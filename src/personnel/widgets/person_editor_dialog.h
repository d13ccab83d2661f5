#pragma once

#include "personnel/departments.h"
#include "personnel/person_editor_rules.h"
#include "personnel/person_record.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTabWidget;

namespace velora {

class Clock;
class FingerEnrollment;
class FingerprintScanner;
class MatchCache;
class TDM;

// What the person editor needs from the station that opens it.
struct PersonEditorSetup {
    const TDM *dm = nullptr;
    QString appDir;
    int family = 0;               // DeviceType
    bool enable1N = false;        // Enable1N
    MatchCache *cache = nullptr;  // lives for the program's run
    QStringList tickedTerminals;  // a new person is permitted on these
    DeptTree depts;
    int selectedDeptId = -1;      // the department selected in the main window
    // The scanner maker's library, nothing when it is not installed.
    std::function<std::unique_ptr<FingerprintScanner>()> openScanner;
    const Clock *clock = nullptr; // the station's clock (the system's when null)
    // Waits during an enrollment, pumping events; tests move their clock instead.
    std::function<void(int ms)> pause;
    // The station's status text, progress bar and stop flag while the match cache loads.
    std::function<void(const QString &text)> status;
    std::function<void(int maximum, int value)> progress;
    std::function<void(bool running)> stoppable;  // sets (true) or clears the stop flag
    std::function<bool()> stopAsked;
};

// "增加/修改人员信息": adds a person to the database or changes one, with the
// photo, and enrolls fingers on the desktop scanner. The fields follow the
// station's device family.
class PersonEditorDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Modify };
    // Modify shows the person userid; Add starts an empty person.
    PersonEditorDialog(PersonEditorSetup setup, Mode mode, const QString &userid = {}, QWidget *parent = nullptr);
    ~PersonEditorDialog() override;

    Mode mode() const { return m_mode; }
    // "保存(&S)": true when the person was saved.
    bool save();
    // "退出(&C)".
    void leave();
    // "新增人员(&A)": another new person.
    void newPerson();
    // "登记" of finger 1-10.
    void enrollFinger(int finger);
    // Leaving the number and card fields; false when the text was refused.
    bool numberLeft();
    bool cardLeft();

    // Whether anything differs from what was loaded or last saved.
    bool hasUnsavedChanges() const;

    bool scannerPresent() const { return m_scannerOpen; }
    bool savedAny() const { return m_savedAny; }
    QString info() const;
    QByteArray photo() const { return m_photo; }
    void setPhoto(const QByteArray &bitmap);
    // A control by its name (L_bh, L_bdfs2, Panel3, S_Enroll3, ...), for tests.
    QWidget *control(const QString &name) const;
    QTabWidget &pages() const { return *m_pages; }
    // Opens the verification panel under L_bdfs2 or closes it.
    void toggleVerifyPanel();
    void acceptVerifyPanel();

signals:
    // A person was saved (the grid's terminals and rows are to be read again).
    void personSaved(const QString &userid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildBasicPage(QWidget *page);
    void buildEnrollPage(QWidget *page);
    void applyItemLists();
    void applyFamilyLayout();
    void openScanner();
    void loadMatchCache();
    void startAdd();
    void loadPerson(const QString &userid);
    void clearFields();
    PersonRecord record() const;
    QStringList fieldState() const;
    void markUnchanged();
    void showFingerTicks();
    void setInfo(const QString &text, const QColor &color);
    void setEnrolling(bool enrolling);
    void closeScanner();
    void openPictureDialog();
    void openCameraDialog();
    void setVerifyBox(int box, bool checked);
    void selectDept(int deptId);
    void selectDeptIndex(const QModelIndex &index);

    PersonEditorSetup m_setup;
    EditorLayout m_layout;
    Mode m_mode;
    bool m_savedAny = false;
    bool m_checkingField = false;
    QByteArray m_photo;
    QStringList m_unchangedState;

    std::unique_ptr<FingerprintScanner> m_scanner;
    bool m_scannerOpen = false;
    int m_sensorParameter = 110;
    std::unique_ptr<FingerEnrollment> m_enrollment;

    QHash<QString, QWidget *> m_controls;
    QTabWidget *m_pages;
    QWidget *m_basicPage;
    QWidget *m_otherPage;
    QWidget *m_enrollPage;
    QLineEdit *m_number;
    QLineEdit *m_card;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QComboBox *m_sex;
    QComboBox *m_dept;
    QComboBox *m_group;
    QComboBox *m_userType;
    QComboBox *m_verifyList;
    QPushButton *m_verifyMask;
    QFrame *m_verifyPanel;
    std::array<QCheckBox *, 11> m_verifyBoxes{};
    bool m_settingBoxes = false;
    QCheckBox *m_birthdayTick;
    QDateEdit *m_birthday;
    QCheckBox *m_employTick;
    QDateEdit *m_employ;
    QLabel *m_photoView;
    QGroupBox *m_enrollGroup;
    std::array<QPushButton *, 11> m_enrollButtons{};
    std::array<QCheckBox *, 11> m_fingerTicks{};
    QLabel *m_info;
    QLabel *m_images[2];
    QPushButton *m_save;
    QPushButton *m_exit;
    QPushButton *m_new;
};

} // namespace velora
