/*
 * A dialog that lists the rows of the photos table in a grid, with one extra column whose icon
 * shows whether each row's file is present in the photo folder. Selecting exactly one row shows
 * that file in a fixed picture box, and a strip below holds a thumbnail for each row whose file
 * loads. The four action buttons hand the session and table to the list, fetch and delete helpers,
 * passing a callback that drives the gauge. After each action the grid's drawn column, the strip
 * and the picture are rebuilt from the table and folder, since the helpers change both.
 */
#include "terminal_config/widgets/photo_dialog.h"

#include "store/db/mem_table.h"
#include "terminal_config/attendance_photos.h"
#include "terminal_config/widgets/record_set_grid.h"
#include "ui/localize_form.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace velora {

namespace {

// The picture box is a fixed 320×240 (4:3) frame, and pictures are scaled into it keeping their
// aspect ratio.
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
// Thumbnail icons are 64 by 64*3/4 = 48 pixels, and the strip is 64+36 = 100 pixels high to leave
// room for the caption under each icon.
constexpr int kThumbnailSize = 64;

// Creates a button parented to the dialog and sets its object name, as every control here carries
// one.
QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

PhotoDialog::PhotoDialog(TerminalSession &session, const TDM *db, MemTable &photos, const QString &photoFolder,
                         QWidget *parent)
    : QDialog(parent), m_session(session), m_db(db), m_photos(photos), m_folder(photoFolder)
{
    setObjectName(QStringLiteral("FrmAttPic"));
    setWindowTitle(QStringLiteral("比对图像管理"));
    // Drawn in the department column, which this grid has no use for: whether the row's file is there.
    auto fetched = [this](int row, int role) -> QVariant {
        // Only the decoration role gets a value; every other role, display included, gets an empty
        // variant, so the column shows an icon and no text.
        if (role != Qt::DecorationRole)
            return {};
        const QString file = PhotoFilePathOfRow(m_folder, m_photos, row);
        // An empty path counts as missing, so no file check is made for it.
        const bool there = !file.isEmpty() && QFileInfo::exists(file);
        return QApplication::style()->standardIcon(there ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton);
    };
    // Fields are matched to the table's columns ignoring case; unlisted columns are hidden, and
    // the listed ones appear in this order.
    m_grid = NewRecordSetGrid(QStringLiteral("cxGrid1DBTableView1"), &photos,
                              {{QStringLiteral("Lsh"), QStringLiteral("序号")},
                               {QStringLiteral("Ucode"), QStringLiteral("编号")},
                               {QStringLiteral("Uname"), QStringLiteral("姓名")},
                               {QStringLiteral("Utime"), QStringLiteral("时间")},
                               {QStringLiteral("Udept"), QStringLiteral("已获取"), fetched}},
                              this);
    m_grid->setMinimumWidth(420);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PhotoDialog::showSelected);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setFixedSize(kPictureWidth, kPictureHeight);
    m_picture->setFrameShape(QFrame::StyledPanel);
    m_picture->setAlignment(Qt::AlignCenter);

    // Every fetched photo of the list at a glance; a click selects its row.
    m_thumbnails = new QListWidget(this);
    m_thumbnails->setObjectName(QStringLiteral("ThumbnailStrip"));
    m_thumbnails->setViewMode(QListView::IconMode);
    m_thumbnails->setFlow(QListView::LeftToRight);
    m_thumbnails->setWrapping(false);
    m_thumbnails->setIconSize(QSize(kThumbnailSize, kThumbnailSize * 3 / 4));
    m_thumbnails->setFixedHeight(kThumbnailSize + 36);
    // The row number comes from the item's UserRole data, because rows without a loadable file get
    // no item and item positions do not match rows.
    connect(m_thumbnails, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_grid->selectRow(item->data(Qt::UserRole).toInt());
    });

    m_list = button("S_ReadInfo", QStringLiteral("获取比对图像信息"), this);
    m_fetch = button("S_ReadFile", QStringLiteral("获取选择记录的图像文件"), this);
    m_deleteSelected = button("S_Delsel", QStringLiteral("删除选择的图像"), this);
    m_deleteAll = button("S_Delall", QStringLiteral("删除全部图像"), this);
    auto *close = button("S_Exit", QStringLiteral("关闭"), this);
    connect(m_list, &QPushButton::clicked, this, &PhotoDialog::listPhotos);
    connect(m_fetch, &QPushButton::clicked, this, &PhotoDialog::fetchSelected);
    connect(m_deleteSelected, &QPushButton::clicked, this, &PhotoDialog::deleteSelected);
    connect(m_deleteAll, &QPushButton::clicked, this, &PhotoDialog::deleteAll);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName(QStringLiteral("Gauge1"));
    m_gauge->setValue(0);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {m_list, m_fetch, m_deleteSelected, m_deleteAll})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *right = new QVBoxLayout;
    right->addWidget(m_picture);
    right->addLayout(buttons);
    auto *upper = new QHBoxLayout;
    upper->addWidget(m_grid, 1);
    upper->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(upper, 1);
    layout->addWidget(m_thumbnails);
    layout->addWidget(m_gauge);
    resize(860, 520);
}

