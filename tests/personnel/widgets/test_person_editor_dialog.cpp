// The person editor, the picture dialog and the camera dialog on the screen:
// family layouts, the save rules, the verification panel, enrollment on a
// simulated scanner, leaving a new person, and screenshots of the editor in
// families 0, 5 and 8 and of the picture dialog with a crop.
#include "simulated_scanner.h"

#include "common/clock.h"
#include "personnel/departments.h"
#include "personnel/match_cache.h"
#include "personnel/person_record.h"
#include "personnel/template_file.h"
#include "personnel/template_path.h"
#include "personnel/widgets/camera_dialog.h"
#include "personnel/widgets/person_editor_dialog.h"
#include "personnel/widgets/photo_crop_view.h"
#include "personnel/widgets/photo_edit_dialog.h"
#include "store/db/schema_upgrade.h"
#include "store/db/tdm.h"
#include "ui/message_box.h"
#include "message_box_recorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <vector>

using namespace velora;
using velora::test::SimulatedScanner;

namespace {

// Screenshots go to a shots folder beside the test executable. The folder is made on first use,
// and the name gets a .png ending.
QString shotPath(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/shots");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Every question box is answered No unless a test sets answer to true. The recorded texts let
// tests check which messages appeared and in what order.
struct Boxes : velora::test::MessageBoxRecorder {
    Boxes() { answer = false; }
};

// The editor's hold on a simulated scanner that the bench keeps: the editor
// deletes what it opened when it lets go of a scanner, and the test still
// reads the scanner's counts afterwards.
class ScannerHold : public FingerprintScanner {
public:
    explicit ScannerHold(SimulatedScanner &scanner) : m_scanner(scanner) {}
    int findDevices() override { return m_scanner.findDevices(); }
    bool openDevice(int index) override { return m_scanner.openDevice(index); }
    std::optional<QString> identity(int index) override { return m_scanner.identity(index); }
    bool captureImage(int index) override { return m_scanner.captureImage(index); }
    std::optional<QByteArray> extractFeature(int sensorParameter) override { return m_scanner.extractFeature(sensorParameter); }
    bool saveImage(const QString &bmpPath) override { return m_scanner.saveImage(bmpPath); }
    bool match(const QByteArray &a, const QByteArray &b, int level) override { return m_scanner.match(a, b, level); }
    int matchMany(const QByteArray &feature, const QByteArray &cache, int count, int level) override
    {
        return m_scanner.matchMany(feature, cache, count, level);
    }
    bool unpackFeatures(const QByteArray &file, QByteArray *f1, QByteArray *f2) override
    {
        return m_scanner.unpackFeatures(file, f1, f2);
    }
    void closeDevice(int index) override { m_scanner.closeDevice(index); }

private:
    // Held by reference, so the hold never owns or deletes the scanner; the bench's scanners
    // vector keeps it alive.
    SimulatedScanner &m_scanner;
};

// A station folder with a database (departments 总公司 > 销售部), a clock the
// enrollment moves, and a simulated scanner the editor opens.
struct EditorBench {
    QTemporaryDir dir;
    TDM dm;
    Boxes boxes;
    MatchCache cache;
    ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(8, 0))};
    SimulatedScanner *scanner = nullptr;  // the last one opened, kept by the bench
    // Owns every scanner made during the test, so counts such as captures and closed stay readable
    // after the editor lets go of one.
    std::vector<std::unique_ptr<SimulatedScanner>> scanners;
    // Copied into each scanner at the moment it is made, so a test must set a new script before
    // calling open.
    QList<qint64> script;
    // When false, openScanner returns null, as if no scanner were plugged in.
    bool scannerAttached = true;
    // Runs on each new scanner before the editor receives it. Tests use it to make the scanner
    // fail to open or lose its identity.
    std::function<void(SimulatedScanner &)> prepare;
    // Each prompt the editor showed at a pause. A prompt repeated at consecutive pauses is
    // recorded once.
    QStringList infoSeen;
    DeptTree depts;
    // Stays -1 until the constructor adds the department and receives its id.
    int sales = -1;

