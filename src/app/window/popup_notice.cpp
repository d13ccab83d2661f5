/*
 * Places and animates desktop notices in a corner of the screen's work area, at the panel's edge.
 * PlacePopup picks a free spot beside the popups already open. PopupNotice grows its window out
 * from that edge on a timer, holds, shrinks and deletes itself. PopupNotifier tracks the open
 * notices through guarded pointers, so a closed one drops out of the taken places, and trims the
 * work area with WorkAreaClearOf before each new notice.
 */
#include "app/window/popup_notice.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace velora {

namespace {
// The spacing between neighbouring popups, and between the popups and an area kept clear.
constexpr int kGap = 2;
} // namespace

// The first side where the work area stops short of the screen is taken as the panel's; a work
// area filling the whole screen counts as Bottom.
PanelEdge FindPanelEdge(const QRect &screen, const QRect &work)
{
    if (work.left() > screen.left())
        return PanelEdge::Left;
    if (work.top() > screen.top())
        return PanelEdge::Top;
    if (work.right() < screen.right())
        return PanelEdge::Right;
    return PanelEdge::Bottom;
}

std::optional<QRect> PlacePopup(const QRect &screen, const QRect &work, const QList<QRect> &open, const QSize &size)
{
    const PanelEdge edge = FindPanelEdge(screen, work);
    // Popups line up along the panel, starting in the corner by the clock.
    QRect place;
    switch (edge) {
    case PanelEdge::Bottom:
        place = QRect(QPoint(work.right() - size.width() + 1, work.bottom() - size.height() + 1), size);
        break;
    case PanelEdge::Top:
        place = QRect(QPoint(work.right() - size.width() + 1, work.top()), size);
        break;
    case PanelEdge::Left:
        place = QRect(QPoint(work.left(), work.bottom() - size.height() + 1), size);
        break;
    case PanelEdge::Right:
        place = QRect(QPoint(work.right() - size.width() + 1, work.bottom() - size.height() + 1), size);
        break;
    }
    const bool horizontal = edge == PanelEdge::Bottom || edge == PanelEdge::Top;
    // Each clash moves the candidate just past the popup it hit: leftward along a horizontal
    // panel, upward along a vertical one. The scan repeats until a pass finds no clash. Example:
    // with work right 1919 and size 250x150 the first spot is at x 1670; an open popup there moves
    // it to 1670 - 2 - 250 = 1418.
    for (;;) {
        bool clash = false;
        for (const QRect &r : open)
            if (r.adjusted(-kGap + 1, -kGap + 1, kGap - 1, kGap - 1).intersects(place)) {
                clash = true;
                place.moveTo(horizontal ? QPoint(r.left() - kGap - size.width(), place.top())
                                        : QPoint(place.left(), r.top() - kGap - size.height()));
            }
        // Checked after every pass, so a spot pushed past the work area's far side ends the search
        // with nothing.
        if (!work.contains(place))
            return std::nullopt;
        if (!clash)
            return place;
    }
}

PopupNotice::PopupNotice(const QString &text, const QPixmap &picture, const QRect &place, PanelEdge edge)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_text(text),
      m_picture(picture),
      m_place(place),
      m_edge(edge),
      m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("PopupNotice"));
    // Shown without activation and deleted on close, so a notice never takes the focus and needs
    // no owner once its timer closes it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    m_timer->setInterval(StepMs);
    connect(m_timer, &QTimer::timeout, this, &PopupNotice::step);
    // The window starts as a one-pixel strip at the panel's edge, before the first tick.
    applyExtent();
    m_timer->start();
}

void PopupNotice::applyExtent()
{
    // The window keeps the full place's position but is cut to the m_extent pixels nearest the
    // panel edge.
    QRect r = m_place;
    switch (m_edge) {
    case PanelEdge::Bottom:
        r.setTop(m_place.bottom() - m_extent + 1);
        break;
    case PanelEdge::Top:
        r.setBottom(m_place.top() + m_extent - 1);
        break;
    case PanelEdge::Left:
        r.setRight(m_place.left() + m_extent - 1);
        break;
    case PanelEdge::Right:
        r.setLeft(m_place.right() - m_extent + 1);
        break;
    }
    setGeometry(r);
}

