/*
 * Keeps an in-memory map from person number to a bit mask of the template slots whose files exist,
 * built by refresh() from one unsorted listing of the Template folder. Nothing is read at
 * construction: the map stays empty until refresh() runs or the timer fires. watch() adds a folder
 * watcher, and each change restarts a single-shot timer, so a burst of writes ends in one
 * refresh() and one changed() after kSettleMs of quiet. has() and slotMask() only read the map, so
 * they reflect the last refresh and not the disk.
 */
#include "personnel/template_index.h"

#include "personnel/template_path.h"

#include <QDir>
#include <QDirIterator>
#include <QFileSystemWatcher>

namespace velora {

namespace {
// A transfer writes many files in a row: one reading after the last of them.
constexpr int kSettleMs = 300;
} // namespace

TemplateIndex::TemplateIndex(const QString &appDir, QObject *parent)
    : QObject(parent), m_folder(TemplateFolder(appDir))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        refresh();
        emit changed();
    });
}

void TemplateIndex::refresh()
{
    // Cleared first, so a person whose files were all deleted drops out of the map.
    m_slots.clear();
    // Unsorted: ordering tens of thousands of names would cost more than reading them.
    QDirIterator files(m_folder, {QStringLiteral("*.tmr")}, QDir::Files);
    while (files.hasNext()) {
        files.next();
        const QString name = files.fileName();
        // "<person number>_<slot>.tmr"
        const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
        // Only "<digits>_<one character>.tmr" passes: "1234_7.tmr" is 10 long with its underscore
        // at 4, and 4 + 6 = 10. A name with no underscore (-1) or one at the start (0) is skipped.
        if (underscore <= 0 || name.size() != underscore + 6)
            continue;
        const QChar digit = name.at(underscore + 1);
        if (!digit.isDigit())
            continue;
        bool ok = false;
        // A number part that does not parse as a 64-bit integer is skipped; "12_3.tmr" sets bit 3
        // (value 8) for person 12.
        const qint64 number = QStringView(name).left(underscore).toLongLong(&ok);
        if (ok)
            m_slots[number] |= static_cast<quint16>(1u << digit.digitValue());
    }
}

void TemplateIndex::watch()
{
    // A second call keeps the first watcher and its connection.
    if (m_watcher)
        return;
    // The folder is made first because a watcher cannot follow a path that does not exist.
    QDir().mkpath(m_folder);
    m_watcher = new QFileSystemWatcher(this);
    m_watcher->addPath(m_folder);
    // Each change restarts the timer, so the refresh waits for kSettleMs without further changes.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
}

bool TemplateIndex::has(const QString &userid, int slot) const
{
    bool ok = false;
    // A userid that is not a plain integer counts as having no file.
    const qint64 number = userid.toLongLong(&ok);
    return ok && has(number, slot);
}

} // namespace velora
