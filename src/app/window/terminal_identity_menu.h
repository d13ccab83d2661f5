#pragma once

class QMenu;
class QObject;

namespace velora {

class WindowFrame;

// The terminal list's commands on the selected terminal's identity and data:
// "设置机器号", "设置网络参数", "终端信息" before "软件开门", "消息管理" and
// "比对图像管理" after it, "下载日志" and "查看日志" after "清除管理员".
void AddIdentityCommands(QMenu *menu, WindowFrame &frame, QObject *receiver);

// The commands themselves, on the list's current row.
void SetMachineNumber(WindowFrame &frame);
void SetNetworkSettings(WindowFrame &frame);
void ShowUnitInfo(WindowFrame &frame);
void ManageMessages(WindowFrame &frame);
void ManagePhotos(WindowFrame &frame);
void DownloadLogs(WindowFrame &frame);
void ListLogs(WindowFrame &frame);

} // namespace velora
