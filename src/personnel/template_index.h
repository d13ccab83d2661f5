#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class QFileSystemWatcher;

namespace velora {

// Which template files exist in the station's Template folder, read with one
// listing of the folder. The person grid asks it for every fingerprint cell it
// paints; asking the disk there would stall the grid with thousands of persons.
// While watching, a change in the folder (a template downloaded, a person
// deleted) reads the folder again shortly after and tells changed().
class TemplateIndex : public QObject {
    Q_OBJECT
public:
    explicit TemplateIndex(const QString &appDir, QObject *parent = nullptr);

    // Reads the folder again now.
    void refresh();
    // Follow the folder's changes from now on (the folder is made when missing).
    void watch();

    // Whether the file of a slot (0-9) of a person exists.
    bool has(qint64 personNumber, int slot) const { return m_slots.value(personNumber) & (1u << slot); }
    bool has(const QString &userid, int slot) const;
    // The slots (bit n = slot n) with a file, for a person.
    quint16 slotMask(qint64 personNumber) const { return m_slots.value(personNumber); }
    QString folder() const { return m_folder; }

signals:
    void changed();

private:
    QString m_folder;
    QHash<qint64, quint16> m_slots;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer m_settle;
};

} // namespace velora
