#include "app/window/ribbon.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {
constexpr int kSmallButtonsPerColumn = 3;
const QSize kLargeIcon(32, 32);
const QSize kSmallIcon(16, 16);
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

QToolButton *RibbonGroup::addLargeButton(const QString &objectName, const QString &caption, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setProperty("localizeKind", QStringLiteral("largeButton"));
    button->setText(caption);
    button->setToolTip(caption);
    button->setIcon(icon);
    button->setIconSize(kLargeIcon);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(56);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_row->addWidget(button);
    m_smallColumn = nullptr;
    return button;
}

QToolButton *RibbonGroup::addSmallButton(const QString &objectName, const QString &caption, const QIcon &icon)
{
    if (!m_smallColumn || m_smallColumn->layout()->count() >= kSmallButtonsPerColumn) {
        m_smallColumn = new QWidget(this);
        auto *column = new QVBoxLayout(m_smallColumn);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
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

void RibbonGroup::addWidget(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget);
    m_smallColumn = nullptr;
}

RibbonPage::RibbonPage(const QString &objectName, QWidget *parent) : QWidget(parent), m_groups(new QHBoxLayout(this))
{
    setObjectName(objectName);
    setProperty("localizeKind", QStringLiteral("tab"));
    m_groups->setContentsMargins(2, 2, 2, 2);
    m_groups->setSpacing(4);
    m_groups->addStretch(1);
}

RibbonGroup *RibbonPage::addGroup(const QString &objectName, const QString &caption)
{
    auto *group = new RibbonGroup(objectName, caption, this);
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
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(m_menu);
    m_menuButton->setAutoRaise(true);
    setCornerWidget(m_menuButton, Qt::TopLeftCorner);
    auto *quick = new QHBoxLayout(m_quickAccess);
    quick->setContentsMargins(0, 0, 4, 0);
    quick->setSpacing(2);
    setCornerWidget(m_quickAccess, Qt::TopRightCorner);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(120);
}

RibbonPage *Ribbon::addPage(const QString &objectName, const QString &caption)
{
    auto *page = new RibbonPage(objectName, this);
    addTab(page, caption);
    return page;
}

RibbonPage *Ribbon::page(const QString &objectName) const
{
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

void Ribbon::setPageVisible(RibbonPage *page, bool visible)
{
    const int i = indexOf(page);
    if (i >= 0)
        setTabVisible(i, visible);
}

} // namespace velora