void PhotoDialog::showEvent(QShowEvent *event)
{
    // Runs on every show, not once in the constructor.
    LocalizeForm(this);
    QDialog::showEvent(event);
}

// Pairs a disabled button with a pushed wait cursor; each call with true needs a matching call
// with false, because Qt's override cursors stack.
void PhotoDialog::busy(QPushButton *button, bool on)
{
    button->setEnabled(!on);
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void PhotoDialog::gauge(int maximum, int position)
{
    // A maximum of 0 is raised to 1, because a 0..0 range turns the bar into a busy indicator;
    // gauge(0, 0) gives an empty bar over 0..1.
    m_gauge->setMaximum(std::max(1, maximum));
    m_gauge->setValue(position);
}

QList<int> PhotoDialog::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    // Selection order follows the user's clicks, so the rows are sorted ascending; the identity
    // proxy keeps grid rows equal to table rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PhotoDialog::showSelected()
{
    const QList<int> rows = selectedRows();
    QPixmap picture;
    // Only a single selected row gives a picture; no selection, several rows, or a file that fails
    // to load all clear the box.
    if (rows.size() == 1) {
        const QString file = PhotoFilePathOfRow(m_folder, m_photos, rows.first());
        if (!file.isEmpty() && QFileInfo::exists(file))
            picture.load(file);
    }
    if (picture.isNull())
        m_picture->clear();
    else
        m_picture->setPixmap(picture.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PhotoDialog::refreshThumbnails()
{
    // Makes the grid ask again for the drawn icons after files have changed. The cast works
    // because NewRecordSetGrid always installs a RecordSetColumns model.
    static_cast<RecordSetColumns *>(m_grid->model())->redraw();
    m_thumbnails->clear();
    for (int row = 0; row < m_photos.rowCount(); ++row) {
        const QString file = PhotoFilePathOfRow(m_folder, m_photos, row);
        QPixmap picture;
        // Rows with no path, a missing file, or an unloadable image are skipped.
        if (file.isEmpty() || !QFileInfo::exists(file) || !picture.load(file))
            continue;
        auto *item = new QListWidgetItem(
            QIcon(picture.scaled(m_thumbnails->iconSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)),
            m_photos.value(row, QStringLiteral("Ucode")).toString(), m_thumbnails);
        item->setData(Qt::UserRole, row);
        item->setToolTip(m_photos.value(row, QStringLiteral("Utime")).toString());
    }
}

void PhotoDialog::listPhotos()
{
    busy(m_list, true);
    // The helper reports progress through the callback, which moves the gauge while the list is
    // read.
    ListPhotos(m_session, m_db, m_photos, [this](int maximum, int position) { gauge(maximum, position); });
    busy(m_list, false);
    // The table has just changed, so the strip and picture are rebuilt after the gauge and cursor
    // are reset.
    refreshThumbnails();
    showSelected();
}

void PhotoDialog::fetchSelected()
{
    const QList<int> rows = selectedRows();
    // With no rows selected nothing is sent to the terminal.
    if (rows.isEmpty())
        return;
    FetchPhotos(m_session, m_photos, rows, m_folder, [this](int maximum, int position) { gauge(maximum, position); });
    refreshThumbnails();
    showSelected();
}

void PhotoDialog::deleteSelected()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    DeleteSelectedPhotos(m_session, m_photos, rows, [this](int maximum, int position) { gauge(maximum, position); });
    refreshThumbnails();
    showSelected();
}

void PhotoDialog::deleteAll()
{
    // Needs no selection and, unlike the other actions, passes no progress callback.
    DeleteEveryPhoto(m_session, m_photos);
    refreshThumbnails();
    showSelected();
}

} // namespace velora