    EditorBench()
    {
        QString error;
        QVERIFY2(dm.open(DbConnection::defaultFor(dir.path()), &error), qPrintable(error));
        UpgradeSchema(dm);
        QVERIFY(BuildDeptTree(dm, QStringLiteral("总公司"), &depts));
        QCOMPARE(AddDepartment(dm, QStringLiteral("销售部"), depts.nodes[0].deptId, &sales), DeptChange::Done);
        // Built a second time so the tree also holds the new department under node 0, the top.
        QVERIFY(BuildDeptTree(dm, QStringLiteral("总公司"), &depts));
    }

    std::unique_ptr<PersonEditorDialog> open(int family, PersonEditorDialog::Mode mode, const QString &userid = {},
                                             bool enable1N = false)
    {
        PersonEditorSetup s;
        s.dm = &dm;
        s.appDir = dir.path();
        s.family = family;
        s.enable1N = enable1N;
        s.cache = &cache;
        // Terminals 1 and 3 are ticked, so a saved new person gets one UserPower row for each.
        s.tickedTerminals = {QStringLiteral("1"), QStringLiteral("3")};
        s.depts = depts;
        s.selectedDeptId = sales;
        s.clock = &clock;
        // Each call makes a fresh simulated scanner with its own copy of the script. It runs
        // prepare on it, records it as the latest, and hands the editor a ScannerHold over it.
        s.openScanner = [this]() -> std::unique_ptr<FingerprintScanner> {
            if (!scannerAttached)
                return nullptr;
            scanners.push_back(std::make_unique<SimulatedScanner>());
            SimulatedScanner &sim = *scanners.back();
            sim.script = script;
            if (prepare)
                prepare(sim);
            scanner = &sim;
            return std::make_unique<ScannerHold>(sim);
        };
        // The pause hook reads the editor's prompt, so it needs the editor made from these settings.
        auto editorOf = std::make_shared<PersonEditorDialog *>(nullptr);
        // Instead of waiting, the hook moves the manual clock by the requested time, so a wait of
        // 10000 ms costs no real time.
        s.pause = [this, editorOf](int ms) {
            // Until the editor is built the shared pointer is null, and an empty prompt is
            // recorded.
            const QString info = *editorOf ? (*editorOf)->info() : QString();
            if (infoSeen.isEmpty() || infoSeen.last() != info)
                infoSeen << info;
            clock.advanceMs(ms);
        };
        auto editor = std::make_unique<PersonEditorDialog>(s, mode, userid);
        *editorOf = editor.get();
        return editor;
    }

    // Joins the first column of every row with commas. For example, ClientNumber rows 1 and 3 give
    // "1,3", and no rows give an empty string.
    QString column(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = dm.run(sql, values);
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out.join(QLatin1Char(','));
    }
};

// Finds a control by its object name and casts it to W. A missing name or a different type gives
// null and a warning that names the control.
template <typename W>
W *field(PersonEditorDialog &e, const char *name)
{
    auto *w = qobject_cast<W *>(e.control(QString::fromLatin1(name)));
    if (!w)
        qWarning("no control %s", name);
    return w;
}

// A 400 by 300 drawing of a head and shoulders, made in memory so the picture tests need no image
// file. The crop rectangles in the tests pick regions of this drawing.
QImage testPicture()
{
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0x9c, 0xc8, 0xf0));
    sky.setColorAt(1, QColor(0xf4, 0xf0, 0xe0));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xe8, 0xc0, 0x9a));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(200, 120), 55, 68);
    p.setBrush(QColor(0x33, 0x4d, 0x80));
    p.drawRoundedRect(QRectF(120, 190, 160, 140), 40, 40);
    p.setBrush(QColor(0x30, 0x20, 0x10));
    p.drawEllipse(QPointF(180, 110), 7, 7);
    p.drawEllipse(QPointF(220, 110), 7, 7);
    return image;
}

} // namespace

