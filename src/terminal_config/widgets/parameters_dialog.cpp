/*
 * Builds the terminal-parameters form from kFields. Digit fields become line edits, the restart
 * time a time edit, L_bdfs2 a flat button holding the verify-mode number, and other fields combos
 * filled from itemLists. applyFamilyLayout shows, hides, enables and disables fields for the
 * family, and wiegandModeChanged gates the area code. values and setValues move everything between
 * the widgets and a ParameterValues by field name. load, showDefaults and apply build on them. The
 * verify-mode button opens a floating panel of check boxes whose state encodes back into the
 * number.
 */
#include "terminal_config/widgets/parameters_dialog.h"

#include "session/batch_run.h"
#include "session/terminal_session.h"
#include "terminal_config/config_messages.h"
#include "terminal_config/machine_info_file.h"
#include "text/lang_text.h"
#include "text/lang_value.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velora {

namespace {

const QString kSection = QStringLiteral("FrmSet");

// One row of the form: the control's object name, its label's object name, the caption, and the
// column pair of the grid it goes into.
struct Field {
    const char *name;
    const char *label;
    const char16_t *caption;
    int column;  // 0 left, 1 right
};

// The fields in the order the dialog shows them, each with its label.
const Field kFields[] = {
    {"E_pass", "Label1", u"管理密码(0-999999)：", 0},
    {"E_Sleep", "Label2", u"休眠时间(0-250 分钟)：", 0},
    {"E_vol", "Label3", u"音量(0-5)：", 0},
    {"E_language", "Label4", u"语言：", 0},
    {"E_DTFormat", "Label5", u"日期格式：", 0},
    {"E_TTFormat", "Label6", u"时间格式：", 0},
    {"E_ver", "Label7", u"比对精度：", 0},
    {"E_Record", "Label8", u"记录报警阈值(0-5000)：", 0},
    {"E_Space", "Label9", u"重复考勤的时间间隔(0-250 分钟)：", 0},
    {"sTimePicker1", "Label19", u"机器重启时间：", 0},
    {"Edit1", "Label20", u"添加卡号：", 0},
    {"Edit2", "Label21", u"删除卡号：", 0},
    {"E_Update", "Label10", u"智能更新指纹模板：", 1},
    {"E_Workcode", "Label12", u"工种码提示：", 1},
    {"E_RealTime", "Label13", u"实时模式：", 1},
    {"E_Ring", "Label11", u"打铃功能：", 1},
    {"E_Wiegand", "Label14", u"韦根模式：", 1},
    {"E_wghead", "Label15", u"固定韦根区号(0-254)：", 1},
    {"E_Locktime", "Label16", u"锁控延时(0-15 秒)：", 1},
    {"EdtMagnetic", "Label17", u"门磁报警时延(0-250)：", 1},
    {"L_bdfs2", "Label18", u"机器默认的比对方式：", 1},
};

// The item lists and the keys their language texts are found under.
struct Items {
    const char *name;
    // The language-file key the item texts are looked up under; for E_language and E_ver it
    // differs from the name only in case.
    const char *key;
    QStringList items;
};
// Built once, on first use. Each name must be a field that build makes into a combo, because build
// and localizeItems static_cast it to QComboBox.
const QList<Items> &itemLists()
{
    static const QList<Items> lists{
        {"E_language", "E_Language", {QStringLiteral("简体中文"), QStringLiteral("繁體中文"), QStringLiteral("English")}},
        {"E_DTFormat", "E_DTFormat", {QStringLiteral("yy-mm-dd"), QStringLiteral("mm/dd/yy"), QStringLiteral("dd/mm/yy")}},
        {"E_TTFormat", "E_TTFormat", {QStringLiteral("24 小时制"), QStringLiteral("12 小时制")}},
        {"E_ver", "E_Ver", {QStringLiteral("普通"), QStringLiteral("良好"), QStringLiteral("精确")}},
        {"E_Workcode", "E_Workcode", {QStringLiteral("禁用"), QStringLiteral("启用")}},
        {"E_RealTime", "E_RealTime", {QStringLiteral("禁用"), QStringLiteral("启用")}},
        {"E_Ring", "E_Ring", {QStringLiteral("禁用"), QStringLiteral("启用")}},
        {"E_Update", "E_Update", {QStringLiteral("禁用"), QStringLiteral("启用")}},
        {"E_Wiegand", "E_Wiegand", {QStringLiteral("韦根26"), QStringLiteral("塔姆罗 韦根"), QStringLiteral("固定韦根区号 韦根")}},
    };
    return lists;
}

// Digits only, at most maxLength of them.
const QMap<QString, int> &digitFields()
{
    // Maps a field name to the most digits it accepts, for example 6 for E_pass, which covers
    // 0-999999. Only the names listed here become line edits.
    static const QMap<QString, int> fields{
        {QStringLiteral("E_pass"), 6},   {QStringLiteral("E_Sleep"), 3},    {QStringLiteral("E_vol"), 1},
        {QStringLiteral("E_Record"), 4}, {QStringLiteral("E_Space"), 3},    {QStringLiteral("E_wghead"), 3},
        {QStringLiteral("E_Locktime"), 3}, {QStringLiteral("EdtMagnetic"), 3}, {QStringLiteral("Edit1"), 10},
        {QStringLiteral("Edit2"), 10},
    };
    return fields;
}

// Indexed by verify box number 1-10, with slot 0 unused so that the numbers line up. Box 1 is
// created but hidden.
const char16_t *kBoxCaptions[11] = {nullptr,          u"机器默认",         u"指纹",      u"指纹+密码",
                                    u"指纹+密码+卡",  u"编号+密码",        u"编号+指纹", u"编号+密码+指纹",
                                    u"卡",            u"卡+密码",          u"卡+指纹"};

} // namespace

