#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;

namespace velora {

class MemTable;
class TDM;
class TerminalSession;

// "比对图像管理" (FrmAttPic): the terminal's attendance photos in MemAttPic,
// fetched into the photo folder, shown and deleted over the link the dialog
// holds open.
class PhotoDialog : public QDialog {
    Q_OBJECT
public:
    PhotoDialog(TerminalSession &session, const TDM *db, MemTable &photos, const QString &photoFolder,
                QWidget *parent = nullptr);

    void listPhotos();      // S_ReadInfo
    void fetchSelected();   // S_ReadFile
    void deleteSelected();  // S_Delsel
    void deleteAll();       // S_Delall

    QTableView *grid() const { return m_grid; }
    QLabel *pictureBox() const { return m_picture; }
    QListWidget *thumbnails() const { return m_thumbnails; }

private:
    QList<int> selectedRows() const;
    void showSelected();
    void refreshThumbnails();
    void busy(QPushButton *button, bool on);
    void gauge(int maximum, int position);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TerminalSession &m_session;
    const TDM *m_db;
    MemTable &m_photos;
    QString m_folder;
    QTableView *m_grid;
    QLabel *m_picture;
    QListWidget *m_thumbnails;
    QProgressBar *m_gauge;
    QPushButton *m_list, *m_fetch, *m_deleteSelected, *m_deleteAll;
};

} // namespace velora
