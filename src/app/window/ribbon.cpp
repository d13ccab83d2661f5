/*
 * Implements the ribbon's three widgets: groups that put large buttons, columns of small buttons
 * and other widgets in one row; pages that scroll sideways, holding groups before a trailing
 * stretch; and the tab widget holding the pages. Width and height are fitted separately. A page's
 * resize, or fitCaptions, runs fitWidth, which restores full captions on every group and then
 * compacts groups from the last one until the content fits. The Ribbon filters each page's
 * horizontal scroll bar, and on its showing or hiding, on a tab change or on its own showing
 * recomputes its fixed height from the tallest page plus the current page's scroll bar.
 */
#include "app/window/ribbon.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QVBoxLayout>

namespace velora {

namespace {
constexpr int kSmallButtonsPerColumn = 3;
const QSize kLargeIcon(32, 32);
const QSize kSmallIcon(16, 16);
// The least height of the ribbon; fitHeight only grows it beyond this.
constexpr int kRibbonHeight = 120;
// The least width of a large button while its caption shows; compact buttons drop it.
constexpr int kLargeButtonWidth = 56;
} // namespace

RibbonGroup::RibbonGroup(const QString &objectName, const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent), m_row(new QHBoxLayout(this))
{
    setObjectName(objectName);
    setProperty("localizeKind", QStringLiteral("group"));
    setAlignment(Qt::AlignHCenter);
    m_row->setContentsMargins(4, 2, 4, 2);
    m_row->setSpacing(2);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

namespace {
// A large button's icon fills the whole icon square: an icon that has only a
// smaller picture is centred on a square of the full size, so that its caption
// lines up with its neighbours' instead of standing higher.
QIcon fullSizeIcon(const QIcon &icon)
{
    // actualSize never exceeds the requested size: an icon with only a 16x16 picture gives 16x16
    // and is drawn at (8, 8) on the 32x32 square.
    const QSize actual = icon.actualSize(kLargeIcon);
    if (icon.isNull() || actual == kLargeIcon)
        return icon;
    QPixmap square(kLargeIcon);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawPixmap((kLargeIcon.width() - actual.width()) / 2, (kLargeIcon.height() - actual.height()) / 2,
                       icon.pixmap(actual));
    painter.end();
    return QIcon(square);
}
} // namespace

QToolButton *RibbonGroup::addLargeButton(const QString &objectName, const QString &caption, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setProperty("localizeKind", QStringLiteral("largeButton"));
    button->setText(caption);
    button->setToolTip(caption);
    button->setIcon(fullSizeIcon(icon));
    button->setIconSize(kLargeIcon);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // At least 56 pixels, or the width the caption needs when that is wider.
    button->setMinimumWidth(std::max(kLargeButtonWidth, button->sizeHint().width()));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_row->addWidget(button);
    // The next small button starts a new column after this button instead of joining the earlier
    // one.
    m_smallColumn = nullptr;
    return button;
}

QToolButton *RibbonGroup::addSmallButton(const QString &objectName, const QString &caption, const QIcon &icon)
{
    // A new column opens when there is none or the current one holds three buttons: the fourth
    // small button starts a second column.
    if (!m_smallColumn || m_smallColumn->layout()->count() >= kSmallButtonsPerColumn) {
        m_smallColumn = new QWidget(this);
        auto *column = new QVBoxLayout(m_smallColumn);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Buttons stay at the top of a column that holds fewer than three.
        column->setAlignment(Qt::AlignTop);
        m_row->addWidget(m_smallColumn);
    }
    auto *button = new QToolButton(m_smallColumn);
    button->setObjectName(objectName);
    button->setProperty("localizeKind", QStringLiteral("smallButton"));
    button->setText(caption);
    button->setIcon(icon);
    button->setIconSize(kSmallIcon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    m_smallColumn->layout()->addWidget(button);
    return button;
}

void RibbonGroup::setCompact(bool compact)
{
    m_compact = compact;
    // Large buttons are recognised by the property addLargeButton sets; small buttons and other
    // widgets keep their look.
    for (QToolButton *button : findChildren<QToolButton *>()) {
        if (button->property("localizeKind").toString() != QLatin1String("largeButton"))
            continue;
        button->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
        button->setMinimumWidth(0);
        // Compact takes the icon-only size hint; leaving compact restores the 56-pixel floor.
        button->setMinimumWidth(compact ? button->sizeHint().width() : std::max(kLargeButtonWidth, button->sizeHint().width()));
    }
    // The page measures its groups right away: their cached sizes go now, not at the next layout pass.
    m_row->invalidate();
    updateGeometry();
}

void RibbonGroup::addWidget(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget);
    // As in addLargeButton, small buttons after this widget start a new column.
    m_smallColumn = nullptr;
}

RibbonPage::RibbonPage(const QString &objectName, QWidget *parent) : QScrollArea(parent)
{
    setObjectName(objectName);
    setProperty("localizeKind", QStringLiteral("tab"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    m_groups = new QHBoxLayout(content);
    setWidget(content);
    // The scheme's ribbon colour shows through, as on a page without scrolling.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_groups->setContentsMargins(2, 2, 2, 2);
    m_groups->setSpacing(4);
    // The trailing stretch keeps the groups packed to the left; addGroup inserts before it.
    m_groups->addStretch(1);
}

void RibbonPage::wheelEvent(QWheelEvent *event)
{
    // The page scrolls only sideways: the wheel moves it along.
    const QPoint delta = event->angleDelta();
    QScrollBar *bar = horizontalScrollBar();
    // Only a purely vertical turn over a page that can scroll is taken: one notch of 120 moves the
    // bar 60 pixels, turning down moves right. Anything else goes to the default handling.
    if (bar->maximum() > 0 && delta.y() != 0 && delta.x() == 0) {
        bar->setValue(bar->value() - delta.y() / 2);
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

void RibbonPage::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitWidth();
}

void RibbonPage::fitWidth()
{
    // Fitting the scroll area may show or hide its scroll bar, which resizes the page again.
    if (m_fitting)
        return;
    m_fitting = true;
    QList<RibbonGroup *> groups;
    for (int i = 0; i < m_groups->count(); ++i)
        if (auto *group = qobject_cast<RibbonGroup *>(m_groups->itemAt(i)->widget()))
            groups << group;
    // Every group is expanded first, so a window that grew gets its captions back.
    for (RibbonGroup *group : groups)
        group->setCompact(false);
    const int room = viewport()->width();
    // Groups are compacted from the last one backwards, re-measuring the content after each, until
    // it fits the viewport or all visible groups are compact; whatever still overflows scrolls.
    // Hidden groups are skipped.
    for (auto it = groups.rbegin(); it != groups.rend() && widget()->minimumSizeHint().width() > room; ++it)
        if (!(*it)->isHidden())
            (*it)->setCompact(true);
    // The scroll area follows a content that grew by itself, not one that shrank.
    QEvent fit(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &fit);
    m_fitting = false;
}

RibbonGroup *RibbonPage::addGroup(const QString &objectName, const QString &caption)
{
    auto *group = new RibbonGroup(objectName, caption, widget());
    m_groups->insertWidget(m_groups->count() - 1, group);
    return group;
}

Ribbon::Ribbon(QWidget *parent)
    : QTabWidget(parent), m_menu(new QMenu(this)), m_menuButton(new QToolButton(this)), m_quickAccess(new QWidget(this))
{
    setObjectName(QStringLiteral("dxRibbon1"));
    setDocumentMode(true);
    m_menu->setObjectName(QStringLiteral("ApplicationMenu"));
    m_menuButton->setObjectName(QStringLiteral("ApplicationButton"));
    m_menuButton->setProperty("localizeKind", QStringLiteral("none"));
    m_menuButton->setText(QStringLiteral("☰"));
    m_menuButton->setProperty("hintDefault", QStringLiteral("系统菜单"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(m_menu);
    m_menuButton->setAutoRaise(true);
    setCornerWidget(m_menuButton, Qt::TopLeftCorner);
    auto *quick = new QHBoxLayout(m_quickAccess);
    quick->setContentsMargins(0, 0, 4, 0);
    quick->setSpacing(2);
    setCornerWidget(m_quickAccess, Qt::TopRightCorner);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The starting height; fitHeight replaces it once pages exist.
    setFixedHeight(kRibbonHeight);
    // A tab change recomputes the height, since only the current page's scroll bar is counted.
    connect(this, &QTabWidget::currentChanged, this, &Ribbon::fitHeight);
}

// As high as the highest page needs (the same for every page, so that the
// window does not jump between tabs); a page that scrolls sideways gets its
// scroll bar below the groups, not over their titles.
void Ribbon::fitHeight()
{
    int content = 0;
    for (int i = 0; i < count(); ++i)
        if (const auto *page = qobject_cast<const RibbonPage *>(widget(i)))
            content = std::max(content, page->widget()->sizeHint().height());
    const auto *page = qobject_cast<const RibbonPage *>(currentWidget());
    const QScrollBar *bar = page ? page->horizontalScrollBar() : nullptr;
    const int scrollBar = bar && bar->isVisibleTo(page) ? bar->sizeHint().height() : 0;
    // A tab bar hint of 25 and tallest content of 100 give max(120, 129) = 129, plus the scroll
    // bar's height when the current page shows one.
    setFixedHeight(std::max(kRibbonHeight, tabBar()->sizeHint().height() + content + 4) + scrollBar);
}

void Ribbon::showEvent(QShowEvent *event)
{
    // The height is fitted before the base class shows the widget.
    fitHeight();
    QTabWidget::showEvent(event);
}

bool Ribbon::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the pages' scroll bars: one appearing or disappearing changes the
    // height. The event is not consumed.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        fitHeight();
    return QTabWidget::eventFilter(watched, event);
}

RibbonPage *Ribbon::addPage(const QString &objectName, const QString &caption)
{
    auto *page = new RibbonPage(objectName, this);
    // Lets the ribbon see this page's scroll bar show and hide.
    page->horizontalScrollBar()->installEventFilter(this);
    addTab(page, caption);
    return page;
}

RibbonPage *Ribbon::page(const QString &objectName) const
{
    // nullptr when no page has that name, or the widget with it is no RibbonPage.
    for (int i = 0; i < count(); ++i)
        if (widget(i)->objectName() == objectName)
            return qobject_cast<RibbonPage *>(widget(i));
    return nullptr;
}

void Ribbon::addQuickAccess(QWidget *widget)
{
    widget->setParent(m_quickAccess);
    m_quickAccess->layout()->addWidget(widget);
}

void Ribbon::fitCaptions()
{
    // A page widened for longer captions narrows again for shorter ones.
    for (int i = 0; i < count(); ++i)
        if (auto *page = qobject_cast<RibbonPage *>(widget(i)))
            page->fitWidth();
}

void Ribbon::setPageVisible(RibbonPage *page, bool visible)
{
    // A page not in this ribbon gives -1 and changes nothing.
    const int i = indexOf(page);
    if (i >= 0)
        setTabVisible(i, visible);
}

} // namespace velora