ParametersDialog::ParametersDialog(TerminalSession &session, int family, const QString &model, MachineInfoFile &file,
                                   QWidget *parent)
    : QDialog(parent), m_session(session), m_family(family), m_model(model), m_file(file)
{
    setObjectName(kSection);
    setWindowTitle(QStringLiteral("终端参数设置"));
    // The order matters. Controls must exist before LocalizeForm runs, combo texts are localized
    // after they are filled, and the family layout comes last because family 6 replaces E_Ring's
    // localized items.
    build();
    LocalizeForm(this);
    localizeItems();
    applyFamilyLayout();
}

void ParametersDialog::build()
{
    auto *grid = new QGridLayout;
    // Next free row in each column pair; pair c uses grid columns 2c and 2c+1.
    int rows[2] = {0, 0};
    for (const Field &f : kFields) {
        const QString name = QString::fromLatin1(f.name);
        QWidget *w = nullptr;
        if (digitFields().contains(name)) {
            auto *edit = new QLineEdit(this);
            const int length = digitFields().value(name);
            edit->setMaxLength(length);
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            w = edit;
        } else if (name == QLatin1String("sTimePicker1")) {
            auto *time = new QTimeEdit(this);
            time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            w = time;
        } else if (name == QLatin1String("L_bdfs2")) {
            auto *value = new QPushButton(this);
            value->setFlat(true);
            value->setStyleSheet(QStringLiteral("text-align: left; text-decoration: underline;"));
            value->setProperty("localizeKind", QStringLiteral("none"));
            connect(value, &QPushButton::clicked, this, &ParametersDialog::toggleVerifyPanel);
            w = value;
        } else {
            w = new QComboBox(this);
        }
        w->setObjectName(name);
        // The label is the control's buddy, and both are stored under the field name so that
        // setShown and setUsable can change them together.
        auto *label = new QLabel(QString::fromUtf16(f.caption), this);
        label->setObjectName(QString::fromLatin1(f.label));
        label->setBuddy(w);
        m_controls.insert(name, w);
        m_labels.insert(name, label);
        grid->addWidget(label, rows[f.column], f.column * 2);
        grid->addWidget(w, rows[f.column], f.column * 2 + 1);
        ++rows[f.column];
    }
    // The lists fill only names that build turned into combos: names that are neither in
    // digitFields nor one of the two special fields.
    for (const Items &list : itemLists())
        static_cast<QComboBox *>(m_controls.value(QString::fromLatin1(list.name)))->addItems(list.items);
    // Changing the Wiegand mode enables or disables the fixed area code at once.
    connect(static_cast<QComboBox *>(m_controls.value(QStringLiteral("E_Wiegand"))), &QComboBox::currentIndexChanged,
            this, &ParametersDialog::wiegandModeChanged);

    // The verify-mode panel opens over the dialog beside L_bdfs2.
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel3"));
    m_panel->setFrameShape(QFrame::Box);
    m_panel->setAutoFillBackground(true);
    auto *panelLayout = new QGridLayout(m_panel);
    // Box b goes to row (b-2)/3 and column (b-2)%3, so boxes 2-10 form a 3 by 3 grid; for example,
    // box 7 lands at row 1, column 2. Box 1 is not placed in the layout.
    for (int box = 1; box <= 10; ++box) {
        m_boxes[box] = new QCheckBox(QString::fromUtf16(kBoxCaptions[box]), m_panel);
        m_boxes[box]->setObjectName(QStringLiteral("CB%1").arg(box));
        // m_settingBoxes keeps the handler from reacting to checks made by code, which would
        // otherwise run setVerifyBox again from inside its own loop.
        connect(m_boxes[box], &QCheckBox::toggled, this, [this, box](bool on) {
            if (!m_settingBoxes)
                setVerifyBox(box, on);
        });
        if (box > 1)
            panelLayout->addWidget(m_boxes[box], (box - 2) / 3, (box - 2) % 3);
    }
    m_boxes[1]->hide();
    auto *panelOk = new QPushButton(QStringLiteral("确定"), m_panel);
    panelOk->setObjectName(QStringLiteral("B_OK"));
    auto *panelCancel = new QPushButton(QStringLiteral("取消"), m_panel);
    panelCancel->setObjectName(QStringLiteral("B_Cancel"));
    connect(panelOk, &QPushButton::clicked, this, &ParametersDialog::acceptVerifyPanel);
    // Cancel only hides the panel, so the number on L_bdfs2 stays as it was.
    connect(panelCancel, &QPushButton::clicked, m_panel, &QWidget::hide);
    panelLayout->addWidget(panelOk, 3, 1);
    panelLayout->addWidget(panelCancel, 3, 2);
    // The panel starts hidden and is shown only by toggleVerifyPanel.
    m_panel->hide();

    auto *defaults = new QPushButton(QStringLiteral("显示默认设置"), this);
    defaults->setObjectName(QStringLiteral("S_default"));
    connect(defaults, &QPushButton::clicked, this, &ParametersDialog::showDefaults);
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("S_OK"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &ParametersDialog::apply);
    auto *exit = new QPushButton(QStringLiteral("取消(&C)"), this);
    exit->setObjectName(QStringLiteral("S_Exit"));
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(exit);

    // The event filter goes only on children that exist now; widgets added later do not close the
    // panel.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // A click anywhere on the dialog's own surface closes the panel.
    for (QWidget *w : findChildren<QWidget *>())
        if (w != m_panel && !m_panel->isAncestorOf(w))
            w->installEventFilter(this);
}

