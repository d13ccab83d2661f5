#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;

namespace velora {

// Where the desktop's panel sits, judged from the screen and its work area.
enum class PanelEdge { Bottom, Top, Left, Right };
PanelEdge FindPanelEdge(const QRect &screen, const QRect &workArea);

// Where a new popup of this size goes: in the corner of the work area at the
// panel's edge, beside the popups still open, 2 pixels apart; nothing when it
// does not fit.
std::optional<QRect> PlacePopup(const QRect &screen, const QRect &workArea, const QList<QRect> &open, const QSize &size);

// A small notice that stays on top without taking the focus: it grows in from
// the panel's edge, stays 1.5 s, shrinks away and closes.
class PopupNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int StepPixels = 20;
    static constexpr int StepMs = 25;
    static constexpr int StayMs = 1500;

    PopupNotice(const QString &text, const QPixmap &picture, const QRect &place, PanelEdge edge);
    QRect place() const { return m_place; }

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step();
    void applyExtent();

    QString m_text;
    QPixmap m_picture;
    QRect m_place;
    PanelEdge m_edge;
    int m_extent = 1;
    enum class Phase { Growing, Staying, Shrinking } m_phase = Phase::Growing;
    QTimer *m_timer;
};

// The popups of the station: keeps their places until they close.
class PopupNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr QSize Size{250, 150};

    explicit PopupNotifier(QObject *parent = nullptr);
    // Popups still on the screen go with the station.
    ~PopupNotifier() override;
    // False when there was no room for it.
    bool show(const QString &text, const QPixmap &picture);
    int openCount() const;
    QList<QRect> openPlaces() const;
    // A part of the screen popups must leave clear (the window's status bar with
    // its progress bar and Stop button), in screen coordinates; asked at every popup.
    void setKeepClear(std::function<QRect()> area) { m_keepClear = std::move(area); }

private:
    QList<QPointer<PopupNotice>> m_open;
    std::function<QRect()> m_keepClear;
};

// The work area popups may use: above an area to keep clear that reaches into
// the work area's lower half (popups line up from the bottom corner).
QRect WorkAreaClearOf(const QRect &workArea, const QRect &keepClear);

} // namespace velora
