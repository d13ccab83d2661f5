#pragma once

#include <QDialog>

namespace velora {

// "关于": the program's name and version, the Qt it runs on, the station
// folder and the database it works on.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QString &stationFolder, const QString &database, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace velora