void PopupNotice::step()
{
    const bool vertical = m_edge == PanelEdge::Bottom || m_edge == PanelEdge::Top;
    const int full = vertical ? m_place.height() : m_place.width();
    switch (m_phase) {
    // Grows 20 pixels per 25 ms tick, capped at full: for a 150-pixel height 1, 21, ..., 141, then
    // 150, after which the next tick comes after StayMs.
    case Phase::Growing:
        m_extent = std::min(full, m_extent + StepPixels);
        if (m_extent == full) {
            m_phase = Phase::Staying;
            m_timer->setInterval(StayMs);
        }
        break;
    case Phase::Staying:
        m_phase = Phase::Shrinking;
        m_timer->setInterval(StepMs);
        break;
    case Phase::Shrinking:
        // Shrinking from 150 reaches 10 and then -10, which stops the timer and closes the window;
        // WA_DeleteOnClose then deletes it, which nulls the notifier's QPointer.
        m_extent -= StepPixels;
        if (m_extent <= 0) {
            m_timer->stop();
            emit finished();
            close();
            return;
        }
        break;
    }
    applyExtent();
}

void PopupNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Drawn as if the whole notice were there; the window shows the part grown in so far.
    const QPoint origin = m_place.topLeft() - geometry().topLeft();
    QLinearGradient background(0, 0, 0, m_place.height());
    background.setColorAt(0, QColor(250, 252, 255));
    background.setColorAt(1, QColor(205, 222, 246));
    p.translate(origin);
    p.fillRect(QRect(QPoint(0, 0), m_place.size()), background);
    p.setPen(QColor(120, 150, 190));
    p.drawRect(QRect(QPoint(0, 0), m_place.size() - QSize(1, 1)));
    int textLeft = 8;
    // A picture taller than the notice minus its 8-pixel top and bottom margins is scaled down to
    // fit; the text then starts 8 pixels right of it.
    if (!m_picture.isNull()) {
        const QPixmap shown = m_picture.height() > m_place.height() - 16
                                  ? m_picture.scaledToHeight(m_place.height() - 16, Qt::SmoothTransformation)
                                  : m_picture;
        p.drawPixmap(8, 8, shown);
        textLeft = 16 + shown.width();
    }
    p.setPen(Qt::black);
    p.drawText(QRect(textLeft, 8, m_place.width() - textLeft - 8, m_place.height() - 16),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_text);
}

PopupNotifier::PopupNotifier(QObject *parent) : QObject(parent) {}

PopupNotifier::~PopupNotifier()
{
    // The notices have no parent widget, so they are deleted here by hand.
    for (const auto &popup : std::as_const(m_open))
        delete popup.data();
}

QRect WorkAreaClearOf(const QRect &work, const QRect &keep)
{
    // The area is ignored when invalid, outside the work area, or starting in its upper half.
    // Otherwise the bottom is cut to leave a kGap strip above it. Example: a keep top of 1000
    // gives a work bottom of 997, leaving rows 998 and 999 free.
    if (!keep.isValid() || !keep.intersects(work) || keep.top() <= work.center().y())
        return work;
    QRect clear = work;
    clear.setBottom(keep.top() - 1 - kGap);
    return clear;
}

QList<QRect> PopupNotifier::openPlaces() const
{
    QList<QRect> places;
    for (const auto &p : m_open)
        if (!p.isNull())
            places << p->place();
    return places;
}

int PopupNotifier::openCount() const
{
    int n = 0;
    for (const auto &p : m_open)
        n += !p.isNull();
    return n;
}

bool PopupNotifier::show(const QString &text, const QPixmap &picture)
{
    // Drops the pointers of closed notices first, so the places below come only from live ones.
    m_open.removeAll(nullptr);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    QList<QRect> taken;
    for (const auto &p : m_open)
        taken << p->place();
    const QRect work = WorkAreaClearOf(screen->availableGeometry(), m_keepClear ? m_keepClear() : QRect());
    const auto place = PlacePopup(screen->geometry(), work, taken, Size);
    if (!place)
        return false;
    // The grow edge comes from the screen's real work area, not the trimmed one.
    auto *notice = new PopupNotice(text, picture, *place, FindPanelEdge(screen->geometry(), screen->availableGeometry()));
    m_open.append(notice);
    notice->show();
    return true;
}

} // namespace velora