class TestPersonEditorDialog : public QObject {
    Q_OBJECT
private slots:
    void familyLayouts_data()
    {
        QTest::addColumn<int>("family");
        for (int family : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
            QTest::addRow("family %d", family) << family;
    }
    void familyLayouts()
    {
        QFETCH(int, family);
        EditorBench b;
        std::unique_ptr<PersonEditorDialog> e = b.open(family, PersonEditorDialog::Mode::Add);
        // Each check compares a control with the family's EditorLayoutOf entry rather than with
        // fixed values, so all twelve families share one test body.
        const EditorLayout l = EditorLayoutOf(family);
        QCOMPARE(field<QLineEdit>(*e, "L_bh")->maxLength(), l.numberLimit);
        QCOMPARE(field<QWidget>(*e, "L_kh")->isEnabled(), l.cardEnabled);
        QCOMPARE(field<QWidget>(*e, "L_zh")->isEnabled(), l.groupEnabled);
        QCOMPARE(field<QWidget>(*e, "L_yhlx")->isEnabled(), l.userTypeEnabled);
        QCOMPARE(field<QWidget>(*e, "L_mm")->isEnabled(), l.passwordEnabled);
        // Exactly one of the two verify-mode controls is visible: the list when the family shows
        // no mask, the button when it does.
        QCOMPARE(field<QWidget>(*e, "L_bdfs")->isVisibleTo(e.get()), !l.verifyMaskShown);
        QCOMPARE(field<QWidget>(*e, "L_bdfs2")->isVisibleTo(e.get()), l.verifyMaskShown);
        QCOMPARE(e->pages().isTabVisible(2), l.enrollPageShown);
        // Tab 1 stays hidden in every family.
        QVERIFY(!e->pages().isTabVisible(1));
        QCOMPARE(field<QComboBox>(*e, "L_bdfs")->count(), l.verifyListTwoItems ? 2 : 4);
        // Fingers 1 and 2 always, 3-10 only where ten are kept.
        QCOMPARE(field<QWidget>(*e, "S_Enroll2")->isEnabled(), l.enrollPageShown);
        QCOMPARE(field<QWidget>(*e, "S_Enroll3")->isEnabled(), l.tenFingers);
        QCOMPARE(field<QWidget>(*e, "S_Enroll10")->isEnabled(), l.tenFingers);
        // A new person: group 1, an ordinary user, today's date unticked, the selected department.
        QCOMPARE(field<QComboBox>(*e, "L_zh")->currentIndex(), 1);
        QCOMPARE(field<QComboBox>(*e, "L_yhlx")->currentText(), QStringLiteral("普通用户"));
        QCOMPARE(field<QComboBox>(*e, "U_Dept")->currentData().toInt(), b.sales);
        QVERIFY(!field<QCheckBox>(*e, "L_pyrq_Tick")->isChecked());
        QCOMPARE(field<QPushButton>(*e, "L_bdfs2")->text(), QStringLiteral("6"));
        // Only families 0, 5 and 8 are shown and filled in for a screenshot; the other families
        // check the layout alone.
        if (family == 0 || family == 5 || family == 8) {
            e->resize(720, 460);
            e->show();
            QVERIFY(QTest::qWaitForWindowExposed(e.get()));
            field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("1024"));
            field<QLineEdit>(*e, "L_xm")->setText(QStringLiteral("张伟"));
            field<QLineEdit>(*e, "L_lxdz")->setText(QStringLiteral("上海市浦东新区世纪大道100号"));
            // The photo is the test picture cut to a 160 by 200 rectangle around the face.
            e->setPhoto(PhotoBitmap(CropToPhoto(testPicture(), QRect(120, 40, 160, 200))));
            e->grab().save(shotPath(QStringLiteral("person_editor_family%1").arg(family)));
        }
    }