// Replaces each combo's items with the language texts and keeps the chosen index, clamped to the
// new count. For example, index 2 in a two-item list becomes 1, and -1 becomes 0.
void ParametersDialog::localizeItems()
{
    for (const Items &list : itemLists()) {
        auto *combo = static_cast<QComboBox *>(m_controls.value(QString::fromLatin1(list.name)));
        const int index = combo->currentIndex();
        const QStringList items = LangItems(kSection, QString::fromLatin1(list.key), list.items);
        combo->clear();
        combo->addItems(items);
        combo->setCurrentIndex(std::max(0, std::min(index, int(combo->count()) - 1)));
    }
}

void ParametersDialog::setShown(const QString &name, bool shown)
{
    m_controls.value(name)->setVisible(shown);
    m_labels.value(name)->setVisible(shown);
}

// The family's decision is also stored in m_familyEnabled so that wiegandModeChanged can combine
// it with the chosen mode.
void ParametersDialog::setUsable(const QString &name, bool usable)
{
    m_familyEnabled[name] = usable;
    m_controls.value(name)->setEnabled(usable);
    m_labels.value(name)->setEnabled(usable);
}

// Starts from every field shown and usable, then turns off the two card fields and hides five
// fields before applying the family's changes, so calling it again resets first.
void ParametersDialog::applyFamilyLayout()
{
    for (const Field &f : kFields) {
        setShown(QString::fromLatin1(f.name), true);
        setUsable(QString::fromLatin1(f.name), true);
    }
    for (const char *card : {"Edit1", "Edit2"})
        setUsable(QString::fromLatin1(card), false);
    for (const char *hidden : {"E_pass", "E_language", "E_RealTime", "L_bdfs2", "sTimePicker1"})
        setShown(QString::fromLatin1(hidden), false);
    auto disable = [this](std::initializer_list<const char *> names) {
        for (const char *n : names)
            setUsable(QString::fromLatin1(n), false);
    };
    auto show = [this](std::initializer_list<const char *> names, bool shown) {
        for (const char *n : names)
            setShown(QString::fromLatin1(n), shown);
    };
    switch (m_family) {
    case 0: disable({"E_Ring", "E_Wiegand", "E_wghead", "E_Locktime", "EdtMagnetic"}); break;
    case 1: disable({"E_Ring", "E_Wiegand", "E_wghead", "E_Locktime"}); break;
    case 2: disable({"E_Wiegand", "E_wghead"}); break;
    case 3:
        // In family 3, only models whose name contains WG lose the volume field.
        if (m_model.contains(QLatin1String("WG")))
            disable({"E_vol"});
        break;
    case 4: disable({"E_Update"}); break;
    case 5:
        show({"L_bdfs2", "E_pass", "sTimePicker1"}, true);
        show({"EdtMagnetic", "E_Workcode", "E_RealTime"}, false);
        break;
    // Relabels E_Ring as a relay setting and swaps its items for the Text2 list, which defaults to
    // the current items joined. After the swap the combo sits on its first item.
    case 6: {
        QLabel *bell = m_labels.value(QStringLiteral("E_Ring"));
        bell->setText(LangText(kSection, QStringLiteral("Label11.Caption2"), QStringLiteral("继电器设置")));
        auto *ring = static_cast<QComboBox *>(m_controls.value(QStringLiteral("E_Ring")));
        QStringList current;
        for (int i = 0; i < ring->count(); ++i)
            current << ring->itemText(i);
        const QStringList items =
            SplitItemText(LangText(kSection, QStringLiteral("E_Ring.Items.Text2"), JoinItemText(current)));
        ring->clear();
        ring->addItems(items);
        disable({"E_Update"});
        show({"L_bdfs2", "E_pass"}, true);
        show({"EdtMagnetic"}, false);
        break;
    }
    case 7: disable({"E_Ring", "E_Update"}); break;
    // Families 8 and 9 show the access fields and make E_wghead usable again after their disables.
    // Family 9 also locks sleep and the password and opens both card fields.
    case 8:
    case 9:
        disable({"E_vol", "E_language", "E_DTFormat", "E_TTFormat", "E_ver", "E_Record", "E_Space", "E_Update",
                 "E_RealTime", "E_Workcode", "E_Ring"});
        show({"E_pass", "E_Wiegand", "E_wghead", "E_Locktime", "EdtMagnetic"}, true);
        setUsable(QStringLiteral("E_wghead"), true);
        if (m_family == 9) {
            disable({"E_Sleep", "E_pass"});
            setUsable(QStringLiteral("Edit1"), true);
            setUsable(QStringLiteral("Edit2"), true);
        }
        break;
    case 10:
        show({"L_bdfs2", "E_pass", "sTimePicker1"}, true);
        show({"EdtMagnetic", "E_Wiegand", "E_wghead", "E_Workcode", "E_RealTime"}, false);
        break;
    case 11:
        show({"E_pass", "sTimePicker1"}, true);
        show({"EdtMagnetic", "E_Update", "E_ver", "E_Workcode", "E_RealTime"}, false);
        break;
    default: break;
    }
    // Run last so that E_wghead reflects both the family and the current mode.
    wiegandModeChanged();
    adjustSize();
}

