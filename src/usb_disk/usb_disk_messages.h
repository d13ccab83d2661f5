/*
 * Keys of the USB-disk messages, each paired with the text used when a language file has no entry
 * for it. The Msg-numbered keys are shared with the language files' [Message] section, and the
 * MsgUsb keys are the station's own. Placeholders are filled by position: %d with a number and %s
 * with a text, in the order they appear.
 */
#pragma once

#include "text/messages.h"

namespace velora {

// The texts of the USB-disk commands, keys of the language files' [Message].
namespace UsbMsg {
inline constexpr MessageKey InsertDisk{"Msg193", u"请先插入U盘！"};
inline constexpr MessageKey NoPersons{"Msg197", u"数据库中没有人员！"};
inline constexpr MessageKey BackupStarted{"Msg198", u"开始 备份人员信息到U盘..."};
inline constexpr MessageKey BackupDone{"Msg201", u"备份人员信息到U盘 完成！"};
inline constexpr MessageKey UnknownPerson{"Msg203", u"人员编号不存在"};
inline constexpr MessageKey DuplicateRecord{"Msg204", u"重复记录："};
inline constexpr MessageKey NoTerminalNumber{"Msg205", u"该文件夹不包含机器号！"};
inline constexpr MessageKey ReadingRecords{"Msg206", u"开始读取记录..."};
inline constexpr MessageKey BadFile{"Msg207", u"文件内容不正确！"};
// withCounts fills the first %d with the record count from the file header and the second with how
// many were stored; the same holds for PersonsRead and TemplatesRead.
inline constexpr MessageKey RecordsRead{"Msg208", u"考勤记录总数：%d ；读取成功：%d"};
inline constexpr MessageKey ReadingPersons{"Msg209", u"开始读取人员资料..."};
inline constexpr MessageKey PersonsRead{"Msg210", u"人员资料总数：%d ；读取成功：%d"};
inline constexpr MessageKey ReadingTemplates{"Msg211", u"开始读取指纹模板..."};
inline constexpr MessageKey TemplatesRead{"Msg212", u"指纹模板总数：%d ；读取成功：%d"};
// The station's own: what the terminals' files and disks can do wrong beyond the above.
inline constexpr MessageKey FileEndsEarly{"MsgUsbFileEndsEarly", u"文件在第 %d 条记录后结束，但文件头记录数为 %d，其余记录无法读取"};
// The first %d is the count in the header, and the second is the number of whole records the file
// length can hold.
inline constexpr MessageKey CountUnfit{"MsgUsbCountUnfit", u"文件头记录数为 %d，但文件长度只能容纳 %d 条记录，文件已跳过"};
// Only the %d is filled from the count. The %s takes the first few distinct person numbers, with
// ", ..." appended when there were more.
inline constexpr MessageKey UnknownPersons{"MsgUsbUnknownPersons", u"人员编号不存在：%d 条记录未保存（人员编号 %s）；请先增加这些人员，再重新读取该文件"};
inline constexpr MessageKey FileOutsideDisk{"MsgUsbOutsideDisk", u"该文件指向U盘以外的位置，已跳过"};
inline constexpr MessageKey BadTemplateSlot{"MsgUsbBadSlot", u"指纹模板的手指编号不在 1 到 10 之间，已跳过："};
// The first %s takes the native path of the file or folder, and the second takes the write error
// or "mkdir".
inline constexpr MessageKey CannotWriteDisk{"MsgUsbCannotWrite", u"无法写入U盘（%s）：%s。U盘可能已写保护或已满，原有文件保持不变。"};
inline constexpr MessageKey DatabaseRefused{"MsgUsbDatabaseRefused", u"数据库拒绝保存，导入已中止："};
inline constexpr MessageKey TemplateNotWritten{"MsgUsbTemplateNotWritten", u"指纹模板未能保存："};
} // namespace UsbMsg

} // namespace velora