    void numberStartingWithZero()
    {
        EditorBench b;
        std::unique_ptr<PersonEditorDialog> e = b.open(3, PersonEditorDialog::Mode::Add);
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("0123"));
        // Leaving the number field runs the check, which shows a box and returns false.
        QVERIFY(!e->numberLeft());
        QCOMPARE(b.boxes.texts.value(0), QStringLiteral("人员编号首位不能是0，请重新输入！"));
        // Saving repeats the same check, so each refusal adds one box text: index 0 came from
        // leaving the field and index 1 from saving.
        QVERIFY(!e->save());
        QCOMPARE(b.boxes.texts.value(1), QStringLiteral("人员编号首位不能是0，请重新输入！"));
        field<QLineEdit>(*e, "L_bh")->clear();
        QVERIFY(!e->save());
        QCOMPARE(b.boxes.texts.value(2), QStringLiteral("人员编号不能为空，请输入！"));
        // None of the refusals wrote a row.
        QCOMPARE(b.column(QStringLiteral("Select count(*) from Userinfo")), QStringLiteral("0"));
        // A number taken already is refused when leaving the field.
        PersonRecord taken;
        taken.userid = QStringLiteral("77");
        taken.cardnum = QStringLiteral("9000");
        // Added straight to the database, with a card number, so that both the number check and
        // the card check have something to collide with.
        QCOMPARE(AddPerson(b.dm, taken, {}), SaveResult::Saved);
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("77"));
        QVERIFY(!e->numberLeft());
        QCOMPARE(b.boxes.texts.value(3), QStringLiteral("输入的人员编号已经存在，请重新输入！"));
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("78"));
        QVERIFY(e->numberLeft());
        field<QLineEdit>(*e, "L_kh")->setText(QStringLiteral("9000"));
        // The card check is separate from the number check: a free number with a taken card is
        // still refused.
        QVERIFY(!e->cardLeft());
        QCOMPARE(b.boxes.texts.value(4), QStringLiteral("输入的卡号已经存在，请重新输入！"));
    }

    void addWithTwoTickedTerminals()
    {
        EditorBench b;
        std::unique_ptr<PersonEditorDialog> e = b.open(5, PersonEditorDialog::Mode::Add);
        // Counts personSaved emissions, so the test can check that one successful save emits
        // exactly one signal.
        QSignalSpy saved(e.get(), &PersonEditorDialog::personSaved);
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("1001"));
        field<QLineEdit>(*e, "L_xm")->setText(QStringLiteral("李娜"));
        field<QLineEdit>(*e, "L_lxdz")->setText(QStringLiteral("广州市天河区体育西路1号"));
        field<QCheckBox>(*e, "L_csrq_Tick")->setChecked(true);
        field<QDateEdit>(*e, "L_csrq")->setDate(QDate(1991, 2, 3));
        // Index 1 of the user type list is stored as administrator, as checked below.
        field<QComboBox>(*e, "L_yhlx")->setCurrentIndex(1);
        b.boxes.answer = true;  // "continue adding": yes
        QVERIFY(e->save());
        QCOMPARE(b.boxes.texts.last(), QStringLiteral("保存人员成功，是否继续添加人员！"));
        QCOMPARE(saved.count(), 1);
        // One row per ticked terminal, each with PowerFlag 0.
        QCOMPARE(b.column(QStringLiteral("Select ClientNumber from UserPower where Userid='1001' order by ClientNumber")),
                 QStringLiteral("1,3"));
        QCOMPARE(b.column(QStringLiteral("Select PowerFlag from UserPower where Userid='1001'")), QStringLiteral("0,0"));
        const std::optional<PersonRecord> p = LoadPersonRecord(b.dm, QStringLiteral("1001"));
        QVERIFY(p);
        QCOMPARE(p->address, QStringLiteral("广州市天河区体育西路1号"));
        QCOMPARE(p->birthday, QStringLiteral("1991-02-03"));
        // The employ-date box stayed unticked, so no date is stored, while the ticked birthday is
        // stored as yyyy-MM-dd.
        QCOMPARE(p->employDate, QString());
        // The new person's verify number, 6, is stored as userFlag.
        QCOMPARE(p->userFlag, std::optional<int>(6));
        QCOMPARE(p->deptid, b.sales);
        QVERIFY(p->administrator);
        // Yes started another person: empty, number enabled, an ordinary user again.
        QCOMPARE(e->mode(), PersonEditorDialog::Mode::Add);
        QVERIFY(field<QLineEdit>(*e, "L_bh")->isEnabled());
        QVERIFY(field<QLineEdit>(*e, "L_bh")->text().isEmpty());
        QVERIFY(field<QLineEdit>(*e, "L_lxdz")->text().isEmpty());
        QCOMPARE(field<QComboBox>(*e, "L_yhlx")->currentIndex(), 0);
        // The same number again is refused by the database's key.
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("1001"));
        QVERIFY(!e->save());
        QCOMPARE(b.boxes.texts.last(), QStringLiteral("输入的人员编号已经存在，请重新输入！"));
    }

    void family11ChangeStoresSix()
    {
        EditorBench b;
        PersonRecord p;
        p.userid = QStringLiteral("501");
        p.name = QStringLiteral("周强");
        // A verify number other than 6 is on record before the editor opens.
        p.userFlag = 65;
        p.employDate = QStringLiteral("2019-09-01");
        QCOMPARE(AddPerson(b.dm, p, {}), SaveResult::Saved);
        std::unique_ptr<PersonEditorDialog> e = b.open(11, PersonEditorDialog::Mode::Modify, p.userid);
        // The stored 65 is shown on the button as it is.
        QCOMPARE(field<QPushButton>(*e, "L_bdfs2")->text(), QStringLiteral("65"));
        QVERIFY(!field<QLineEdit>(*e, "L_bh")->isEnabled());
        QVERIFY(field<QCheckBox>(*e, "L_pyrq_Tick")->isChecked());
        QVERIFY(!field<QCheckBox>(*e, "L_csrq_Tick")->isChecked());
        // Saving in family 11 writes 6 in place of the 65 on record. The employ date, whose box
        // opened ticked, survives unchanged.
        QVERIFY(e->save());
        QCOMPARE(e->result(), int(QDialog::Accepted));
        QCOMPARE(b.column(QStringLiteral("Select UserFlag from Userinfo where Userid='501'")), QStringLiteral("6"));
        QCOMPARE(LoadPersonRecord(b.dm, p.userid)->employDate, QStringLiteral("2019-09-01"));
        // The department drops down as a tree; one below the top is chosen from it.
        e = b.open(5, PersonEditorDialog::Mode::Modify, p.userid);
        auto *dept = field<QComboBox>(*e, "U_Dept");
        QCOMPARE(dept->currentText(), QStringLiteral("总公司"));
        // Row 0 of the model is the top department, and row 0 under it is the sales department.
        const QModelIndex sales = dept->model()->index(0, 0, dept->model()->index(0, 0));
        QCOMPARE(sales.data().toString(), QStringLiteral("销售部"));
        // Pressing the tree's row chooses it, as a press in the dropped-down list would.
        emit static_cast<QTreeView *>(dept->view())->pressed(sales);
        QCOMPARE(dept->currentText(), QStringLiteral("销售部"));
        QVERIFY(e->save());
        QCOMPARE(LoadPersonRecord(b.dm, p.userid)->deptid, b.sales);
        // In family 5 the panel's number is stored.
        e = b.open(5, PersonEditorDialog::Mode::Modify, p.userid);
        e->resize(720, 460);
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e.get()));
        e->toggleVerifyPanel();
        QVERIFY(field<QWidget>(*e, "Panel3")->isVisible());
        QVERIFY(field<QCheckBox>(*e, "CB1")->isChecked());  // 6: the machine's default
        field<QCheckBox>(*e, "CB2")->setChecked(true);
        field<QCheckBox>(*e, "CB9")->setChecked(true);
        // Ticking other boxes clears CB1.
        QVERIFY(!field<QCheckBox>(*e, "CB1")->isChecked());
        e->grab().save(shotPath(QStringLiteral("person_editor_verify_panel")));
        // Accepting takes the ticked boxes into the button and hides the panel.
        e->acceptVerifyPanel();
        QVERIFY(!field<QWidget>(*e, "Panel3")->isVisible());
        // A click on the page closes the panel without taking its boxes.
        e->toggleVerifyPanel();
        field<QCheckBox>(*e, "CB8")->setChecked(true);
        // A click at a corner of page 0, outside the panel, closes it and drops the CB8 tick.
        QTest::mouseClick(e->pages().widget(0), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!field<QWidget>(*e, "Panel3")->isVisible());
        // The button keeps the value accepted from CB2 and CB9, 0xC0 + 0x08 = 0xC8 = 200, and the
        // save stores that number.
        QCOMPARE(field<QPushButton>(*e, "L_bdfs2")->text(), QString::number(0xC0 + 0x08));
        QVERIFY(e->save());
        QCOMPARE(b.column(QStringLiteral("Select UserFlag from Userinfo where Userid='501'")), QString::number(0xC8));
    }

    void escapeAsksOnlyWhenChanged()
    {
        EditorBench b;
        PersonRecord p;
        p.userid = QStringLiteral("610");
        p.name = QStringLiteral("林静");
        p.deptid = b.sales;
        QCOMPARE(AddPerson(b.dm, p, {}), SaveResult::Saved);
        auto escape = [](PersonEditorDialog &e) {
            // Escape goes to the focused control when there is one, as a real key press would, and
            // otherwise to the dialog.
            QWidget *target = e.focusWidget() ? e.focusWidget() : &e;
            QTest::keyClick(target, Qt::Key_Escape);
        };
        auto shown = [](PersonEditorDialog &e) {
            e.show();
            return QTest::qWaitForWindowExposed(&e);
        };

        // Nothing changed: Escape closes at once.
        std::unique_ptr<PersonEditorDialog> e = b.open(5, PersonEditorDialog::Mode::Modify, p.userid);
        QVERIFY(shown(*e));
        // A freshly opened record counts as unchanged.
        QVERIFY(!e->hasUnsavedChanges());
        escape(*e);
        QVERIFY(!e->isVisible());
        QCOMPARE(e->result(), int(QDialog::Rejected));
        QVERIFY(b.boxes.texts.isEmpty());

        // A changed name: Escape asks; No keeps the editor and what was typed.
        e = b.open(5, PersonEditorDialog::Mode::Modify, p.userid);
        QVERIFY(shown(*e));
        field<QLineEdit>(*e, "L_xm")->setText(QStringLiteral("林静怡"));
        QVERIFY(e->hasUnsavedChanges());
        b.boxes.answer = false;
        escape(*e);
        QCOMPARE(b.boxes.texts, QStringList{QStringLiteral("人员资料已修改但尚未保存，确定不保存就退出吗？")});
        QVERIFY(e->isVisible());
        QCOMPARE(field<QLineEdit>(*e, "L_xm")->text(), QStringLiteral("林静怡"));
        // The window's close button asks the same way.
        QVERIFY(!e->close());
        QCOMPARE(b.boxes.texts.size(), 2);
        QVERIFY(e->isVisible());
        // Yes leaves without saving.
        b.boxes.answer = true;
        escape(*e);
        QCOMPARE(b.boxes.texts.size(), 3);
        QVERIFY(!e->isVisible());
        // The database still holds the old name.
        QCOMPARE(LoadPersonRecord(b.dm, p.userid)->name, QStringLiteral("林静"));

        // A new person with nothing typed closes without asking; a typed number asks.
        b.boxes.texts.clear();
        e = b.open(5, PersonEditorDialog::Mode::Add);
        QVERIFY(shown(*e));
        escape(*e);
        QVERIFY(!e->isVisible());
        QVERIFY(b.boxes.texts.isEmpty());
        e = b.open(5, PersonEditorDialog::Mode::Add);
        QVERIFY(shown(*e));
        b.boxes.answer = false;
        // Typed key by key, so the field changes the way a user's typing changes it.
        QTest::keyClicks(field<QLineEdit>(*e, "L_bh"), QStringLiteral("611"));
        escape(*e);
        QCOMPARE(b.boxes.texts.size(), 1);
        QVERIFY(e->isVisible());
        // Once saved the same fields count as unchanged again.
        b.boxes.answer = false;  // "continue adding?": no, the editor closes
        QVERIFY(e->save());
        // After the save the current field values become the new baseline.
        QVERIFY(!e->hasUnsavedChanges());
    }

    void enrollAndLeave()
    {
        EditorBench b;
        // One scripted enrollment per finger to be enrolled, both held by the first scanner
        // opened.
        b.script = SimulatedScanner::enrollment(31) + SimulatedScanner::enrollment(32);
        std::unique_ptr<PersonEditorDialog> e = b.open(5, PersonEditorDialog::Mode::Add);
        QVERIFY(e->scannerPresent());
        QCOMPARE(e->info(), QStringLiteral("指纹仪连接正常"));
        // Without a number nothing happens.
        e->enrollFinger(1);
        // Without a number the scanner is never asked for a capture.
        QCOMPARE(b.scanner->captures, 0);
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("2002"));
        e->enrollFinger(1);
        QCOMPARE(e->info(), QStringLiteral("登记成功！"));
        QVERIFY(field<QCheckBox>(*e, "CheckFinger1")->isChecked());
        e->enrollFinger(3);
        QVERIFY(field<QCheckBox>(*e, "CheckFinger3")->isChecked());
        // Each enrolled finger is written to its template file at once, before the person is
        // saved.
        QVERIFY(QFile::exists(TemplatePath(b.dir.path(), 2002, 1)));
        QVERIFY(QFile::exists(TemplatePath(b.dir.path(), 2002, 3)));
        // Enrolling enabled the Save button.
        QVERIFY(field<QWidget>(*e, "S_Save")->isEnabled());
        e->resize(720, 460);
        e->pages().setCurrentIndex(2);
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e.get()));
        e->grab().save(shotPath(QStringLiteral("person_editor_enrolled")));
        // Leaving a person that was never saved deletes its fingers.
        e->leave();
        QVERIFY(!QFile::exists(TemplatePath(b.dir.path(), 2002, 1)));
        QVERIFY(!QFile::exists(TemplatePath(b.dir.path(), 2002, 3)));
        QCOMPARE(b.scanner->closed, 0);  // the editor still exists
        e.reset();

        // A saved person keeps its fingers when the editor is left.
        b.script = SimulatedScanner::enrollment(33);
        e = b.open(2, PersonEditorDialog::Mode::Add);
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("2003"));
        e->enrollFinger(3);  // not in family 2
        QVERIFY(!QFile::exists(TemplatePath(b.dir.path(), 2003, 3)));
        e->enrollFinger(2);
        QVERIFY(e->save());
        e->leave();
        // After a save, leaving the editor keeps the templates.
        QVERIFY(QFile::exists(TemplatePath(b.dir.path(), 2003, 2)));
        SimulatedScanner *closing = b.scanner;
        e.reset();
        Q_UNUSED(closing);
    }

    void timeOutAndDuplicate()
    {
        EditorBench b;
        // Person 7 has finger 42 on file.
        QDir().mkpath(TemplateFolder(b.dir.path()));
        // The feature's first 169 bytes fill one half; doubled, they make a whole template for
        // person 7, finger 1.
        const QByteArray half = SimulatedScanner::featureOf(42, 60).left(169);
        QVERIFY(WriteTemplateFile(TemplatePath(b.dir.path(), 7, 1), half + half));
        b.script = SimulatedScanner::enrollment(42);
        // With enable1N the editor loads the existing templates into the cache, here exactly one.
        std::unique_ptr<PersonEditorDialog> e = b.open(5, PersonEditorDialog::Mode::Add, {}, true);
        QVERIFY(b.cache.isLoaded());
        QCOMPARE(b.cache.size(), 1);
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("8"));
        const qint64 before = b.clock.monotonicMs();
        e->enrollFinger(1);
        // The duplicate prompt is replaced before enrollment ends, so it is looked for among the
        // prompts recorded at pauses. The full list is printed if it is missing.
        QVERIFY2(b.infoSeen.contains(QStringLiteral("指纹重复，需要重新登记！")), qPrintable(b.infoSeen.join('|')));
        // After the duplicate prompt the enrollment ends in a timeout, and no file or tick is left
        // for the finger.
        QCOMPARE(e->info(), QStringLiteral("登记超时！"));
        QVERIFY(!QFile::exists(TemplatePath(b.dir.path(), 8, 1)));
        QVERIFY(!field<QCheckBox>(*e, "CheckFinger1")->isChecked());
        // At least 10000 ms passed on the manual clock, all of it through the pause hook.
        QVERIFY(b.clock.monotonicMs() - before >= 10000);
        QVERIFY(field<QWidget>(*e, "S_Save")->isEnabled());
    }

    void withoutScanner()
    {
        EditorBench b;
        b.scannerAttached = false;
        std::unique_ptr<PersonEditorDialog> e = b.open(5, PersonEditorDialog::Mode::Add);
        QVERIFY(!e->scannerPresent());
        QCOMPARE(e->info(), QStringLiteral("指纹仪未连接！"));
        // With no scanner the enrollment page stays hidden.
        QVERIFY(!e->pages().isTabVisible(2));
        field<QLineEdit>(*e, "L_bh")->setText(QStringLiteral("12"));
        e->enrollFinger(1);  // nothing to enroll with, nothing happens
        QVERIFY(!QFile::exists(TemplatePath(b.dir.path(), 12, 1)));

        // A scanner that will not open, or will not tell its identity, counts as none.
        b.scannerAttached = true;
        // A scanner that fails to open leaves the editor as if none were attached.
        b.prepare = [](SimulatedScanner &s) { s.openFails = true; };
        e = b.open(5, PersonEditorDialog::Mode::Add);
        QVERIFY(!e->scannerPresent());
        QCOMPARE(e->info(), QStringLiteral("指纹仪未连接！"));
        // Without an identity the editor shows a box naming the failed call.
        b.prepare = [](SimulatedScanner &s) { s.identityText.reset(); };
        e = b.open(5, PersonEditorDialog::Mode::Add);
        QVERIFY(!e->scannerPresent());
        QCOMPARE(b.boxes.texts.last(), QStringLiteral("FskGetID fail"));
        // The scanner that opened but gave no identity is closed exactly once.
        QCOMPARE(b.scanner->closed, 1);
        QVERIFY(!e->pages().isTabVisible(2));
        // Families 4 and 7 never look for one.
        b.prepare = {};
        // Cleared so that a null pointer after open shows no scanner was ever made.
        b.scanner = nullptr;
        e = b.open(4, PersonEditorDialog::Mode::Add);
        QVERIFY(!b.scanner);
    }

    void pictureDialogCrops()
    {
        Boxes boxes;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("face.jpg"));
        QVERIFY(testPicture().save(file, "JPG"));
        // Opened with an empty photo, the dialog starts with no picture.
        PictureDialog d({});
        QVERIFY(d.openFile(file));
        QCOMPARE(d.view().image().size(), QSize(400, 300));
        d.crop();
        // Cropping with no selection only shows a box.
        QCOMPARE(boxes.texts.value(0), QStringLiteral("尚未选择任何区域！"));
        d.save();
        // Saving the uncropped 400 by 300 picture is refused because of its size.
        QCOMPARE(boxes.texts.value(1), QStringLiteral("照片尺寸不对，请选择合适的图片范围裁剪后保存！"));
        d.zoom().setValue(150);
        // The slider's value becomes the view's zoom percentage.
        QCOMPARE(d.view().zoomPercent(), 150);
        d.view().setSelection(QRect(130, 40, 140, 180));
        d.resize(760, 560);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.grab().save(shotPath(QStringLiteral("picture_dialog_selection")));
        d.crop();
        // The selection comes back scaled to a width of 100 with its proportions kept: 140 by 180
        // times 100/140 gives 100 by 128.6, rounded to 129.
        QCOMPARE(d.view().image().size(), QSize(100, 129));
        d.zoom().setValue(200);
        d.grab().save(shotPath(QStringLiteral("picture_dialog_cropped")));
        d.restore();
        // restore brings back the whole 400-pixel-wide picture.
        QCOMPARE(d.view().image().width(), 400);
        d.view().setSelection(QRect(130, 40, 140, 180));
        d.crop();
        d.save();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const QByteArray photo = d.photo();
        // The photo is BMP data, which begins with the bytes "BM".
        QVERIFY(photo.startsWith("BM"));
        QCOMPARE(QImage::fromData(photo).width(), 100);
        // Opened with a photo, the dialog starts with it.
        PictureDialog again(photo);
        // A dialog given a photo shows that photo at once.
        QCOMPARE(again.view().image().width(), 100);
    }

    void cameraDialogWithoutCamera()
    {
        Boxes boxes;
        CameraDialog d;
        // The rest of the test needs a machine with no camera.
        if (d.deviceCount() > 0)
            QSKIP("this machine has a camera");
        QVERIFY(!d.notice().isEmpty());
        // Without a camera, Grab and Save start disabled, while Close stays enabled.
        QVERIFY(!d.findChild<QPushButton *>(QStringLiteral("S_Grab"))->isEnabled());
        QVERIFY(!d.findChild<QPushButton *>(QStringLiteral("S_Save"))->isEnabled());
        QVERIFY(d.findChild<QPushButton *>(QStringLiteral("S_Close"))->isEnabled());
        // A frame (as a camera gives it) is cropped and saved like a picture.
        d.takeFrame(testPicture());
        d.view().setSelection(QRect(100, 20, 200, 260));
        d.crop();
        // The 200 by 260 selection comes back 100 wide, the same width as a cropped picture in the
        // picture dialog.
        QCOMPARE(d.view().image().width(), 100);
        d.resize(1000, 480);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.grab().save(shotPath(QStringLiteral("camera_dialog_no_camera")));
    }
};

// QTEST_MAIN makes a full application, which the shown dialogs and screenshots need.
QTEST_MAIN(TestPersonEditorDialog)
#include "test_person_editor_dialog.moc"