// The fixed area code means something only in the fixed-area Wiegand mode.
void ParametersDialog::wiegandModeChanged()
{
    const auto *mode = static_cast<QComboBox *>(m_controls.value(QStringLiteral("E_Wiegand")));
    // A name never passed to setUsable counts as usable. For example, family 0 disables E_wghead,
    // so it stays off even in mode 2.
    const bool usable = m_familyEnabled.value(QStringLiteral("E_wghead"), true) && mode->currentIndex() == 2;
    m_controls.value(QStringLiteral("E_wghead"))->setEnabled(usable);
}

// Panel3 and S_OK are answered directly because they are not in m_controls; any other name falls
// back to a child search.
QWidget *ParametersDialog::control(const QString &name) const
{
    if (name == QLatin1String("Panel3"))
        return m_panel;
    if (name == QLatin1String("S_OK"))
        return m_ok;
    if (auto *w = m_controls.value(name))
        return w;
    return findChild<QWidget *>(name);
}

ParameterValues ParametersDialog::values() const
{
    // Gives the text of a line edit or of the verify-mode button, and an empty string for any
    // other kind of control.
    auto text = [this](const char *name) {
        const QWidget *w = m_controls.value(QString::fromLatin1(name));
        if (const auto *edit = qobject_cast<const QLineEdit *>(w))
            return edit->text();
        if (const auto *button = qobject_cast<const QPushButton *>(w))
            return button->text();
        return QString();
    };
    auto index = [this](const char *name) {
        return static_cast<const QComboBox *>(m_controls.value(QString::fromLatin1(name)))->currentIndex();
    };
    ParameterValues v;
    v.password = text("E_pass");
    v.sleep = text("E_Sleep");
    v.volume = text("E_vol");
    v.recordAlarm = text("E_Record");
    v.repeat = text("E_Space");
    v.wiegandHead = text("E_wghead");
    v.lockTime = text("E_Locktime");
    // A combo with nothing chosen gives -1, which is sent as 0.
    v.language = std::max(0, index("E_language"));
    v.dateFormat = std::max(0, index("E_DTFormat"));
    v.timeFormat = std::max(0, index("E_TTFormat"));
    v.precision = std::max(0, index("E_ver"));
    v.workCode = std::max(0, index("E_Workcode"));
    v.realTime = std::max(0, index("E_RealTime"));
    v.ring = std::max(0, index("E_Ring"));
    v.updateFP = std::max(0, index("E_Update"));
    v.wiegandMode = std::max(0, index("E_Wiegand"));
    v.verifyMode = text("L_bdfs2");
    v.doorSensor = text("EdtMagnetic");
    // The restart time is read even when its field is hidden for the family.
    v.restart = static_cast<const QTimeEdit *>(m_controls.value(QStringLiteral("sTimePicker1")))->time();
    v.cardToAdd = text("Edit1");
    v.cardToDelete = text("Edit2");
    return v;
}

