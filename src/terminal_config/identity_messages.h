/*
 * Message keys and built-in texts for terminal identity and machine numbers, network settings,
 * short messages, attendance photos and operation logs. Several keys appear twice, once without
 * and once with a closing exclamation mark. The constants named Box carry the second form, while
 * the others give the log form. Placeholders are filled in order by the callers: %d takes numbers
 * and %s takes text.
 */
#pragma once

#include "text/messages.h"

namespace velora::Msg {

// Terminal identity, machine number and network settings.
inline constexpr MessageKey ReadUnitInfoFailed{"Msg139", u"获取终端信息失败！"};
// Done and failed keys are numbered in the reverse order of the other pairs here: done is 192,
// failed is 191.
inline constexpr MessageKey SetMachineNumberDone{"Msg192", u"设置机器号成功！"};
inline constexpr MessageKey SetMachineNumberFailed{"Msg191", u"设置机器号失败！"};
inline constexpr MessageKey ReadNetworkFailed{"Msg123", u"获取网络参数失败"};
inline constexpr MessageKey WriteNetworkDone{"Msg37", u"设置网络参数成功"};
inline constexpr MessageKey WriteNetworkFailed{"Msg36", u"设置网络参数失败"};
inline constexpr MessageKey InvalidIp{"Msg124", u"输入的IP不合法！"};
inline constexpr MessageKey InvalidGateway{"Msg127", u"输入的默认网关不合法！"};
inline constexpr MessageKey InvalidMask{"Msg130", u"输入的子网掩码不合法！"};
inline constexpr MessageKey InvalidMac{"Msg133", u"输入的MAC地址不合法！"};
inline constexpr MessageKey InvalidServerIp{"Msg136", u"输入的服务器IP不合法！"};
// Distinct from WriteNetworkDone: this wording adds that the terminal must be restarted.
inline constexpr MessageKey NetworkWrittenRestart{"Msg58", u"设置网络参数成功，需要重新启动考勤机！"};
inline constexpr MessageKey NetworkNotWritten{"Msg57", u"设置网络参数失败！"};
// %s takes the new address that replaces the one registered for the terminal.
inline constexpr MessageKey RegisteredAddressChanged{"MsgRegisteredAddressChanged", u"终端的IP地址已更改，登记的地址改为 %s"};

// Short messages.
inline constexpr MessageKey ReadMessageIndexDone{"Msg104", u"读取消息索引完成"};
inline constexpr MessageKey ReadMessageIndexFailed{"Msg103", u"读取消息索引失败"};
inline constexpr MessageKey AddMessageDone{"Msg141", u"增加消息成功"};
inline constexpr MessageKey AddMessageFailed{"Msg140", u"增加消息失败"};
// Same key as AddMessageDone; only the built-in text differs, by its exclamation mark.
inline constexpr MessageKey AddMessageDoneBox{"Msg141", u"增加消息成功！"};
inline constexpr MessageKey AddMessageFailedBox{"Msg140", u"增加消息失败！"};
// Shown when the message form is incomplete, before anything is sent.
inline constexpr MessageKey MessageIncomplete{"Msg142", u"消息资料输入不完整！"};
inline constexpr MessageKey MessageTooLong{"Msg188", u"消息内容超过允许的范围！"};
inline constexpr MessageKey PersonNotFound{"Msg115", u"输入的人员编号不存在，请检查！"};
inline constexpr MessageKey PublicMessage{"Msg143", u"公共消息"};
inline constexpr MessageKey PrivateMessage{"Msg144", u"私人消息"};
inline constexpr MessageKey ConfirmDeleteMessages{"Msg145", u" 确定要删除选中的消息吗？"};
inline constexpr MessageKey DeleteMessagesFailed{"Msg146", u"删除消息失败！"};
inline constexpr MessageKey DeleteMessagesDone{"Msg147", u"删除消息完成！"};
inline constexpr MessageKey ConfirmDeleteAllMessages{"Msg148", u" 确定要删除所有的消息吗？"};

// Attendance photos.
inline constexpr MessageKey ReadPhotoCountFailed{"Msg179", u"读取考勤机上的图像记录数失败"};
inline constexpr MessageKey ListPhotosFailed{"Msg178", u"获取比对图像信息失败"};
// Two %d in order: the total number of records, then how many were read.
inline constexpr MessageKey ListPhotosDone{"Msg180", u"读取比对图像信息完成，记录总数：%d ，读取成功：%d "};
inline constexpr MessageKey ConfirmFetchPhotos{"Msg185", u" 确定要读取选中记录的图像吗？"};
// FetchPhotoFailedBox and FetchPhotoFailed share Msg186; they differ only by the closing
// exclamation mark.
inline constexpr MessageKey FetchPhotoFailedBox{"Msg186", u"读取图像失败！"};
inline constexpr MessageKey FetchPhotoFailed{"Msg186", u"读取图像失败"};
inline constexpr MessageKey FetchPhotosDone{"Msg187", u"读取图像完成！"};
inline constexpr MessageKey ConfirmDeletePhotos{"Msg184", u" 确定要删除选中的图像吗？"};
inline constexpr MessageKey DeletePhotosFailed{"Msg182", u"删除图像失败！"};
inline constexpr MessageKey DeletePhotosDone{"Msg183", u"删除图像完成！"};
inline constexpr MessageKey ConfirmDeleteAllPhotos{"Msg181", u" 确定要删除所有的图像吗？"};
// %s takes the reason the photo file could not be saved.
inline constexpr MessageKey PhotoNotSaved{"MsgPhotoNotSaved", u"图像文件无法保存：%s"};

// Operation logs.
inline constexpr MessageKey DownloadLogsDone{"Msg190", u"下载日志记录完成，记录总数：%d ，读取成功：%d "};
inline constexpr MessageKey DownloadLogsFailed{"Msg189", u"下载日志失败"};
// %s takes the reason the database refused the log record.
inline constexpr MessageKey LogNotStored{"MsgLogNotStored", u"日志记录无法保存到数据库：%s"};

} // namespace velora::Msg
