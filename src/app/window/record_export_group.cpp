/*
 * Builds the record export group of a ribbon page and writes the queried records to a file. The
 * owning tab reports each query's date range, and whether it found records, through queried(),
 * which enables the export button; queryClosed() disables it again. exportRecords reads the
 * current choices through options() and asks for a file. It then runs ExportRecordsToFile under
 * the station's terminal session, feeding its progress bar and letting its Stop button end the
 * export.
 */
#include "app/window/record_export_group.h"

#include "app/core/station.h"
#include "app/window/ribbon.h"
#include "app/window/ribbon_tab.h"
#include "app/window/save_file_dialog.h"
#include "common/event_pump.h"
#include "export/export_messages.h"
#include "export/record_export.h"
#include "session/operator_surface.h"
#include "ui/message_box.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace velora {

namespace {

// The label is named L_ plus the field's object name and is the field's buddy.
QLabel *captionFor(QWidget *field, const QString &caption)
{
    auto *label = new QLabel(caption);
    label->setObjectName(QStringLiteral("L_") + field->objectName());
    label->setProperty("localizeKind", QStringLiteral("none"));
    label->setBuddy(field);
    return label;
}

// The validator accepts from zero up to the given number of digits, so an empty field passes; the
// text goes to the options as typed.
QLineEdit *digitsField(const char *name, int digits, const QString &text, QObject *parent)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setProperty("localizeKind", QStringLiteral("editField"));
    edit->setMaxLength(digits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digits)), parent));
    edit->setFixedWidth(48);
    return edit;
}

} // namespace

RecordExportGroup::RecordExportGroup(WindowFrame &frame, RibbonPage &page, QObject *parent)
    : QObject(parent), m_frame(frame)
{
    auto *group = page.addGroup(QStringLiteral("RibbonGroup6"), QStringLiteral("导出记录"));
    auto *options = new QWidget;
    auto *grid = new QGridLayout(options);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);

    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("E_Format"));
    m_format->setProperty("localizeKind", QStringLiteral("dropDown"));
    m_format->addItems(ExportFormatItems());
    m_dateFormat = new QComboBox;
    m_dateFormat->setObjectName(QStringLiteral("E_DTFormat"));
    m_dateFormat->setProperty("localizeKind", QStringLiteral("dropDown"));
    m_dateFormat->setEditable(true);
    m_dateFormat->addItems(DateTimeFormatItems());
    // Wide enough for the longest format: an editable field would otherwise
    // show its end and cut the beginning off.
    qsizetype longestFormat = 0;
    for (const QString &item : DateTimeFormatItems())
        longestFormat = std::max(longestFormat, item.size());
    m_dateFormat->setMinimumContentsLength(static_cast<int>(longestFormat));
    m_dateFormat->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Captions beside their fields: three rows are all the height a ribbon group has.
    grid->addWidget(captionFor(m_format, QStringLiteral("导出格式")), 0, 0);
    grid->addWidget(m_format, 0, 1);
    grid->addWidget(captionFor(m_dateFormat, QStringLiteral("日期格式")), 1, 0);
    grid->addWidget(m_dateFormat, 1, 1);
    // The encoding of text and CSV files; its items are the encodings' own names in every language.
    m_encoding = new QComboBox;
    m_encoding->setObjectName(QStringLiteral("E_Encoding"));
    m_encoding->setProperty("localizeKind", QStringLiteral("editField"));
    // started() and options() take the combo's positions directly as ExportEncoding values, so the
    // items are added in the order ExportEncodingNames gives.
    for (const QString &name : ExportEncodingNames())
        m_encoding->addItem(ExportEncodingLabel(*ExportEncodingByName(name)));
    grid->addWidget(captionFor(m_encoding, QStringLiteral("文件编码")), 2, 0);
    grid->addWidget(m_encoding, 2, 1, Qt::AlignLeft);

    // Nine fields in three rows of three: the whole choice in view at once.
    m_fields = new QListWidget;
    m_fields->setObjectName(QStringLiteral("E_Field"));
    m_fields->setProperty("localizeKind", QStringLiteral("checkList"));
    m_fields->setFlow(QListView::LeftToRight);
    m_fields->setWrapping(true);
    m_fields->setResizeMode(QListView::Adjust);
    // Wide enough for the longer words of other languages ("Machine no.").
    const int fieldWidth = 100;
    m_fields->setGridSize(QSize(fieldWidth, 20));
    m_fields->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fields->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fields->setFixedSize(3 * fieldWidth + 4, 3 * 20 + 4);
    for (int field = 0; field < ExportFieldCount; ++field) {
        auto *item = new QListWidgetItem(ExportFieldDescription(field), m_fields);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Row n is checked when bit n of DefaultExportFields is set; options() builds the same
        // kind of mask back from the rows.
        item->setCheckState(DefaultExportFields & (1 << field) ? Qt::Checked : Qt::Unchecked);
    }
    // The field list spans all three rows in column 3, between the format pair of columns and the
    // number-width pair.
    grid->addWidget(captionFor(m_fields, QStringLiteral("导出字段")), 0, 2, Qt::AlignTop);
    grid->addWidget(m_fields, 0, 3, 3, 1, Qt::AlignTop);

    m_idWidth = digitsField("E_ULength", 2, QStringLiteral("6"), this);
    m_separator = new QComboBox;
    m_separator->setObjectName(QStringLiteral("E_Space"));
    m_separator->setProperty("localizeKind", QStringLiteral("dropDown"));
    m_separator->addItems(SeparatorItems());
    m_separator->setCurrentText(QStringLiteral("Tab"));
    m_separatorCount = digitsField("E_SLength", 1, QStringLiteral("1"), this);
    grid->addWidget(captionFor(m_idWidth, QStringLiteral("人员编号位数")), 0, 4);
    grid->addWidget(m_idWidth, 0, 5);
    grid->addWidget(captionFor(m_separator, QStringLiteral("间隔符号")), 1, 4);
    grid->addWidget(m_separator, 1, 5);
    grid->addWidget(captionFor(m_separatorCount, QStringLiteral("间隔符号位数")), 2, 4);
    grid->addWidget(m_separatorCount, 2, 5);
    group->addWidget(options);

    m_export = group->addLargeButton(QStringLiteral("S_Export"), QStringLiteral("导出记录"),
                                     options->style()->standardIcon(QStyle::SP_DialogSaveButton));
    // Disabled until a query reports that it found records.
    m_export->setEnabled(false);
    connect(m_export, &QToolButton::clicked, this, &RecordExportGroup::exportRecords);
    connect(m_format, &QComboBox::currentIndexChanged, this, &RecordExportGroup::formatChanged);
    // Called once so that the separator and encoding fields start in the state the initial format
    // needs.
    formatChanged();

    // The default asks with the save dialog; chooseFile can be replaced, and an empty answer
    // cancels the export.
    chooseFile = [this](const QString &filter) { return AskSaveFileName(m_frame, filter); };
}