void ParametersDialog::setValues(const ParameterValues &v)
{
    auto setText = [this](const char *name, const QString &value) {
        QWidget *w = m_controls.value(QString::fromLatin1(name));
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(value);
        else if (auto *button = qobject_cast<QPushButton *>(w))
            button->setText(value);
    };
    auto setIndex = [this](const char *name, int index) {
        auto *combo = static_cast<QComboBox *>(m_controls.value(QString::fromLatin1(name)));
        // An index outside the list clears the choice instead of keeping the old one.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    };
    setText("E_pass", v.password);
    setText("E_Sleep", v.sleep);
    setText("E_vol", v.volume);
    setText("E_Record", v.recordAlarm);
    setText("E_Space", v.repeat);
    setText("E_wghead", v.wiegandHead);
    setText("E_Locktime", v.lockTime);
    setIndex("E_language", v.language);
    setIndex("E_DTFormat", v.dateFormat);
    setIndex("E_TTFormat", v.timeFormat);
    setIndex("E_ver", v.precision);
    setIndex("E_Workcode", v.workCode);
    setIndex("E_RealTime", v.realTime);
    setIndex("E_Ring", v.ring);
    setIndex("E_Update", v.updateFP);
    setIndex("E_Wiegand", v.wiegandMode);
    setText("L_bdfs2", v.verifyMode);
    setText("EdtMagnetic", v.doorSensor);
    static_cast<QTimeEdit *>(m_controls.value(QStringLiteral("sTimePicker1")))->setTime(v.restart);
    setText("Edit1", v.cardToAdd);
    setText("Edit2", v.cardToDelete);
    // setIndex fires the mode signal only when the index changes, so this call also covers an
    // unchanged index.
    wiegandModeChanged();
}

bool ParametersDialog::load()
{
    bool fromTerminal = false;
    // fromTerminal is set by LoadParameters, decides which values below are replaced by the shown
    // ones, and is returned.
    ParameterValues loaded = LoadParameters(m_session, m_family, m_file, &fromTerminal);
    // What the terminal does not tell (restart time, cards) keeps the dialog's value.
    const ParameterValues shown = values();
    // The loaded restart time is kept only when the family has restart times and fromTerminal is
    // set.
    if (!FamilyHasRestartTimes(m_family) || !fromTerminal)
        loaded.restart = shown.restart;
    if (!fromTerminal) {
        loaded.doorSensor = shown.doorSensor;
        loaded.cardToAdd = shown.cardToAdd;
        loaded.cardToDelete = shown.cardToDelete;
    }
    setValues(loaded);
    return fromTerminal;
}

void ParametersDialog::showDefaults()
{
    ParameterValues defaults = ParameterValues::shownDefaults(m_family);
    const ParameterValues shown = values();
    // The defaults replace everything except the restart time, the card numbers and, for families
    // without one, the verify mode.
    defaults.restart = shown.restart;
    defaults.cardToAdd = shown.cardToAdd;
    defaults.cardToDelete = shown.cardToDelete;
    if (!FamilyCarriesVerifyMode(m_family))
        defaults.verifyMode = shown.verifyMode;
    setValues(defaults);
}

void ParametersDialog::apply()
{
    ParameterValues v = values();
    // A refused value stops the write. Adjusted values are reported and then written in their
    // adjusted form.
    const ParameterBlocks blocks = BuildParameterBlocks(v, m_family);
    if (!blocks.refused.isEmpty()) {
        // The message's %s is replaced by a newline and the description of the notes.
        ShowNotice(this, MessageText(Msg::ValueRefused).replace(QStringLiteral("%s"),
                                                                  QStringLiteral("\n") + DescribeNotes(blocks.refused, true)));
        // Focus moves to the password field only when the first refusal is CommPassword.
        if (QWidget *first = m_controls.value(QStringLiteral("E_pass")); first && blocks.refused.first().key == QLatin1String("CommPassword"))
            first->setFocus();
        return;
    }
    if (!blocks.adjusted.isEmpty()) {
        ShowNotice(this, MessageText(Msg::ValueAdjusted).replace(QStringLiteral("%s"),
                                                                   QStringLiteral("\n") + DescribeNotes(blocks.adjusted, true)));
        // The fields show what the terminals get, and the file keeps it.
        QString why;
        for (const ValueNote &note : blocks.adjusted)
            SetParameterValue(v, note.key, note.sent, &why);
        // Writing the adjusted values back means the fields show exactly what goes out in the
        // batch.
        setValues(v);
    }
    // OK is disabled while BatchRun runs and enabled again afterwards; the dialog then closes,
    // whatever the batch did.
    m_ok->setEnabled(false);
    BatchRun(m_session, WriteParametersBatch(blocks, v, m_family, &m_file));
    m_ok->setEnabled(true);
    accept();
}

void ParametersDialog::toggleVerifyPanel()
{
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    const QString text = static_cast<QPushButton *>(m_controls.value(QStringLiteral("L_bdfs2")))->text();
    // Empty button text is read as 6.
    const VerifyModeBoxes boxes = DecodeVerifyMode(text.isEmpty() ? 6 : text.toInt());
    m_settingBoxes = true;
    for (int box = 1; box <= 10; ++box)
        m_boxes[box]->setChecked(boxes[box]);
    m_settingBoxes = false;
    m_panel->adjustSize();
    const QWidget *anchor = m_controls.value(QStringLiteral("L_bdfs2"));
    // The panel is placed under the button, then clamped inside the dialog. For example, a
    // 300-wide panel in a 400-wide dialog can start at x 100 at most.
    QPoint at = anchor->mapTo(this, QPoint(0, anchor->height()));
    at.setX(std::max(0, std::min(at.x(), width() - m_panel->width())));
    at.setY(std::max(0, std::min(at.y(), height() - m_panel->height())));
    m_panel->move(at);
    m_panel->raise();
    m_panel->show();
}

void ParametersDialog::acceptVerifyPanel()
{
    static_cast<QPushButton *>(m_controls.value(QStringLiteral("L_bdfs2")))
        ->setText(QString::number(EncodeVerifyMode(verifyBoxes())));
    m_panel->hide();
}

VerifyModeBoxes ParametersDialog::verifyBoxes() const
{
    VerifyModeBoxes b;
    // Each box is read into the slot of the same number; slot 0 is left as VerifyModeBoxes sets
    // it.
    for (int box = 1; box <= 10; ++box)
        b.checked[static_cast<size_t>(box)] = m_boxes[box]->isChecked();
    return b;
}

void ParametersDialog::setVerifyBox(int box, bool checked)
{
    // Recreates the state from before the click by flipping the clicked box back, lets
    // SetVerifyModeBox apply the change with the family-6 flag, then writes every box back with
    // the handlers muted.
    VerifyModeBoxes b = verifyBoxes();
    b.checked[static_cast<size_t>(box)] = !checked;
    SetVerifyModeBox(b, box, checked, m_family == 6);
    m_settingBoxes = true;
    for (int i = 1; i <= 10; ++i)
        m_boxes[i]->setChecked(b[i]);
    m_settingBoxes = false;
}

void ParametersDialog::mousePressEvent(QMouseEvent *event)
{
    // A press on the dialog's own surface hides the panel.
    m_panel->hide();
    QDialog::mousePressEvent(event);
}

bool ParametersDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses on labels close the panel here. The event is passed on, so the label still
    // receives it.
    if (event->type() == QEvent::MouseButtonPress && watched != m_controls.value(QStringLiteral("L_bdfs2")) &&
        qobject_cast<QLabel *>(watched))
        m_panel->hide();
    return QDialog::eventFilter(watched, event);
}

} // namespace velora
