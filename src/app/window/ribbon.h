#pragma once

#include <QGroupBox>
#include <QScrollArea>
#include <QTabWidget>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace velora {

// A group of commands on a ribbon page: large buttons with the caption under
// the icon, small buttons stacked three high, or any widget.
class RibbonGroup : public QGroupBox {
    Q_OBJECT
public:
    RibbonGroup(const QString &objectName, const QString &caption, QWidget *parent = nullptr);

    QToolButton *addLargeButton(const QString &objectName, const QString &caption, const QIcon &icon = {});
    QToolButton *addSmallButton(const QString &objectName, const QString &caption, const QIcon &icon = {});
    void addWidget(QWidget *widget);
    // Compact: the large buttons show only their icons (the caption stays in
    // the tool tip), for a page that would not fit the window otherwise.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

private:
    QHBoxLayout *m_row;
    bool m_compact = false;
    QWidget *m_smallColumn = nullptr;
};

// One page of the ribbon: its groups side by side. A page wider than the
// window first makes its groups compact, from the last one on; when even that
// is not enough it scrolls sideways (scroll bar, or the mouse wheel over the
// page), so that every command stays reachable on a small screen.
class RibbonPage : public QScrollArea {
    Q_OBJECT
public:
    explicit RibbonPage(const QString &objectName, QWidget *parent = nullptr);
    RibbonGroup *addGroup(const QString &objectName, const QString &caption);
    // Makes as few groups compact as the width of the page allows.
    void fitWidth();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QHBoxLayout *m_groups;
    bool m_fitting = false;
};

// The command bar of the main window: tabs of pages, the application menu on
// the left of the tabs and the quick access bar on their right.
class Ribbon : public QTabWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget *parent = nullptr);

    RibbonPage *addPage(const QString &objectName, const QString &caption);
    RibbonPage *page(const QString &objectName) const;
    QMenu *applicationMenu() const { return m_menu; }
    QWidget *quickAccessBar() const { return m_quickAccess; }
    void addQuickAccess(QWidget *widget);
    // Shows or hides a page's tab (family visibility).
    void setPageVisible(RibbonPage *page, bool visible);
    // After the captions changed (another language): no command button is
    // narrower than its caption; a page too wide for the window scrolls.
    void fitCaptions();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitHeight();

    QMenu *m_menu;
    QToolButton *m_menuButton;
    QWidget *m_quickAccess;
};

} // namespace velora
