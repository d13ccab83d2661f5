/*
 * Builds the splitter under the ribbon: a group tree on the left whose clicks reload the station's
 * terminal list, and a tree view that shows that list through TerminalStateIcons. Clicking a row
 * sets the view's tooltip to that row's hint. A right click makes the row under the cursor current
 * before emitting menuRequested, and a double click is passed on as rowDoubleClicked. TerminalHint
 * builds the hint text from one TerminalRow.
 */
#include "app/window/terminal_band.h"

#include "app/core/station.h"
#include "app/window/terminal_list_view.h"
#include "text/lang_text.h"
#include "text/resources.h"

#include <QHeaderView>
#include <QTreeView>
#include <QTreeWidget>

namespace velora {

TerminalBand::TerminalBand(Station &station, QWidget *parent) : QSplitter(Qt::Horizontal, parent), m_station(station)
{
    setObjectName(QStringLiteral("BandSplitter"));
    setMinimumHeight(80);
    m_groupTree = new QTreeWidget(this);
    m_groupTree->setObjectName(QStringLiteral("cxTreeView2"));
    m_groupTree->setProperty("localizeKind", QStringLiteral("tree"));
    m_groupTree->setHeaderHidden(true);
    // Five group items under one root; their positions, not their text, decide which group loads.
    auto *root = new QTreeWidgetItem(m_groupTree, {QStringLiteral("所有组")});
    for (int k = 1; k <= 5; ++k)
        new QTreeWidgetItem(root, {QStringLiteral("第%1组").arg(k)});
    connect(m_groupTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // The root has no parent and maps to -1, which asks for every terminal (nullopt); a child
        // maps to its position, so the third group item loads group 2.
        const int index = item->parent() ? item->parent()->indexOfChild(item) : -1;
        m_station.loadTerminalList(index < 0 ? std::nullopt : std::optional<int>(index));
    });

    m_terminalView = new QTreeView(this);
    m_terminalView->setObjectName(QStringLiteral("cxTerminalList"));
    m_terminalView->setProperty("localizeKind", QStringLiteral("none"));
    // The proxy is parented to the view, which deletes it; the station's list stays the source
    // model.
    auto *icons = new TerminalStateIcons(m_terminalView);
    icons->setSourceModel(&m_station.list);
    m_terminalView->setModel(icons);
    m_terminalView->setRootIsDecorated(false);
    m_terminalView->setUniformRowHeights(true);
    m_terminalView->setAlternatingRowColors(true);
    m_terminalView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_terminalView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_terminalView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_terminalView, &QTreeView::clicked, this, &TerminalBand::rowClicked);
    connect(m_terminalView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_terminalView->indexAt(at);
        // Set before emitting, so the menu's commands act on the row that was right-clicked; a
        // click on empty space keeps the old current row.
        if (index.isValid())
            m_terminalView->setCurrentIndex(index);
        emit menuRequested(at);
    });
    connect(m_terminalView, &QTreeView::doubleClicked, this, &TerminalBand::rowDoubleClicked);
    // Only the terminal view grows when the splitter widens; 150 and 950 are the starting widths.
    setStretchFactor(1, 1);
    setSizes({150, 950});
}

int TerminalBand::currentRow() const
{
    const QModelIndex current = m_terminalView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TerminalBand::setCurrentRow(int row)
{
    m_terminalView->setCurrentIndex(m_terminalView->model()->index(row, 0));
}

QString TerminalBand::hint(int row) const
{
    // Out-of-range rows, including -1 from currentRow, give an empty hint and so clear the
    // tooltip.
    if (row < 0 || row >= m_station.list.rowCount())
        return {};
    return TerminalHint(m_station.list.row(row));
}

void TerminalBand::rowClicked()
{
    m_terminalView->setToolTip(hint(currentRow()));
}

QString TerminalHint(const TerminalRow &r)
{
    auto text = [](const ResourceKey &key) { return ResourceText(key); };
    QStringList lines{text(Res::MachineId) + r.clientNumber,
                      text(Res::MachineName) + r.clientName,
                      text(Res::MachineSerial) + r.clientId};
    // Link modes 0, 3 and 4 add one line, modes 1 and 2 add the link and its address, and any
    // other value adds no link line.
    if (r.linkMode == QLatin1String("0")) {
        lines << text(Res::LinkSerial);
    } else if (r.linkMode == QLatin1String("1")) {
        lines << text(Res::LinkNetwork)
              << text(Res::IpAddress) + r.address;
    } else if (r.linkMode == QLatin1String("2")) {
        lines << text(Res::LinkRs485)
              << text(Res::SerialPortNumber) + r.address;
    } else if (r.linkMode == QLatin1String("3")) {
        lines << text(Res::LinkUsb);
    } else if (r.linkMode == QLatin1String("4")) {
        lines << text(Res::LinkDialIn);
    }
    // Any value but "0", including an empty one, counts as connected.
    lines << (r.connected != QLatin1String("0") ? text(Res::LinkUp)
                                                 : text(Res::LinkDown));
    return lines.join(QLatin1Char('\n'));
}

} // namespace velora