void RecordExportGroup::formatChanged()
{
    // The separator and its count matter only to text files.
    const bool text = m_format->currentIndex() == static_cast<int>(ExportFormat::Text);
    m_separator->setEnabled(text);
    m_separatorCount->setEnabled(text);
    // Workbooks are Unicode inside whatever is chosen.
    m_encoding->setEnabled(text || m_format->currentIndex() == static_cast<int>(ExportFormat::Csv));
}

void RecordExportGroup::started()
{
    const auto encoding = ExportEncodingByName(m_frame.station().settings.ExportEncoding);
    // An encoding name that the setting does not match falls back to UTF-8.
    m_encoding->setCurrentIndex(static_cast<int>(encoding.value_or(ExportEncoding::Utf8)));
}

void RecordExportGroup::queried(const QDate &from, const QDate &to, bool foundRecords)
{
    m_from = from;
    m_to = to;
    // The range is kept for the export; the button follows whether the query found anything.
    m_export->setEnabled(foundRecords);
}

void RecordExportGroup::queryClosed()
{
    m_export->setEnabled(false);
}

ExportOptions RecordExportGroup::options() const
{
    ExportOptions o;
    // An index of -1 (no item) becomes the first format.
    o.format = static_cast<ExportFormat>(qMax(0, m_format->currentIndex()));
    o.fields = 0;
    // Bit n is set for each checked row n: rows 0 and 2 checked give 0b101, that is 5.
    for (int field = 0; field < m_fields->count(); ++field)
        if (m_fields->item(field)->checkState() == Qt::Checked)
            o.fields |= 1 << field;
    o.dateTimeFormat = m_dateFormat->currentText();
    o.personNumberWidth = m_idWidth->text();
    // The list's items may be relabelled; the separator is the item at its position.
    o.separator = SeparatorItems().value(m_separator->currentIndex(), QStringLiteral("Tab"));
    o.separatorCount = m_separatorCount->text();
    // The index is clamped to ExportEncoding's range up to Big5, so -1 becomes the first encoding.
    o.encoding = static_cast<ExportEncoding>(qBound(0, m_encoding->currentIndex(), static_cast<int>(ExportEncoding::Big5)));
    return o;
}

void RecordExportGroup::exportRecords()
{
    Station &station = m_frame.station();
    QWidget *parent = m_frame.dialogParent();
    const ExportOptions o = options();
    // An empty field choice is refused before anything else, even while busy; a busy session or a
    // missing database then returns silently.
    if (o.fields == 0) {
        ShowNotice(parent, MessageText(ExportMsg::NoFieldChosen));
        return;
    }
    if (station.session.busy() || !station.databaseConnected)
        return;
    QString path = chooseFile(ExportFileFilter(o.format));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The extension is added before the existence check, so that the overwrite question is about
    // the file actually written.
    path = WithExportExtension(path, o.format);
    if (QFileInfo::exists(path) && !AskOkCancel(parent, FileExistsQuestion(QFileInfo(path).fileName())))
        return;

    TerminalSession &session = station.session;
    OperatorSurface &surface = session.surface();
    // The running flag, a cleared stop request and an enabled Stop button are set before the
    // export and undone after it, whatever its outcome.
    session.operationRunning = true;
    session.stopRequested = false;
    surface.setStopEnabled(true);
    ExportHooks hooks;
    hooks.progress = [&surface](qint64 maximum, qint64 position) {
        // Both numbers are capped at INT_MAX because they are passed on as int.
        surface.setProgress(static_cast<int>(qMin<qint64>(maximum, INT_MAX)), static_cast<int>(qMin<qint64>(position, INT_MAX)));
    };
    // Stop clears the running flag (after its confirmation).
    hooks.stopRequested = [&session] {
        // Processing pending events here lets a Stop click reach its handler during the export.
        pumpEvents();
        return !session.operationRunning;
    };
    const ExportOutcome outcome = ExportRecordsToFile(station.tdm, m_from, m_to, o, path, hooks);
    session.operationRunning = false;
    surface.setStopEnabled(false);
    // Success shows the absolute path written; failure shows the outcome's error text.
    ShowNotice(parent, outcome.ok ? ExportedTo(QFileInfo(path).absoluteFilePath()) : outcome.error);
}

} // namespace velora
