#pragma once

#include "export/export_options.h"

#include <QDate>
#include <QObject>

#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace velora {

class RibbonPage;
class WindowFrame;

// "导出记录": the export options of the records tab and the command that
// writes the records of the last query to a file. The options live in the
// controls for the run and are not stored.
class RecordExportGroup : public QObject {
    Q_OBJECT
public:
    RecordExportGroup(WindowFrame &frame, RibbonPage &page, QObject *parent);

    // The record query ran over these days; the command works when it found records.
    void queried(const QDate &from, const QDate &to, bool foundRecords);
    // The record query was closed (another tab): nothing to export.
    void queryClosed();

    ExportOptions options() const;
    // The station's settings are loaded: the encoding starts as they say.
    void started();
    // S_Export ("导出记录").
    void exportRecords();

    // The save dialog; tests answer it instead of an operator (empty: cancelled).
    std::function<QString(const QString &filter)> chooseFile;

    QToolButton &exportButton() const { return *m_export; }

private:
    void formatChanged();

    WindowFrame &m_frame;
    QComboBox *m_format;
    QListWidget *m_fields;
    QComboBox *m_dateFormat;
    QLineEdit *m_idWidth;
    QComboBox *m_separator;
    QLineEdit *m_separatorCount;
    QComboBox *m_encoding;
    QToolButton *m_export;
    QDate m_from;
    QDate m_to;
};

} // namespace velora
